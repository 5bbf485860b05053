// The image codecs draw on the decode budget: a header whose size-like fields lie (0, 1, the
// type's most, far beyond the file) loads what its data holds or is refused through the aborting
// flag, and the budget's own counters show what the decode held.
#include "imaging/codecs/codec_budget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/bmp/bmp_codec.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/pcx/pcx_codec.h"
#include "imaging/codecs/png/png_codec.h"
#include "imaging/codecs/psd/psd_codec.h"
#include "imaging/codecs/tga/tga_codec.h"
#include "imaging/codecs/wbmp/wbmp_codec.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/io_params.h"
#include "tests/imaging/codecs/codec_runs.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/test_pictures.h"
#include "vcl/runtime/decode_budget.h"

using namespace imaging;
using codec_runs::Bytes;

namespace {

using TCodecRead = std::function<void(vcl::TStream*, TIEBitmap*, TCodecProgress&)>;

struct TBudgetSample {
  const char* name;
  // The most bytes of a 24-bit picture one stored byte can give under the sample's packing.
  uint64_t mostPictureBytesPerStoredByte;
  Bytes bytes;
  TCodecRead read;
  std::vector<fuzz::TSizeField> fields;  // the picture's width and height, as the header stores them
};

// Where a written GIF's first image descriptor begins: after the screen, its colour table and
// the extension blocks.
size_t GIFDescriptorAt(const Bytes& gif) {
  size_t at = 13 + ((gif[10] & 0x80) ? size_t(3) << ((gif[10] & 7) + 1) : 0);
  while (at < gif.size() && gif[at] == 0x21) {
    at += 2;
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1;
    ++at;
  }
  return at;
}

// Where a JPEG's frame header (its start-of-frame marker) begins; its height and width follow
// the marker, its length and the sample precision.
size_t JPEGFrameAt(const Bytes& jpeg) {
  for (size_t at = 0; at + 9 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && (jpeg[at + 1] == 0xC0 || jpeg[at + 1] == 0xC2)) return at;
  return 0;
}

std::vector<TBudgetSample> BudgetSamples() {
  std::vector<TBudgetSample> samples;
  auto picture = test_pictures::Gradient(12, 9);
  auto write = [&](auto writer) { return codec_runs::WriteToMemory(writer); };

  samples.push_back({"pcx", vcl::kPCXRunMostBytesPerStoredByte,
                     write([&](vcl::TStream* s, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       WritePCXStream(s, picture.get(), params, p);
                     }),
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       ReadPCXStream(s, b, params, s->Size(), p, false);
                     },
                     {{8, 2, false}, {10, 2, false}, {66, 2, false}}});
  samples.push_back({"tga", vcl::kTargaRunMostBytesPerStoredByte,
                     write([&](vcl::TStream* s, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       WriteTGAStream(s, picture.get(), params, p, nullptr);
                     }),
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       TIEMask* mask = nullptr;
                       ReadTGAStream(s, b, params, p, false, mask, true);
                       delete mask;
                     },
                     {{12, 2, false}, {14, 2, false}}});
  samples.push_back({"bmp", 1,
                     write([&](vcl::TStream* s, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       WriteBMPStream(s, picture.get(), params, p, false);
                     }),
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       TIEMask* mask = nullptr;
                       ReadBMPStream(s, b, s->Size(), params, p, false, false, mask, true);
                       delete mask;
                     },
                     {{18, 4, false}, {22, 4, false}, {34, 4, false}}});
  samples.push_back({"png", vcl::kDeflateMostBytesPerStoredByte,
                     write([&](vcl::TStream* s, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       WritePNGStream(s, picture.get(), params, p, nullptr);
                     }),
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       ReadPNGStream(s, b, params, p, false);
                     },
                     {{16, 4, true}, {20, 4, true}}});
  Bytes gif = write([&](vcl::TStream* s, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    auto few = test_pictures::FewColours(12, 9, 5);
    WriteGIFStream(s, few.get(), params, p);
  });
  const size_t descriptor = GIFDescriptorAt(gif);
  samples.push_back({"gif", vcl::kLZWMostBytesPerStoredByte * 3, gif,
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       TIEMask* mask = nullptr;
                       int32_t images = 0;
                       ReadGIFStream(s, b, images, params, p, false, mask, true);
                       delete mask;
                     },
                     {{descriptor + 5, 2, false}, {descriptor + 7, 2, false}}});
  samples.push_back({"psd", vcl::kPackBitsMostBytesPerStoredByte,
                     write([&](vcl::TStream* s, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       WritePSDStream(s, params, p, picture.get(), TPSDLayers{});
                     }),
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       ReadPSDStream(s, b, params, p, false, nullptr);
                     },
                     {{14, 4, true}, {18, 4, true}}});
  Bytes jpeg = write([&](vcl::TStream* s, TCodecProgress& p) {
    TIOParamsVals params(nullptr);
    WriteJPEGStream(s, picture.get(), params, p);
  });
  const size_t frame = JPEGFrameAt(jpeg);
  samples.push_back({"jpeg", vcl::kJPEGMostPixelsPerStoredByte * 3, jpeg,
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       ReadJPEGStream(s, nullptr, b, params, p, false, false, false, false, false, false, -1, false);
                     },
                     {{frame + 5, 2, true}, {frame + 7, 2, true}}});
  // WBMP sizes are variable-length integers: damaged, not lied in.
  samples.push_back({"wbmp", 24,
                     write([&](vcl::TStream* s, TCodecProgress& p) {
                       auto checker = test_pictures::Checker1Bit(20, 9);
                       WriteWBMPStream(s, checker.get(), p);
                     }),
                     [](vcl::TStream* s, TIEBitmap* b, TCodecProgress& p) {
                       TIOParamsVals params(nullptr);
                       ReadWBMPStream(s, b, params, p, false);
                     },
                     {}});
  return samples;
}

