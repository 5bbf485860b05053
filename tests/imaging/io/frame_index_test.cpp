// The list of a video file's pictures read from its container's tables (MP4 sample tables,
// Matroska blocks): the count and times ffmpeg shows, the clean start each picture must be
// decoded from, and damaged tables refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/frame_index.h"
#include "imaging/io/mp4_index.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/numbered_video.h"
#include "tests/support/temp_folder.h"

using namespace imaging;

namespace {

// Writes 30 frames at 25 fps with the options to `file` in the folder (H.264, or `codec`); false
// when ffmpeg cannot.
bool WriteMp4IndexSample(const TestTempFolder& folder, const std::string& file, const std::string& options,
                         const std::string& remux = std::string(), const std::string& codec = "libx264") {
  const std::string extension = file.substr(file.rfind('.') + 1);
  const std::string codecOptions = codec == "libx264" ? "-pix_fmt yuv420p -crf 12 " : "-b:v 400k ";
  const numbered_video::TVideoSpec spec{extension, codec, codecOptions + options, 96, 64, {25, 1}, 30};
  if (!numbered_video::HaveEncoder(spec.codec)) return false;
  if (remux.empty()) return numbered_video::WriteNumberedVideo(spec, folder.UnixFile(file));
  return numbered_video::WriteNumberedVideo(spec, folder.UnixFile("written." + extension)) &&
         numbered_video::RemuxVideo(folder.UnixFile("written." + extension), folder.UnixFile(file), remux);
}

}  // namespace

