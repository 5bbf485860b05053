// Videos made at test time by ffmpeg, each frame showing its own number, read through the I/O
// object's media-file frames: every rate and container the platform reads gives every frame
// exactly, as many as were written, with the delay of its rate; reads outside the count are
// refused and leave the picture; each read tells its own outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "imaging/acquire/acquire_startup.h"
#include "imaging/acquire/direct_show.h"
#include "imaging/acquire/graph_thread.h"
#include "imaging/acquire/media_playback.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "tests/imaging/acquire/acquire_io_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/numbered_video.h"
#include "tests/support/numbered_video_matrix.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deadline.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using numbered_video::TVideoSpec;

namespace numbered_video {
// Names the file in a failure instead of dumping its bytes.
void PrintTo(const TVideoSpec& spec, std::ostream* out) {
  *out << spec.extension << " " << spec.codec << " " << spec.width << "x" << spec.height << " at " << spec.rate.num
       << "/" << spec.rate.den << ", " << spec.frames << " frames";
}
void PrintTo(const TVideoRow& row, std::ostream* out) {
  PrintTo(row.spec, out);
  if (!row.remux.empty()) *out << ", copied with " << row.remux;
  if (!row.gstTail.empty()) *out << ", written by gst-launch-1.0 through " << row.gstTail;
}
}  // namespace numbered_video

namespace {

using numbered_video::TVideoRow;

class NumberedVideoReads : public acquire_test::TAcquireIOTest {
 protected:
  // The frame read as its number; -2 when the read failed.
  int32_t ReadFrame(int32_t n) {
    io_->LoadMediaFrame(n);
    if (io_->Aborting()) return -2;
    return numbered_video::ReadFrameNumber(target_);
  }
  // A damaged copy of a video written by `spec` is refused with a reason, or read: no more
  // frames than were written, each carrying its own number or none where the damage hit it.
  // A copy cut short loses the pictures decoded after the cut, some of them shown before
  // pictures kept (B-pictures): its n-th picture may be a later one, as an independent decode
  // of the copy shows it.
  void ExpectRefusedOrOwnFrames(const TVideoSpec& spec, const test_files::Bytes& bytes, bool cut) {
    const std::string file = "damaged." + spec.extension;
    test_files::WriteFileBytes(folder_.UnixFile(file), bytes);
    std::vector<int32_t> kept;
    if (cut) numbered_video::DecodedFrameNumbers(folder_.UnixFile(file), spec.width, spec.height, kept);
    const int32_t count = io_->OpenMediaFile(vcl::AnsiToUtf16(folder_.File(file)));
    EXPECT_LE(count, spec.frames);
    if (count == 0) {
      EXPECT_FALSE(io_->MediaFileFailure().empty());
    }
    for (int32_t n = 0; n < count; ++n) {
      const int32_t shown = ReadFrame(n);
      const bool keptThere = static_cast<size_t>(n) < kept.size() && kept[static_cast<size_t>(n)] >= 0 &&
                             shown == kept[static_cast<size_t>(n)];
      EXPECT_TRUE(shown == n || shown < 0 || keptThere) << n << " shows " << shown;
    }
    io_->CloseMediaFile();
  }
  TestTempFolder folder_;
};

class NumberedVideoTest : public NumberedVideoReads, public ::testing::WithParamInterface<TVideoRow> {};

std::string SpecName(const ::testing::TestParamInfo<TVideoRow>& info) { return info.param.Name(); }

// A hand-made row named by its group layout too (rows alike but for their options).
TVideoRow LaidOut(TVideoSpec spec, const std::string& layout) {
  TVideoRow row(std::move(spec));
  row.features = {"layout " + layout};
  return row;
}

// A row written by gst-launch-1.0 through `tail`.
TVideoRow GstVideoRow(TVideoSpec spec, const char* tail) {
  TVideoRow row(std::move(spec));
  row.gstTail = tail;
  row.features.push_back("layout gst");
  return row;
}

// A row whose frames each last until the next starts, as ffmpeg shows them.
TVideoRow VariableRateRow(TVideoSpec spec) {
  TVideoRow row(std::move(spec));
  row.features.push_back("rate variable");
  return row;
}

}  // namespace

