// TJPEGImage: files written are read by the system's djpeg and by the class; files of cjpeg
// are read; decoding settings; damaged files raise and keep the old picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/arithmetic_jpeg.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/large_page_memory.h"
#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/bmp_format.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/graphics/jpeg.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/decode_budget.h"

using namespace vcl;
using graphics_test::BytesOf;
using graphics_test::MakeBitmap;
using graphics_test::Pixel;
using graphics_test::StreamOf;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A smooth picture, which JPEG keeps well.
std::unique_ptr<TBitmap> Gradient() {
  auto bitmap = MakeBitmap(kWidth, kHeight, pf24bit);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = static_cast<uint8_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x] = uint8_t(x * 4);                // blue
      row[3 * x + 1] = uint8_t(y * 5);            // green
      row[3 * x + 2] = uint8_t(255 - x * 2 - y);  // red
    }
  }
  return bitmap;
}

// Blue, green, red of a pixel of a 24-bit bitmap.
const uint8_t* At(TBitmap& bitmap, int x, int y) { return static_cast<const uint8_t*>(bitmap.ScanLine(y)) + 3 * x; }

std::vector<uint8_t> Encode(TBitmap& bitmap, int quality, bool progressive = false) {
  TJPEGImage jpeg;
  jpeg.Assign(&bitmap);
  jpeg.SetCompressionQuality(quality);
  jpeg.SetProgressiveEncoding(progressive);
  return graphics_test::SaveGraphic(jpeg);
}

std::unique_ptr<TJPEGImage> Decode(const std::vector<uint8_t>& file) {
  return graphics_test::LoadGraphic<TJPEGImage>(file);
}

std::unique_ptr<TBitmap> ToBitmap(TJPEGImage& jpeg) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->Assign(&jpeg);
  return bitmap;
}

// The RGB bytes of a binary PPM, or nothing when it is not one of the expected size.
std::vector<uint8_t> PpmPixels(const std::string& ppm, int width, int height) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  if (ppm.compare(0, header.size(), header) != 0 || ppm.size() != header.size() + size_t(width) * height * 3) return {};
  return std::vector<uint8_t>(ppm.begin() + header.size(), ppm.end());
}

std::string Ppm(TBitmap& bitmap) {
  std::string ppm = "P6\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n255\n";
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) {
      const uint8_t* p = At(bitmap, x, y);
      ppm += char(p[2]);
      ppm += char(p[1]);
      ppm += char(p[0]);
    }
  return ppm;
}

// The quantisation tables (DQT segments) of a JPEG file.
std::vector<std::vector<uint8_t>> QuantisationTables(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> tables;
  size_t i = 2;
  while (i + 4 <= file.size() && file[i] == 0xFF && file[i + 1] != 0xDA) {
    size_t length = size_t(file[i + 2]) << 8 | file[i + 3];
    if (file[i + 1] == 0xDB) tables.emplace_back(file.begin() + i + 4, file.begin() + i + 2 + length);
    i += 2 + length;
  }
  return tables;
}

bool HasMarker(const std::vector<uint8_t>& file, uint8_t marker) {
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == marker) return true;
  return false;
}

// The refusal says why in the JPEG library's words, without a code or a value left out ("?"); with
// `words`, in those.
void ExpectJpegError(const std::vector<uint8_t>& file, const std::string& what, const std::string& words = {}) {
  try {
    Decode(file);
    ADD_FAILURE() << what << ": no exception";
  } catch (const EInvalidGraphic& e) {
    const std::string& message = e.Message();
    EXPECT_GE(message.size(), 10u) << what << ": " << message;
    EXPECT_EQ(message.find_first_of("#?"), std::string::npos) << what << ": " << message;
    if (!words.empty()) {
      EXPECT_EQ(message, words) << what;
    }
  }
}

