// Metafile playback within its budget: records cheap to store but dear to draw (fills of the
// whole target, polygons whose edges cross every row, huge glyphs, stretched blits) are
// counted before they are drawn, and a picture past the budget stops at the record that
// passes it; ordinary pictures draw whole. The budget's own counters are checked, not a clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fuzz_driver.h"
#include "tests/support/metafile_samples.h"
#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/metafile.h"
#include "vcl/graphics/metafile_playback.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/win.h"

using namespace vcl;
using graphics_test::MakeBitmap;
using graphics_test::Pixel;

namespace {

using PlaybackRecord = std::vector<uint32_t>;

// An EMF of 1000 x 1000 logical units on a frame of 10 mm, one object slot, the records and
// the end record.
std::vector<uint8_t> PlaybackEMF(const std::vector<PlaybackRecord>& records) {
  std::vector<uint32_t> words(22, 0);
  words[0] = EMR_HEADER;
  words[1] = 88;
  words[4] = words[5] = 999;     // bounds
  words[8] = words[9] = 1000;    // frame, in hundredths of a millimetre
  words[10] = 0x464D4520;        // " EMF"
  words[11] = 0x10000;
  words[14] = 2;                 // handles: the metafile's and one object
  words[18] = words[19] = 1000;  // the reference device: 1000 pixels ...
  words[20] = words[21] = 10;    // ... to 10 mm
  for (const auto& r : records) words.insert(words.end(), r.begin(), r.end());
  for (uint32_t w : {uint32_t(EMR_EOF), 20u, 0u, 16u, 20u}) words.push_back(w);
  words[12] = uint32_t(words.size() * 4);
  words[13] = uint32_t(records.size() + 2);
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

PlaybackRecord Record(uint32_t type, std::vector<uint32_t> fields) {
  PlaybackRecord r{type, uint32_t(8 + 4 * fields.size())};
  r.insert(r.end(), fields.begin(), fields.end());
  return r;
}

std::vector<PlaybackRecord> Repeated(size_t count, const PlaybackRecord& record,
                                     std::vector<PlaybackRecord> before = {}) {
  for (size_t i = 0; i < count; ++i) before.push_back(record);
  return before;
}

// A red brush in slot 1, selected.
std::vector<PlaybackRecord> RedBrush() {
  return {Record(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, RGB(255, 0, 0), 0}), Record(EMR_SELECTOBJECT, {1})};
}

PlaybackRecord Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return Record(EMR_RECTANGLE, {uint32_t(left), uint32_t(top), uint32_t(right), uint32_t(bottom)});
}

uint32_t Point16(int x, int y) { return uint32_t(uint16_t(int16_t(x))) | uint32_t(uint16_t(int16_t(y))) << 16; }

// A filled polygon of `points` points zigzagging between the top and the bottom of the picture:
// every edge crosses every row.
PlaybackRecord Zigzag(uint32_t points) {
  PlaybackRecord r = Record(EMR_POLYGON16, {0, 0, 999, 999, points});
  for (uint32_t i = 0; i < points; ++i) r.push_back(Point16(int(i * 1000 / std::max(points, 1u)), i & 1 ? 999 : 0));
  r[1] = uint32_t(r.size() * 4);
  return r;
}

// A font of the height in slot 1, selected, then text of `chars` characters.
std::vector<PlaybackRecord> Text(int32_t height, uint32_t chars) {
  std::vector<uint32_t> font(24, 0);
  font[0] = 1;
  font[1] = uint32_t(height);
  font[5] = FW_NORMAL;
  std::vector<uint32_t> text{0, 0, 999, 999, GM_COMPATIBLE, 0, 0, 0, 500, chars, 76, 0, 0, 0, 0, 0, 0};
  for (uint32_t i = 0; i < (chars + 1) / 2; ++i) text.push_back(('A' + i % 26) | uint32_t('a' + i % 26) << 16);
  return {Record(EMR_EXTCREATEFONTINDIRECTW, font), Record(EMR_SELECTOBJECT, {1}), Record(EMR_EXTTEXTOUTW, text)};
}