TEST_P(NumberedVideoTest, EveryFrameReadsAsItsNumber) {
  const TVideoSpec& spec = GetParam().spec;
  if (!numbered_video::CanWriteVideoRow(GetParam())) GTEST_SKIP() << "no tool writes " << GetParam().Name();
  const std::string file = "clip." + spec.extension;
  std::string error;
  ASSERT_TRUE(numbered_video::WriteVideoRow(GetParam(), folder_.UnixFile(file), &error)) << error;
  // What frame n must show: the n-th picture of an independent decode of the file.
  std::vector<int32_t> truth;
  ASSERT_TRUE(numbered_video::DecodedFrameNumbers(folder_.UnixFile(file), spec.width, spec.height, truth, &error))
      << error;
  ASSERT_FALSE(truth.empty());
  const int32_t count = static_cast<int32_t>(truth.size());
  // A variable rate's frames each last until the next one starts, as ffmpeg shows them.
  const std::vector<std::string>& features = GetParam().features;
  std::vector<double> times;
  if (std::find(features.begin(), features.end(), "rate variable") != features.end()) {
    ASSERT_TRUE(numbered_video::DecodedFrameTimes(folder_.UnixFile(file), times, &error)) << error;
    ASSERT_EQ(static_cast<int32_t>(times.size()), count);
  }
  const auto delay = [&](int32_t n) {
    return times.empty() ? spec.rate.DelayMs() : static_cast<int32_t>(std::lround((times[n + 1] - times[n]) * 1000));
  };
  // The platform's media graph has been seen to hang under load; the test must not hold the run.
  const test_support::TestDeadline deadline(120000, "reading a generated video");
  ASSERT_EQ(io_->OpenMediaFile(vcl::AnsiToUtf16(folder_.File(file))), count) << io_->MediaFileFailure();
  EXPECT_FALSE(io_->Aborting());
  EXPECT_TRUE(io_->MediaFileFailure().empty());
  EXPECT_EQ(io_->Params().Width, spec.width);
  EXPECT_EQ(io_->Params().Height, spec.height);
  for (int32_t n = 0; n < count; ++n) {
    EXPECT_EQ(ReadFrame(n), truth[n]) << "frame " << n << ", " << io_->MediaFileFailure();
    // A lone frame tells no frame time where the container keeps none (ASF); the last of a
    // variable rate has no next start to tell its own.
    if (count > 1 && (times.empty() || n + 1 < count)) {
      EXPECT_EQ(io_->Params().MediaFileFrameDelayTime, delay(n)) << "frame " << n;
    }
  }
  std::mt19937 random(spec.frames * 7919 + spec.rate.num);
  std::uniform_int_distribution<int32_t> frame(0, count - 1);
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t n = frame(random);
    EXPECT_EQ(ReadFrame(n), truth[n]) << "frame " << n << " at random, " << io_->MediaFileFailure();
  }
  // Outside the count: refused, the picture left; the next good read says so on its own.
  for (int32_t outside : {count, count + 100000, -1}) {
    SCOPED_TRACE(outside);
    const int32_t shown = numbered_video::ReadFrameNumber(target_);
    io_->LoadMediaFrame(outside);
    EXPECT_TRUE(io_->Aborting());
    EXPECT_FALSE(io_->MediaFileFailure().empty());
    EXPECT_EQ(numbered_video::ReadFrameNumber(target_), shown);
    EXPECT_EQ(ReadFrame(count / 2), truth[count / 2]);
    EXPECT_FALSE(io_->Aborting());
  }
  io_->CloseMediaFile();
  // An AVI file gives the same pictures through the AVI reader, whatever its codec.
  if (spec.extension == "avi") {
    for (int32_t n : {0, count / 2, count - 1}) {
      io_->Params().SetImageIndex(n);
      io_->LoadFromFile(vcl::AnsiToUtf16(folder_.File(file)));
      EXPECT_FALSE(io_->Aborting()) << "frame " << n << " through the AVI reader";
      EXPECT_EQ(numbered_video::ReadFrameNumber(target_), truth[n]) << "frame " << n << " through the AVI reader";
    }
  }
}