TEST(Jpeg, QualitySeventyIsReadByDjpegAndByTheClass) {
  TestTempFolder dir;
  auto original = Gradient();
  TJPEGImage jpeg;
  jpeg.Assign(original.get());
  jpeg.SetCompressionQuality(70);
  jpeg.SaveToFile(dir.File("q70.jpg"));

  int status = -1;
  std::vector<uint8_t> theirs =
      PpmPixels(graphics_test::Run("djpeg -pnm '" + dir.UnixFile("q70.jpg") + "'", &status), kWidth, kHeight);
  ASSERT_EQ(status, 0);
  ASSERT_FALSE(theirs.empty());

  TJPEGImage loaded;
  loaded.LoadFromFile(dir.File("q70.jpg"));
  EXPECT_EQ(loaded.Width(), kWidth);
  EXPECT_EQ(loaded.Height(), kHeight);
  auto ours = ToBitmap(loaded);
  ASSERT_EQ(ours->PixelFormat(), pf24bit);
  long error = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = At(*ours, x, y);
      const uint8_t* q = &theirs[3 * (y * kWidth + x)];
      // The same decoder and settings: the same pixels.
      ASSERT_EQ(p[2], q[0]) << x << "," << y;
      ASSERT_EQ(p[1], q[1]) << x << "," << y;
      ASSERT_EQ(p[0], q[2]) << x << "," << y;
      const uint8_t* o = At(*original, x, y);
      for (int c = 0; c < 3; ++c) error += std::abs(int(p[c]) - int(o[c]));
    }
  EXPECT_LT(error / double(kWidth * kHeight * 3), 3.0);

  // Quality 70 means the quantisation tables that cjpeg uses for quality 70.
  graphics_test::WriteUnixFile(dir.UnixFile("original.ppm"), [&] {
    std::string ppm = Ppm(*original);
    return std::vector<uint8_t>(ppm.begin(), ppm.end());
  }());
  graphics_test::Run("cjpeg -quality 70 -outfile '" + dir.UnixFile("cjpeg.jpg") + "' '" +
                         dir.UnixFile("original.ppm") + "'",
                     &status);
  ASSERT_EQ(status, 0);
  std::vector<uint8_t> reference = graphics_test::ReadUnixFile(dir.UnixFile("cjpeg.jpg"));
  std::vector<uint8_t> written = graphics_test::ReadUnixFile(dir.UnixFile("q70.jpg"));
  EXPECT_FALSE(QuantisationTables(written).empty());
  EXPECT_EQ(QuantisationTables(written), QuantisationTables(reference));

  // And cjpeg's file is read back by the class.
  TJPEGImage fromCjpeg;
  fromCjpeg.LoadFromFile(dir.File("cjpeg.jpg"));
  auto decoded = ToBitmap(fromCjpeg);
  EXPECT_EQ(decoded->Width(), kWidth);
  EXPECT_NEAR(At(*decoded, 10, 10)[2], At(*original, 10, 10)[2], 6);
}

TEST(Jpeg, DecodingSettings) {
  auto gradient = Gradient();
  std::vector<uint8_t> file = Encode(*gradient, 90);

  auto grey = Decode(file);
  grey->SetGrayscale(true);
  auto greyBitmap = ToBitmap(*grey);
  EXPECT_EQ(greyBitmap->PixelFormat(), pf8bit);
  uint32_t rgb = Pixel(*greyBitmap, 20, 20);
  EXPECT_EQ(rgb & 0xFF, (rgb >> 8) & 0xFF);
  EXPECT_EQ(rgb & 0xFF, (rgb >> 16) & 0xFF);

  auto scaled = Decode(file);
  EXPECT_EQ(scaled->Width(), kWidth);
  scaled->SetScale(jsHalf);
  EXPECT_EQ(scaled->Width(), kWidth / 2);
  EXPECT_EQ(scaled->Height(), kHeight / 2);
  scaled->SetScale(jsEighth);
  EXPECT_EQ(ToBitmap(*scaled)->Width(), kWidth / 8);

  auto palette = Decode(file);
  palette->SetPixelFormat(jf8Bit);
  auto paletted = ToBitmap(*palette);
  EXPECT_EQ(paletted->PixelFormat(), pf8bit);
  EXPECT_NE(paletted->Palette(), nullptr);
  uint32_t quantised = Pixel(*paletted, 30, 30);
  const uint8_t* original = At(*gradient, 30, 30);
  EXPECT_NEAR(int(quantised & 0xFF), original[2], 40);

  auto fast = Decode(file);
  fast->SetPerformance(jpBestSpeed);
  EXPECT_EQ(ToBitmap(*fast)->Width(), kWidth);
}

TEST(Jpeg, ProgressiveAndGreyFilesAreWritten) {
  std::vector<uint8_t> progressive = Encode(*Gradient(), 80, true);
  EXPECT_TRUE(HasMarker(progressive, 0xC2));
  EXPECT_EQ(Decode(progressive)->Width(), kWidth);

  std::vector<uint8_t> baseline = Encode(*Gradient(), 80);
  EXPECT_TRUE(HasMarker(baseline, 0xC0));
  EXPECT_FALSE(HasMarker(baseline, 0xC2));
}

