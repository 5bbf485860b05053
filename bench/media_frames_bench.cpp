// What a media file's open and one frame's read cost, per container, next to ffmpeg decoding the
// same frame of the same file as its peer (`ffmpeg -ss T -i FILE -frames:v 1 -f rawvideo -`, a
// process of its own: its start, probe, seek and decode, which is what our open and read do
// together). The files are numbered videos (tests/support/numbered_video.h) of 250 frames of
// 320 x 240 at 25 fps (and one WMV at 29.97), encoded with each codec's default key-frame
// distance; the frame read is frame 200, far from the start, so a seek has to find its key frame
// and decode on from it. H.264 rows add open groups (a read decodes from the group before when
// its picture leads a group) and 20-minute files in MP4 and Matroska (30,000 frames, whose open
// lists every picture from the container's tables), read at a frame picked by a fixed seed.
// MPEG video files (MPEG-1 and MPEG-2 in program streams, and 20-minute files of 352 x 288) are
// read at a frame drawn at random each round instead, ffmpeg seeking the same frames in the same
// order: a read decodes the groups of pictures that hold its frame, wherever it lies.
// Before timing, our frame and ffmpeg's are both checked to show that number.
//
// Rows take turns (bench/interleaved_runs.h) and are known by the medians of their rounds:
//   Open/<kind>         OpenMediaFile alone (the close after it untimed)
//   Read/<kind>         LoadMediaFrame(200) on the open file
//   OpenReadClose/<kind> a fresh open, the read and the close: the work ffmpeg's row does
//   Ffmpeg/<kind>       the peer's process, wall clock and its processor time
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/media_frames_bench.exe
// [row filter] (MERGEON_MEDIA_BENCH_ROUNDS, 15 by default).
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/interleaved_runs.h"
#include "imaging/acquire/acquire_startup.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "tests/support/numbered_video.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using numbered_video::TVideoSpec;

namespace {

constexpr int32_t kBenchWidth = 320, kBenchHeight = 240, kBenchFrames = 250, kBenchFrame = 200;

int RoundsFromEnvironment() {
  const char* text = std::getenv("MERGEON_MEDIA_BENCH_ROUNDS");
  const int rounds = text ? std::atoi(text) : 0;
  return rounds >= 1 && rounds <= 1000 ? rounds : 15;
}

struct TBenchKind {
  const char* name;
  TVideoSpec spec;
  int32_t frame = kBenchFrame;  // the frame read
  // Each round reads a frame drawn at random (the same for our read and ffmpeg's), not `frame`.
  bool randomFrames = false;
};

// The frames a file's rounds read, drawn once: the read rows and ffmpeg's each go through them
// in turn.
struct TFrameDraw {
  std::vector<int32_t> frames;
  size_t ours = 0, peers = 0;
  int32_t NextOurs() { return frames[ours++ % frames.size()]; }
  int32_t NextPeers() { return frames[peers++ % frames.size()]; }
};

// 20 minutes at 25 fps, and a frame of it picked once by a fixed seed.
constexpr int32_t kBenchLongFrames = 30000, kBenchLongFrame = 23917;

double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
}

// ffmpeg decoding frame `frame` of the file: the number its picture shows (-1 for none, -2 when
// ffmpeg failed), with its wall clock and processor time in `times`.
int32_t FfmpegFrame(const std::string& unixPath, const TVideoSpec& spec, int32_t frame, bench::TRunTimes* times) {
  char seconds[64];
  // The frame's start: ffmpeg's exact seek gives the first frame that starts there or later.
  std::snprintf(seconds, sizeof seconds, "%.6f", double(frame) * spec.rate.den / spec.rate.num);
  const std::string command = std::string("ffmpeg -hide_banner -loglevel error -ss ") + seconds + " -i '" + unixPath +
                              "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -";
  const size_t frameBytes = size_t(spec.width) * spec.height * 3;
  std::vector<uint8_t> rgb(frameBytes);
  const double cpu = ChildrenCpuMs();
  const double wall = bench::ClockMs(CLOCK_MONOTONIC);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -2;
  const size_t got = std::fread(rgb.data(), 1, frameBytes, pipe);
  const int status = pclose(pipe);
  if (times) *times = {bench::ClockMs(CLOCK_MONOTONIC) - wall, 0, ChildrenCpuMs() - cpu, 0};
  if (status != 0 || got != frameBytes) return -2;
  TIEBitmap picture;
  picture.AllocateToOverwrite(spec.width, spec.height, ie24RGB);
  for (int32_t y = 0; y < spec.height; ++y)
    std::memcpy(picture.Scanline(y), rgb.data() + size_t(y) * spec.width * 3, size_t(spec.width) * 3);
  return numbered_video::ReadFrameNumber(picture);
}

}  // namespace

