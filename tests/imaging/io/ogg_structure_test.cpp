// The look at an Ogg file's leading pages that keeps a file the platform's media parser would
// wait on for ever from reaching it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/io/ogg_structure.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/numbered_video.h"
#include "tests/support/temp_folder.h"

using namespace imaging;

namespace {

// A Theora file ffmpeg writes; empty when ffmpeg cannot.
test_files::Bytes OggSample(const TestTempFolder& folder) {
  const numbered_video::TVideoSpec spec{"ogg", "libtheora", "-q:v 5", 96, 64, {25, 1}, 10};
  if (!numbered_video::HaveEncoder(spec.codec)) return {};
  const std::string file = folder.UnixFile("sample.ogg");
  if (!numbered_video::WriteNumberedVideo(spec, file)) return {};
  return test_files::ReadFileBytes(file);
}

TOggStructure CheckOggBytes(const TestTempFolder& folder, const test_files::Bytes& bytes) {
  test_files::WriteFileBytes(folder.UnixFile("checked.ogg"), bytes);
  return CheckOggStructure(Wide(folder.File("checked.ogg")));
}

// Where each page starts, read from the pages' own segment tables.
std::vector<size_t> PageStarts(const test_files::Bytes& ogg) {
  std::vector<size_t> starts;
  for (size_t at = 0; at + 27 <= ogg.size();) {
    starts.push_back(at);
    size_t length = 27u + ogg[at + 26];
    for (size_t s = 0; s < ogg[at + 26]; ++s) length += ogg[at + 27 + s];
    at += length;
  }
  return starts;
}

}  // namespace

TEST(OggStructure, WrittenFilesAreSoundAndBrokenLeadingPagesDamaged) {
  TestTempFolder folder;
  const test_files::Bytes ogg = OggSample(folder);
  if (ogg.empty()) GTEST_SKIP() << "ffmpeg cannot write Theora";
  const std::vector<size_t> pages = PageStarts(ogg);
  // The first page with a granule position past the headers' is the first picture's.
  size_t firstData = 0;
  for (size_t k = 0; k < pages.size() && !firstData; ++k)
    if (ogg[pages[k] + 6] != 0 && ogg[pages[k] + 6] != 0xFF) firstData = k;
  ASSERT_GT(firstData, 1u);
  ASSERT_GT(pages.size(), firstData + 1) << "a page after the first picture's";
  const auto changed = [&](size_t at, uint8_t value) {
    test_files::Bytes copy = ogg;
    copy[at] = value;
    return copy;
  };
  const auto cut = [&](size_t size) { return test_files::Bytes(ogg.begin(), ogg.begin() + size); };
  std::mt19937 random(168);
  test_files::Bytes randomBehindPattern(ogg.begin(), ogg.begin() + 16);
  for (int i = 0; i < 100 * 1024; ++i) randomBehindPattern.push_back(static_cast<uint8_t>(random()));
  const size_t commentPage = pages[1], lastPage = pages.back();
  const struct {
    const char* what;
    test_files::Bytes bytes;
    TOggStructure structure;
  } cases[] = {
      {"as written", ogg, TOggStructure::Sound},
      {"a later page cut short", cut(lastPage + 30), TOggStructure::Sound},
      {"a later page's byte changed", changed(lastPage + 40, ogg[lastPage + 40] ^ 0x55), TOggStructure::Sound},
      {"random bytes behind the capture pattern", randomBehindPattern, TOggStructure::Damaged},
      {"a header page's body byte changed", changed(commentPage + 40, ogg[commentPage + 40] ^ 0x55),
       TOggStructure::Damaged},
      {"a header page of version 1", changed(commentPage + 4, 1), TOggStructure::Damaged},
      {"a header page of unknown flags", changed(commentPage + 5, 0x80), TOggStructure::Damaged},
      {"the second page's capture pattern broken", changed(commentPage, 'X'), TOggStructure::Damaged},
      {"the first page's segment count raised", changed(pages[0] + 26, 255), TOggStructure::Damaged},
      {"cut inside a header page", cut(commentPage + 60), TOggStructure::Damaged},
      {"headers only", cut(pages[firstData]), TOggStructure::Damaged},
      {"cut inside the first picture's page", cut(pages[firstData] + 30), TOggStructure::Damaged},
      {"no capture pattern", test_files::ToBytes("RIFF....AVI "), TOggStructure::NotOgg},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckOggBytes(folder, c.bytes), c.structure) << c.what;
}

TEST(OggStructure, FuzzedFilesEndCleanly) {
  TestTempFolder folder;
  const test_files::Bytes ogg = OggSample(folder);
  if (ogg.empty()) GTEST_SKIP() << "ffmpeg cannot write Theora";
  const std::u16string name = Wide(folder.File("fuzzed.ogg"));
  fuzz::Fuzz("Ogg structure", ogg, 168, [&](uint8_t* data, int32_t size) {
    test_files::WriteFileBytes(folder.UnixFile("fuzzed.ogg"), test_files::Bytes(data, data + size));
    CheckOggStructure(name);
  });
}
