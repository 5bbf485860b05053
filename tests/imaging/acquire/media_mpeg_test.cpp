// MPEG-1 and MPEG-2 video files counted and indexed by this system: the structure read from
// program and elementary streams made by ffmpeg at test time and from damaged copies of them,
// and the frames read through the I/O object, from copies whose structure lies too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/acquire/acquire_startup.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/io/mpeg_media_file.h"
#include "imaging/io/mpeg_stream.h"
#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/acquire/acquire_io_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/numbered_video.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deadline.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using numbered_video::TVideoSpec;

namespace {

class TBytesStream : public vcl::TCustomMemoryStream {
 public:
  explicit TBytesStream(test_files::Bytes& bytes) { SetPointer(bytes.data(), static_cast<int32_t>(bytes.size())); }
  int32_t Write(const void*, int32_t) override { return 0; }
};

TMpegVideo Scan(test_files::Bytes bytes) {
  TBytesStream stream(bytes);
  return ScanMpegVideo(stream);
}

// The groups first..last of a scanned file as the elementary stream a read plays.
test_files::Bytes CopiedGroups(test_files::Bytes bytes, const TMpegVideo& video, size_t first, size_t last) {
  TBytesStream stream(bytes);
  vcl::TMemoryStream copy;
  if (!CopyMpegGroups(stream, video, first, last, copy)) return {};
  const uint8_t* data = static_cast<const uint8_t*>(copy.Memory());
  return test_files::Bytes(data, data + copy.Size());
}

// A numbered video made by ffmpeg, as bytes; empty when ffmpeg cannot make it.
test_files::Bytes MakeVideo(const TestTempFolder& folder, const TVideoSpec& spec) {
  if (!numbered_video::HaveEncoder(spec.codec)) return {};
  const std::string file = folder.UnixFile("made." + spec.extension);
  if (!numbered_video::WriteNumberedVideo(spec, file)) return {};
  return test_files::ReadFileBytes(file);
}

// Where the packets of the first video stream (00 00 01 E0) keep their 16-bit lengths.
std::vector<size_t> VideoPacketLengths(const test_files::Bytes& bytes) {
  std::vector<size_t> at;
  for (size_t k = 0; k + 6 <= bytes.size(); ++k)
    if (bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1 && bytes[k + 3] == 0xE0) at.push_back(k + 4);
  return at;
}

}  // namespace