TEST(Jpeg, ChangingSettingsKeepsAPictureThatHasNoFileYet) {
  auto original = Gradient();
  TJPEGImage jpeg;
  jpeg.Assign(original.get());
  jpeg.SetGrayscale(true);
  jpeg.SetScale(jsHalf);
  EXPECT_FALSE(jpeg.Empty());
  EXPECT_EQ(jpeg.Width(), kWidth);
  TMemoryStream stream;
  jpeg.SaveToStream(&stream);
  std::vector<uint8_t> file = BytesOf(stream);
  // A grey file: the frame header names one component.
  size_t sof = 2;
  while (sof + 9 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0)) ++sof;
  ASSERT_LT(sof + 9, file.size());
  EXPECT_EQ(file[sof + 9], 1);
}

TEST(Jpeg, CopiesFormDataAndDrawing) {
  std::vector<uint8_t> file = Encode(*Gradient(), 75);
  auto jpeg = Decode(file);

  TJPEGImage copy;
  copy.Assign(jpeg.get());
  TMemoryStream saved;
  copy.SaveToStream(&saved);
  EXPECT_EQ(BytesOf(saved), file);  // the file itself, not compressed again

  TMemoryStream data;
  jpeg->WriteData(&data);
  EXPECT_EQ(data.Size(), int64_t(file.size() + 4));
  data.SetPosition(0);
  TJPEGImage read;
  read.ReadData(&data);
  EXPECT_EQ(read.Width(), kWidth);

  auto target = MakeBitmap(kWidth, kHeight, pf24bit, clBlack);
  target->Canvas()->Draw(0, 0, jpeg.get());
  auto decoded = ToBitmap(*jpeg);
  EXPECT_EQ(Pixel(*target, 40, 30), Pixel(*decoded, 40, 30));
  EXPECT_NE(Pixel(*target, 40, 30), 0u);
}

TEST(Jpeg, DamagedFilesRaiseAndKeepTheOldPicture) {
  std::vector<uint8_t> file = Encode(*Gradient(), 85);
  ASSERT_GT(file.size(), 400u);
  for (size_t length : {size_t(0), size_t(1), size_t(2), size_t(10), size_t(100), file.size() / 2, file.size() - 40,
                        file.size() - 2})
    ExpectJpegError(std::vector<uint8_t>(file.begin(), file.begin() + length), "cut at " + std::to_string(length));
  // A photograph cut at half, as the user meets it.
  ExpectJpegError(std::vector<uint8_t>(file.begin(), file.begin() + file.size() / 2), "cut at half",
                  "Premature end of JPEG file");

  std::vector<uint8_t> garbage(300, 0x5A);
  ExpectJpegError(garbage, "not a JPEG file", "Not a JPEG file");

  // An end marker in the middle of the coded data.
  std::vector<uint8_t> broken = file;
  size_t scan = 2;
  while (!(broken[scan] == 0xFF && broken[scan + 1] == 0xDA)) ++scan;
  size_t middle = scan + (broken.size() - scan) / 2;
  broken[middle] = 0xFF;
  broken[middle + 1] = 0xD9;
  ExpectJpegError(broken, "marker inside the coded data");

  auto jpeg = Decode(file);
  auto stream = StreamOf(garbage);
  EXPECT_THROW(jpeg->LoadFromStream(stream.get()), EInvalidGraphic);
  EXPECT_EQ(jpeg->Width(), kWidth);
  TMemoryStream kept;
  jpeg->SaveToStream(&kept);
  EXPECT_EQ(BytesOf(kept), file);
}

}  // namespace

