// The list of an MP4 file's pictures read from its sample tables: the count and times ffmpeg
// shows, the clean start each picture must be decoded from, and damaged tables refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/mp4_index.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/numbered_video.h"
#include "tests/support/temp_folder.h"

using namespace imaging;

namespace {

// Writes 30 frames at 25 fps with the options to `file` in the folder; false when ffmpeg cannot.
bool WriteMp4IndexSample(const TestTempFolder& folder, const std::string& file, const std::string& options,
                         const std::string& remux = std::string()) {
  const numbered_video::TVideoSpec spec{"mp4", "libx264", "-pix_fmt yuv420p -crf 12 " + options, 96, 64, {25, 1}, 30};
  if (!numbered_video::HaveEncoder(spec.codec)) return false;
  if (remux.empty()) return numbered_video::WriteNumberedVideo(spec, folder.UnixFile(file));
  return numbered_video::WriteNumberedVideo(spec, folder.UnixFile("written.mp4")) &&
         numbered_video::RemuxVideo(folder.UnixFile("written.mp4"), folder.UnixFile(file), remux);
}

}  // namespace

// Pictures in presentation order, one frame apart, as many as ffmpeg shows: B-pictures, open
// groups, a copy whose edit list starts inside frame 3 (not shown), a variable rate.
TEST(Mp4Index, ListsThePicturesFfmpegShows) {
  TestTempFolder folder;
  const struct {
    const char* file;
    std::string options, remux;
  } cases[] = {
      {"closed.mp4", "-g 12 -bf 0", ""},
      {"bframes.mp4", "-g 12 -bf 2", ""},
      {"open.mp4", "-bf 3 -b_strategy 0 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0", ""},
      {"edit.mp4", "-g 25 -bf 0", "-ss 0.13"},
      {"variable.mp4",
       "-g 12 -vf \"settb=1/1000,setpts='if(lt(N,10),N*0.04,0.4+(N-10)*0.08)/TB'\" -fps_mode passthrough", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!WriteMp4IndexSample(folder, c.file, c.options, c.remux)) GTEST_SKIP() << "ffmpeg cannot write H.264";
    std::vector<double> shown;
    ASSERT_TRUE(numbered_video::DecodedFrameTimes(folder.UnixFile(c.file), shown));
    std::vector<TIEIndexedFrame> pictures;
    ASSERT_EQ(ReadMp4Index(Wide(folder.File(c.file)), pictures), TFrameIndex::Indexed);
    ASSERT_EQ(pictures.size(), shown.size());
    for (size_t n = 0; n + 1 < pictures.size(); ++n) {
      // Each lasts until the next starts, as ffmpeg shows them; decoded from no later than itself.
      EXPECT_NEAR(static_cast<double>(pictures[n].Length) / 1e7, shown[n + 1] - shown[n], 0.0015) << n;
      EXPECT_EQ(pictures[n].Start + pictures[n].Length, pictures[n + 1].Start) << n;
      EXPECT_LE(pictures[n].DecodeFrom, pictures[n].Start) << n;
    }
  }
}

// An open group's leading pictures, shown before its I-picture but decoded after it, decode
// from the group before; the I-picture and those after it from the I-picture itself.
TEST(Mp4Index, LeadingPicturesOfAnOpenGroupDecodeFromTheGroupBefore) {
  TestTempFolder folder;
  if (!WriteMp4IndexSample(folder, "open.mp4",
                           "-bf 3 -b_strategy 0 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0"))
    GTEST_SKIP() << "ffmpeg cannot write H.264";
  std::vector<TIEIndexedFrame> pictures;
  ASSERT_EQ(ReadMp4Index(Wide(folder.File("open.mp4")), pictures), TFrameIndex::Indexed);
  ASSERT_EQ(pictures.size(), 30u);
  // A seek's position counts from the edit's start, where the first picture is shown.
  const int64_t editStart = pictures[0].Start;
  // The second group's I-picture: the first picture past 0 decoded from itself.
  size_t key = 1;
  while (key < pictures.size() && pictures[key].DecodeFrom != pictures[key].Start - editStart) ++key;
  ASSERT_LT(key, pictures.size());
  EXPECT_EQ(key, 12u);
  EXPECT_EQ(pictures[key + 1].DecodeFrom, pictures[key].DecodeFrom);
  EXPECT_LT(pictures[key - 1].DecodeFrom, pictures[key].DecodeFrom);
}

// Tables that contradict the file are refused as damaged; other files are not indexed.
TEST(Mp4Index, DamagedTablesAreRefusedAndOtherFilesLeft) {
  TestTempFolder folder;
  if (!WriteMp4IndexSample(folder, "sound.mp4", "-g 12 -bf 2 -movflags +faststart"))
    GTEST_SKIP() << "ffmpeg cannot write H.264";
  const test_files::Bytes sound = test_files::ReadFileBytes(folder.UnixFile("sound.mp4"));
  const std::string text(sound.begin(), sound.end());
  // A field of a table raised to the most it holds: the sample count, a run of decoding times.
  const auto raised = [&](const char* box, size_t offset) {
    test_files::Bytes bytes = sound;
    const size_t at = text.find(box);
    EXPECT_NE(at, std::string::npos) << box;
    for (size_t k = 0; k < 4 && at != std::string::npos; ++k) bytes[at + offset + k] = 0xFF;
    return bytes;
  };
  const size_t mdat = text.find("mdat");
  ASSERT_NE(mdat, std::string::npos);
  const struct {
    const char* what;
    test_files::Bytes bytes;
    TFrameIndex outcome;
  } cases[] = {
      {"cut inside the tables", test_files::Bytes(sound.begin(), sound.begin() + text.find("stsz") + 8),
       TFrameIndex::Damaged},
      {"cut inside the pictures", test_files::Bytes(sound.begin(), sound.begin() + mdat + 100), TFrameIndex::Damaged},
      {"sample count raised", raised("stsz", 12), TFrameIndex::Damaged},
      {"a run of decoding times raised", raised("stts", 12), TFrameIndex::Damaged},
      {"a chunk offset raised", raised("stco", 12), TFrameIndex::Damaged},
      {"no MP4", test_files::ToBytes("RIFF....AVI LIST"), TFrameIndex::NotIndexed},
  };
  for (const auto& c : cases) {
    test_files::WriteFileBytes(folder.UnixFile("checked.mp4"), c.bytes);
    std::vector<TIEIndexedFrame> pictures;
    EXPECT_EQ(ReadMp4Index(Wide(folder.File("checked.mp4")), pictures), c.outcome) << c.what;
    EXPECT_TRUE(pictures.empty()) << c.what;
  }
}

TEST(Mp4Index, FuzzedFilesEndCleanly) {
  TestTempFolder folder;
  if (!WriteMp4IndexSample(folder, "sample.mp4", "-g 6 -bf 2 -movflags +faststart"))
    GTEST_SKIP() << "ffmpeg cannot write H.264";
  const test_files::Bytes sample = test_files::ReadFileBytes(folder.UnixFile("sample.mp4"));
  const std::u16string name = Wide(folder.File("fuzzed.mp4"));
  fuzz::Fuzz("MP4 index", sample, 168, [&](uint8_t* data, int32_t size) {
    test_files::WriteFileBytes(folder.UnixFile("fuzzed.mp4"), test_files::Bytes(data, data + size));
    std::vector<TIEIndexedFrame> pictures;
    ReadMp4Index(name, pictures);
  });
}