// Each container once, each rate in two of them; small sizes, few frames, odd and even.
INSTANTIATE_TEST_SUITE_P(
    Containers, NumberedVideoTest,
    ::testing::Values(TVideoSpec{"avi", "mjpeg", "-q:v 2", 96, 64, {25, 1}, 12},
                      TVideoSpec{"avi", "mjpeg", "-q:v 2", 96, 64, {30000, 1001}, 20},
                      TVideoSpec{"avi", "rawvideo", "-pix_fmt bgr24", 81, 65, {30, 1}, 10},
                      TVideoSpec{"mkv", "libvpx", "-b:v 400k", 96, 64, {24000, 1001}, 12},
                      TVideoSpec{"webm", "libvpx", "-b:v 400k -g 5", 97, 65, {30, 1}, 15},
                      TVideoSpec{"ogv", "libtheora", "-q:v 8", 96, 64, {30, 1}, 15},
                      TVideoSpec{"mp4", "libx264", "-pix_fmt yuv420p -crf 10", 96, 64, {30000, 1001}, 15},
                      TVideoSpec{"mp4", "libx264", "-pix_fmt yuv420p -crf 10 -g 8", 98, 64, {24000, 1001}, 12},
                      TVideoSpec{"mkv", "libvpx", "-b:v 400k", 96, 65, {50, 1}, 12},
                      TVideoSpec{"ogv", "libtheora", "-q:v 8", 96, 64, {60000, 1001}, 12},
                      TVideoSpec{"webm", "libvpx", "-b:v 400k", 96, 64, {60000, 1001}, 12},
                      TVideoSpec{"wmv", "wmv2", "-q:v 2", 96, 64, {25, 1}, 12},
                      TVideoSpec{"wmv", "wmv2", "-q:v 2", 96, 64, {30, 1}, 30},
                      TVideoSpec{"wmv", "wmv2", "-q:v 2", 112, 80, {30000, 1001}, 60},
                      TVideoSpec{"wmv", "wmv2", "-q:v 2", 96, 64, {50, 1}, 20},
                      TVideoSpec{"mpg", "mpeg1video", "-q:v 2 -g 12", 96, 64, {25, 1}, 100},
                      TVideoSpec{"mpeg", "mpeg1video", "-q:v 2 -g 9 -bf 2", 97, 65, {30000, 1001}, 40},
                      TVideoSpec{"mpg", "mpeg1video", "-q:v 2 -g 1", 96, 64, {24000, 1001}, 12},
                      TVideoSpec{"m1v", "mpeg1video", "-q:v 2 -g 30 -bf 2", 96, 64, {60000, 1001}, 45},
                      TVideoSpec{"mpg", "mpeg1video", "-q:v 4 -g 15 -bf 2", 640, 480, {25, 1}, 30},
                      // One frame: the decoder holds a lone last picture back until the stream ends.
                      TVideoSpec{"mpg", "mpeg1video", "-q:v 2", 96, 64, {25, 1}, 1},
                      // MPEG-2 as DVDs hold it: open groups, intra only, no B pictures, NTSC's
                      // size and rate, interlaced PAL.
                      LaidOut({"vob", "mpeg2video", "-q:v 2 -g 12 -bf 2", 160, 120, {25, 1}, 150}, "bframes"),
                      LaidOut({"vob", "mpeg2video", "-q:v 2 -g 1", 160, 120, {25, 1}, 60}, "intra"),
                      LaidOut({"vob", "mpeg2video", "-q:v 2 -g 12 -bf 0", 160, 120, {25, 1}, 60}, "closed"),
                      TVideoSpec{"vob", "mpeg2video", "-q:v 2 -g 15", 352, 240, {30000, 1001}, 60},
                      TVideoSpec{"vob", "mpeg2video", "-q:v 2 -flags +ildct+ilme -top 1", 720, 576, {25, 1}, 50},
                      // An edit list that starts 20 ms into frame 32: the frame cut into is not shown.
                      TVideoRow{{"mp4", "libx264", "-pix_fmt yuv420p -crf 12 -g 25 -bf 0", 96, 64, {25, 1}, 100},
                                "-ss 1.3"},
                      // An empty edit delays the track half a second: the frames count from the first.
                      TVideoRow{{"mov", "libx264", "-pix_fmt yuv420p -crf 12 -g 12 -bf 2", 96, 64, {25, 1}, 30},
                                "-itsoffset 0.5"},
                      // Open groups of 30 with B-pyramids: the pictures before each key picture
                      // refer past it to the group before.
                      TVideoSpec{"mp4", "libx264",
                                 "-pix_fmt yuv420p -crf 12 -bf 3 -b_strategy 0 -x264-params "
                                 "open-gop=1:keyint=30:min-keyint=30:scenecut=0:b-pyramid=normal",
                                 160, 120, {25, 1}, 150},
                      // Key pictures that are I-pictures, not IDRs, which later pictures refer past.
                      GstVideoRow(TVideoSpec{"mp4", "libx264", "", 160, 120, {25, 1}, 100},
                                  "x264enc speed-preset=fast ! video/x-h264,profile=high ! h264parse ! mp4mux"),
                      // Pictures 40, 80 and then 120 ms apart, as phones and screen recorders write.
                      VariableRateRow({"mkv", "libx264",
                                 "-pix_fmt yuv420p -crf 12 -g 30 -vf \"settb=1/1000,setpts='if(lt(N,50),N*0.04,"
                                 "if(lt(N,100),2+(N-50)*0.08,6+(N-100)*0.12))/TB'\" -fps_mode passthrough",
                                 160, 120, {25, 1}, 120}),
                      // A key picture lasting four frames of the stated rate (the 24th, 133 ms
                      // on the 30 fps grid the container keeps), which the platform ends after
                      // one of them.
                      VariableRateRow({"mov", "libx264",
                                 "-pix_fmt yuv420p -crf 12 -g 12 -vf \"settb=1/1000,setpts='if(lt(N,10),N*0.04,"
                                 "if(lt(N,20),0.4+(N-10)*0.08,1.2+(N-20)*0.12))/TB'\" -fps_mode passthrough",
                                 96, 64, {30, 1}, 40})),
    SpecName);

