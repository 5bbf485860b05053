// The media files read for a long time, as a calling program reads them: numbered videos of
// every container and rate the platform reads, and one long video per fractional rate (read
// near its end, where a frame-time error would add up), opened, read at random and in order,
// reopened without a close, every read checked by its number. Every 30 seconds, with all files
// closed, the process's descriptors (its sockets, which the platform's media pipeline holds,
// counted apart and printed), threads and memory are counted: descriptors and threads must equal
// the warm-up's and the memory held must show no trend. Each count tells where the memory lies
// and which kinds of descriptors and threads came or went. Run by tools/media-soak; skipped unless
// MERGEON_MEDIA_SOAK_MINUTES is set (MERGEON_MEDIA_SOAK_SEED, MERGEON_MEDIA_SOAK_LONG_SECONDS).
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "imaging/acquire/acquire_startup.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "tests/support/numbered_video.h"
#include "tests/support/session_resources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_deadline.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using numbered_video::TVideoSpec;

namespace {

int64_t MediaSoakSetting(const char* name, int64_t fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoll(value, nullptr, 10) : fallback;
}

// The process's descriptors, its sockets and the rest apart.
struct TMediaSoakDescriptors {
  int32_t sockets = 0, others = 0;
};
TMediaSoakDescriptors MediaSoakDescriptors() {
  TMediaSoakDescriptors d;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (unreadable) continue;  // the listing's own, closed by now
    if (target.rfind("socket:", 0) == 0)
      ++d.sockets;
    else
      ++d.others;
  }
  return d;
}

// What the process holds by kind, so that a step in its counts names what came: descriptors
// by what they lead to (numbers left out: "pipe:[]", a file's name), threads by their name.
using TMediaSoakKinds = std::map<std::string, int32_t>;
std::string MediaSoakKindOf(std::string name) {
  std::string kind;
  for (char c : name)
    if (c < '0' || c > '9') kind += c;
  return kind;
}
TMediaSoakKinds MediaSoakDescriptorKinds() {
  TMediaSoakKinds kinds;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", failed)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    if (!unreadable) ++kinds[MediaSoakKindOf(target)];
  }
  return kinds;
}
TMediaSoakKinds MediaSoakThreadKinds() {
  TMediaSoakKinds kinds;
  std::error_code failed;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", failed)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) ++kinds[MediaSoakKindOf(name)];
  }
  return kinds;
}
// "pipe:[] 30 -> 34, ..." for the kinds whose counts differ; empty when none does.
std::string MediaSoakKindsDifference(const TMediaSoakKinds& before, const TMediaSoakKinds& now) {
  std::map<std::string, std::pair<int32_t, int32_t>> both;
  for (const auto& [kind, count] : before) both[kind].first = count;
  for (const auto& [kind, count] : now) both[kind].second = count;
  std::string text;
  for (const auto& [kind, counts] : both)
    if (counts.first != counts.second)
      text += (text.empty() ? "" : ", ") + kind + " " + std::to_string(counts.first) + " -> " +
              std::to_string(counts.second);
  return text;
}

struct TMediaSoakSample {
  double minutes;
  TMediaSoakDescriptors descriptors;
  int32_t threads;
  uint64_t residentBytes, heapInUseBytes;
  // The resident memory once the C library's heaps gave their free pages back: what the process
  // holds. The platform's streaming threads each allocate from a heap of their own, which keeps
  // what they free for their next blocks, and the suite's poisoning of freed blocks makes all of
  // it resident.
  uint64_t heldBytes;
  uint64_t KeptFreeBytes() const { return residentBytes - std::min(residentBytes, heldBytes); }
};

// The least-squares slope of a memory figure of the samples, in MB a minute.
double MediaSoakMemorySlope(const std::vector<TMediaSoakSample>& samples,
                            uint64_t (*figure)(const TMediaSoakSample&)) {
  const double n = static_cast<double>(samples.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const TMediaSoakSample& s : samples) {
    const double y = static_cast<double>(figure(s)) / (1 << 20);
    sx += s.minutes, sy += y, sxx += s.minutes * s.minutes, sxy += s.minutes * y;
  }
  const double d = n * sxx - sx * sx;
  return d > 0 ? (n * sxy - sx * sy) / d : 0.0;
}