namespace {

// A frame header whose height and width lie (0, 1, the most, far beyond what the coded data can
// fill) loads the picture its data fills or raises the graphic error, as the decode budget's
// counters show; a picture of 65535 x 65535 from a few hundred bytes takes nothing.
TEST(Jpeg, LyingFrameSizesLoadWhatTheirDataHoldsOrRaise) {
  const std::vector<uint8_t> file = Encode(*Gradient(), 85);
  size_t frame = 0;
  while (frame + 9 < file.size() && !(file[frame] == 0xFF && file[frame + 1] == 0xC0)) ++frame;
  ASSERT_LT(frame + 9, file.size());
  struct Case {
    int height, width;
    bool loads;
  } cases[] = {{kHeight, kWidth, true}, {1, 1, true},          {0, kWidth, false},
               {65535, 65535, false},   {kHeight, 65535, false}, {4000, 4000, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> lie = file;
    lie[frame + 5] = uint8_t(c.height >> 8), lie[frame + 6] = uint8_t(c.height);
    lie[frame + 7] = uint8_t(c.width >> 8), lie[frame + 8] = uint8_t(c.width);
    { TDecodeBudget clear(0); }  // no earlier decode's counters
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
    try {
      auto jpeg = Decode(lie);
      EXPECT_TRUE(c.loads) << what;
      EXPECT_EQ(jpeg->Width(), c.width) << what;
      EXPECT_EQ(LastDecodeCounters().PeakBytes, uint64_t(bmp::RowStride(c.width, 24)) * uint64_t(c.height)) << what;
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(c.loads) << what << ": " << e.Message();
      EXPECT_LE(LastDecodeCounters().PeakBytes, uint64_t(kWidth) * kHeight * 3) << what;
    }
  }
}

// The budget counts what a decode holds at the bytes allocated: the picture's padded rows and,
// for a progressive file, the coefficients of the whole frame, which its scans refine until the
// last; and the work of every sample decoded.
TEST(Jpeg, TheBudgetCountsTheRowsAndAProgressiveFilesCoefficients) {
  const uint64_t picture = uint64_t(bmp::RowStride(kWidth - 1, 24)) * kHeight;
  auto narrower = MakeBitmap(kWidth - 1, kHeight, pf24bit, clTeal);
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    Decode(Encode(*narrower, 80, progressive));
    const TDecodeCounters& spent = LastDecodeCounters();
    EXPECT_EQ(spent.PeakBytes, picture + (progressive ? uint64_t(kWidth - 1) * kHeight * 3 * 2 : 0));
    EXPECT_GE(spent.Work, uint64_t(kWidth - 1) * kHeight * 3);
    EXPECT_TRUE(spent.Refusal.empty());
  }
}

// A frame far larger than its data, within the pixels a stored byte of JPEG data may give, is
// made only once the data has been decoded that far: a noisy 256 x 256 picture whose frame
// claims 8000 x 4000 fails before its 96 MB picture is taken.
TEST(Jpeg, AFrameFarBeyondItsDataFailsBeforeItsPictureIsMade) {
  auto noise = MakeBitmap(256, 256, pf24bit);
  uint32_t state = 12345;
  for (int y = 0; y < 256; ++y) {
    auto* row = static_cast<uint8_t*>(noise->ScanLine(y));
    for (int i = 0; i < 256 * 3; ++i) row[i] = uint8_t((state = state * 1103515245u + 12345u) >> 16);
  }
  std::vector<uint8_t> file = Encode(*noise, 100);
  ASSERT_GT(file.size() * kJPEGMostPixelsPerStoredByte, uint64_t{8000} * 4000);
  size_t frame = 0;
  while (frame + 9 < file.size() && !(file[frame] == 0xFF && file[frame + 1] == 0xC0)) ++frame;
  ASSERT_LT(frame + 9, file.size());
  file[frame + 5] = uint8_t(4000 >> 8), file[frame + 6] = uint8_t(4000 & 0xFF);
  file[frame + 7] = uint8_t(8000 >> 8), file[frame + 8] = uint8_t(8000 & 0xFF);
  ExpectJpegError(file, "8000 x 4000");
  EXPECT_LT(LastDecodeCounters().PeakBytes, uint64_t{1} << 20);
}

// Damaged copies, half of them lying in the frame's height and width, of a baseline, a
// progressive and an arithmetic-coded file: each loads or raises the graphic error, within what
// its data can give.
TEST(Jpeg, FuzzedFilesWithLyingFrames) {
  unsigned seed = 8911;
  for (const char* kind : {"jpeg", "progressive jpeg", "arithmetic jpeg"}) {
    const std::string name = kind;
    const std::vector<uint8_t> file = name == "arithmetic jpeg"
                                          ? arithmetic_jpeg::Encode(kWidth, kHeight, arithmetic_jpeg::TContent::Ramp)
                                          : Encode(*Gradient(), 80, name == "progressive jpeg");
    const size_t frame = arithmetic_jpeg::FrameAt(file);
    ASSERT_GT(frame, 0u);
    fuzz::Fuzz(
        kind, file, seed++,
        [](uint8_t* data, int32_t size) {
          fuzz::TGuardedStream stream(data, size);
          TJPEGImage jpeg;
          jpeg.LoadFromStream(&stream);
          fuzz::NotePictureBytes(uint64_t(jpeg.Width()) * uint64_t(jpeg.Height()) * 4);
        },
        {{frame + 5, 2, true}, {frame + 7, 2, true}});
  }
}

}  // namespace