// Rows generated from the axes of what programs write (tests/support/numbered_video_matrix.h):
// a seeded set holding every codec, container, group layout, rate and writer at least once;
// MERGEON_VIDEO_MATRIX=all reads the whole cross product in this one program.
INSTANTIATE_TEST_SUITE_P(Matrix, NumberedVideoTest, ::testing::ValuesIn(numbered_video::VideoMatrixRows(20261217)),
                         SpecName);


namespace {

// The file with every `from` of four bytes replaced by `to`, and each 32-bit number that
// follows one of the `fields` codes at the given offsets (from the code's start) set to value.
void NumberedVideoPatch(test_files::Bytes& bytes, const char* code, size_t offset, uint32_t value) {
  for (size_t at = 0; at + 4 <= bytes.size(); ++at)
    if (std::memcmp(bytes.data() + at, code, 4) == 0 && at + offset + 4 <= bytes.size())
      for (int k = 0; k < 4; ++k) bytes[at + offset + k] = static_cast<uint8_t>(value >> (8 * k));
}

}  // namespace

// A file that cannot be read is refused with its reason for the calling program: one that is
// no video, a video format no installed decoder reads (the platform's parser then takes none of
// the file: the code of its compression is named), an uncompressed AVI whose declared frame
// (16000 x 16000) its frames do not hold, which the platform's parser would otherwise read for
// gigabytes and seconds a frame, and a Matroska signature followed by random bytes or a
// Matroska file cut short inside its first picture, or an Ogg file cut short inside its header
// pages, on which the parser would wait for ever; an Ogg file with a damaged page further on,
// and a motion-JPEG AVI one of whose pictures has broken tables.
TEST_F(NumberedVideoReads, AFileThatCannotBeReadIsRefusedWithItsReason) {
  if (!numbered_video::HaveEncoder("mjpeg") || !numbered_video::HaveEncoder("rawvideo") ||
      !numbered_video::HaveEncoder("libx264") || !numbered_video::HaveEncoder("libtheora"))
    GTEST_SKIP() << "ffmpeg cannot encode the files";
  const test_support::TestDeadline deadline(120000, "refusing media files");
  // The bytes of a video ffmpeg writes to `file`.
  const auto written = [&](const TVideoSpec& spec, const char* file) {
    EXPECT_TRUE(numbered_video::WriteNumberedVideo(spec, folder_.UnixFile(file)));
    return test_files::ReadFileBytes(folder_.UnixFile(file));
  };
  struct Case {
    const char* name;
    std::function<test_files::Bytes()> make;
    std::string reason;
    const char* extension = "avi";
  } cases[] = {
      {"text", [] { return test_files::ToBytes("RIFF this is no video at all"); }, "not a video"},
      {"unknown codec",
       [&] {
         test_files::Bytes bytes = written({"avi", "mjpeg", "-q:v 2", 96, 64, {25, 1}, 4}, "source.avi");
         for (size_t at = 0; at + 4 <= bytes.size(); ++at)
           if (std::memcmp(bytes.data() + at, "MJPG", 4) == 0) std::memcpy(bytes.data() + at, "QZQZ", 4);
         return bytes;
       },
       "no decoder for this format (QZQZ)"},
      {"declared 16000 x 16000",
       [&] {
         test_files::Bytes bytes = written({"avi", "rawvideo", "-pix_fmt bgr24", 96, 64, {25, 1}, 4}, "source.avi");
         // The main header's and the format's width and height.
         NumberedVideoPatch(bytes, "avih", 8 + 32, 16000);
         NumberedVideoPatch(bytes, "avih", 8 + 36, 16000);
         NumberedVideoPatch(bytes, "strf", 8 + 4, 16000);
         NumberedVideoPatch(bytes, "strf", 8 + 8, 16000);
         return bytes;
       },
       "damaged"},
      {"Matroska signature, random bytes",
       [] {
         test_files::Bytes bytes = {0x1A, 0x45, 0xDF, 0xA3};
         std::mt19937 random(168);
         for (int i = 0; i < 100 * 1024; ++i) bytes.push_back(static_cast<uint8_t>(random()));
         return bytes;
       },
       "damaged", "mkv"},
      // Cut inside its first picture's block: no frame, and the platform's parser would wait for
      // ever in the graph's building, its pipeline left running to the program's end.
      {"Matroska cut inside its first picture",
       [&] {
         test_files::Bytes bytes =
             written({"mkv", "libx264", "-pix_fmt yuv420p -crf 12", 96, 64, {25, 1}, 4}, "source.mkv");
         const std::string text(bytes.begin(), bytes.end());
         const size_t cluster = text.find("\x1F\x43\xB6\x75");
         EXPECT_NE(cluster, std::string::npos);
         bytes.resize(std::min(bytes.size(), cluster + 64));
         return bytes;
       },
       "damaged", "mkv"},
      // Cut inside the page of its setup header (the second page, after the first header's):
      // the platform's parser took it for no video; copies cut so were seen to hold it past the
      // call's deadline, their threads left behind.
      {"Ogg cut inside its header pages",
       [&] {
         test_files::Bytes bytes = written({"ogv", "libtheora", "-q:v 5", 96, 64, {25, 1}, 30}, "source.ogv");
         bytes.resize(std::min<size_t>(bytes.size(), 822));
         return bytes;
       },
       "damaged", "ogv"},
      // The Huffman tables of the first frame's picture raised past what they can hold: the
      // platform gave a picture fewer, every frame read as the next.
      {"motion JPEG with a frame's tables broken",
       [&] {
         test_files::Bytes bytes = written({"avi", "mjpeg", "-q:v 2", 96, 64, {25, 1}, 12}, "source.avi");
         const std::string text(bytes.begin(), bytes.end());
         const size_t tables = text.find("\xFF\xC4", text.find("movi"));
         EXPECT_NE(tables, std::string::npos);
         for (size_t k = 5; k < 9 && tables + k < bytes.size(); ++k) bytes[tables + k] = k == 8 ? 0x7F : 0xFF;
         return bytes;
       },
       "damaged"},
      // Bytes of a page in its middle overwritten: the platform's parser passes over the page,
      // and the frames whose pictures it held were read as a later one.
      {"Ogg with a later page overwritten",
       [&] {
         test_files::Bytes bytes = written({"ogv", "libtheora", "-q:v 8 -g 1", 96, 64, {25, 1}, 30}, "source.ogv");
         std::vector<size_t> pages;
         for (size_t at = 0; at + 4 <= bytes.size(); ++at)
           if (std::memcmp(bytes.data() + at, "OggS", 4) == 0) pages.push_back(at);
         EXPECT_GT(pages.size(), 4u);
         std::mt19937 random(6151);
         const size_t from = pages[pages.size() / 2] + 60;
         for (size_t at = from; at < std::min(bytes.size(), from + 200); ++at)
           bytes[at] = static_cast<uint8_t>(random());
         return bytes;
       },
       "damaged", "ogv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string("refused.") + c.extension;
    test_files::WriteFileBytes(folder_.UnixFile(file), c.make());
    EXPECT_EQ(io_->OpenMediaFile(vcl::AnsiToUtf16(folder_.File(file))), 0);
    EXPECT_TRUE(io_->Aborting());
    EXPECT_EQ(io_->MediaFileFailure(), c.reason);
    io_->CloseMediaFile();
  }
}

namespace {

// The process's open sockets: the platform's media graph talks to its services through them.
int32_t NumberedVideoSockets() {
  int32_t sockets = 0;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
    std::error_code unreadable;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), unreadable);
    if (!unreadable && target.string().rfind("socket:", 0) == 0) ++sockets;
  }
  return sockets;
}

}  // namespace