struct TMediaSoakFile {
  TVideoSpec spec;
  std::u16string name;
};

std::string MediaSoakDescribe(const TMediaSoakFile& f) {
  return vcl::Utf16ToAnsi(f.name) + " (" + f.spec.extension + " " + f.spec.codec + " at " +
         std::to_string(f.spec.rate.num) + "/" + std::to_string(f.spec.rate.den) + ", " +
         std::to_string(f.spec.frames) + " frames)";
}

}  // namespace

TEST(MediaSoak, EveryReadIsItsFrameAndNothingGrows) {
  const int64_t minutes = MediaSoakSetting("MERGEON_MEDIA_SOAK_MINUTES", 0);
  if (minutes <= 0) GTEST_SKIP() << "set MERGEON_MEDIA_SOAK_MINUTES (tools/media-soak)";
  const uint32_t seed = static_cast<uint32_t>(MediaSoakSetting("MERGEON_MEDIA_SOAK_SEED", 1));
  const int64_t longSeconds = MediaSoakSetting("MERGEON_MEDIA_SOAK_LONG_SECONDS", 3600);
  ImageIOStaticInit();
  IEAcquireStaticInit();
  TestTempFolder folder;

  // Every container with its codecs at every rate it is tried at, sizes odd and even.
  std::vector<TVideoSpec> specs;
  const numbered_video::TVideoRate rates[] = {{24000, 1001}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}};
  const TVideoSpec kinds[] = {
      {"avi", "mjpeg", "-q:v 2", 96, 64, {}, 40},
      {"avi", "rawvideo", "-pix_fmt bgr24", 81, 65, {}, 30},
      {"webm", "libvpx", "-b:v 400k -g 7", 97, 65, {}, 40},
      {"mkv", "libvpx-vp9", "-b:v 400k", 96, 64, {}, 30},
      {"ogv", "libtheora", "-q:v 8", 96, 64, {}, 40},
      {"mp4", "libx264", "-pix_fmt yuv420p -crf 10 -g 9", 98, 64, {}, 40},
      // Open groups, and a variable rate (40, 80, then 120 ms a frame).
      {"mp4", "libx264", "-pix_fmt yuv420p -crf 12 -bf 3 -b_strategy 0 -x264-params open-gop=1:keyint=12:min-keyint=12:scenecut=0",
       96, 64, {}, 40},
      {"mov", "libx264",
       "-pix_fmt yuv420p -crf 12 -g 12 -vf \"settb=1/1000,setpts='if(lt(N,10),N*0.04,if(lt(N,20),0.4+(N-10)*0.08,"
       "1.2+(N-20)*0.12))/TB'\" -fps_mode passthrough",
       96, 64, {}, 40},
      {"wmv", "wmv2", "-q:v 2", 96, 64, {}, 30},
      {"mpg", "mpeg1video", "-q:v 2 -g 12 -bf 2", 96, 64, {}, 40},
      {"mpg", "mpeg1video", "-q:v 2", 96, 64, {}, 1},
      {"avi", "mjpeg", "-q:v 2 -pix_fmt yuvj420p", 96, 64, {}, 1},
  };
  for (const TVideoSpec& kind : kinds) {
    if (!numbered_video::HaveEncoder(kind.codec)) continue;
    for (const auto& rate : rates) {
      TVideoSpec spec = kind;
      spec.rate = rate;
      specs.push_back(spec);
    }
  }
  // One long video per fractional rate, in three containers, and one in WMV, whose frame time
  // only its samples tell (to a millisecond each).
  const TVideoSpec longKinds[] = {
      {"avi", "mjpeg", "-q:v 5", 80, 64, {24000, 1001}, 0},
      {"mp4", "libx264", "-pix_fmt yuv420p -crf 18 -g 48", 80, 64, {30000, 1001}, 0},
      {"webm", "libvpx", "-b:v 200k -g 60", 80, 64, {60000, 1001}, 0},
      {"wmv", "wmv2", "-q:v 5 -g 60", 80, 64, {30000, 1001}, 0},
  };
  for (TVideoSpec spec : longKinds) {
    if (!numbered_video::HaveEncoder(spec.codec)) continue;
    spec.frames = static_cast<int32_t>(longSeconds * spec.rate.num / spec.rate.den);
    specs.push_back(spec);
  }
  std::vector<TMediaSoakFile> files;
  for (size_t i = 0; i < specs.size(); ++i) {
    const std::string file = "clip" + std::to_string(i) + "." + specs[i].extension;
    std::string error;
    ASSERT_TRUE(numbered_video::WriteNumberedVideo(specs[i], folder.UnixFile(file), &error)) << file << ": " << error;
    files.push_back({specs[i], vcl::AnsiToUtf16(folder.File(file))});
  }
  std::printf("media soak: seed %u, %zu files, long videos of %lld s\n", seed, files.size(),
              static_cast<long long>(longSeconds));

  // Three calling programs' I/O objects, each with its own picture.
  constexpr int kReaders = 3;
  TIEBitmap targets[kReaders];
  std::unique_ptr<TImageIO> readers[kReaders];
  const TMediaSoakFile* opened[kReaders] = {};
  for (int r = 0; r < kReaders; ++r) readers[r] = TImageIO::CreateFromBitmap(&targets[r]);
  int64_t opens = 0, reads = 0, wrong = 0, failedOpens = 0;
  // A file that counts wrong is still read, as far as both counts reach: its frames show
  // whether only the count or the frames' times too are off. Each file's wrong count and wrong
  // frame is told once, the rest only counted.
  int32_t frameCounts[kReaders] = {};
  std::set<std::string> told;
  auto tellOnce = [&](const std::string& key, const std::string& text) {
    if (told.insert(key).second) ADD_FAILURE() << text;
  };
  auto open = [&](int r, const TMediaSoakFile& f) {
    ++opens;
    // Reopened without a close at times: the object lets the file it held go.
    const int32_t count = readers[r]->OpenMediaFile(f.name);
    opened[r] = count > 0 ? &f : nullptr;
    frameCounts[r] = std::min(count, f.spec.frames);
    if (count != f.spec.frames) {
      ++failedOpens;
      tellOnce("count " + vcl::Utf16ToAnsi(f.name), "opening " + MediaSoakDescribe(f) + " counted " +
                                                         std::to_string(count) + " (" +
                                                         readers[r]->MediaFileFailure() + ")");
    }
  };
  auto read = [&](int r, int32_t n) {
    ++reads;
    readers[r]->LoadMediaFrame(n);
    const int32_t shown = readers[r]->Aborting() ? -2 : numbered_video::ReadFrameNumber(targets[r]);
    if (shown != n) {
      ++wrong;
      tellOnce("read " + vcl::Utf16ToAnsi(opened[r]->name),
               MediaSoakDescribe(*opened[r]) + ": frame " + std::to_string(n) + " shows " + std::to_string(shown) +
                   " " + readers[r]->MediaFileFailure());
    }
  };
  auto closeAll = [&] {
    for (int r = 0; r < kReaders; ++r) {
      readers[r]->CloseMediaFile();
      opened[r] = nullptr;
    }
  };

  // The warm-up: every file opened, its first and last frames read. What the platform starts on
  // first use comes here, and is told.
  TMediaSoakKinds descriptorKinds = MediaSoakDescriptorKinds(), threadKinds = MediaSoakThreadKinds();
  for (const TMediaSoakFile& f : files) {
    const test_support::TestDeadline deadline(120000, "the media soak's warm-up");
    open(0, f);
    if (opened[0]) {
      read(0, 0);
      read(0, frameCounts[0] - 1);
    }
  }
  closeAll();
  std::vector<TMediaSoakSample> samples;
  const auto start = std::chrono::steady_clock::now();
  auto sample = [&] {
    const session::TResources r = session::CountResources();
    const double at = std::chrono::duration<double, std::ratio<60>>(std::chrono::steady_clock::now() - start).count();
    malloc_trim(0);
    const session::TResources held = session::CountResources();
    samples.push_back({at, MediaSoakDescriptors(), r.threads, r.residentBytes, r.heapInUseBytes, held.residentBytes});
    const TMediaSoakSample& s = samples.back();
    std::printf("media soak %6.2f min: %lld opens (%lld counted wrong), %lld reads, %lld wrong; descriptors %d, "
                "sockets %d, threads %d, resident %llu MB, C heap in use %llu MB, held %llu MB\n",
                at, static_cast<long long>(opens), static_cast<long long>(failedOpens), static_cast<long long>(reads),
                static_cast<long long>(wrong),
                s.descriptors.others, s.descriptors.sockets, s.threads,
                static_cast<unsigned long long>(s.residentBytes >> 20),
                static_cast<unsigned long long>(s.heapInUseBytes >> 20),
                static_cast<unsigned long long>(s.heldBytes >> 20));
    // Which mapping the resident memory lies in, and what came or went since the last count.
    std::printf("  %s\n", session::Describe(session::ReadMemoryMap()).c_str());
    const TMediaSoakKinds descriptorsNow = MediaSoakDescriptorKinds(), threadsNow = MediaSoakThreadKinds();
    const std::string descriptorsCame = MediaSoakKindsDifference(descriptorKinds, descriptorsNow),
                      threadsCame = MediaSoakKindsDifference(threadKinds, threadsNow);
    if (!descriptorsCame.empty()) std::printf("  descriptors: %s\n", descriptorsCame.c_str());
    if (!threadsCame.empty()) std::printf("  threads: %s\n", threadsCame.c_str());
    descriptorKinds = descriptorsNow;
    threadKinds = threadsNow;
    std::fflush(stdout);
  };
  sample();

  std::mt19937 random(seed);
  auto pick = [&](int32_t below) { return std::uniform_int_distribution<int32_t>(0, below - 1)(random); };
  const auto end = start + std::chrono::minutes(minutes);
  auto nextCount = start + std::chrono::seconds(30);
  auto step = [&] {
    // A bound on one step only: a hang is a fault, and the run must end on it.
    const test_support::TestDeadline deadline(120000, "a step of the media soak");
    const int r = pick(kReaders);
    if (!opened[r] || pick(4) == 0) open(r, files[static_cast<size_t>(pick(static_cast<int32_t>(files.size())))]);
    if (!opened[r]) return;
    const int32_t frames = frameCounts[r];
    switch (pick(3)) {
      case 0:  // at random
        for (int k = 0; k < 6; ++k) read(r, pick(frames));
        break;
      case 1: {  // in order from a random frame
        const int32_t from = pick(frames);
        for (int32_t n = from; n < std::min(frames, from + 12); ++n) read(r, n);
        break;
      }
      default:  // near the end, where a frame-time error adds up
        for (int k = 0; k < 4; ++k) read(r, frames - 1 - pick(std::min(frames, 50)));
        break;
    }
    if (pick(10) == 0) {
      readers[r]->CloseMediaFile();
      opened[r] = nullptr;
    }
  };
  while (std::chrono::steady_clock::now() < end) {
    step();
    if (std::chrono::steady_clock::now() >= nextCount) {
      closeAll();
      sample();
      nextCount += std::chrono::seconds(30);
    }
  }
  closeAll();
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30) * static_cast<int>(samples.size() - 1) +
                                                     std::chrono::seconds(5))
    sample();
  for (int r = 0; r < kReaders; ++r) readers[r].reset();
  IEAcquireStaticFinalize();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(failedOpens, 0);
  const TMediaSoakSample& first = samples.front();
  const TMediaSoakSample& last = samples.back();
  EXPECT_EQ(last.descriptors.others, first.descriptors.others) << "descriptors other than sockets";
  EXPECT_EQ(last.threads, first.threads);
  // No trend: the memory held in the run's second half, fitted to a line, rises by no more than
  // 8 MB over the whole run (the first counts still fill the platform's caches). What the C
  // library's heaps keep free is told beside it, not held: the platform's graphs alone, three
  // at a time, leave as much of it.
  const std::vector<TMediaSoakSample> secondHalf(samples.begin() + static_cast<ptrdiff_t>(samples.size() / 2),
                                                 samples.end());
  const double held = MediaSoakMemorySlope(secondHalf, [](const TMediaSoakSample& s) { return s.heldBytes; });
  std::printf("media soak: over the second half, memory held %+.2f MB a minute, resident %+.2f, kept free by the C "
              "library's heaps %+.2f\n",
              held, MediaSoakMemorySlope(secondHalf, [](const TMediaSoakSample& s) { return s.residentBytes; }),
              MediaSoakMemorySlope(secondHalf, [](const TMediaSoakSample& s) { return s.KeptFreeBytes(); }));
  EXPECT_LE(held * static_cast<double>(minutes), 8.0) << "memory held rises " << held << " MB a minute";
}