void StoreField(Bytes& bytes, const fuzz::TSizeField& field, uint64_t value) {
  for (int i = 0; i < field.width; ++i) {
    const int shift = 8 * (field.bigEndian ? field.width - 1 - i : i);
    bytes[field.at + i] = uint8_t(value >> shift);
  }
}

TEST(CodecBudget, PictureSizesAreCheckedAgainstTheirData) {
  using vcl::TDecodeBudget;
  EXPECT_EQ(CodecPictureBytes(0, 5, 24), 0u);
  EXPECT_EQ(CodecPictureBytes(9, 2, 1), 4u);  // rows rounded up to whole bytes
  EXPECT_EQ(CodecPictureBytes(int64_t(1) << 40, int64_t(1) << 40, 32), ~uint64_t{0});  // saturates

  struct Case {
    int64_t width, height;
    uint64_t fillable;
    bool taken;
  } cases[] = {
      {100, 100, 30000, true},
      {0, 100, 1 << 20, false},
      {1, -1, 1 << 20, false},
      {kMaxReaderPixels, 2, ~uint64_t{0}, false},    // past the pixels a bitmap can address
      {30000, 30000, 100, false},                    // 2.7 GB from 100 stored bytes
      {2048, 512, 0, true},                          // within the spare bytes, whatever the data
  };
  for (const Case& c : cases) {
    TDecodeBudget budget(1000);
    bool taken = true;
    try {
      TakeCodecPicture(budget, c.width, c.height, 24, c.fillable, "The picture");
    } catch (const vcl::EDecodeBudget& error) {
      taken = false;
      EXPECT_NE(error.Message().find("The picture"), std::string::npos);
    }
    EXPECT_EQ(taken, c.taken) << c.width << " x " << c.height;
    if (taken) {
      EXPECT_EQ(budget.HeldBytes(), CodecPictureBytes(c.width, c.height, 24));
    }
  }
}

// Each sample's width and height (and the row and data lengths some headers keep) driven through
// 0, 1, the type's most and values far beyond the file: each copy loads a picture that its data
// fills, or is refused through the aborting flag; what the budget held stays what the stored
// bytes can give.
TEST(CodecBudget, LyingHeaderFieldsLoadWhatTheirDataHoldsOrAreRefused) {
  for (const TBudgetSample& sample : BudgetSamples()) {
    ASSERT_FALSE(sample.bytes.empty()) << sample.name;
    ASSERT_TRUE(codec_runs::ReadGuarded(sample.bytes, [&](vcl::TStream* s, TCodecProgress& p) {
      TIEBitmap bitmap;
      sample.read(s, &bitmap, p);
    })) << sample.name;
    for (const fuzz::TSizeField& field : sample.fields) {
      const uint64_t most = field.width == 4 ? 0xFFFFFFFFu : (uint64_t{1} << (8 * field.width)) - 1;
      const uint64_t beyond = std::min<uint64_t>(most, sample.bytes.size() * 4096);
      for (uint64_t value : {uint64_t{0}, uint64_t{1}, most, most / 2, beyond}) {
        Bytes lie = sample.bytes;
        StoreField(lie, field, value);
        { vcl::TDecodeBudget clear(0); }  // no earlier read's counters
        TIEBitmap bitmap;
        const bool loaded = codec_runs::ReadGuarded(lie, [&](vcl::TStream* s, TCodecProgress& p) {
          sample.read(s, &bitmap, p);
        });
        const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
        const std::string where = std::string(sample.name) + " field at " + std::to_string(field.at) + " = " +
                                  std::to_string(value);
        const uint64_t spare = vcl::TDecodeCeilings{}.SpareBytes;
        // However the copy ended, the budget never held more than its input can fill.
        EXPECT_LE(counters.PeakBytes, counters.InputBytes * 4096 + spare) << where;
        if (!loaded) continue;
        EXPECT_TRUE(counters.Refusal.empty()) << where;
        if (bitmap.Width() == 0) continue;  // a header of no pixels reads as an empty picture
        EXPECT_GT(counters.InputBytes, 0u) << where << ": the picture was not drawn from the budget";
        const uint64_t shown = CodecPictureBytes(bitmap.Width(), bitmap.Height(), 24);
        EXPECT_LE(shown, lie.size() * sample.mostPictureBytesPerStoredByte + 4 * spare) << where;
      }
    }
  }
}