namespace {

// Arithmetic coding has no least cost a block: a frame is held to the pixels its tightest packing
// measured gives a stored byte, and one beyond them is refused before its picture is made (a flat
// 64 x 64 claiming 16000 x 16000 was decoded whole from the zeros that stand in for missing data,
// twice, and took 768 MB). Real pictures within it load: one flat colour at 1600 x 1200, and the
// widest and tallest frames.
TEST(Jpeg, ArithmeticFramesAreHeldToWhatTheirDataCanGive) {
  using arithmetic_jpeg::TContent;
  auto lying = [](int width, int height, TContent content, int claimedWidth, int claimedHeight, size_t keep) {
    std::vector<uint8_t> file = arithmetic_jpeg::Encode(width, height, content);
    EXPECT_TRUE(arithmetic_jpeg::SetFrameSize(file, claimedWidth, claimedHeight));
    if (keep) file.resize(std::min(keep, file.size()));
    return file;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;  // 0: refused
  } cases[] = {
      {"flat 64 x 64 claiming 16000 x 16000", lying(64, 64, TContent::Flat, 16000, 16000, 0), 0, 0},
      {"noise cut to 2000 bytes claiming 4000 x 4000", lying(256, 256, TContent::Noise, 4000, 4000, 2000), 0, 0},
      {"flat 1600 x 1200", arithmetic_jpeg::Encode(1600, 1200, TContent::Flat), 1600, 1200},
      {"ramp of 65500 x 16", arithmetic_jpeg::Encode(65500, 16, TContent::Ramp), 65500, 16},
      {"ramp of 16 x 65500", arithmetic_jpeg::Encode(16, 65500, TContent::Ramp), 16, 65500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty());
    { TDecodeBudget clear(0); }  // no earlier decode's counters
    if (c.width == 0) {
      EXPECT_THROW(Decode(c.file)->Width(), EInvalidGraphic);
      EXPECT_FALSE(LastDecodeCounters().Refusal.empty());
      EXPECT_LT(LastDecodeCounters().PeakBytes, uint64_t{1} << 20);
      continue;
    }
    auto jpeg = Decode(c.file);
    EXPECT_EQ(jpeg->Width(), c.width);
    EXPECT_EQ(jpeg->Height(), c.height);
    EXPECT_TRUE(LastDecodeCounters().Refusal.empty()) << LastDecodeCounters().Refusal;
  }
}

}  // namespace