// The frames counted, the size and the exact rate, whatever the key-frame distance, with
// pictures shown in another order than stored (B pictures, open groups), MPEG-1 or MPEG-2 video,
// interlaced, in a program stream (.mpg, .mpeg, .vob) or alone (.m1v, .m2v). The groups cover
// the frames one after another, and the copy of them all counts the same. Packs of another
// codec's video are no MPEG video file.
TEST(MpegStructure, FramesSizeAndRateOfGeneratedFiles) {
  TestTempFolder folder;
  const struct {
    TVideoSpec spec;
    TMpegKind kind;
    // Sound muxed in beside the video, by this encoder, as most such files carry.
    const char* audio = nullptr;
  } cases[] = {
      {{"mpg", "mpeg1video", "-q:v 2 -g 12", 96, 64, {25, 1}, 100}, TMpegKind::Program},
      {{"mpg", "mpeg1video", "-q:v 2 -g 12 -bf 2", 96, 64, {25, 1}, 60}, TMpegKind::Program, "mp2"},
      {{"vob", "mpeg2video", "-q:v 2 -g 12 -bf 2", 96, 64, {25, 1}, 60}, TMpegKind::Program, "ac3"},
      {{"mpeg", "mpeg1video", "-q:v 2 -g 9 -bf 2", 112, 80, {30000, 1001}, 40}, TMpegKind::Program},
      {{"mpg", "mpeg1video", "-q:v 2 -g 1", 96, 64, {24000, 1001}, 7}, TMpegKind::Program},
      {{"m1v", "mpeg1video", "-q:v 2 -g 30 -bf 2", 160, 96, {60000, 1001}, 61}, TMpegKind::Elementary},
      // Slices of several rows each.
      {{"mpg", "mpeg1video", "-q:v 4 -g 15 -bf 2", 640, 480, {25, 1}, 30}, TMpegKind::Program},
      {{"vob", "mpeg2video", "-q:v 2 -g 12 -bf 2", 160, 120, {25, 1}, 150}, TMpegKind::Program},
      {{"vob", "mpeg2video", "-q:v 2 -g 1", 160, 120, {25, 1}, 20}, TMpegKind::Program},
      {{"vob", "mpeg2video", "-q:v 2 -g 12 -bf 0", 160, 120, {25, 1}, 30}, TMpegKind::Program},
      {{"vob", "mpeg2video", "-q:v 2 -g 15", 352, 240, {30000, 1001}, 40}, TMpegKind::Program},
      {{"mpg", "mpeg2video", "-q:v 2 -g 12 -bf 2 -flags +ildct+ilme -top 1", 720, 576, {25, 1}, 50},
       TMpegKind::Program},
      {{"m2v", "mpeg2video", "-q:v 2 -g 9 -bf 3", 96, 64, {60000, 1001}, 31}, TMpegKind::Elementary},
      // Another codec's video in packs: the platform's to read.
      {{"vob", "libx264", "-pix_fmt yuv420p", 96, 64, {25, 1}, 30}, TMpegKind::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec.extension + " " + c.spec.codec + " " + c.spec.options + (c.audio ? c.audio : ""));
    test_files::Bytes bytes = MakeVideo(folder, c.spec);
    if (bytes.empty()) GTEST_SKIP() << "ffmpeg cannot make " << c.spec.codec;
    if (c.audio) {
      const std::string video = folder.UnixFile("made." + c.spec.extension),
                        both = folder.UnixFile("sound." + c.spec.extension);
      std::string output;
      ASSERT_EQ(test_files::RunShell("ffmpeg -hide_banner -loglevel error -y -i '" + video +
                                         "' -f lavfi -i sine=duration=10 -map 0:v -map 1:a -c:v copy -c:a " +
                                         c.audio + " -shortest '" + both + "' 2>&1",
                                     &output),
                0)
          << output;
      bytes = test_files::ReadFileBytes(both);
    }
    const TMpegVideo scanned = Scan(bytes);
    EXPECT_EQ(scanned.Kind, c.kind);
    EXPECT_EQ(scanned.Failure, "");
    if (c.kind == TMpegKind::Other) continue;
    EXPECT_EQ(scanned.Pictures, c.spec.frames);
    EXPECT_EQ(scanned.Width, c.spec.width);
    EXPECT_EQ(scanned.Height, c.spec.height);
    EXPECT_EQ(scanned.RateNum, c.spec.rate.num);
    EXPECT_EQ(scanned.RateDen, c.spec.rate.den);
    ASSERT_FALSE(scanned.Groups.empty());
    int64_t next = 0;
    for (const TMpegGroup& group : scanned.Groups) {
      EXPECT_EQ(group.firstFrame, next);
      next += group.frames;
    }
    EXPECT_EQ(next, scanned.Pictures);
    const TMpegVideo copy = Scan(CopiedGroups(bytes, scanned, 0, scanned.Groups.size() - 1));
    EXPECT_EQ(copy.Kind, TMpegKind::Elementary);
    EXPECT_EQ(copy.Failure, "");
    EXPECT_EQ(copy.Pictures, c.spec.frames);
  }
}