// A GIF of one frame of `width` x `height` on a screen of its size whose codes give `coded`
// pixels of index 1 (3-bit codes, a clear code before each), then `padding` bytes of sub-blocks
// after its end code, which the decoder passes over.
Bytes GIFCodingFewPixels(uint16_t width, uint16_t height, uint32_t coded, size_t padding) {
  Bytes file = test_files::ToBytes("GIF89a");
  for (uint16_t v : {width, height}) file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)});
  file.insert(file.end(), {0x80, 0, 0, 0, 0, 0, 255, 0, 0});  // black and red: a colour frame
  file.push_back(0x2C);
  for (uint16_t v : {uint16_t(0), uint16_t(0), width, height}) file.insert(file.end(), {uint8_t(v), uint8_t(v >> 8)});
  file.push_back(0);
  Bytes codes;
  uint32_t bits = 0, filled = 0;
  auto put = [&](uint32_t code) {
    bits |= code << filled;
    for (filled += 3; filled >= 8; filled -= 8, bits >>= 8) codes.push_back(uint8_t(bits));
  };
  for (uint32_t i = 0; i < coded; ++i) put(4), put(1);
  put(5);
  if (filled) codes.push_back(uint8_t(bits));
  codes.resize(codes.size() + padding, 0);
  file.push_back(2);  // minimum code size
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t size = std::min<size_t>(255, codes.size() - at);
    file.push_back(uint8_t(size));
    file.insert(file.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + size));
  }
  file.insert(file.end(), {0, 0x3B});
  return file;
}

// A GIF frame is allocated only when the pixels its codes really give fill it (beyond the
// budget's spare), at the bytes of the pixel format it is allocated in: a header of 20000 x
// 20000 or 65535 x 16384 over codes of one pixel, padded to tens of kilobytes, costs nothing.
TEST(CodecBudget, GIFFramesAreTakenAtThePixelsTheirCodesGive) {
  struct Case {
    const char* name;
    uint16_t width, height;
    uint32_t coded;
    size_t padding;
    bool loads;
  } cases[] = {
      {"20000 x 20000 coding one pixel in 38 KB", 20000, 20000, 1, 38 * 1024, false},
      {"65535 x 16384 coding one pixel in 100 KB", 65535, 16384, 1, 100 * 1024, false},
      {"2000 x 2000 coding one pixel", 2000, 2000, 1, 0, false},
      {"300 x 200 coding every pixel", 300, 200, 300 * 200, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = GIFCodingFewPixels(c.width, c.height, c.coded, c.padding);
    { vcl::TDecodeBudget clear(0); }  // no earlier read's counters
    TIEBitmap bitmap;
    const bool loaded = codec_runs::ReadGuarded(file, [&](vcl::TStream* s, TCodecProgress& p) {
      TIOParamsVals params(nullptr);
      TIEMask* mask = nullptr;
      int32_t images = 0;
      ReadGIFStream(s, &bitmap, images, params, p, false, mask, true);
      delete mask;
    });
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    const uint64_t picture = CodecPictureBytes(c.width, c.height, 24);
    EXPECT_EQ(loaded, c.loads) << counters.Refusal;
    if (!c.loads) {
      EXPECT_NE(counters.Refusal.find("The GIF frame"), std::string::npos) << counters.Refusal;
      EXPECT_LT(counters.PeakBytes, uint64_t(1) << 20);
      continue;
    }
    EXPECT_EQ(bitmap.Width(), c.width);
    // The picture was taken at the 24 bits it is allocated in.
    EXPECT_GE(counters.PeakBytes, picture);
    EXPECT_LE(counters.PeakBytes, picture + vcl::TDecodeCeilings{}.SpareBytes);
  }
}

// Structure-aware damage: half the damaged copies lie in the samples' size-like fields.
TEST(CodecBudget, FuzzedHeaderLies) {
  unsigned seed = 8900;
  for (const TBudgetSample& sample : BudgetSamples()) {
    const TCodecRead read = sample.read;
    fuzz::Fuzz(sample.name, sample.bytes, seed++, [read](uint8_t* data, int32_t size) {
      fuzz::TGuardedStream stream(data, size);
      TIEBitmap bitmap;
      codec_runs::TAbortableProgress progress;
      read(&stream, &bitmap, progress);
      if (!progress.aborting) fuzz::NoteAndDraw(bitmap);
    }, sample.fields);
  }
}

}  // namespace