namespace {

// `file` with its frame claiming `side` x `side`.
std::vector<uint8_t> Claiming(std::vector<uint8_t> file, int side) {
  EXPECT_TRUE(arithmetic_jpeg::SetFrameSize(file, side, side));
  return file;
}

// Comments and application data give no pixel: a frame is held to what the bytes that make its
// pixels can give, so comments making up 100 KB around a 16 x 16 picture cannot claim a frame it
// would take seconds and gigabytes to decode from the zeros standing in for the missing data (an
// arithmetic-coded one of 18000 x 18000 took 31 s and 2 GB, a progressive one of 12000 x 12000
// 6 s and 457 MB before it failed). With or without the comments a file loads or fails alike,
// and they count as no stored data.
TEST(Jpeg, CommentsGiveAFrameNoPixels) {
  using arithmetic_jpeg::TContent;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width;  // 0: refused
  } cases[] = {
      {"arithmetic, claiming 18000 x 18000", Claiming(arithmetic_jpeg::Encode(16, 16, TContent::Flat), 18000), 0},
      {"progressive arithmetic, claiming 12000 x 12000",
       Claiming(arithmetic_jpeg::Encode(16, 16, TContent::Flat, 75, true), 12000), 0},
      {"Huffman, claiming 7200 x 7200", Claiming(Encode(*MakeBitmap(16, 16, pf24bit, clTeal), 75), 7200), 0},
      {"flat arithmetic of 1600 x 1200", arithmetic_jpeg::Encode(1600, 1200, TContent::Flat), 1600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> padded = c.file;
    arithmetic_jpeg::PadWithComments(padded, 100 * 1024 - 8 - padded.size());
    ASSERT_LE(padded.size(), 100u * 1024);
    uint64_t stored[2] = {};
    for (int withComments : {0, 1}) {
      { TDecodeBudget clear(0); }  // no earlier decode's counters
      const std::vector<uint8_t>& file = withComments ? padded : c.file;
      if (c.width == 0) {
        EXPECT_THROW(Decode(file)->Width(), EInvalidGraphic);
        EXPECT_FALSE(LastDecodeCounters().Refusal.empty());
        EXPECT_LT(LastDecodeCounters().PeakBytes, uint64_t{1} << 20);
      } else {
        EXPECT_EQ(Decode(file)->Width(), c.width);
        EXPECT_TRUE(LastDecodeCounters().Refusal.empty()) << LastDecodeCounters().Refusal;
      }
      stored[withComments] = LastDecodeCounters().StoredBytes;
    }
    EXPECT_EQ(stored[1], stored[0]);
    EXPECT_GT(stored[0], 0u);
  }
}

// A decoder passes over every block of a scan's components however few bytes the scan takes,
// so scans are work counted on the budget: a progressive 1024 x 1024 picture whose last scan is
// repeated to make 100 KB is refused by the budget before it is decoded (the decoder would stop
// at these repeats as out of order, but not at as many scans in a valid order), and the picture
// as written loads.
TEST(Jpeg, EveryScanIsAPassOverItsComponents) {
  const std::vector<uint8_t> file = Encode(*MakeBitmap(1024, 1024, pf24bit, clTeal), 75, true);
  ASSERT_LT(file.size(), 20u * 1024);
  std::vector<uint8_t> repeated = file;
  ASSERT_TRUE(arithmetic_jpeg::RepeatLastScan(repeated, 100 * 1024));
  ASSERT_GT(repeated.size(), 90u * 1024);
  { TDecodeBudget clear(0); }  // no earlier decode's counters
  EXPECT_EQ(Decode(file)->Width(), 1024);
  EXPECT_TRUE(LastDecodeCounters().Refusal.empty()) << LastDecodeCounters().Refusal;
  const uint64_t work = LastDecodeCounters().Work;
  EXPECT_THROW(Decode(repeated)->Width(), EInvalidGraphic);
  EXPECT_EQ(LastDecodeCounters().Refusal.rfind("decoding takes more than", 0), 0u) << LastDecodeCounters().Refusal;
  EXPECT_GT(LastDecodeCounters().Work, 100 * work);
}

// A load decodes into 32-bit top-down rows (blue, green, red, 255) that a 32-bit bitmap can
// take as its storage. They hold what the picture's own decode into its bitmap holds, for colour,
// progressive and grey files and a scaled decode; a bitmap made from them, for drawing, is that
// bitmap; and a picture whose rows were taken decodes again when it is next drawn.
TEST(Jpeg, TheRowsALoadDecodesAreThePicturesPixels) {
  auto gradient = Gradient();
  TJPEGImage greyWriter;
  greyWriter.Assign(gradient.get());
  greyWriter.SetGrayscale(true);
  const std::vector<uint8_t> greyFile = graphics_test::SaveGraphic(greyWriter);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    TJPEGScale scale;
  } cases[] = {
      {"colour", Encode(*gradient, 90), jsFullSize},
      {"progressive", Encode(*gradient, 90, true), jsFullSize},
      {"grey file", greyFile, jsFullSize},
      {"colour at half size", Encode(*gradient, 90), jsHalf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto load = [&] {
      auto jpeg = std::make_unique<TJPEGImage>();
      jpeg->SetScale(c.scale);
      jpeg->LoadFromStream(graphics_test::StreamOf(c.file).get());
      return jpeg;
    };
    // The picture's own decode: a change of a decoding setting lets go of the rows.
    auto reference = load();
    reference->SetSmoothing(!reference->Smoothing());
    reference->SetSmoothing(!reference->Smoothing());
    auto expected = ToBitmap(*reference);
    const int width = expected->Width(), height = expected->Height();
    ASSERT_EQ(width, kWidth >> c.scale);
    EXPECT_EQ(expected->PixelFormat(), c.file == greyFile ? pf8bit : pf24bit);

    auto taken = load();
    HBITMAP section = nullptr;
    uint8_t* bits = nullptr;
    ASSERT_TRUE(taken->TakeDecodedSection(section, bits));
    ASSERT_NE(bits, nullptr);
    int differing = 0;
    for (int y = 0; y < height; ++y) {
      const auto* row = static_cast<const uint8_t*>(expected->ScanLine(y));
      for (int x = 0; x < width; ++x) {
        const uint8_t* pixel = bits + (size_t(y) * width + x) * 4;
        // A grey file's bitmap holds levels through a grey palette.
        const uint8_t level[3] = {row[x], row[x], row[x]};
        const uint8_t* want = expected->PixelFormat() == pf8bit ? level : row + 3 * x;
        differing += std::memcmp(pixel, want, 3) != 0 || pixel[3] != 255;
      }
    }
    EXPECT_EQ(differing, 0);
    KeepDibSection(section, bits, TDibShape{width, height, 32, true});
    EXPECT_FALSE(taken->TakeDecodedSection(section, bits));
    auto again = ToBitmap(*taken);
    EXPECT_EQ(again->PixelFormat(), expected->PixelFormat());
    EXPECT_EQ(graphics_test::Rows(*again), graphics_test::Rows(*expected));

    auto drawn = ToBitmap(*load());
    EXPECT_EQ(drawn->PixelFormat(), expected->PixelFormat());
    EXPECT_EQ(graphics_test::Rows(*drawn), graphics_test::Rows(*expected));
    EXPECT_EQ(Pixel(*drawn, 9, 7), Pixel(*expected, 9, 7));
  }
}

}  // namespace