// Opening and closing a video leaves as few descriptors behind as the platform allows: a file
// whose frames are only grabbed gets the plain graph (source, parser, grabber, null renderer),
// not the converter and decompressor of the full sequence, whose pipeline the platform does not
// free (about five sockets an open). The platform's parser alone keeps one or two an instance.
TEST_F(NumberedVideoReads, OpeningAndClosingBuildsThePlainGraph) {
  const TVideoSpec spec{"webm", "libvpx", "-b:v 400k", 96, 64, {25, 1}, 3};
  if (!numbered_video::HaveEncoder(spec.codec)) GTEST_SKIP() << "ffmpeg cannot encode " << spec.codec;
  ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, folder_.UnixFile("clip.webm")));
  const test_support::TestDeadline deadline(180000, "opening a video again and again");
  const std::u16string name = vcl::AnsiToUtf16(folder_.File("clip.webm"));
  {
    TIEDirectShow graph;
    graph.SourceFileName = name;
    graph.SampleGrabberEnabled = true;
    graph.Connect();
    ASSERT_TRUE(graph.GrabberConnected());
    TComRef<IBaseFilter> filter;
    for (const char16_t* left : {u"ColorConverter", u"AVI Decompressor"})
      EXPECT_FALSE(SUCCEEDED(graph.FilterGraph()->FindFilterByName(reinterpret_cast<LPCWSTR>(left), filter.put())));
    graph.Disconnect();
  }
  auto round = [&] {
    ASSERT_EQ(io_->OpenMediaFile(name), spec.frames);
    EXPECT_EQ(ReadFrame(0), 0);
    io_->CloseMediaFile();
  };
  for (int i = 0; i < 3; ++i) round();
  const int32_t warm = NumberedVideoSockets();
  constexpr int32_t kRounds = 10;
  for (int i = 0; i < kRounds; ++i) round();
  EXPECT_LT(NumberedVideoSockets() - warm, kRounds * 5 / 2);
}