int main(int argc, char** argv) {
  ImageIOStaticInit();
  IEAcquireStaticInit();
  char pattern[] = "/tmp/mergeon-media-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 1;
  const std::string folder = made;
  const TBenchKind kinds[] = {
      {"AviMjpeg", {"avi", "mjpeg", "-q:v 3", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"AviRaw", {"avi", "rawvideo", "-pix_fmt bgr24", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"WebmVp8", {"webm", "libvpx", "-b:v 1M", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"MkvVp9", {"mkv", "libvpx-vp9", "-b:v 1M", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"OgvTheora", {"ogv", "libtheora", "-q:v 7", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"Mp4H264", {"mp4", "libx264", "-pix_fmt yuv420p", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"Wmv2", {"wmv", "wmv2", "-q:v 3", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      // The platform states 25 fps for every WMV file: the open reads the frame time from the
      // frames' own times, a cost the 25 fps row does not show.
      {"Wmv2At2997", {"wmv", "wmv2", "-q:v 3", kBenchWidth, kBenchHeight, {30000, 1001}, kBenchFrames}},
      {"Mpeg1", {"mpg", "mpeg1video", "-q:v 4 -g 12 -bf 2", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}, kBenchFrame, true},
      {"Mpeg2Vob", {"vob", "mpeg2video", "-q:v 4 -g 12 -bf 2", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames},
       kBenchFrame, true},
      // 20 minutes at 25 fps.
      {"Mpeg1Long", {"mpg", "mpeg1video", "-q:v 4 -g 12 -bf 2", 352, 288, {25, 1}, 30000}, kBenchFrame, true},
      {"Mpeg2Long", {"mpg", "mpeg2video", "-q:v 4 -g 12 -bf 2", 352, 288, {25, 1}, 30000}, kBenchFrame, true},
      {"Mp4H264Open",
       {"mp4", "libx264", "-pix_fmt yuv420p -bf 3 -x264-params open-gop=1:keyint=50:min-keyint=50:scenecut=0",
        kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames},
       // The last picture before a key picture, shown before it but decoded after it.
       199},
      {"MkvH264", {"mkv", "libx264", "-pix_fmt yuv420p", kBenchWidth, kBenchHeight, {25, 1}, kBenchFrames}},
      {"Mp4H264Long",
       {"mp4", "libx264", "-pix_fmt yuv420p -preset veryfast", kBenchWidth, kBenchHeight, {25, 1}, kBenchLongFrames},
       kBenchLongFrame},
      {"MkvH264Long",
       {"mkv", "libx264", "-pix_fmt yuv420p -preset veryfast", kBenchWidth, kBenchHeight, {25, 1}, kBenchLongFrames},
       kBenchLongFrame},
  };
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  struct TBenchFile {
    std::string name, unixPath;
    std::u16string path;
    TVideoSpec spec;
    int32_t frame = kBenchFrame;
    TIEBitmap target;
    std::unique_ptr<TImageIO> io;  // the file kept open for the read row
    TFrameDraw draw;
  };
  std::vector<std::unique_ptr<TBenchFile>> files;
  for (const TBenchKind& kind : kinds) {
    // A long file takes minutes to make: only for rows that run.
    bool wanted = false;
    for (const char* row : {"Open/", "Read/", "OpenReadClose/", "Ffmpeg/"})
      wanted = wanted || runs.Wanted(row + std::string(kind.name));
    if (!wanted) continue;
    auto f = std::make_unique<TBenchFile>();
    f->name = kind.name;
    f->spec = kind.spec;
    f->frame = kind.frame;
    f->unixPath = folder + "/" + f->name + "." + f->spec.extension;
    std::string error;
    if (!numbered_video::HaveEncoder(f->spec.codec) ||
        !numbered_video::WriteNumberedVideo(f->spec, f->unixPath, &error)) {
      std::printf("%-10s not made: %s\n", kind.name, error.c_str());
      continue;
    }
    f->path = vcl::AnsiToUtf16("Z:" + f->unixPath);
    for (char16_t& c : f->path)
      if (c == u'/') c = u'\\';
    f->draw.frames.assign(1, f->frame);
    if (kind.randomFrames) {
      std::mt19937 random(static_cast<unsigned>(f->spec.frames));
      std::uniform_int_distribution<int32_t> frame(0, f->spec.frames - 1);
      f->draw.frames.resize(64);
      for (int32_t& n : f->draw.frames) n = frame(random);
    }
    f->io = TImageIO::CreateFromBitmap(&f->target);
    const int32_t count = f->io->OpenMediaFile(f->path);
    const int32_t checked = f->draw.frames[0];
    f->io->LoadMediaFrame(checked);
    const int32_t ours = f->io->Aborting() ? -2 : numbered_video::ReadFrameNumber(f->target);
    const int32_t peer = FfmpegFrame(f->unixPath, f->spec, checked, nullptr);
    std::printf("%-10s %lld bytes, %d frames counted; frame %d shows %d here, %d from ffmpeg %s\n", kind.name,
                static_cast<long long>(std::filesystem::file_size(f->unixPath)), count, checked, ours, peer,
                f->io->MediaFileFailure().c_str());
    if (count != f->spec.frames) continue;
    TBenchFile* file = f.get();
    runs.AddMeasured("Open/" + file->name, [file] {
      TIEBitmap target;
      auto io = TImageIO::CreateFromBitmap(&target);
      const bench::TRunTimes t = bench::TimeOnce([&] { io->OpenMediaFile(file->path); });
      io->CloseMediaFile();
      return t;
    });
    runs.Add("Read/" + file->name, [file] { file->io->LoadMediaFrame(file->draw.NextOurs()); });
    runs.Add("OpenReadClose/" + file->name, [file] {
      TIEBitmap target;
      auto io = TImageIO::CreateFromBitmap(&target);
      io->OpenMediaFile(file->path);
      io->LoadMediaFrame(file->draw.frames[0]);
      io->CloseMediaFile();
    });
    runs.AddMeasured("Ffmpeg/" + file->name, [file] {
      bench::TRunTimes t;
      FfmpegFrame(file->unixPath, file->spec, file->draw.NextPeers(), &t);
      return t;
    });
    files.push_back(std::move(f));
  }
  const int rounds = RoundsFromEnvironment();
  runs.Run(rounds);
  runs.Print();
  std::printf("\nMedians of %d rounds (ms), wall clock / processor time (this process's, ffmpeg's own);\n"
              "ratio = open, read and close / ffmpeg's process, wall clock\n",
              rounds);
  std::printf("%-12s %17s %17s %17s %17s %7s\n", "kind", "open", "read", "open+read+close", "ffmpeg", "ratio");
  for (const auto& f : files) {
    const bench::TRunTimes open = runs.Medians("Open/" + f->name), read = runs.Medians("Read/" + f->name),
                           whole = runs.Medians("OpenReadClose/" + f->name),
                           peer = runs.Medians("Ffmpeg/" + f->name);
    std::printf("%-12s %8.2f /%7.2f %8.2f /%7.2f %8.2f /%7.2f %8.2f /%7.2f %7.2f\n", f->name.c_str(), open.wallMs,
                open.processCpuMs, read.wallMs, read.processCpuMs, whole.wallMs, whole.processCpuMs, peer.wallMs,
                peer.processCpuMs, peer.wallMs > 0 ? whole.wallMs / peer.wallMs : 0.0);
  }
  std::printf("\nMedians of %d rounds, processor time of the whole process (ms); ffmpeg's is its process's\n", rounds);
  std::printf("%-10s %9s %9s %9s\n", "kind", "open", "read", "ffmpeg");
  for (const auto& f : files)
    std::printf("%-10s %9.2f %9.2f %9.2f\n", f->name.c_str(), runs.Medians("Open/" + f->name).processCpuMs,
                runs.Medians("Read/" + f->name).processCpuMs, runs.Medians("Ffmpeg/" + f->name).processCpuMs);
  for (auto& f : files) f->io.reset();
  files.clear();
  IEAcquireStaticFinalize();
  (void)std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