namespace {
// A file of `size` bytes that notes whether the bytes a reader asks for go to memory that may lie
// in large pages. What it serves is no picture: the load refuses it once read.
class TNotingStream : public TStream {
 public:
  explicit TNotingStream(int64_t size) : size_(size) {}
  int32_t Read(void* buffer, int32_t count) override {
    count = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, size_ - position_)));
    if (count > 0) {
      std::memset(buffer, 0, size_t(count));
      inLargePages_ = test_files::InLargePageMemory(static_cast<uint8_t*>(buffer) + count / 2);
    }
    position_ += count;
    return count;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    position_ = (origin == soBeginning ? 0 : origin == soCurrent ? position_ : size_) + offset;
    return position_;
  }
  bool ReadIntoLargePages() const { return inLargePages_; }

 private:
  int64_t size_, position_ = 0;
  bool inLargePages_ = false;
};
}  // namespace

// A file as large as a photograph's is read into memory asked for in large pages before it is
// written: in small pages each page costs a fault the first time, which on a virtual machine
// costs more than reading the file.
TEST(Jpeg, ALargeFileIsReadIntoLargePageMemory) {
  if (!test_files::SystemOffersLargePages()) GTEST_SKIP() << "the system offers no large pages";
  TNotingStream file(int64_t{24} << 20);
  TJPEGImage jpeg;
  EXPECT_THROW(jpeg.LoadFromStream(&file), EInvalidGraphic);
  EXPECT_TRUE(file.ReadIntoLargePages());
}

namespace {
// A file that may read differently the second time: once read and sent back to its start, it
// serves `again` (and a read of it fails when `again` is null), as a file changed or lost
// between two readings would.
class TChangingFile : public TStream {
 public:
  TChangingFile(std::vector<uint8_t> first, const std::vector<uint8_t>* again)
      : first_(std::move(first)), again_(again) {}
  int32_t Read(void* buffer, int32_t count) override {
    if (secondPass_ && !again_) throw EReadError("Stream read error");
    const std::vector<uint8_t>& bytes = secondPass_ ? *again_ : first_;
    count = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, int64_t(bytes.size()) - position_)));
    if (count > 0) std::memcpy(buffer, bytes.data() + position_, size_t(count));
    position_ += count;
    read_ = read_ || count > 0;
    return count;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t size = int64_t((secondPass_ && again_ ? *again_ : first_).size());
    position_ = (origin == soBeginning ? 0 : origin == soCurrent ? position_ : size) + offset;
    if (read_ && origin == soBeginning && position_ == 0) secondPass_ = true;
    return position_;
  }
  bool ReadTwice() const { return secondPass_; }

 private:
  std::vector<uint8_t> first_;
  const std::vector<uint8_t>* again_;
  int64_t position_ = 0;
  bool read_ = false, secondPass_ = false;
};

std::unique_ptr<TJPEGImage> KeepingNoFile(const std::vector<uint8_t>& file) {
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->SetKeepsFile(false);
  jpeg->LoadFromStream(graphics_test::StreamOf(file).get());
  return jpeg;
}

// The offset of the frame header's height in a baseline file.
size_t FrameHeightAt(const std::vector<uint8_t>& file) {
  for (size_t i = 2; i + 9 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) return i + 5;
  return 0;
}
}  // namespace