// A file closed, or opened again, while its graph is between frames leaves nothing behind: the
// platform keeps the pipeline of a graph released mid-stream (two sockets and some 40 KB an
// open, for every container), so the graph is run to its end first.
TEST_F(NumberedVideoReads, AFileClosedMidStreamLeavesNoDescriptor) {
  const TVideoSpec specs[] = {{"webm", "libvpx", "-b:v 400k", 96, 64, {25, 1}, 20},
                              {"avi", "mjpeg", "-q:v 2", 96, 64, {30000, 1001}, 20},
                              {"mp4", "libx264", "-pix_fmt yuv420p -g 8", 96, 64, {30, 1}, 20}};
  const test_support::TestDeadline deadline(180000, "closing videos mid-stream");
  for (const TVideoSpec& spec : specs) {
    SCOPED_TRACE(spec.extension);
    if (!numbered_video::HaveEncoder(spec.codec)) continue;
    const std::string file = "mid." + spec.extension;
    ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, folder_.UnixFile(file)));
    const std::u16string name = vcl::AnsiToUtf16(folder_.File(file));
    auto round = [&](bool close) {
      ASSERT_EQ(io_->OpenMediaFile(name), spec.frames);
      EXPECT_EQ(ReadFrame(spec.frames / 3), spec.frames / 3);
      if (close) io_->CloseMediaFile();
    };
    for (int i = 0; i < 2; ++i) round(true);
    const int32_t warm = NumberedVideoSockets();
    for (int i = 0; i < 5; ++i) round(true);
    // Opened again without a close: the object lets the file it held go.
    for (int i = 0; i < 5; ++i) round(false);
    io_->CloseMediaFile();
    EXPECT_EQ(NumberedVideoSockets(), warm);
  }
}

// Direct playback of a file lets go of it as the media-file frames do: a graph connected, paused
// or not, asked its state and disconnected leaves no socket behind, however often.
TEST_F(NumberedVideoReads, DirectPlaybackDisconnectedLeavesNoSocket) {
  const TVideoSpec spec{"webm", "libvpx", "-b:v 400k", 96, 64, {25, 1}, 20};
  if (!numbered_video::HaveEncoder(spec.codec)) GTEST_SKIP() << "ffmpeg cannot encode " << spec.codec;
  ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, folder_.UnixFile("direct.webm")));
  const test_support::TestDeadline deadline(180000, "direct playback again and again");
  for (const bool pause : {true, false}) {
    SCOPED_TRACE(pause ? "paused" : "only connected");
    auto round = [&] {
      TIEDirectShow graph;
      graph.SourceFileName = vcl::AnsiToUtf16(folder_.File("direct.webm"));
      graph.SampleGrabberEnabled = true;
      graph.Connect();
      ASSERT_TRUE(graph.GrabberConnected());
      if (pause) graph.Pause();
      graph.GetState();
      graph.Disconnect();
    };
    for (int i = 0; i < 3; ++i) round();
    const int32_t warm = NumberedVideoSockets();
    for (int i = 0; i < 10; ++i) round();
    EXPECT_EQ(NumberedVideoSockets(), warm);
  }
}