// Pictures in presentation order, each lasting until the next, as many as ffmpeg shows:
// B-pictures, open groups, a copy whose edit list starts inside frame 3 (not shown), an empty
// edit before the track, a variable rate, interlaced pictures (a field pair one frame).
TEST(FrameIndex, ListsThePicturesFfmpegShows) {
  TestTempFolder folder;
  const std::string variable =
      "-g 12 -vf \"settb=1/1000,setpts='if(lt(N,10),N*0.04,0.4+(N-10)*0.08)/TB'\" -fps_mode passthrough";
  const std::string open = "-bf 3 -b_strategy 0 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0";
  const struct {
    const char* file;
    std::string options, remux, codec = "libx264";
  } cases[] = {
      {"closed.mp4", "-g 12 -bf 0", ""},
      {"bframes.mp4", "-g 12 -bf 2", ""},
      {"open.mp4", open, ""},
      {"edit.mp4", "-g 25 -bf 0", "-ss 0.13"},
      {"delayed.mov", "-g 12 -bf 2", "-itsoffset 0.5"},
      {"variable.mp4", variable, ""},
      {"interlaced.mp4", "-g 12 -flags +ilme+ildct -top 1", ""},
      {"bframes.mkv", "-g 12 -bf 2", ""},
      {"open.mkv", open, ""},
      {"variable.mkv", variable, ""},
      {"interlaced.mkv", "-g 12 -flags +ilme+ildct -top 0", ""},
      {"variable.webm", variable, "", "libvpx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (!WriteMp4IndexSample(folder, c.file, c.options, c.remux, c.codec)) GTEST_SKIP() << "ffmpeg cannot write " << c.codec;
    std::vector<double> shown;
    ASSERT_TRUE(numbered_video::DecodedFrameTimes(folder.UnixFile(c.file), shown));
    std::vector<TIEIndexedFrame> pictures;
    ASSERT_EQ(ReadFrameIndex(Wide(folder.File(c.file)), pictures), TFrameIndex::Indexed);
    ASSERT_EQ(pictures.size(), shown.size());
    for (size_t n = 0; n + 1 < pictures.size(); ++n) {
      // Each lasts until the next starts, as ffmpeg shows them; decoded from no later than itself
      // (a clean start of its own is sought a quarter into it).
      EXPECT_NEAR(static_cast<double>(pictures[n].Length) / 1e7, shown[n + 1] - shown[n], 0.0015) << n;
      EXPECT_EQ(pictures[n].Start + pictures[n].Length, pictures[n + 1].Start) << n;
      EXPECT_LE(pictures[n].DecodeFrom, pictures[n].Start + pictures[n].Length / 4) << n;
    }
  }
}

// An open group's leading pictures, shown before its I-picture but decoded after it, decode
// from the group before; the I-picture and those after it from the I-picture itself.
TEST(FrameIndex, AnMp4OpenGroupsLeadingPicturesDecodeFromTheGroupBefore) {
  TestTempFolder folder;
  if (!WriteMp4IndexSample(folder, "open.mp4",
                           "-bf 3 -b_strategy 0 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0"))
    GTEST_SKIP() << "ffmpeg cannot write H.264";
  std::vector<TIEIndexedFrame> pictures;
  ASSERT_EQ(ReadMp4Index(Wide(folder.File("open.mp4")), pictures), TFrameIndex::Indexed);
  ASSERT_EQ(pictures.size(), 30u);
  // A seek's position counts from the edit's start, where the first picture is shown.
  const int64_t editStart = pictures[0].Start;
  // The second group's I-picture: the first picture past 0 decoded from itself, sought a
  // quarter into it.
  size_t key = 1;
  while (key < pictures.size() &&
         pictures[key].DecodeFrom != pictures[key].Start + pictures[key].Length / 4 - editStart)
    ++key;
  ASSERT_LT(key, pictures.size());
  EXPECT_EQ(key, 12u);
  EXPECT_EQ(pictures[key + 1].DecodeFrom, pictures[key].Start - editStart);
  EXPECT_LT(pictures[key - 1].DecodeFrom, pictures[key].Start - editStart);
}

// Tables that contradict the file are refused as damaged; other files are not indexed.
TEST(FrameIndex, DamagedMp4TablesAreRefusedAndOtherFilesLeft) {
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

// A picture whose coded data does not fill its sample as its units' lengths say (a length
// overwritten) is marked damaged, and so is every picture decoded through it from its clean
// start; the rest of the file is read as before. A Matroska cluster whose checksum fails where
// nothing else shows the damage has all its pictures marked. Where each sample lies is read
// from ffprobe (a Matroska block's: its body, whose track number and header take four bytes
// here).
TEST(FrameIndex, PicturesDecodedThroughBrokenDataAreMarkedDamaged) {
  TestTempFolder folder;
  for (const auto& [file, header] : {std::pair<const char*, size_t>{"sound.mp4", 0}, {"sound.mkv", 4}}) {
    SCOPED_TRACE(file);
    if (!WriteMp4IndexSample(folder, file, "-g 12 -bf 0")) GTEST_SKIP() << "ffmpeg cannot write H.264";
    std::string positions;
    ASSERT_EQ(test_files::RunShell("ffprobe -v error -select_streams v:0 -show_entries packet=pos -of csv=p=0 '" +
                                       folder.UnixFile(file) + "'",
                                   &positions),
              0);
    std::vector<size_t> samples;
    for (size_t at = 0; at < positions.size();) {
      const size_t end = positions.find('\n', at);
      samples.push_back(std::stoul(positions.substr(at, end - at)) + header);
      at = end == std::string::npos ? positions.size() : end + 1;
    }
    ASSERT_EQ(samples.size(), 30u);
    const test_files::Bytes sound = test_files::ReadFileBytes(folder.UnixFile(file));
    const std::string checked = std::string("checked") + std::strrchr(file, '.');
    for (const size_t broken : {size_t{0}, size_t{15}, size_t{29}}) {
      SCOPED_TRACE(broken);
      test_files::Bytes bytes = sound;
      // The first unit's length, raised past the sample.
      for (size_t k = 0; k < 4; ++k) bytes[samples[broken] + k] = k == 0 ? 0x7F : 0xFF;
      test_files::WriteFileBytes(folder.UnixFile(checked), bytes);
      std::vector<TIEIndexedFrame> pictures;
      ASSERT_EQ(ReadFrameIndex(Wide(folder.File(checked)), pictures), TFrameIndex::Indexed);
      ASSERT_EQ(pictures.size(), 30u);
      // Groups of 12 without B-pictures: a picture is decoded from its group's first.
      for (size_t n = 0; n < pictures.size(); ++n)
        EXPECT_EQ(pictures[n].Damaged, n >= broken && n / 12 == broken / 12) << n;
    }
    std::vector<TIEIndexedFrame> pictures;
    ASSERT_EQ(ReadFrameIndex(Wide(folder.File(file)), pictures), TFrameIndex::Indexed);
    for (const TIEIndexedFrame& picture : pictures) EXPECT_FALSE(picture.Damaged);
    if (header == 0) continue;
    // Bytes of a picture's coded data changed, its units whole: the cluster's checksum (one
    // cluster holds these 30 pictures) shows it, and none of the cluster's pictures is trusted.
    test_files::Bytes codedDataChanged = sound;
    for (size_t k = 12; k < 16; ++k) codedDataChanged[samples[15] + k] ^= 0x5A;
    test_files::WriteFileBytes(folder.UnixFile(checked), codedDataChanged);
    ASSERT_EQ(ReadFrameIndex(Wide(folder.File(checked)), pictures), TFrameIndex::Indexed);
    ASSERT_EQ(pictures.size(), 30u);
    for (size_t n = 0; n < pictures.size(); ++n) EXPECT_TRUE(pictures[n].Damaged) << n;
    // A span overwritten from inside a block's data into the header of the next: the blocks
    // before it are listed, its own picture marked damaged, and the cluster read no further.
    test_files::Bytes overwritten = sound;
    std::fill(overwritten.begin() + static_cast<std::ptrdiff_t>(samples[15] + 8),
              overwritten.begin() + static_cast<std::ptrdiff_t>(samples[16] + 8), 0xFF);
    test_files::WriteFileBytes(folder.UnixFile(checked), overwritten);
    ASSERT_EQ(ReadFrameIndex(Wide(folder.File(checked)), pictures), TFrameIndex::Indexed);
    ASSERT_GE(pictures.size(), 16u);
    for (size_t n = 0; n < 16; ++n) EXPECT_EQ(pictures[n].Damaged, n == 15) << n;
  }
}

// A Matroska file cut short lists the pictures before the cut, and is refused as damaged when
// none comes before it; tracks or blocks whose fields do not fit are refused as damaged.
TEST(FrameIndex, MatroskaCutShortListsWhatItHoldsAndDamageIsRefused) {
  TestTempFolder folder;
  if (!WriteMp4IndexSample(folder, "sound.mkv", "-g 12 -bf 2")) GTEST_SKIP() << "ffmpeg cannot write H.264";
  const test_files::Bytes sound = test_files::ReadFileBytes(folder.UnixFile("sound.mkv"));
  const std::string text(sound.begin(), sound.end());
  // The tracks' ID comes first in the meta seek, which points at them.
  const size_t tracks = text.find("\x16\x54\xAE\x6B", text.find("\x16\x54\xAE\x6B") + 4);
  ASSERT_NE(tracks, std::string::npos);
  // The first cluster, before its first block.
  const size_t cluster = text.find("\x1F\x43\xB6\x75");
  ASSERT_NE(cluster, std::string::npos);
  test_files::Bytes tracksTooLong = sound;
  tracksTooLong[tracks + 4] = 0x01;  // an 8-byte size follows
  for (size_t k = 5; k < 12; ++k) tracksTooLong[tracks + k] = 0x7F;
  const struct {
    const char* what;
    test_files::Bytes bytes;
    TFrameIndex outcome;
    size_t pictures;
  } cases[] = {
      {"sound", sound, TFrameIndex::Indexed, 30},
      // Inside its last blocks (small pictures that refer back): the whole ones before the cut.
      {"cut inside its last blocks", test_files::Bytes(sound.begin(), sound.end() - 100), TFrameIndex::Indexed, 0},
      {"tracks larger than the file", tracksTooLong, TFrameIndex::Damaged, 0},
      // No picture before the cut: nothing to read, and the platform's parser waits for ever.
      {"cut before the first cluster", test_files::Bytes(sound.begin(), sound.begin() + cluster), TFrameIndex::Damaged,
       0},
      {"cut inside the first cluster's header", test_files::Bytes(sound.begin(), sound.begin() + cluster + 6),
       TFrameIndex::Damaged, 0},
      // The first picture's block (a key picture of some kilobytes) cut short is no picture.
      {"cut inside the first block", test_files::Bytes(sound.begin(), sound.begin() + cluster + 64),
       TFrameIndex::Damaged, 0},
  };
  for (const auto& c : cases) {
    test_files::WriteFileBytes(folder.UnixFile("checked.mkv"), c.bytes);
    std::vector<TIEIndexedFrame> pictures;
    EXPECT_EQ(ReadFrameIndex(Wide(folder.File("checked.mkv")), pictures), c.outcome) << c.what;
    if (c.pictures) {
      EXPECT_EQ(pictures.size(), c.pictures) << c.what;
    } else if (c.outcome == TFrameIndex::Indexed) {
      EXPECT_GT(pictures.size(), 0u) << c.what;
      EXPECT_LT(pictures.size(), 30u) << c.what;
    }
  }
}

// Damage that ends a Matroska cluster's walk inside a B-picture's block takes the blocks after
// it from the list, some of them shown before pictures listed: a picture the list still
// trusts is the file's picture of its place (by its time, as ffprobe lists them), and a
// picture after the gap is not trusted.
TEST(FrameIndex, APictureListedAfterOnesDamageTookIsNotTrusted) {
  TestTempFolder folder;
  if (!WriteMp4IndexSample(folder, "bframes.mkv", "-g 12 -bf 2")) GTEST_SKIP() << "ffmpeg cannot write H.264";
  std::string listing;
  ASSERT_EQ(test_files::RunShell("ffprobe -v error -select_streams v:0 -show_entries packet=pts,pos -of csv=p=0 '" +
                                     folder.UnixFile("bframes.mkv") + "'",
                                 &listing),
            0);
  // Each block's time (milliseconds) and where its body starts, in decoding order.
  std::vector<std::pair<int64_t, size_t>> blocks;
  for (size_t at = 0; at < listing.size();) {
    const size_t end = std::min(listing.find('\n', at), listing.size());
    const std::string line = listing.substr(at, end - at);
    blocks.emplace_back(std::stoll(line), std::stoul(line.substr(line.find(',') + 1)));
    at = end + 1;
  }
  ASSERT_EQ(blocks.size(), 30u);
  std::vector<int64_t> shown;
  for (const auto& block : blocks) shown.push_back(block.first);
  std::sort(shown.begin(), shown.end());
  const test_files::Bytes sound = test_files::ReadFileBytes(folder.UnixFile("bframes.mkv"));
  // From inside each block's data into the next one's header.
  for (size_t broken = 1; broken + 1 < blocks.size(); broken += 4) {
    SCOPED_TRACE(broken);
    test_files::Bytes bytes = sound;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(blocks[broken].second + 10),
              bytes.begin() + static_cast<std::ptrdiff_t>(blocks[broken + 1].second + 4), 0xFF);
    test_files::WriteFileBytes(folder.UnixFile("checked.mkv"), bytes);
    std::vector<TIEIndexedFrame> pictures;
    ASSERT_EQ(ReadFrameIndex(Wide(folder.File("checked.mkv")), pictures), TFrameIndex::Indexed);
    ASSERT_LT(pictures.size(), shown.size());
    bool trustedAfterGap = false, gap = false;
    for (size_t n = 0; n < pictures.size(); ++n) {
      gap = gap || pictures[n].Start != shown[n] * 10000;
      if (!pictures[n].Damaged) {
        EXPECT_EQ(pictures[n].Start, shown[n] * 10000) << n;
        trustedAfterGap = trustedAfterGap || gap;
      }
    }
    EXPECT_FALSE(trustedAfterGap);
  }
}

TEST(FrameIndex, FuzzedFilesEndCleanly) {
  TestTempFolder folder;
  for (const char* file : {"sample.mp4", "sample.mkv"}) {
    SCOPED_TRACE(file);
    if (!WriteMp4IndexSample(folder, file, "-g 6 -bf 2")) GTEST_SKIP() << "ffmpeg cannot write H.264";
    const test_files::Bytes sample = test_files::ReadFileBytes(folder.UnixFile(file));
    const std::string fuzzed = std::string("fuzzed.") + (file + std::strlen(file) - 3);
    const std::u16string name = Wide(folder.File(fuzzed));
    fuzz::Fuzz(file, sample, 168, [&](uint8_t* data, int32_t size) {
      test_files::WriteFileBytes(folder.UnixFile(fuzzed), test_files::Bytes(data, data + size));
      std::vector<TIEIndexedFrame> pictures;
      ReadFrameIndex(name, pictures);
    });
  }
}