// A picture that keeps no file holds the pixels a picture keeping it decodes, for colour and
// grey files; it draws, saves (compressed again from its pixels) and copies them as a picture
// assigned from a bitmap does, and once its rows are taken it is empty.
TEST(Jpeg, APictureKeepingNoFileHoldsItsPixelsAlone) {
  auto gradient = Gradient();
  TJPEGImage greyWriter;
  greyWriter.Assign(gradient.get());
  greyWriter.SetGrayscale(true);
  const struct {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {{"colour", Encode(*gradient, 90)}, {"grey file", graphics_test::SaveGraphic(greyWriter)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto expected = ToBitmap(*Decode(c.file));

    auto drawn = KeepingNoFile(c.file);
    EXPECT_FALSE(drawn->Empty());
    EXPECT_EQ(drawn->Width(), kWidth);
    EXPECT_EQ(drawn->Height(), kHeight);
    EXPECT_EQ(graphics_test::Rows(*ToBitmap(*drawn)), graphics_test::Rows(*expected));

    TJPEGImage copy;
    copy.Assign(KeepingNoFile(c.file).get());
    EXPECT_EQ(graphics_test::Rows(*ToBitmap(copy)), graphics_test::Rows(*expected));

    // Saved, it is its pixels compressed: a file of its size, not the one it was read from.
    const std::vector<uint8_t> saved = graphics_test::SaveGraphic(*KeepingNoFile(c.file));
    EXPECT_NE(saved, c.file);
    auto reread = Decode(saved);
    EXPECT_EQ(reread->Width(), kWidth);
    EXPECT_EQ(reread->Height(), kHeight);

    auto taken = KeepingNoFile(c.file);
    HBITMAP section = nullptr;
    uint8_t* bits = nullptr;
    ASSERT_TRUE(taken->TakeDecodedSection(section, bits));
    KeepDibSection(section, bits, TDibShape{kWidth, kHeight, 32, true});
    EXPECT_TRUE(taken->Empty());
    EXPECT_EQ(taken->Width(), 0);
    EXPECT_TRUE(graphics_test::SaveGraphic(*taken).empty());
  }
}

// The file is read a second time for the decode: read differently then (its picture's size, its
// coded data or the bytes after its end changed, cut short, or failing to read), the load fails
// and the picture keeps what it held.
TEST(Jpeg, AFileThatReadsDifferentlyTheSecondTimeFailsTheLoad) {
  const std::vector<uint8_t> file = Encode(*Gradient(), 85);
  const size_t heightAt = FrameHeightAt(file);
  ASSERT_GT(heightAt, 0u);
  std::vector<uint8_t> taller = file;
  taller[heightAt + 1] = uint8_t(kHeight + 16);
  std::vector<uint8_t> recoded = file;
  recoded[file.size() - 40] ^= 0x10;
  std::vector<uint8_t> trailing = file, otherTrailing = file;
  trailing.push_back(0);
  otherTrailing.push_back(1);
  const std::vector<uint8_t> cut(file.begin(), file.end() - 40);
  const std::string changed = "The JPEG file changed while it was read";
  const struct {
    const char* what;
    const std::vector<uint8_t>& first;
    const std::vector<uint8_t>* again;
    std::string message;  // empty: any message
  } cases[] = {
      {"a taller picture", file, &taller, changed},
      {"a byte of the coded data", file, &recoded, ""},
      {"a byte after the picture's end", trailing, &otherTrailing, changed},
      {"cut short", file, &cut, ""},
      {"a read that fails", file, nullptr, ""},
  };
  const std::vector<uint8_t> before = Encode(*Gradient(), 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto jpeg = KeepingNoFile(before);
    const auto held = graphics_test::Rows(*ToBitmap(*KeepingNoFile(before)));
    TChangingFile stream(c.first, c.again);
    try {
      jpeg->LoadFromStream(&stream);
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
      if (!c.message.empty()) {
        EXPECT_EQ(e.Message(), c.message);
      }
    }
    EXPECT_TRUE(stream.ReadTwice());
    EXPECT_EQ(jpeg->Height(), kHeight);
    EXPECT_EQ(graphics_test::Rows(*ToBitmap(*jpeg)), held);
  }
  // Read the same twice, the file loads.
  TChangingFile same(file, &file);
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->SetKeepsFile(false);
  jpeg->LoadFromStream(&same);
  EXPECT_TRUE(same.ReadTwice());
  EXPECT_EQ(graphics_test::Rows(*ToBitmap(*jpeg)), graphics_test::Rows(*ToBitmap(*Decode(file))));
}