// A graph that stops answering (the platform's parser has been seen to wait for ever on a
// damaged Matroska or MP4 file under load, and its graph to hang now and then) holds the caller
// no longer than the deadline, whichever call hangs and whenever: the open or the read is
// refused with its reason, a close returns, and the graph is left to its thread, which frees it
// once the call returns.
TEST_F(NumberedVideoReads, AGraphThatDoesNotAnswerIsLeftToItsThread) {
  // A container whose frames are counted from the graph's durations, which asks the graph the
  // frame time on opening (one whose tables list its pictures does not).
  const TVideoSpec spec{"ogv", "libtheora", "-q:v 8", 96, 64, {25, 1}, 3};
  if (!numbered_video::HaveEncoder(spec.codec)) GTEST_SKIP() << "ffmpeg cannot encode " << spec.codec;
  ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, folder_.UnixFile("clip.ogv")));
  const test_support::TestDeadline deadline(180000, "a graph that does not answer");
  const std::u16string name = vcl::AnsiToUtf16(folder_.File("clip.ogv"));
  enum Phase { kOpening, kReading, kClosing };
  const struct {
    const char* call;
    Phase when;
  } cases[] = {{"connect", kOpening}, {"frame time", kOpening}, {"pause", kOpening}, {"seek", kReading},
               {"run", kReading},     {"pause", kReading},      {"disconnect", kClosing}};
  const DWORD savedDeadline = TGraphThread::CallDeadline.load();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " hangs while "
                                    << (c.when == kOpening ? "opening" : c.when == kReading ? "reading" : "closing"));
    HANDLE answer = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> armed{c.when == kOpening};
    // The graph's thread that hangs: other graphs' threads (left behind by earlier tests on a
    // parser that never returns) may come and go meanwhile.
    std::atomic<DWORD> hungThread{0};
    const std::string hung = c.call;
    // Short only where the call hangs, yet long enough for the graph's other calls under load.
    TGraphThread::CallDeadline = c.when == kOpening ? 5000 : savedDeadline;
    TGraphThread::CallProbe = [&armed, &hungThread, answer, hung](const char* call) {
      if (!armed.load() || hung != call) return;
      hungThread = GetCurrentThreadId();
      WaitForSingleObject(answer, 60000);
    };
    const int32_t count = io_->OpenMediaFile(name);
    if (c.when == kOpening) {
      EXPECT_EQ(count, 0);
      EXPECT_TRUE(io_->Aborting());
      EXPECT_EQ(io_->MediaFileFailure(), "did not answer");
      EXPECT_FALSE(io_->IsMediaFileOpen());
    } else if (count != spec.frames) {
      ADD_FAILURE() << "counted " << count << ": " << io_->MediaFileFailure();
    } else {
      TGraphThread::CallDeadline = 2000;
      armed = c.when == kReading;
      EXPECT_EQ(ReadFrame(2), c.when == kReading ? -2 : 2);
      if (c.when == kReading) {
        EXPECT_EQ(io_->MediaFileFailure(), "did not answer");
        // The graph let go, a later read says so at once.
        EXPECT_EQ(ReadFrame(1), -2);
        EXPECT_EQ(io_->MediaFileFailure(), "did not answer");
      }
      armed = true;
      io_->CloseMediaFile();
      EXPECT_FALSE(io_->IsMediaFileOpen());
    }
    // Left to its thread, which still waits in the call.
    const DWORD id = hungThread.load();
    EXPECT_NE(id, 0u);
    HANDLE thread = id ? OpenThread(SYNCHRONIZE, FALSE, id) : nullptr;
    if (thread) {
      EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    // The platform answers at last: the thread frees the graph and ends.
    SetEvent(answer);
    if (thread) {
      EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
      CloseHandle(thread);
    }
    TGraphThread::CallProbe = nullptr;
    CloseHandle(answer);
  }
  TGraphThread::CallDeadline = savedDeadline;
  ASSERT_EQ(io_->OpenMediaFile(name), spec.frames);
  EXPECT_EQ(ReadFrame(2), 2);
  io_->CloseMediaFile();
}

// Damaged copies of each kind of file, seeded: cut short, spans overwritten with random bytes,
// and random bytes behind a valid signature. Each is refused with a reason or read: a frame it
// gives carries its own number, or none where the damage hit the picture; never another frame.
// The platform's parser waits for ever on some (an OGG file cut short): those are refused as
// not answering, after a deadline shortened here so that the run does not wait it out each time.
TEST_F(NumberedVideoReads, DamagedCopiesAreRefusedOrReadAsTheirOwnFrames) {
  const TVideoSpec specs[] = {{"avi", "mjpeg", "-q:v 2", 96, 64, {25, 1}, 8},
                              {"webm", "libvpx", "-b:v 400k -g 4", 96, 64, {30, 1}, 8},
                              {"ogv", "libtheora", "-q:v 8", 96, 64, {30, 1}, 8},
                              {"mp4", "libx264", "-pix_fmt yuv420p -crf 10", 96, 64, {25, 1}, 8},
                              {"mpg", "mpeg1video", "-q:v 2 -g 4 -bf 1 -packetsize 512", 96, 64, {25, 1}, 8}};
  const test_support::TestDeadline deadline(300000, "reading damaged videos");
  const DWORD savedDeadline = TGraphThread::CallDeadline.load();
  TGraphThread::CallDeadline = 3000;
  std::mt19937 random(20261217);
  for (const TVideoSpec& spec : specs) {
    if (!numbered_video::HaveEncoder(spec.codec)) continue;
    const std::string source = folder_.UnixFile("source." + spec.extension);
    ASSERT_TRUE(numbered_video::WriteNumberedVideo(spec, source));
    const test_files::Bytes valid = test_files::ReadFileBytes(source);
    ASSERT_GT(valid.size(), 64u);
    std::uniform_int_distribution<size_t> at(16, valid.size() - 1);
    std::vector<std::pair<std::string, test_files::Bytes>> copies;
    for (int k = 0; k < 3; ++k) {
      const size_t cut = at(random);
      copies.emplace_back("cut at " + std::to_string(cut), test_files::Bytes(valid.begin(), valid.begin() + cut));
      test_files::Bytes overwritten = valid;
      const size_t from = at(random), length = std::min<size_t>(valid.size() - from, 1 + random() % 512);
      for (size_t i = from; i < from + length; ++i) overwritten[i] = static_cast<uint8_t>(random());
      copies.emplace_back("overwritten at " + std::to_string(from), std::move(overwritten));
    }
    test_files::Bytes signature(valid.begin(), valid.begin() + 16);
    for (int i = 0; i < 200000; ++i) signature.push_back(static_cast<uint8_t>(random()));
    copies.emplace_back("random bytes behind the signature", std::move(signature));
    for (const auto& [what, bytes] : copies) {
      SCOPED_TRACE(spec.extension + ", " + what);
      ExpectRefusedOrOwnFrames(spec, bytes, what.rfind("cut at", 0) == 0);
    }
  }
  TGraphThread::CallDeadline = savedDeadline;
}

