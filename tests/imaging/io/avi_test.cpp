// AVI frames: a file the test writes through the platform's video file library reads back
// frame by frame with the same pixels; frames that do not exist and files that are no AVI fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/imaging/io/avi_frame_paths.h"
#include "tests/imaging/io/avi_palette_file.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/fuzz_driver.h"
#include "imaging/io/avi_structure.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/win.h"

#include <vfw.h>

using namespace imaging;
using namespace io_test;

namespace {

// The width makes a 24-bit row 111 bytes, so each row carries one byte of padding to reach 112 and
// the reader must skip it; five frames are enough for the out-of-order reads below.
constexpr int32_t kWidth = 37, kHeight = 21, kFrames = 5;

// Frame n: a pattern that differs in every frame and every pixel's channels.
TRGB FramePixel(int32_t n, int32_t x, int32_t y) {
  // Each channel adds a different multiple of n, so two frames differ at every pixel; the sums
  // wrap modulo 256 through the uint8_t casts.
  return TRGB{uint8_t(x * 7 + n * 40), uint8_t(y * 11 + n * 3), uint8_t((x ^ y) * 5 + n * 17)};
}

// Writes an uncompressed 24-bit AVI of kFrames frames at `rate` frames per `scale` seconds.
bool WriteAVI(const std::string& name, DWORD rate, DWORD scale) {
  // The library is started here and ended at the bottom on every path, whether or not a step
  // failed.
  AVIFileInit();
  PAVIFILE file = nullptr;
  const std::u16string wide = Wide(name) + u'\0';
  // Each later step runs only while ok holds, so the first failing call decides the result; the
  // cast relies on the platform's 16-bit wchar_t.
  bool ok = AVIFileOpenW(&file, reinterpret_cast<LPCWSTR>(wide.c_str()), OF_WRITE | OF_CREATE, nullptr) == 0;
  PAVISTREAM stream = nullptr;
  // Rows are padded to a multiple of 4 bytes: for 37 pixels, (888 + 31) / 32 = 28 words, so 112
  // bytes.
  const int32_t rowLength = ((kWidth * 24 + 31) / 32) * 4;
  if (ok) {
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    // The stream plays rate / scale frames a second; SetUp asks for 25 / 1, which the reader turns
    // into the 40 ms delay checked below.
    info.dwScale = scale;
    info.dwRate = rate;
    // One whole frame: 112 * 21 = 2352 bytes.
    info.dwSuggestedBufferSize = rowLength * kHeight;
    SetRect(&info.rcFrame, 0, 0, kWidth, kHeight);
    ok = AVIFileCreateStreamW(file, &stream, &info) == 0;
  }
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = kWidth;
  header.biHeight = kHeight;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = rowLength * kHeight;
  if (ok) ok = AVIStreamSetFormat(stream, 0, &header, sizeof header) == 0;
  // The buffer is reused for every frame; each pixel byte is rewritten per frame, and the padding
  // byte of each row keeps the zero it started with.
  std::vector<uint8_t> bits(static_cast<size_t>(rowLength) * kHeight);
  for (int32_t n = 0; ok && n < kFrames; ++n) {
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        // Rows bottom-up, pixels blue, green, red.
        uint8_t* p = &bits[static_cast<size_t>(kHeight - 1 - y) * rowLength + x * 3];
        const TRGB c = FramePixel(n, x, y);
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
      }
    // Frame n is written at position n as a key frame, so the reader can seek to any of them.
    ok = AVIStreamWrite(stream, n, 1, bits.data(), static_cast<LONG>(bits.size()), AVIIF_KEYFRAME, nullptr, nullptr) == 0;
  }
  // Releases happen even after a failed step, since each pointer is set only by a call that
  // succeeded.
  if (stream) AVIStreamRelease(stream);
  if (file) AVIFileRelease(file);
  AVIFileExit();
  return ok;
}

