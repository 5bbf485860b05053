// The look at a Matroska file's leading structure that keeps a file the platform's media
// parser would wait on for ever from reaching it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/io/matroska_structure.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/numbered_video.h"
#include "tests/support/temp_folder.h"

using namespace imaging;

namespace {

// A file ffmpeg writes, in the container of `extension`; empty when ffmpeg cannot.
test_files::Bytes MatroskaSample(const TestTempFolder& folder, const std::string& extension) {
  const numbered_video::TVideoSpec spec{extension, "libvpx", "-b:v 400k", 96, 64, {25, 1}, 3};
  if (!numbered_video::HaveEncoder(spec.codec)) return {};
  const std::string file = folder.UnixFile("sample." + extension);
  if (!numbered_video::WriteNumberedVideo(spec, file)) return {};
  return test_files::ReadFileBytes(file);
}

TMatroskaStructure CheckMatroskaBytes(const TestTempFolder& folder, const test_files::Bytes& bytes) {
  test_files::WriteFileBytes(folder.UnixFile("checked.mkv"), bytes);
  return CheckMatroskaStructure(Wide(folder.File("checked.mkv")));
}

}  // namespace

TEST(MatroskaStructure, WrittenFilesAreSoundAndBrokenHeadersDamaged) {
  TestTempFolder folder;
  const test_files::Bytes mkv = MatroskaSample(folder, "mkv"), webm = MatroskaSample(folder, "webm");
  if (mkv.empty() || webm.empty()) GTEST_SKIP() << "ffmpeg cannot write VP8";
  std::mt19937 random(168);
  test_files::Bytes randomBehindSignature = {0x1A, 0x45, 0xDF, 0xA3};
  for (int i = 0; i < 100 * 1024; ++i) randomBehindSignature.push_back(static_cast<uint8_t>(random()));
  // The header's size (one byte, 0x80 | size, after the four of the signature) made unknown.
  ASSERT_EQ(mkv[4] & 0x80, 0x80);
  test_files::Bytes headerOfUnknownSize = mkv;
  headerOfUnknownSize[4] = 0xFF;
  // The segment's ID overwritten: the header is followed by no segment.
  test_files::Bytes noSegment = mkv;
  const size_t segment = 5 + (mkv[4] & 0x7F);
  noSegment[segment] = 0x42;
  // Cut inside the header; cut after the first cluster begins (a file cut short still plays).
  const test_files::Bytes cutInHeader(mkv.begin(), mkv.begin() + 12);
  const std::string text(mkv.begin(), mkv.end());
  const size_t cluster = text.find("\x1F\x43\xB6\x75");
  ASSERT_NE(cluster, std::string::npos);
  const test_files::Bytes cutInCluster(mkv.begin(), mkv.begin() + cluster + 40);
  const struct {
    const char* what;
    const test_files::Bytes& bytes;
    TMatroskaStructure structure;
  } cases[] = {{"mkv", mkv, TMatroskaStructure::Sound},
               {"webm", webm, TMatroskaStructure::Sound},
               {"cut in the first cluster", cutInCluster, TMatroskaStructure::Sound},
               {"random bytes behind the signature", randomBehindSignature, TMatroskaStructure::Damaged},
               {"a header of unknown size", headerOfUnknownSize, TMatroskaStructure::Damaged},
               {"no segment", noSegment, TMatroskaStructure::Damaged},
               {"cut in the header", cutInHeader, TMatroskaStructure::Damaged},
               {"no signature", test_files::ToBytes("RIFF....AVI "), TMatroskaStructure::NotMatroska}};
  for (const auto& c : cases) EXPECT_EQ(CheckMatroskaBytes(folder, c.bytes), c.structure) << c.what;
}

TEST(MatroskaStructure, FuzzedFilesEndCleanly) {
  TestTempFolder folder;
  const test_files::Bytes mkv = MatroskaSample(folder, "mkv");
  if (mkv.empty()) GTEST_SKIP() << "ffmpeg cannot write VP8";
  const std::u16string name = Wide(folder.File("fuzzed.mkv"));
  fuzz::Fuzz("Matroska structure", mkv, 168, [&](uint8_t* data, int32_t size) {
    test_files::WriteFileBytes(folder.UnixFile("fuzzed.mkv"), test_files::Bytes(data, data + size));
    CheckMatroskaStructure(name);
  });
}