// StretchDIBits of one red pixel over the whole picture, or as high as asked.
PlaybackRecord StretchedPixel(uint32_t height = 1000) {
  PlaybackRecord r = Record(EMR_STRETCHDIBITS, {0, 0, 999, 999, 0, 0, 0, 0, 1, 1, 80, 40, 120, 4, DIB_RGB_COLORS,
                                                0x00CC0020, 1000, height});
  for (uint32_t w : {40u, 1u, 1u, 24u << 16 | 1, 0u, 0u, 0u, 0u, 0u, 0u, 0x00FF0000u}) r.push_back(w);
  r[1] = uint32_t(r.size() * 4);
  return r;
}

// A pen `width` units wide in slot 1, selected.
std::vector<PlaybackRecord> WidePen(uint32_t width, std::vector<PlaybackRecord> after) {
  std::vector<PlaybackRecord> records{Record(EMR_CREATEPEN, {1, PS_SOLID, width, 0, RGB(0, 0, 255)}),
                                      Record(EMR_SELECTOBJECT, {1})};
  records.insert(records.end(), after.begin(), after.end());
  return records;
}

// A line of `points` points between the top and the bottom of the picture, ten units apart.
PlaybackRecord SteepLine(uint32_t points) {
  PlaybackRecord r = Record(EMR_POLYLINE16, {0, 0, 999, 999, points});
  for (uint32_t i = 0; i < points; ++i) r.push_back(Point16(i & 1 ? 10 : 0, i & 1 ? 999 : 0));
  r[1] = uint32_t(r.size() * 4);
  return r;
}

enum class Expect { kWhole, kRefused };

struct PlaybackCase {
  const char* what;
  std::vector<PlaybackRecord> records;
  Expect expect;
};

}  // namespace

TEST(MetafilePlaybackBudget, RecordsDearToDrawAreCountedAndStopThePicture) {
  constexpr int kSide = 1000;
  const PlaybackCase cases[] = {
      {"no records", {}, Expect::kWhole},
      {"one fill of the picture", Repeated(1, Rectangle(0, 0, 1000, 1000), RedBrush()), Expect::kWhole},
      // The platform draws in 32-bit device coordinates and overflows far from the picture.
      {"a fill at the type's most coordinates", Repeated(1, Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), RedBrush()),
       Expect::kRefused},
      {"a fill a hundred times the picture's size", Repeated(1, Rectangle(-50000, -50000, 50000, 50000), RedBrush()),
       Expect::kWhole},
      {"a few fills of the picture", Repeated(8, Rectangle(0, 0, 1000, 1000), RedBrush()), Expect::kWhole},
      {"thousands of fills of the picture", Repeated(4000, Rectangle(0, 0, 1000, 1000), RedBrush()), Expect::kRefused},
      {"thousands of fills far outside the picture", Repeated(4000, Rectangle(5000, 5000, 6000, 6000), RedBrush()),
       Expect::kWhole},
      {"a polygon of no points", Repeated(1, Zigzag(0), RedBrush()), Expect::kWhole},
      {"a polygon of one point", Repeated(1, Zigzag(1), RedBrush()), Expect::kWhole},
      {"a polygon of a few edges", Repeated(1, Zigzag(40), RedBrush()), Expect::kWhole},
      // Found by fuzzing: a header whose device is millions of millimetres wide stretches the
      // picture's points so far that the platform's polygon faulted or never ended.
      {"a polygon stretched millions of times across", {Record(EMR_SETMAPMODE, {MM_ANISOTROPIC}),
                                                        Record(EMR_SETWINDOWEXTEX, {1, 1000}),
                                                        Record(EMR_SETVIEWPORTEXTEX, {3000000, 1000}), Zigzag(40)},
       Expect::kRefused},
      {"a polygon whose 20000 edges cross every row", Repeated(1, Zigzag(20000), RedBrush()), Expect::kRefused},
      {"ordinary text", Text(-12, 40), Expect::kWhole},
      {"text of no characters", Text(-4000, 0), Expect::kWhole},
      {"text of many glyphs thousands of pixels high", Text(-4000, 400), Expect::kRefused},
      // Found by fuzzing: the platform steps out a curve over its whole width, however little of
      // it shows, and stalled for minutes on this one.
      {"a wide-pen ellipse millions of units wide",
       WidePen(9, {Record(EMR_ELLIPSE, {uint32_t(-16777196), 65535, 279, 179})}), Expect::kRefused},
      {"a small ellipse with a pen thousands of units wide", WidePen(32768, {Record(EMR_ELLIPSE, {20, 20, 279, 179})}),
       Expect::kRefused},
      {"a wide-pen ellipse in the picture", WidePen(9, {Record(EMR_ELLIPSE, {10, 10, 990, 990})}), Expect::kWhole},
      {"a wide-pen line of a few steep segments", WidePen(3, {SteepLine(20)}), Expect::kWhole},
      {"a wide-pen line of 20000 steep segments", WidePen(3, {SteepLine(20000)}), Expect::kRefused},
      {"a thin line of 20000 steep segments", {SteepLine(20000)}, Expect::kWhole},
      {"one stretched pixel", Repeated(1, StretchedPixel()), Expect::kWhole},
      {"thousands of stretched pixels", Repeated(1000, StretchedPixel()), Expect::kRefused},
      // Found by fuzzing: the platform's stretch divided by zero past 32-bit device coordinates.
      {"a pixel stretched over the type's most units", Repeated(1, StretchedPixel(0x7FFFFFFF)), Expect::kRefused},
  };
  for (const PlaybackCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto metafile = graphics_test::LoadGraphic<TMetafile>(PlaybackEMF(c.records));
    auto target = MakeBitmap(kSide, kSide, pf24bit);
    target->Canvas()->StretchDraw(Rect(0, 0, kSide, kSide), metafile.get());
    const TDecodeCounters counters = LastDecodeCounters();
    EXPECT_GT(counters.WorkLimit, 0u);
    if (c.expect == Expect::kWhole) {
      EXPECT_EQ(counters.Refusal, "");
      EXPECT_LE(counters.Work, counters.WorkLimit);
    } else {
      EXPECT_NE(counters.Refusal.find("steps"), std::string::npos) << counters.Refusal;
      // Refused at the record that would pass the limit, before it was drawn.
      EXPECT_GT(counters.Work, counters.WorkLimit);
    }
  }
}