// The pixel format is checked too, so an untouched sentinel or a frame converted to another format
// does not match.
bool IsFrame(TIEBitmap& bitmap, int32_t n) {
  if (bitmap.Width() != kWidth || bitmap.Height() != kHeight || bitmap.PixelFormat() != ie24RGB) return false;
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const TRGB a = bitmap.GetPixel24(x, y), b = FramePixel(n, x, y);
      if (a.r != b.r || a.g != b.g || a.b != b.b) return false;
    }
  return true;
}

// Every test starts with a fresh clip.avi of kFrames frames, a target filled with the sentinel so
// an untouched bitmap can be told apart, and reports counting each finished load.
class AVITest : public IOTest {
 protected:
  void SetUp() override {
    IOTest::SetUp();
    name_ = folder_.File("clip.avi");
    ASSERT_TRUE(WriteAVI(name_, 25, 1));
    io_ = TImageIO::CreateFromBitmap(&target_);
    FillSentinel(target_);
    reports_.Attach(*io_);
  }
  std::string name_;
  TIEBitmap target_;
  std::unique_ptr<TImageIO> io_;
  TReports reports_;
};

}  // namespace

TEST_F(AVITest, AWrittenFileReadsBackFrameByFrame) {
  // OpenAVIFile returns the frame count, or 0 when the file is refused.
  ASSERT_EQ(io_->OpenAVIFile(Wide(name_)), kFrames);
  EXPECT_FALSE(io_->Aborting());
  EXPECT_EQ(io_->Params().AVIFrameCount, kFrames);
  // 1000 ms * scale / rate = 1000 / 25 = 40.
  EXPECT_EQ(io_->Params().AVIFrameDelayTime, 40);
  // Out of order, to see that each index is its own frame.
  for (int32_t n : {3, 0, 4, 1, 2}) {
    SCOPED_TRACE(n);
    const int32_t finished = reports_.finished;
    io_->LoadAVIFrame(n);
    EXPECT_FALSE(io_->Aborting());
    EXPECT_TRUE(IsFrame(target_, n));
    // Each frame load reports exactly one finish.
    EXPECT_EQ(reports_.finished, finished + 1);
    EXPECT_EQ(io_->Params().Width, kWidth);
    EXPECT_EQ(io_->Params().Height, kHeight);
    // 8 bits a sample times 3 samples is the 24-bit format the file was written in.
    EXPECT_EQ(io_->Params().BitsPerSample, 8);
    EXPECT_EQ(io_->Params().SamplesPerPixel, 3);
  }
  io_->CloseAVIFile();
  EXPECT_FALSE(io_->IsAVIFileOpen());
}

TEST_F(AVITest, TheShutDownEndsTheVideoFileLibraryOnceUsed) {
  ASSERT_EQ(io_->OpenAVIFile(Wide(name_)), kFrames);
  io_->CloseAVIFile();
  EXPECT_TRUE(AVILibraryStarted());
  // Finalizing ends the library; the open after ImageIOStaticInit must start it again for the
  // check that follows.
  ImageIOStaticFinalize();
  EXPECT_FALSE(AVILibraryStarted());
  ImageIOStaticInit();
  // Started again by the next file.
  ASSERT_EQ(io_->OpenAVIFile(Wide(name_)), kFrames);
  io_->CloseAVIFile();
  EXPECT_TRUE(AVILibraryStarted());
}

TEST_F(AVITest, FramesThatDoNotExistLoadNothing) {
  ASSERT_EQ(io_->OpenAVIFile(Wide(name_)), kFrames);
  // kFrames is one past the last frame; -1 and 1000 are below and far beyond the range.
  for (int32_t n : {kFrames, -1, 1000}) {
    SCOPED_TRACE(n);
    const int32_t finished = reports_.finished;
    io_->LoadAVIFrame(n);
    EXPECT_TRUE(io_->Aborting());
    // A refused frame still reports a finish, but the target keeps the sentinel.
    EXPECT_TRUE(IsSentinel(target_));
    EXPECT_EQ(reports_.finished, finished + 1);
  }
  io_->CloseAVIFile();
  // Once the file is closed, even a frame that existed is refused.
  io_->LoadAVIFrame(0);
  EXPECT_TRUE(io_->Aborting());
  EXPECT_TRUE(IsSentinel(target_));
}

