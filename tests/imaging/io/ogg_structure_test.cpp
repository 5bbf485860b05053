// The look at an Ogg file's leading pages that keeps a file the platform's media parser would
// wait on for ever from reaching it, and at every page for a reader that counts its pictures.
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
  // Forty frames of 96 x 64 at 25 fps; an empty result is what callers test to skip when the
  // encoder or the write is missing.
  const numbered_video::TVideoSpec spec{"ogg", "libtheora", "-q:v 5", 96, 64, {25, 1}, 40};
  if (!numbered_video::HaveEncoder(spec.codec)) return {};
  const std::string file = folder.UnixFile("sample.ogg");
  if (!numbered_video::WriteNumberedVideo(spec, file)) return {};
  return test_files::ReadFileBytes(file);
}

// CheckOggStructure reads a path, so each call overwrites the one file checked.ogg with the bytes
// and checks that file, reading the leading pages or every page as `pages` asks.
TOggStructure CheckOggBytes(const TestTempFolder& folder, const test_files::Bytes& bytes, TOggPages pages) {
  test_files::WriteFileBytes(folder.UnixFile("checked.ogg"), bytes);
  return CheckOggStructure(Wide(folder.File("checked.ogg")), pages);
}

// Where each page starts, read from the pages' own segment tables.
std::vector<size_t> PageStarts(const test_files::Bytes& ogg) {
  std::vector<size_t> starts;
  // An Ogg page header is 27 bytes with its segment count at byte 26, then one lacing value per
  // segment, each adding its length to the body: 3 segments of 255, 255 and 10 make 27 + 3 + 520 =
  // 550 bytes. The loop stops once fewer than 27 bytes remain, so a last page cut short still has
  // its start listed.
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
  // Only the low byte of the little-endian granule position at offset 6 is looked at: 0 as on the
  // header pages, 0xFF as in -1, a page on which no packet ends.
  for (size_t k = 0; k < pages.size() && !firstData; ++k)
    if (ogg[pages[k] + 6] != 0 && ogg[pages[k] + 6] != 0xFF) firstData = k;
  // Above 1 means at least two pages come before the first picture's, so pages[1] is a header
  // page; 0 would also mean none was found.
  ASSERT_GT(firstData, 1u);
  ASSERT_GT(pages.size(), firstData + 2) << "two pages after the first picture's";
  // Each case takes a full copy with one byte set, or a prefix of the file, so the sample itself
  // stays unchanged for the cases after it.
  const auto changed = [&](size_t at, uint8_t value) {
    test_files::Bytes copy = ogg;
    copy[at] = value;
    return copy;
  };
  const auto cut = [&](size_t size) { return test_files::Bytes(ogg.begin(), ogg.begin() + size); };
  std::mt19937 random(168);
  // The file's first 16 bytes, capture pattern included, then 100 KiB from a generator seeded with
  // 168, so every run checks the same bytes.
  test_files::Bytes randomBehindPattern(ogg.begin(), ogg.begin() + 16);
  for (int i = 0; i < 100 * 1024; ++i) randomBehindPattern.push_back(static_cast<uint8_t>(random()));
  // laterPage is the page after the first picture's, past the leading pages, so damage there shows
  // only when every page is read.
  const size_t commentPage = pages[1], laterPage = pages[firstData + 1], lastPage = pages.back();
  constexpr TOggStructure kSound = TOggStructure::Sound, kDamaged = TOggStructure::Damaged;
  // What the leading pages show, and what every page shows.
  const struct {
    const char* what;
    test_files::Bytes bytes;
    TOggStructure leading, every;
  } cases[] = {
      {"as written", ogg, kSound, kSound},
      {"the last page cut short", cut(lastPage + 30), kSound, kSound},
      {"cut inside the last page's header", cut(lastPage + 10), kSound, kSound},
      {"the last page's segment count raised past the end", changed(lastPage + 26, 255), kSound, kSound},
      {"a later page's byte changed", changed(laterPage + 40, ogg[laterPage + 40] ^ 0x55), kSound, kDamaged},
      {"a later page's capture pattern broken", changed(laterPage, 'X'), kSound, kDamaged},
      {"a later page's segment count raised", changed(laterPage + 26, 255), kSound, kDamaged},
      {"a later page's first lacing value raised", changed(laterPage + 27, 255), kSound, kDamaged},
      {"random bytes behind the capture pattern", randomBehindPattern, kDamaged, kDamaged},
      {"a header page's body byte changed", changed(commentPage + 40, ogg[commentPage + 40] ^ 0x55), kDamaged,
       kDamaged},
      {"a header page of version 1", changed(commentPage + 4, 1), kDamaged, kDamaged},
      {"a header page of unknown flags", changed(commentPage + 5, 0x80), kDamaged, kDamaged},
      {"the second page's capture pattern broken", changed(commentPage, 'X'), kDamaged, kDamaged},
      {"the first page's segment count raised", changed(pages[0] + 26, 255), kDamaged, kDamaged},
      {"cut inside a header page", cut(commentPage + 60), kDamaged, kDamaged},
      {"headers only", cut(pages[firstData]), kDamaged, kDamaged},
      {"cut inside the first picture's page", cut(pages[firstData] + 30), kDamaged, kDamaged},
      {"no capture pattern", test_files::ToBytes("RIFF....AVI "), TOggStructure::NotOgg, TOggStructure::NotOgg},
  };
  // The same bytes can give different outcomes by how far they are read: a later page broken is
  // Sound to the leading check and Damaged to the full one, while a broken last page is Sound to
  // both.
  for (const auto& c : cases) {
    EXPECT_EQ(CheckOggBytes(folder, c.bytes, TOggPages::Leading), c.leading) << c.what << ", leading pages";
    EXPECT_EQ(CheckOggBytes(folder, c.bytes, TOggPages::Every), c.every) << c.what << ", every page";
  }
}

TEST(OggStructure, FuzzedFilesEndCleanly) {
  TestTempFolder folder;
  const test_files::Bytes ogg = OggSample(folder);
  if (ogg.empty()) GTEST_SKIP() << "ffmpeg cannot write Theora";
  const std::u16string name = Wide(folder.File("fuzzed.ogg"));
  // The outcome is not checked: each mutated file only has to be read through every page and
  // return.
  fuzz::Fuzz("Ogg structure", ogg, 168, [&](uint8_t* data, int32_t size) {
    test_files::WriteFileBytes(folder.UnixFile("fuzzed.ogg"), test_files::Bytes(data, data + size));
    CheckOggStructure(name, TOggPages::Every);
  });
}
