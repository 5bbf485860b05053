// Damaged AVI files on the frame path: each is read in a process of its own, started from this
// program, since a file the platform's video file library trusts too far ends the process that
// reads it. Every damaged file is refused with the process alive; sound files, top-down ones
// too, are read.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "tests/imaging/io/avi_frame_paths.h"
#include "tests/imaging/io/avi_palette_file.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/avi_fixture.h"
#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using namespace io_test;

namespace {

constexpr const char* kAVIChildFile = "MERGEON_AVI_CHILD_FILE";
constexpr const char* kAVIChildResult = "MERGEON_AVI_CHILD_RESULT";

// Where a chunk's content starts in the file: after the first `code` and its size.
size_t AVIChunkContent(const test_files::Bytes& bytes, const char* code) {
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find(code);
  EXPECT_NE(at, std::string::npos) << code;
  return at == std::string::npos ? 0 : at + 8;
}

void PutAVI32(test_files::Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

void PutAVICode(test_files::Bytes& bytes, size_t at, const char* code) { std::memcpy(&bytes[at], code, 4); }

// Field offsets within the main header, the stream header, the frame format and an index entry.
enum : size_t {
  kAvihFlags = 12,
  kAvihStreams = 24,
  kStrhHandler = 4,
  kStrhStart = 28,
  kStrhLength = 32,
  kStrhSampleSize = 44,
  kStrfBits = 14,
  kStrfCompression = 16,
  kStrfColoursUsed = 32,
  kIdx1Length = 12,
};

// A run-length coded 8-bit stream, as the platform's decoder takes it.
void MakeRLE8(test_files::Bytes& bytes) {
  PutAVICode(bytes, AVIChunkContent(bytes, "strh") + kStrhHandler, "RLE ");
  const size_t format = AVIChunkContent(bytes, "strf");
  bytes[format + kStrfBits] = 8;
  PutAVI32(bytes, format + kStrfCompression, BI_RLE8);
}

struct TAVIDamageCase {
  const char* name;
  test_files::TAVIFixture fixture;  // unless the case starts from a run-length coded file
  std::function<void(test_files::Bytes&)> damage;
  TAVIOutcome outcome;
  bool runLengthFile = false;
};

test_files::TAVIFixture AVIFixtureOf(int32_t width, int32_t height, uint32_t frameBytes, int32_t frames = 2) {
  test_files::TAVIFixture fixture;
  fixture.Width = width;
  fixture.Height = height;
  fixture.FrameBytes = frameBytes;
  fixture.Frames = frames;
  return fixture;
}

std::vector<TAVIDamageCase> AVIDamageCases() {
  const test_files::TAVIFixture plain;
  auto avih = [](size_t field, uint32_t value) {
    return [=](test_files::Bytes& b) { PutAVI32(b, AVIChunkContent(b, "avih") + field, value); };
  };
  auto strh = [](size_t field, uint32_t value) {
    return [=](test_files::Bytes& b) { PutAVI32(b, AVIChunkContent(b, "strh") + field, value); };
  };
  return {
      {"sound", plain, [](test_files::Bytes&) {}, TAVIOutcome::Read},
      {"top-down, 8 x -6", AVIFixtureOf(8, -6, 24 * 6, 4), [](test_files::Bytes&) {}, TAVIOutcome::Read},
      {"height 0", AVIFixtureOf(4, 0, 48), [](test_files::Bytes&) {}, TAVIOutcome::Refused},
      {"height INT_MIN", AVIFixtureOf(4, INT32_MIN, 48), [](test_files::Bytes&) {}, TAVIOutcome::Refused},
      {"height -65537", AVIFixtureOf(4, -65537, 48), [](test_files::Bytes&) {}, TAVIOutcome::Refused},
      {"avih: no stream", plain, avih(kAvihStreams, 0), TAVIOutcome::Refused},
      {"avih: two streams, one listed", plain, avih(kAvihStreams, 2), TAVIOutcome::Refused},
      {"avih: 2^32-1 streams", plain, avih(kAvihStreams, 0xFFFFFFFF), TAVIOutcome::Refused},
      {"avih: no index flag", plain, avih(kAvihFlags, 0), TAVIOutcome::Read},
      {"RLE8, biClrUsed 0x8000", plain,
       [](test_files::Bytes& b) {
         MakeRLE8(b);
         PutAVI32(b, AVIChunkContent(b, "strf") + kStrfColoursUsed, 0x8000);
       },
       TAVIOutcome::Refused},
      {"RLE8, 46341 wide", AVIFixtureOf(46341, 46341, 48), MakeRLE8, TAVIOutcome::Refused},
      {"RLE8, 46341 x 4", AVIFixtureOf(46341, 4, 48), MakeRLE8, TAVIOutcome::Refused},
      {"16384 x 16384 at 32 bits, 192-byte frames", AVIFixtureOf(16384, 16384, 192),
       [](test_files::Bytes& b) { b[AVIChunkContent(b, "strf") + kStrfBits] = 32; }, TAVIOutcome::Refused},
      {"4 x 4 at 24 bits, 40-byte frames", AVIFixtureOf(4, 4, 40), [](test_files::Bytes&) {}, TAVIOutcome::Refused},
      {"idx1 entry of 0xFFFFFFF0 bytes", plain,
       [](test_files::Bytes& b) { PutAVI32(b, AVIChunkContent(b, "idx1") + kIdx1Length, 0xFFFFFFF0); },
       TAVIOutcome::Refused},
      {"idx1 entry of a stream not listed", plain,
       [](test_files::Bytes& b) { PutAVICode(b, AVIChunkContent(b, "idx1"), "01db"); }, TAVIOutcome::Refused},
      {"strh start 0xFFFFFFFE", AVIFixtureOf(4, 4, 48, 6), strh(kStrhStart, 0xFFFFFFFE), TAVIOutcome::Refused},
      {"strh start 0xFFFFFFFE, length 4", plain,
       [](test_files::Bytes& b) {
         PutAVI32(b, AVIChunkContent(b, "strh") + kStrhStart, 0xFFFFFFFE);
         PutAVI32(b, AVIChunkContent(b, "strh") + kStrhLength, 4);
       },
       TAVIOutcome::Refused},
      {"strh start 2 of 6", AVIFixtureOf(4, 4, 48, 6), strh(kStrhStart, 2), TAVIOutcome::Read},
      {"strh length past the frames", plain, strh(kStrhLength, 0x7FFFFFFF), TAVIOutcome::Refused},
      {"strh sample size of one byte", plain, strh(kStrhSampleSize, 1), TAVIOutcome::Refused},
      {"RLE8, sound", plain, [](test_files::Bytes&) {}, TAVIOutcome::Read, true},
      // Six coded rows in a frame of three.
      {"RLE8, rows past the height", plain,
       [](test_files::Bytes& b) { PutAVI32(b, AVIChunkContent(b, "strf") + 8, kPaletteHeight / 2); }, TAVIOutcome::Refused,
       true},
      // Coded rows that fit, in a frame wider than the decoder's buffer is made for.
      {"RLE8, 65032 wide", plain, [](test_files::Bytes& b) { PutAVI32(b, AVIChunkContent(b, "strf") + 4, 65032); },
       TAVIOutcome::Refused, true},
      // A compression of no name, read as RLE8 for the decoder the stream names; a frame of one row.
      {"RLE by its decoder, rows past the height", plain,
       [](test_files::Bytes& b) {
         PutAVI32(b, AVIChunkContent(b, "strf") + 8, 1);
         PutAVI32(b, AVIChunkContent(b, "strf") + kStrfCompression, 320352);
       },
       TAVIOutcome::Refused, true},
      // Offsets counted from two bytes further on: the later frames are read from inside others.
      {"RLE8, idx1 offsets shifted", plain,
       [](test_files::Bytes& b) { PutAVI32(b, AVIChunkContent(b, "idx1") + 8, 6); }, TAVIOutcome::Refused, true},
      {"RLE8, a run past the width", plain,
       [](test_files::Bytes& b) { b[AVIChunkContent(b, "00db")] = kPaletteWidth + 1; }, TAVIOutcome::Refused, true},
  };
}

// Runs this program's child test over the file; false when it did not end by itself in time.
bool ReadAVIInChild(const std::string& file, const std::string& result, DWORD& exitCode) {
  uint32_t code = 0;
  const bool ended =
      test_support::RunOwnTestInChild("AVIDamageChild.DISABLED_ReadsTheNamedFile",
                                      {{kAVIChildFile, file}, {kAVIChildResult, result}}, code);
  exitCode = code;
  return ended;
}

class AVIDamage : public IOTest {};

}  // namespace

// Started by AVIDamage.EveryPathRefusesADamagedFileWithTheProcessAlive with the file to read
// and where to write what became of it.
TEST(AVIDamageChild, DISABLED_ReadsTheNamedFile) {
  const std::string file = test_support::ChildVariable(kAVIChildFile);
  const std::string result = test_support::ChildVariable(kAVIChildResult);
  if (file.empty() || result.empty()) GTEST_SKIP() << "started by AVIDamage.EveryPathRefusesADamagedFileWithTheProcessAlive";
  ImageIOStaticInit();
  TIEBitmap target;
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(&target);
  const TAVIOutcome outcome = ReadAVIThroughEveryPath(*io, target, Wide(file));
  const std::string text = outcome == TAVIOutcome::Read ? "read" : "refused";
  test_files::WriteFileBytes(result, test_files::Bytes(text.begin(), text.end()));
}

TEST_F(AVIDamage, EveryPathRefusesADamagedFileWithTheProcessAlive) {
  TestTempFolder folder;
  for (const TAVIDamageCase& c : AVIDamageCases()) {
    SCOPED_TRACE(c.name);
    if (c.runLengthFile) {
      ASSERT_TRUE(WritePaletteAVI(folder.File("coded.avi"), BI_RLE8));
    }
    test_files::Bytes bytes = c.runLengthFile ? test_files::ReadFileBytes(folder.UnixFile("coded.avi"))
                                              : test_files::AVIFixtureBytes(c.fixture);
    c.damage(bytes);
    test_files::WriteFileBytes(folder.UnixFile("damaged.avi"), bytes);
    std::remove(folder.UnixFile("outcome.txt").c_str());
    DWORD exitCode = 1;
    ASSERT_TRUE(ReadAVIInChild(folder.File("damaged.avi"), folder.UnixFile("outcome.txt"), exitCode));
    // A process the platform ends is seen by its missing outcome: its exit code may read 0.
    const test_files::Bytes outcome = test_files::ReadFileBytes(folder.UnixFile("outcome.txt"));
    EXPECT_FALSE(outcome.empty()) << "the reading process ended before it had read the file (exit code 0x" << std::hex
                                  << exitCode << ")";
    if (outcome.empty()) continue;
    EXPECT_EQ(exitCode, 0u) << "the reading process found a path inconsistent";
    EXPECT_EQ(std::string(outcome.begin(), outcome.end()), c.outcome == TAVIOutcome::Read ? "read" : "refused");
  }
}