TEST_F(AVITest, LoadFromFileReadsTheFrameOfTheImageIndex) {
  io_->Params().ImageIndex = 2;
  io_->LoadFromFile(Wide(name_));
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(IsFrame(target_, 2));
  EXPECT_EQ(io_->Params().FileType, 15);
  EXPECT_EQ(io_->Params().FileName, Wide(name_));
  // The file is not left open.
  EXPECT_FALSE(io_->IsAVIFileOpen());
}

TEST_F(AVITest, AnAsynchronousLoadReadsTheFrameBeforeTheFileCloses) {
  io_->SetAsynchronous(true);
  io_->Params().ImageIndex = 4;
  io_->LoadFromFile(Wide(name_));
  // The load runs off this thread; messages are pumped until its finish arrives, then WaitThreads
  // lets the worker end before the target is inspected.
  ASSERT_TRUE(PumpUntil([&] { return reports_.finished > 0; }));
  io_->WaitThreads(false);
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(IsFrame(target_, 4));
}

TEST_F(AVITest, FilesThatAreNoAVIFail) {
  const std::string text = folder_.File("text.avi");
  // 300 bytes of 'x' hold no RIFF header; the second name is never written, so that file does not
  // exist.
  test_files::WriteFileBytes(folder_.UnixFile("text.avi"), test_files::Bytes(300, 'x'));
  for (const std::string& name : {text, folder_.File("missing.avi")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(io_->OpenAVIFile(Wide(name)), 0);
    EXPECT_TRUE(io_->Aborting());
    EXPECT_FALSE(io_->IsAVIFileOpen());
    // Taken after OpenAVIFile, so only the finish of LoadFromFile is counted.
    const int32_t finished = reports_.finished;
    io_->LoadFromFile(Wide(name));
    EXPECT_TRUE(io_->Aborting());
    EXPECT_TRUE(IsSentinel(target_));
    EXPECT_EQ(reports_.finished, finished + 1);
  }
}

TEST_F(AVITest, ADamagedRateGivesNoDelayRatherThanADivisionByZero) {
  // The stream header's rate (after "strh", its size, type, handler, flags, priority and
  // language, initial frames and scale) set to 0.
  test_files::Bytes bytes = test_files::ReadFileBytes(folder_.UnixFile("clip.avi"));
  const std::string data(bytes.begin(), bytes.end());
  const size_t strh = data.find("strh");
  ASSERT_NE(strh, std::string::npos);
  // The chunk's content starts 8 bytes past "strh", and the rate lies 24 bytes into it: 8 + 24 =
  // 32.
  for (size_t i = 0; i < 4; ++i) bytes[strh + 32 + i] = 0;
  test_files::WriteFileBytes(folder_.UnixFile("still.avi"), bytes);
  ASSERT_EQ(io_->OpenAVIFile(Wide(folder_.File("still.avi"))), kFrames);
  // The frame count survives the damage; only the delay, which would divide by the rate, falls to
  // 0.
  EXPECT_EQ(io_->Params().AVIFrameDelayTime, 0);
  io_->LoadAVIFrame(1);
  EXPECT_TRUE(IsFrame(target_, 1));
}

TEST_F(AVITest, TruncatedFilesGiveFramesOrFailures) {
  const test_files::Bytes whole = test_files::ReadFileBytes(folder_.UnixFile("clip.avi"));
  // 12 bytes keep only the RIFF header; the longer cuts end inside the headers or among the
  // frames.
  for (size_t length : {size_t(12), size_t(100), size_t(300), whole.size() / 2, whole.size() - 100}) {
    SCOPED_TRACE(length);
    test_files::WriteFileBytes(folder_.UnixFile("cut.avi"), test_files::Bytes(whole.begin(), whole.begin() + length));
    const int32_t frames = io_->OpenAVIFile(Wide(folder_.File("cut.avi")));
    EXPECT_EQ(frames == 0, io_->Aborting());
    for (int32_t n = 0; n < frames; ++n) {
      // Refilled before each frame so that a refused frame is seen by the sentinel it leaves, not
      // by a frame read earlier.
      FillSentinel(target_);
      io_->LoadAVIFrame(n);
      // A frame that is there is whole; one that is not leaves the target.
      EXPECT_TRUE(io_->Aborting() ? IsSentinel(target_) : IsFrame(target_, n));
    }
    io_->CloseAVIFile();
  }
}

TEST_F(AVITest, ChunksThatClaimMoreThanTheFileHoldsAreRefusedBeforeTheyAreRead) {
  using test_files::TAVIFixture;
  // A built file reads; each damaged one is refused whole: a 'movi' list of 0xFFFFFFF0 bytes
  // without an index once sent the platform's reader past the end of the file.
  TAVIFixture sound, endless, oneOver, unindexed;
  endless.MoviSize = 0xFFFFFFF0;
  endless.Index = false;
  endless.Frames = 16;
  const test_files::Bytes plain = test_files::AVIFixtureBytes(sound);
  // The claimed size covers the 'movi' code, two frame chunks with 8-byte headers and two 16-byte
  // index entries after an 8-byte chunk header, then one byte more.
  oneOver.MoviSize = uint32_t(4 + 2 * (8 + sound.FrameBytes) + 16 * 2 + 8 + 1);
  unindexed.Index = false;
  const struct {
    const char* name;
    test_files::Bytes bytes;
    int32_t frames;
  } cases[] = {{"sound", plain, 2},
               {"sound without index", test_files::AVIFixtureBytes(unindexed), 2},
               {"endless movi", test_files::AVIFixtureBytes(endless), 0},
               {"movi past the end", test_files::AVIFixtureBytes(oneOver), 0},
               {"RIFF past the end", test_files::Bytes(plain.begin(), plain.end() - 9), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::WriteFileBytes(folder_.UnixFile("fixture.avi"), c.bytes);
    const std::u16string name = Wide(folder_.File("fixture.avi"));
    EXPECT_EQ(io_->OpenAVIFile(name), c.frames);
    EXPECT_EQ(io_->Aborting(), c.frames == 0);
    io_->CloseAVIFile();
    FillSentinel(target_);
    // Index 1 asks for the second frame, so the name-based path must also reach past the first
    // frame of the files that read.
    io_->Params().ImageIndex = 1;
    io_->LoadFromFile(name);
    EXPECT_EQ(io_->Aborting(), c.frames == 0);
    EXPECT_EQ(IsSentinel(target_), c.frames == 0);
    if (c.frames) {
      EXPECT_EQ(target_.Width(), 4);
    }
  }
}

// Whether the bitmap is frame n of a RowPattern fixture, its rows stored top-down or bottom-up.
bool IsPatternFrame(TIEBitmap& bitmap, const test_files::TAVIFixture& fixture, int32_t n) {
  // A negative height marks rows stored top-down, so the bitmap's height is its magnitude.
  const int32_t height = std::abs(fixture.Height);
  if (bitmap.Width() != fixture.Width || bitmap.Height() != height) return false;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < fixture.Width; ++x) {
      // Display row y is stored row y when top-down, or height - 1 - y when bottom-up: for height
      // 6, display row 0 is stored row 5.
      const uint8_t v = test_files::AVIFixtureRowValue(n, fixture.Height < 0 ? y : height - 1 - y);
      const TRGB c = bitmap.GetPixel24(x, y);
      if (c.r != v || c.g != v || c.b != v) return false;
    }
  return true;
}

TEST_F(AVITest, TopDownAndBottomUpFramesReadInTheirRowOrderOnBothPaths) {
  for (const int32_t height : {-6, 6}) {
    SCOPED_TRACE(height);
    test_files::TAVIFixture fixture;
    fixture.Width = 8;
    fixture.Height = height;
    fixture.Frames = 4;
    // 8 pixels * 3 bytes * 6 rows = 144; a 24-byte row is already a multiple of 4, so there is no
    // padding.
    fixture.FrameBytes = 8 * 3 * 6;
    fixture.RowPattern = true;
    test_files::WriteFileBytes(folder_.UnixFile("rows.avi"), test_files::AVIFixtureBytes(fixture));
    const std::u16string name = Wide(folder_.File("rows.avi"));
    ASSERT_EQ(io_->OpenAVIFile(name), 4);
    for (int32_t n = 0; n < 4; ++n) {
      io_->LoadAVIFrame(n);
      EXPECT_FALSE(io_->Aborting());
      EXPECT_TRUE(IsPatternFrame(target_, fixture, n)) << n;
    }
    io_->CloseAVIFile();
    io_->Params().ImageIndex = 3;
    io_->LoadFromFile(name);
    EXPECT_FALSE(io_->Aborting());
    EXPECT_TRUE(IsPatternFrame(target_, fixture, 3));
  }
}

TEST_F(AVITest, PaletteFramesReadUncompressedAndRunLengthCoded) {
  for (const DWORD compression : {DWORD(BI_RGB), DWORD(BI_RLE8)}) {
    SCOPED_TRACE(compression);
    ASSERT_TRUE(WritePaletteAVI(folder_.File("palette.avi"), compression));
    const std::u16string name = Wide(folder_.File("palette.avi"));
    ASSERT_EQ(io_->OpenAVIFile(name), kPaletteFrames);
    // Read from the last frame back, so each load must seek rather than follow on from the one
    // before.
    for (int32_t n = kPaletteFrames - 1; n >= 0; --n) {
      io_->LoadAVIFrame(n);
      EXPECT_FALSE(io_->Aborting());
      EXPECT_TRUE(IsPaletteFrame(target_, n)) << n;
    }
    io_->CloseAVIFile();
  }
}

TEST_F(AVITest, TheStructureCheckSurvivesDamagedFiles) {
  // A plain file, and one whose frames are stored top-down.
  test_files::TAVIFixture topDown;
  topDown.Width = 8;
  topDown.Height = -6;
  topDown.Frames = 3;
  // 8 * 3 * 6 = 144 bytes a frame, as in the row-order test above.
  topDown.FrameBytes = 8 * 3 * 6;
  topDown.RowPattern = true;
  const std::string unixName = folder_.UnixFile("fuzzed.avi");
  const std::u16string name = Wide(folder_.File("fuzzed.avi"));
  // Files of the platform's own writer besides: 24-bit, and 8-bit with a palette, plain and
  // run-length coded.
  std::vector<test_files::Bytes> samples{test_files::AVIFixtureBytes({}), test_files::AVIFixtureBytes(topDown),
                                         test_files::ReadFileBytes(folder_.UnixFile("clip.avi"))};
  for (const DWORD compression : {DWORD(BI_RGB), DWORD(BI_RLE8)}) {
    ASSERT_TRUE(WritePaletteAVI(folder_.File("palette.avi"), compression));
    samples.push_back(test_files::ReadFileBytes(folder_.UnixFile("palette.avi")));
  }
  // And motion JPEG as ffmpeg writes it, whose pictures' headers the check reads.
  if (test_files::HaveTool("ffmpeg") &&
      test_files::RunShell("ffmpeg -v error -y -f lavfi -i testsrc=s=32x32:r=5 -frames:v 3 -c:v mjpeg -q:v 5 '" +
                           folder_.UnixFile("mjpeg.avi") + "'") == 0)
    samples.push_back(test_files::ReadFileBytes(folder_.UnixFile("mjpeg.avi")));
  // The seed rises per sample, so each sample gets its own run of damage while the runs stay
  // repeatable.
  unsigned seed = 92;
  for (const test_files::Bytes& valid : samples) {
    const std::string text(valid.begin(), valid.end());
    // Each position is 8 bytes past the chunk's code, where its content begins.
    const size_t avih = text.find("avih") + 8, strh = text.find("strh") + 8, strf = text.find("strf") + 8;
    const size_t idx1 = text.find("idx1") + 8;
    // Only idx1 is asserted present, along with room for one 16-byte entry after its header.
    ASSERT_TRUE(text.find("idx1") != std::string::npos && idx1 + 16 <= valid.size());
    // Offsets the driver is pointed at: the RIFF and header-list sizes, the 'strf' and 'movi'
    // sizes, and fields of the main header, stream header, frame format and first index entry, the
    // same ones the damage cases set; the bit count is 2 bytes wide.
    std::vector<fuzz::TSizeField> fields{
        {4},           {16},          {strf - 4},     {text.find("movi") - 4}, {avih + 12},    {avih + 24},
        {strh + 28},   {strh + 32},   {strh + 44},    {strf + 4},              {strf + 8},     {strf + 14, 2},
        {strf + 16},   {strf + 32},   {idx1 + 8},     {idx1 + 12}};
    fuzz::Fuzz("AVI structure", valid, seed++, [&](uint8_t* data, int32_t size) {
      test_files::WriteFileBytes(unixName, test_files::Bytes(data, data + size));
      // The verdict is not compared: the test is that neither the check nor the reading after it
      // ends the process.
      CheckAVIStructure(name, TAVICheck::VideoFormats);
      // What passes the check goes on to the platform's frame reader, on every path.
      ReadAVIThroughEveryPath(*io_, target_, name);
    }, fields);
  }
}

// The media graph leaves the decompressor out for frames stored uncompressed: the check says so
// only for a sound file whose every video stream is stored that way.
TEST_F(AVITest, TheStructureCheckTellsWhetherTheVideoIsStoredUncompressed) {
  test_files::TAVIFixture damaged;
  // A 'movi' of 1 MiB is far more than the built file holds, so the check must call the file
  // damaged.
  damaged.MoviSize = 1 << 20;
  test_files::WriteFileBytes(folder_.UnixFile("damaged.avi"), test_files::AVIFixtureBytes(damaged));
  test_files::WriteFileBytes(folder_.UnixFile("plain.avi"), test_files::AVIFixtureBytes({}));
  test_files::WriteFileBytes(folder_.UnixFile("text.avi"), test_files::Bytes(64, 'A'));
  ASSERT_TRUE(WritePaletteAVI(folder_.File("palette.avi"), BI_RGB));
  ASSERT_TRUE(WritePaletteAVI(folder_.File("rle.avi"), BI_RLE8));
  const struct {
    const char* file;
    TAVIStructure structure;
    bool uncompressed;
  } cases[] = {{"clip.avi", TAVIStructure::Sound, true},    {"plain.avi", TAVIStructure::Sound, true},
               {"palette.avi", TAVIStructure::Sound, true}, {"rle.avi", TAVIStructure::Sound, false},
               {"damaged.avi", TAVIStructure::Damaged, false}, {"text.avi", TAVIStructure::NotAVI, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Started as the opposite of the expected value, so the check has to write it for the
    // expectation to hold.
    bool uncompressed = !c.uncompressed;
    EXPECT_EQ(CheckAVIStructure(Wide(folder_.File(c.file)), TAVICheck::VideoFormats, &uncompressed), c.structure);
    EXPECT_EQ(uncompressed, c.uncompressed);
  }
}