// The records before the one that passes the budget are drawn, the ones from it on are not.
TEST(MetafilePlaybackBudget, APictureStopsAtTheRecordThatPassesTheBudget) {
  std::vector<PlaybackRecord> records = RedBrush();
  records.push_back(Rectangle(0, 0, 500, 1000));  // the left half, red
  records = Repeated(4000, Rectangle(0, 0, 500, 1000), records);
  records.push_back(Record(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, RGB(0, 0, 255), 0}));
  records.push_back(Rectangle(500, 0, 1000, 1000));  // never reached
  auto metafile = graphics_test::LoadGraphic<TMetafile>(PlaybackEMF(records));
  auto target = MakeBitmap(1000, 1000, pf24bit);
  target->Canvas()->StretchDraw(Rect(0, 0, 1000, 1000), metafile.get());
  EXPECT_NE(LastDecodeCounters().Refusal, "");
  EXPECT_EQ(Pixel(*target, 200, 500), 0x0000FFu);
  EXPECT_EQ(Pixel(*target, 800, 500), 0xFFFFFFu);
}

// Damaged metafiles and metafiles whose counts and sizes lie are read and drawn within the
// playback budget: each ends in a picture, stopped or whole, or in the metafile error.
TEST(MetafilePlaybackBudget, DamagedAndLyingMetafilesDrawWithinTheBudget) {
  unsigned seed = 4200;
  for (bool enhanced : {true, false}) {
    const fuzz::Bytes sample = metafile_samples::EveryKind(enhanced);
    fuzz::Fuzz(enhanced ? "emf drawing" : "wmf drawing", sample, seed++,
               [](uint8_t* bytes, int32_t size) {
                 fuzz::TGuardedStream input(bytes, size);
                 TMetafile metafile;
                 metafile.LoadFromStream(&input);
                 auto target = MakeBitmap(900, 600, pf24bit);
                 target->Canvas()->StretchDraw(Rect(0, 0, 900, 600), &metafile);
                 fuzz::NotePictureBytes(uint64_t(900) * 600 * 4);
               },
               enhanced ? metafile_samples::EMFSizeFields(sample) : metafile_samples::WMFSizeFields(sample));
  }
}