namespace {

class NumberedVideoDamaged : public NumberedVideoReads, public ::testing::WithParamInterface<TVideoRow> {};

// One seeded damage of a written file: cut short, a span overwritten, random bytes behind its
// signature, or a 32-bit field near its start raised to the most a signed one holds.
test_files::Bytes DamagedVideoCopy(const test_files::Bytes& valid, std::mt19937& random, std::string& what) {
  std::uniform_int_distribution<size_t> at(16, valid.size() - 1);
  test_files::Bytes copy = valid;
  switch (random() % 4) {
    case 0: {
      const size_t cut = at(random);
      what = "cut at " + std::to_string(cut);
      copy.resize(cut);
      break;
    }
    case 1: {
      const size_t from = at(random), length = std::min<size_t>(valid.size() - from, 1 + random() % 512);
      what = "overwritten at " + std::to_string(from);
      for (size_t i = from; i < from + length; ++i) copy[i] = static_cast<uint8_t>(random());
      break;
    }
    case 2:
      what = "random bytes behind the signature";
      copy.resize(16);
      for (int i = 0; i < 100000; ++i) copy.push_back(static_cast<uint8_t>(random()));
      break;
    default: {
      const size_t field = 4 + random() % std::min<size_t>(valid.size() - 8, 1024);
      what = "size raised at " + std::to_string(field);
      for (int k = 0; k < 4; ++k) copy[field + k] = k == 3 ? 0x7F : 0xFF;
      break;
    }
  }
  return copy;
}

}  // namespace

// A seeded damage of each row of the matrix is refused with a reason, or read: a frame it gives
// carries its own number, or none where the damage hit the picture; never another frame.
// Parsers that wait for ever on a file are refused as not answering, after a shortened deadline.
TEST_P(NumberedVideoDamaged, ADamagedCopyIsRefusedOrReadAsItsOwnFrames) {
  const TVideoRow& row = GetParam();
  if (!numbered_video::CanWriteVideoRow(row)) GTEST_SKIP() << "no tool writes " << row.Name();
  const std::string source = folder_.UnixFile("source." + row.spec.extension);
  std::string error;
  ASSERT_TRUE(numbered_video::WriteVideoRow(row, source, &error)) << error;
  const test_files::Bytes valid = test_files::ReadFileBytes(source);
  ASSERT_GT(valid.size(), 64u);
  std::mt19937 random(static_cast<unsigned>(std::hash<std::string>()(row.Name())));
  std::string what;
  const test_files::Bytes damaged = DamagedVideoCopy(valid, random, what);
  SCOPED_TRACE(what);
  RecordProperty("damage", what);  // names the damage of a row that passed slowly too
  const test_support::TestDeadline deadline(60000, "reading a damaged video");
  const DWORD savedDeadline = TGraphThread::CallDeadline.load();
  TGraphThread::CallDeadline = 3000;
  ExpectRefusedOrOwnFrames(row.spec, damaged, what.rfind("cut at", 0) == 0);
  TGraphThread::CallDeadline = savedDeadline;
}

INSTANTIATE_TEST_SUITE_P(Matrix, NumberedVideoDamaged, ::testing::ValuesIn(numbered_video::VideoMatrixRows(20261217)),
                         SpecName);