namespace {

// An MPEG-2 video stream of 96 x 64 at 25 frames a second, written from words: "G" a closed
// group, "g" an open one, "x" an open one whose link to the group before is broken; a picture
// as its type (I, P, B), its temporal reference and "t" (top field), "b" (bottom field) or "f"
// (frame), as "I0t"; "E" the end code. Each picture holds slices on both of its rows.
test_files::Bytes WrittenStream(const std::string& words) {
  test_files::Bytes bytes = {0, 0, 1, 0xB3, 0x06, 0x00, 0x40, 0x13, 0xFF, 0xFF, 0xE0, 0x18,
                             0, 0, 1, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
  std::istringstream in(words);
  for (std::string word; in >> word;) {
    const auto add = [&](std::initializer_list<uint8_t> more) { bytes.insert(bytes.end(), more); };
    if (word == "E") {
      add({0, 0, 1, 0xB7});
    } else if (word == "G" || word == "g" || word == "x") {
      add({0, 0, 1, 0xB8, 0x00, 0x08, 0x00, static_cast<uint8_t>(word == "G" ? 0x40 : word == "x" ? 0x20 : 0)});
    } else {
      const int32_t reference = std::stoi(word.substr(1, word.size() - 2));
      const uint8_t type = word[0] == 'I' ? 1 : word[0] == 'P' ? 2 : 3;
      const char kind = word.back();
      const uint8_t structure = kind == 't' ? 1 : kind == 'b' ? 2 : 3;
      add({0, 0, 1, 0x00, static_cast<uint8_t>(reference >> 2),
           static_cast<uint8_t>((reference & 3) << 6 | type << 3 | 0x07), 0xFF, 0xF8});
      add({0, 0, 1, 0xB5, 0x8F, 0xFF, static_cast<uint8_t>(0xF0 | structure), 0x00, 0x00});
      add({0, 0, 1, 0x01, 0x12, 0x34, 0, 0, 1, 0x02, 0x12, 0x34});
    }
  }
  return bytes;
}

}  // namespace

// Frames counted from how pictures are coded: the two field pictures of a frame are one frame,
// as a decoder gives them; pictures shown before an open group's first are frames when the
// group before is there to decode them from, and no frames where it is not (the stream's
// first group, a broken link), as ffmpeg shows none of them. A field without its pair is
// damage, save a last one, cut short.
TEST(MpegStructure, FieldPairsAndPicturesShownBeforeTheirGroup) {
  const struct {
    const char* words;
    int64_t frames;
    const char* failure;
  } cases[] = {
      {"G I0t I0b P1t P1b E", 2, ""},
      {"G I0t P0b B1b B1t P2f E", 3, ""},
      {"G I0f P1f G I0t I0b E", 3, ""},
      {"G I0t I0b P1t P1b P2t", 2, ""},
      {"G I0t I0b P1t P2f E", 0, "a field without its pair"},
      {"G I0t I0b P1t P2t P2b E", 0, "a field without its pair"},
      {"G I0t I0t E", 0, "a field without its pair"},
      {"G I0f P3f B1f B2f g I2f B0f B1f P3f E", 8, ""},
      {"g I2f B0f B1f P3f E", 2, ""},
      {"G I0f P1f x I2f B0f B1f P3f E", 4, ""},
      {"G I0t I0b P3t P3b B1t B1b B2t B2b g I1t I1b B0t B0b E", 6, ""},
      {"G I0f P3f B1f B2f g I2f B0f P3f B1f E", 0, "pictures shown before a group's first apart"},
      {"G P0f E", 0, "a group that does not start with an intra picture"},
      {"I0f E", 0, "a picture outside a group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const test_files::Bytes bytes = WrittenStream(c.words);
    const TMpegVideo scanned = Scan(bytes);
    EXPECT_EQ(scanned.Kind, TMpegKind::Elementary);
    EXPECT_EQ(scanned.Failure, c.failure);
    if (*c.failure) continue;
    EXPECT_TRUE(scanned.Interlaced);
    EXPECT_EQ(scanned.Pictures, c.frames);
    // A copy of the groups from one on holds the frames they show, and the next group's
    // start ends the one before. (A copy that leaves out pictures shown before its first group's
    // first keeps their successors' references: the decoder reads them, this scan does not.)
    const size_t last = scanned.Groups.size() - 1;
    for (size_t first = 0; first <= last; ++first) {
      if (scanned.Groups[first].leading > 0) continue;
      for (size_t end : {first, last}) {
        const TMpegVideo copy = Scan(CopiedGroups(bytes, scanned, first, end));
        EXPECT_EQ(copy.Failure, "") << first << "-" << end;
        EXPECT_EQ(copy.Pictures, CopiedFrames(scanned, first, end)) << first << "-" << end;
      }
    }
  }
}

// Damage the structure shows is a failure, never a count beyond the pictures written: a file
// cut inside a packet (the first video packet or one before it too), a packet length that runs past the end or lands off the next start
// code, a packet header of no known form, a picture's order in its group repeated.
TEST(MpegStructure, DamagedStructureIsAFailure) {
  TestTempFolder folder;
  const TVideoSpec spec{"mpg", "mpeg1video", "-q:v 2 -g 6 -packetsize 512", 96, 64, {25, 1}, 24};
  const test_files::Bytes valid = MakeVideo(folder, spec);
  if (valid.empty()) GTEST_SKIP() << "ffmpeg cannot make MPEG-1";
  const std::vector<size_t> lengths = VideoPacketLengths(valid);
  ASSERT_GE(lengths.size(), 2u);
  const size_t packet = lengths[lengths.size() / 2];
  const auto withLength = [&](uint32_t length) {
    test_files::Bytes bytes = valid;
    bytes[packet] = static_cast<uint8_t>(length >> 8);
    bytes[packet + 1] = static_cast<uint8_t>(length);
    return bytes;
  };
  const uint32_t length = valid[packet] << 8 | valid[packet + 1];
  test_files::Bytes badHeader = valid;
  badHeader[packet + 2] = 0x47;  // neither stuffing, buffer size, time stamps nor none
  test_files::Bytes repeated = valid;
  // The second picture of the stream made to claim the first one's place in its group.
  size_t pictures = 0;
  for (size_t k = 0; k + 6 <= repeated.size(); ++k)
    if (repeated[k] == 0 && repeated[k + 1] == 0 && repeated[k + 2] == 1 && repeated[k + 3] == 0 && ++pictures == 2) {
      repeated[k + 4] = 0;
      repeated[k + 5] &= 0x3F;
      break;
    }
  const struct {
    const char* what;
    test_files::Bytes bytes;
  } cases[] = {
      {"cut inside a packet", test_files::Bytes(valid.begin(), valid.begin() + packet + 20)},
      // Cut before a whole video packet: no frame, nor another kind of file.
      {"cut inside the first video packet", test_files::Bytes(valid.begin(), valid.begin() + lengths[0] + 20)},
      {"cut inside the system header", test_files::Bytes(valid.begin(), valid.begin() + 20)},
      {"a length past the end", withLength(0xFFFF)},
      {"a length one short", withLength(length - 1)},
      {"a length one long", withLength(length + 1)},
      {"a length of 0", withLength(0)},
      {"a packet header of no known form", badHeader},
      {"two pictures at one place", repeated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TMpegVideo scanned = Scan(c.bytes);
    EXPECT_EQ(scanned.Kind, TMpegKind::Program);
    EXPECT_NE(scanned.Failure, "");
  }
  // Cut between packs, the stream is sound and shorter.
  const TMpegVideo cut = Scan(test_files::Bytes(valid.begin(), valid.begin() + packet - 4));
  EXPECT_EQ(cut.Failure, "");
  EXPECT_LT(cut.Pictures, spec.frames);
}

// A group of pictures taken out whole leaves a sound structure, save the time codes of the
// groups after it: the pictures after it would otherwise be read as the ones lost.
TEST(MpegStructure, AGroupLostIsAFailure) {
  TestTempFolder folder;
  const TVideoSpec spec{"m1v", "mpeg1video", "-q:v 2 -g 6", 96, 64, {30000, 1001}, 24};
  const test_files::Bytes valid = MakeVideo(folder, spec);
  if (valid.empty()) GTEST_SKIP() << "ffmpeg cannot make MPEG-1";
  std::vector<size_t> groups;
  for (size_t k = 0; k + 4 <= valid.size(); ++k)
    if (valid[k] == 0 && valid[k + 1] == 0 && valid[k + 2] == 1 && valid[k + 3] == 0xB8) groups.push_back(k);
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(Scan(valid).Pictures, spec.frames);
  for (size_t lost : {size_t(1), size_t(2)}) {
    test_files::Bytes bytes(valid.begin(), valid.begin() + groups[lost]);
    bytes.insert(bytes.end(), valid.begin() + groups[lost + 1], valid.end());
    EXPECT_EQ(Scan(bytes).Failure, "a group whose time code is not its place") << lost;
  }
}

// Random damage to a program and an elementary stream: the scan ends with a count or a
// failure, reading no byte outside the file, in time.
TEST(MpegStructure, FuzzedStreamsEndCleanly) {
  TestTempFolder folder;
  const TVideoSpec specs[] = {{"mpg", "mpeg1video", "-q:v 4 -g 4 -bf 1", 96, 64, {25, 1}, 10},
                              {"m1v", "mpeg1video", "-q:v 4 -g 4", 96, 64, {30, 1}, 10},
                              {"vob", "mpeg2video", "-q:v 4 -g 4 -bf 2", 96, 64, {25, 1}, 10},
                              {"m2v", "mpeg2video", "-q:v 4 -g 4 -bf 1 -flags +ildct+ilme", 96, 64, {25, 1}, 10}};
  unsigned seed = 1560;
  for (const TVideoSpec& spec : specs) {
    const test_files::Bytes valid = MakeVideo(folder, spec);
    if (valid.empty()) GTEST_SKIP() << "ffmpeg cannot make " << spec.codec;
    std::vector<fuzz::TSizeField> fields;
    for (size_t at : VideoPacketLengths(valid)) {
      fields.push_back({at, 2, true});
      // An MPEG-2 packet's header length.
      if (at + 4 < valid.size() && (valid[at + 2] & 0xC0) == 0x80) fields.push_back({at + 4, 1, true});
    }
    fuzz::Fuzz(
        spec.extension.c_str(), valid, seed++,
        [&](uint8_t* data, int32_t size) {
          fuzz::TGuardedStream stream(data, size);
          const TMpegVideo scanned = ScanMpegVideo(stream);
          if (scanned.Kind != TMpegKind::Other && scanned.Failure.empty()) {
            EXPECT_GT(scanned.Pictures, 0);
            // The bytes scanned hold every group found.
            vcl::TMemoryStream copy;
            stream.Seek(0, vcl::soBeginning);
            EXPECT_TRUE(CopyMpegGroups(stream, scanned, 0, scanned.Groups.size() - 1, copy));
            EXPECT_LE(copy.Size(), 2 * static_cast<int64_t>(size) + 4);
          }
        },
        fields);
  }
}

namespace {

// A playback that decodes nothing: it notes each file it is given and answers with a frame for
// each picture header in it (the files it is given code frames, not fields), so that the cost of
// a read is counted, not timed.
class TCountingPlayback : public TIEMediaFile {
 public:
  int32_t opens = 0, passes = 0;
  int64_t framesPlayed = 0, largestCopy = 0, lastOrdinal = -1;
  bool Open(const std::u16string& name) override {
    ++opens;
    vcl::TFileStream file(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
    test_files::Bytes bytes(static_cast<size_t>(file.Size()));
    file.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    frames_ = 0;
    for (size_t k = 0; k + 4 <= bytes.size(); ++k)
      frames_ += bytes[k] == 0 && bytes[k + 1] == 0 && bytes[k + 2] == 1 && bytes[k + 3] == 0;
    largestCopy = std::max(largestCopy, frames_);
    return true;
  }
  int64_t MediaDuration() override { return 0; }
  int64_t FrameDuration() override { return 0; }
  int64_t AverageFrameTime() override { return 0; }
  void VideoSize(int32_t&, int32_t&) override {}
  void Seek(int64_t) override {}
  bool SeekCounted(int64_t, int64_t ordinal, int64_t) override {
    lastOrdinal = ordinal;
    framesPlayed += ordinal + 1;
    return true;
  }
  int64_t PicturesToEnd(int64_t) override {
    ++passes;
    framesPlayed += frames_;
    return frames_;
  }
  bool GrabFrame(TIEBitmap*) override { return true; }
  int64_t LastFrameStart(int64_t) override { return -1; }
  std::string FailureReason() override { return std::string(); }
  void Close() override {}

 private:
  int64_t frames_ = 0;
};

}  // namespace

// A long file is opened by its structure alone, and a read plays one group of pictures, or two
// where its frame refers to the group before (or sits in a short last group): its cost does not
// grow with the file. Frames are read at random, onward and back, in open, closed and intra-only
// groups of MPEG-1 and MPEG-2.
TEST(MpegReadCost, AReadPlaysAGroupOrTwoWhateverTheLength) {
  TestTempFolder folder;
  const TVideoSpec specs[] = {{"mpg", "mpeg1video", "-q:v 4 -g 12 -bf 2", 80, 64, {25, 1}, 3000},
                              {"vob", "mpeg2video", "-q:v 4 -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000", 80,
                               64, {25, 1}, 3000},
                              {"m2v", "mpeg2video", "-q:v 4 -g 1", 80, 64, {25, 1}, 3000}};
  for (const TVideoSpec& spec : specs) {
    SCOPED_TRACE(spec.extension + " " + spec.options);
    if (!numbered_video::HaveEncoder(spec.codec)) GTEST_SKIP() << "ffmpeg cannot make " << spec.codec;
    const std::string file = folder.UnixFile("long." + spec.extension);
    ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, file));
    auto owned = std::make_unique<TCountingPlayback>();
    TCountingPlayback& playback = *owned;
    TMpegMediaFile media(std::move(owned));
    ASSERT_TRUE(media.Open(vcl::AnsiToUtf16(folder.File("long." + spec.extension))));
    EXPECT_EQ(media.FrameDuration(), spec.frames);
    EXPECT_EQ(playback.opens, 0);
    EXPECT_EQ(playback.framesPlayed, 0);
    std::mt19937 random(spec.frames);
    std::uniform_int_distribution<int32_t> frame(0, spec.frames - 1);
    int64_t mostPlayed = 0;
    for (int k = 0; k < 40; ++k) {
      const int32_t n = k == 0 ? spec.frames - 1 : k == 1 ? 0 : frame(random);
      const int64_t before = playback.framesPlayed;
      media.Seek(n * media.AverageFrameTime());
      EXPECT_EQ(media.FailureReason(), "") << n;
      mostPlayed = std::max(mostPlayed, playback.framesPlayed - before);
    }
    // Two groups of 15 (or eight frames of one each), played through once and up to the frame.
    EXPECT_LE(playback.largestCopy, 30);
    EXPECT_LE(mostPlayed, 60);
    EXPECT_LE(playback.passes, 40);
    media.Close();
  }
}

namespace {

class MpegReads : public acquire_test::TAcquireIOTest {
 protected:
  TestTempFolder folder_;
};

// The elementary-stream copies this system writes into the temporary folder.
int32_t VideoCopies() {
  WCHAR folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  std::u16string pattern = reinterpret_cast<const char16_t*>(folder);
  pattern += u"mpv*.tmp";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int32_t count = 0;
  do ++count;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

}  // namespace

// A copy whose structure lies is refused as damaged at once; a file whose tail was cut between
// packs counts the whole pictures it holds and reads each as its own. Closed, a file leaves no
// copy of its video behind.
TEST_F(MpegReads, DamagedCopiesAreRefusedOrReadWithinTheirPictures) {
  const TVideoSpec spec{"mpg", "mpeg1video", "-q:v 2 -g 6 -packetsize 512", 96, 64, {25, 1}, 24};
  const test_files::Bytes valid = MakeVideo(folder_, spec);
  if (valid.empty()) GTEST_SKIP() << "ffmpeg cannot make MPEG-1";
  const test_support::TestDeadline deadline(120000, "reading damaged MPEG-1 files");
  const int32_t copies = VideoCopies();
  const std::vector<size_t> lengths = VideoPacketLengths(valid);
  ASSERT_GE(lengths.size(), 3u);
  const size_t packet = lengths[lengths.size() * 2 / 3];
  test_files::Bytes lying = valid;
  lying[packet] = 0xFF;
  const std::u16string name = vcl::AnsiToUtf16(folder_.File("damaged.mpg"));
  for (const test_files::Bytes& bytes : {lying, test_files::Bytes(valid.begin(), valid.begin() + packet + 9)}) {
    test_files::WriteFileBytes(folder_.UnixFile("damaged.mpg"), bytes);
    EXPECT_EQ(io_->OpenMediaFile(name), 0);
    EXPECT_TRUE(io_->Aborting());
    EXPECT_EQ(io_->MediaFileFailure(), "damaged");
  }
  const test_files::Bytes cut(valid.begin(), valid.begin() + packet - 4);
  test_files::WriteFileBytes(folder_.UnixFile("damaged.mpg"), cut);
  const int32_t count = io_->OpenMediaFile(name);
  EXPECT_GT(count, 0);
  EXPECT_LT(count, spec.frames);
  // A last picture cut before its last row is not counted: the decoder would show the rows
  // it lacks as the picture before it. One cut inside its last row may show no number.
  for (int32_t n = 0; n < count; ++n) {
    io_->LoadMediaFrame(n);
    const int32_t shown = io_->Aborting() ? -2 : numbered_video::ReadFrameNumber(target_);
    EXPECT_TRUE(shown == n || (n == count - 1 && shown < 0)) << n << " shows " << shown;
  }
  io_->CloseMediaFile();
  EXPECT_EQ(VideoCopies(), copies);
}

// A read further on than the graph has come counts on from where it paused, one further back
// counts from the start again: strides forward of every size, then back, each read its own.
TEST_F(MpegReads, ReadsOnwardAndBackAreEachTheirOwnFrame) {
  const TVideoSpec spec{"mpg", "mpeg1video", "-q:v 2 -g 12 -bf 2", 96, 64, {25, 1}, 120};
  if (!numbered_video::HaveEncoder(spec.codec)) GTEST_SKIP() << "ffmpeg cannot make MPEG-1";
  ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, folder_.UnixFile("strides.mpg")));
  const test_support::TestDeadline deadline(120000, "reading MPEG-1 frames in strides");
  ASSERT_EQ(io_->OpenMediaFile(vcl::AnsiToUtf16(folder_.File("strides.mpg"))), spec.frames);
  std::vector<int32_t> order;
  for (int32_t stride = 1, n = 0; n < spec.frames; n += stride++) order.push_back(n);
  for (int32_t n = spec.frames - 1; n >= 0; n -= 17) order.push_back(n);
  for (int32_t n : order) {
    io_->LoadMediaFrame(n);
    EXPECT_EQ(io_->Aborting() ? -2 : numbered_video::ReadFrameNumber(target_), n) << io_->MediaFileFailure();
  }
  io_->CloseMediaFile();
}
