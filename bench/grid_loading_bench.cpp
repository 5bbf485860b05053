// Loading speed of the thumbnail grid: a grid of 140 x 140 cells filled with large JPEG files
// (made here from generated pictures), against libjpeg-turbo alone decoding the same files at
// 1/8 scale on as many threads as the grid's pool has.
//   GridVisible / PeerVisible: until every thumbnail visible at first is there (painted, for
//     the grid).
//   GridAll / PeerAll: until every file is loaded (the grid looks ahead over all of them).
//   GridWholeImages / PeerWholeImages: the grid storing whole 4000 x 3000 pictures (its default
//     store type) until every one is loaded and painted, against libjpeg-turbo decoding them at
//     full size on as many threads; for the grid also the longest single call of its
//     user-interface thread meanwhile (a paint, one message, the calls the workers queued),
//     which is what a user clicking then waits for.
//   GridWholeClear: the 2400 x 1600 files with the whole pictures among them, stored whole,
//     scrolled to the middle, the end and back while loading, then cleared while loading: the
//     time Clear holds the user-interface thread, the longest call of the whole run (and what
//     it was), and the most processor time that thread spent in one call (its own work, which
//     the wall clock of a busy machine mixes with the time the workers held the processors).
//   GridThousands: a grid filled one append at a time with thousands of file names while it
//     loads (as a folder read name by name fills it), End pressed while it loads, then cleared
//     while it loads: the longest single call of the user-interface thread in each phase (an
//     append, a turn of the message loop, the key, the clear). No peer: the figure is held
//     against the 100 ms a user notices.
//     For GridWholeImages and GridThousands also the most processor time of one call, the
//     figure held against the 100 ms (the wall clock of a busy machine adds the workers' turns).
//   GridProgramPicture: a program's own 4000 x 3000 picture given to a shown grid by SetImageEx,
//     stored whole (the default) and as a thumbnail: the grid's first call, the first paint
//     after it, the same call again once the picture is stored, each with the fresh pages the
//     calling thread mapped; the most processor time of one user-interface call until the
//     picture is stored and shown, and the megapixels the grid counts as stored or shrunk by
//     that thread (none: its store worker does both). The process's very first call is shown
//     apart (no memory mapped for pictures yet). Then the image's picture replaced call after
//     call, a tenth of a second apart, the worker still storing the one before: the median and
//     the longest call (wall and the calling thread's processor time) and the fresh pages each
//     mapped. Each row is printed against its goal: the process's first call under 50 ms, every
//     later call under 16 ms, the calling thread storing and shrinking nothing.
//   GridProgramPictureNewProcess/ietNormal, /ietThumb: the process's first SetImageEx of the
//     picture, in a new process of this program for every run (nothing mapped, made or started
//     by an earlier grid of the process), and the first replacement a tenth of a second later,
//     while the worker stores the first: medians against the first call's 50 ms, with each
//     process's processor time for the spread a loaded machine gives.
//   GridAppends: 10,000 names appended one at a time to a shown grid with no turn of the message
//     loop between them, then the next turn of the loop (its paint, every message waiting, the
//     calls the workers queued): the mean and the longest processor time of an append, and
//     that turn's time.
// Both sides use as many threads as the processors the process may run on (its affinity mask,
// at most 8). All rows take turns (bench/interleaved_runs.h), each the median of kRuns rounds,
// with the process's processor time beside the wall clock. Times in milliseconds; ratio = ours /
// peer (above 1: slower than the peer).
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_grid_bench.exe [ROW-NAME-PART]
// MERGEON_GRID_BENCH_FILES sets the number of files (default 96, each 2400 x 1600),
// MERGEON_GRID_BENCH_WHOLE_FILES that of the whole pictures (default 8),
// MERGEON_GRID_BENCH_MANY_FILES the names GridThousands appends (default 20000, the files
// above named over and over).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <bit>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "bench/jpeg_scaled_peer.h"
#include "bench/own_program.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/thumbnail_grid.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPictureWidth = 2400, kPictureHeight = 1600;
constexpr int kWholeWidth = 4000, kWholeHeight = 3000;
constexpr int kClientWidth = 1200, kClientHeight = 800;
constexpr int kCell = 140;

// The processors the process may run on (a taskset confines it), at most 8.
int Threads() {
  DWORD_PTR process = 0, system = 0;
  const int given = GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? std::popcount(uint64_t(process)) : 1;
  return std::clamp(given, 1, 8);
}

int CountFromEnvironment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int n = value ? std::atoi(value) : fallback;
  return std::max(n, 1);
}

int FileCount() { return CountFromEnvironment("MERGEON_GRID_BENCH_FILES", 96); }
int WholeFileCount() { return CountFromEnvironment("MERGEON_GRID_BENCH_WHOLE_FILES", 8); }
int ManyFileCount() { return CountFromEnvironment("MERGEON_GRID_BENCH_MANY_FILES", 20000); }

struct Files {
  std::string unixDir;
  std::vector<std::string> unixNames;
  std::vector<std::u16string> names;

  Files(int count, int width, int height) {
    char pattern[] = "/tmp/mergeon-grid-bench-XXXXXX";
    unixDir = mkdtemp(pattern) ? pattern : "/tmp";
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    std::vector<uint8_t*> rows(height);
    for (int y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(y) * width * 3;
    peers::Bytes jpeg;
    for (int i = 0; i < count; ++i) {
      uint32_t state = 0x9E3779B9u + i;
      for (int y = 0; y < height; ++y) {
        uint8_t* p = rows[y];
        for (int x = 0; x < width; ++x, p += 3) {
          const int grain = int(bench::Noise(state) & 31);
          p[0] = uint8_t((x * (i + 1)) >> 5);
          p[1] = uint8_t((y >> 3) + grain);
          p[2] = uint8_t(((x + y) >> 4) ^ (i * 37));
        }
      }
      peers::WriteJPEG(peers::Picture{width, height, rows.data()}, 85, jpeg);
      const std::string unixName = unixDir + "/picture" + std::to_string(i) + ".jpg";
      std::ofstream(unixName, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
      unixNames.push_back(unixName);
      std::string windowsName = "Z:" + unixName;
      std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
      names.emplace_back(windowsName.begin(), windowsName.end());
    }
  }
  ~Files() {
    if (!unixDir.empty()) (void)std::system(("rm -rf '" + unixDir + "'").c_str());
  }
};

Files& TheFiles() {
  static Files files(FileCount(), kPictureWidth, kPictureHeight);
  return files;
}

Files& WholeFiles() {
  static Files files(WholeFileCount(), kWholeWidth, kWholeHeight);
  return files;
}

// What each run of a row found besides its whole time, for the closing table.
std::vector<double> gridVisibleRuns, peerVisibleRuns, gridLongestCallRuns;
// GridThousands: the longest call while appending, after End, and of Clear.
std::vector<double> manyAppendRuns, manyEndRuns, manyClearRuns;
// The same, the most processor time of one call.
std::vector<double> manyAppendCpuRuns, manyEndCpuRuns, manyClearCpuRuns;
// GridWholeImages: the most processor time of one user-interface call.
std::vector<double> gridLongestCpuRuns;
// GridWholeClear: how long Clear took, the longest call of the whole row, and the most
// processor time the user-interface thread spent in one call.
std::vector<double> wholeClearRuns, wholeScrollRuns, wholeScrollCpuRuns;
// What the longest call of each GridWholeClear run was (paint, message, queued, scroll, clear).
std::vector<std::string> wholeScrollKinds;
// Megapixels of loaded pictures the user-interface thread shrank or stored itself, per run.
std::vector<double> wholeUserInterfaceMegapixels;

// The user-interface thread's calls since the last reset: the longest by the wall clock and
// what it was, and the most processor time of one (the call's own work, which the wall clock
// of a busy machine mixes with the time other threads held the processors).
struct TLongestCalls {
  Clock::duration wall{};
  const char* kind = "";
  double cpuMs = 0;
} longestCalls;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr int kRuns = 5;

// Runs one user-interface call of the kind named, noting it in longestCalls; returns its time.
template <class Call>
Clock::duration TimedCall(const char* kind, Call call) {
  const double cpu = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
  const auto t0 = Clock::now();
  call();
  const Clock::duration wall = Clock::now() - t0;
  longestCalls.cpuMs = std::max(longestCalls.cpuMs, bench::ClockMs(CLOCK_THREAD_CPUTIME_ID) - cpu);
  if (wall > longestCalls.wall) longestCalls.wall = wall, longestCalls.kind = kind;
  return wall;
}

int VisibleCount() {
  const int columns = (kClientWidth - 4) / (kCell + 4);
  const int rows = (kClientHeight - 4 + kCell + 3) / (kCell + 4);
  return std::min(columns * rows, FileCount());
}

// An empty grid of kCell cells on a form of the client's size, shown.
TImageMView* MakeEmptyBenchGrid(vcl::TForm* form, TIEStoreType storeType) {
  form->SetBorderStyle(vcl::bsNone);
  form->SetBounds(0, 0, kClientWidth, kClientHeight);
  auto* grid = new TImageMView(form);
  grid->SetParent(form);
  grid->SetBorderStyle(vcl::bsNone);
  grid->SetScrollBars(vcl::ssNone);
  grid->SetBounds(0, 0, kClientWidth, kClientHeight);
  grid->SetThumbWidth(kCell);
  grid->SetThumbHeight(kCell);
  grid->SetGridWidth(-1);
  grid->SetStoreType(storeType);
  grid->SetThreadPoolSize(Threads());
  form->Show();
  return grid;
}

// A grid of kCell cells on a form of the client's size, filled with the files' names and shown.
TImageMView* MakeBenchGrid(vcl::TForm* form, Files& files, TIEStoreType storeType) {
  TImageMView* grid = MakeEmptyBenchGrid(form, storeType);
  grid->SetLookAhead(int32_t(files.names.size()));
  grid->LockPaint();
  for (const std::u16string& name : files.names) grid->SetImageFileName(grid->AppendImage(), name);
  grid->UnlockPaint();
  return grid;
}

bool LoadedUpTo(TImageMView* grid, int upTo) {
  for (int i = 0; i < upTo; ++i)
    if (!grid->IsImageLoaded(i)) return false;
  return true;
}

// One turn of a message loop: the paint finished jobs asked for (as a message loop would paint),
// one message (ProcessMessages would not come back while jobs keep finishing), then the calls
// the finished jobs queued. Returns the longest of the three.
Clock::duration MessageLoopTurn(TImageMView* grid) {
  Clock::duration longest = TimedCall("paint", [grid] { ::UpdateWindow(grid->Handle()); });
  longest = std::max(longest, TimedCall("message", [] {
                       MSG msg;
                       if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                         ::TranslateMessage(&msg);
                         ::DispatchMessageW(&msg);
                       }
                     }));
  return std::max(longest, TimedCall("queued", [] { vcl::CheckSynchronize(1); }));
}

// Until every thumbnail visible at first is painted (kept in gridVisibleRuns) and every file is
// loaded.
void GridLoad() {
  Files& files = TheFiles();
  auto form = std::make_unique<vcl::TForm>(nullptr);
  TImageMView* grid = MakeBenchGrid(form.get(), files, ietThumb);
  const int visible = VisibleCount();
  const auto start = Clock::now();
  bool visibleDone = false;
  grid->Invalidate();
  for (;;) {
    MessageLoopTurn(grid);
    if (!visibleDone && LoadedUpTo(grid, visible)) {
      // The paint that follows shows them all.
      grid->Invalidate();
      ::UpdateWindow(grid->Handle());
      gridVisibleRuns.push_back(Ms(Clock::now() - start));
      visibleDone = true;
    }
    if (visibleDone && LoadedUpTo(grid, FileCount())) break;
  }
}

// Whole pictures, all in sight: until every one is loaded and the paint after that is done.
void GridWholeImages() {
  Files& files = WholeFiles();
  const int count = int(files.names.size());
  auto form = std::make_unique<vcl::TForm>(nullptr);
  TImageMView* grid = MakeBenchGrid(form.get(), files, ietNormal);
  Clock::duration longest{};
  longestCalls = {};
  grid->Invalidate();
  // Every job's result taken in too, so that no worker holds the grid's lock at the last paint.
  while (!LoadedUpTo(grid, count) || grid->JobCount() > 0) longest = std::max(longest, MessageLoopTurn(grid));
  grid->Invalidate();
  longest = std::max(longest, MessageLoopTurn(grid));
  gridLongestCallRuns.push_back(Ms(longest));
  gridLongestCpuRuns.push_back(longestCalls.cpuMs);
}

// The 2400 x 1600 files with the whole pictures among them, stored whole (the default store
// type): scrolled to the end and back while they load, then cleared with loads still going.
void GridWholeClear() {
  Files mixed = TheFiles();
  mixed.unixDir.clear();  // the copy names the files; it removes none
  for (size_t i = 0; i < WholeFiles().names.size(); ++i)
    mixed.names.insert(mixed.names.begin() + std::min(mixed.names.size(), i * 16), WholeFiles().names[i]);
  auto form = std::make_unique<vcl::TForm>(nullptr);
  TImageMView* grid = MakeBenchGrid(form.get(), mixed, ietNormal);
  grid->SetLookAhead(0);
  longestCalls = {};
  Clock::duration longest{};
  grid->Invalidate();
  while (!grid->IsImageLoaded(0)) longest = std::max(longest, MessageLoopTurn(grid));
  int32_t maxX = 0, maxY = 0;
  grid->GetMaxViewXY(maxX, maxY);
  for (int32_t y : {maxY / 2, maxY, 0}) {
    longest = std::max(longest, TimedCall("scroll", [grid, y] { grid->SetViewY(y); }));
    for (int turn = 0; turn < 20; ++turn) longest = std::max(longest, MessageLoopTurn(grid));
  }
  wholeUserInterfaceMegapixels.push_back(double(grid->UserInterfaceImagePixels()) / 1e6);
  const Clock::duration clear = TimedCall("clear", [grid] { grid->Clear(); });
  wholeClearRuns.push_back(Ms(clear));
  longest = std::max(longest, clear);
  for (int turn = 0; turn < 20; ++turn) longest = std::max(longest, MessageLoopTurn(grid));
  wholeScrollRuns.push_back(Ms(longest));
  wholeScrollCpuRuns.push_back(longestCalls.cpuMs);
  wholeScrollKinds.push_back(longestCalls.kind);
  mixed.names.clear();
}

// Thousands of names appended one at a time (a turn of the message loop after every hundred, as
// a program reading a folder lets the window live), End pressed, the loads let run a while,
// then the grid cleared with its loads still going.
void GridThousands() {
  Files& files = TheFiles();
  auto form = std::make_unique<vcl::TForm>(nullptr);
  form->SetBorderStyle(vcl::bsNone);
  form->SetBounds(0, 0, kClientWidth, kClientHeight);
  auto* grid = new TImageMView(form.get());
  grid->SetParent(form.get());
  grid->SetBorderStyle(vcl::bsNone);
  grid->SetBounds(0, 0, kClientWidth, kClientHeight);
  grid->SetThumbWidth(kCell);
  grid->SetThumbHeight(kCell);
  grid->SetGridWidth(-1);
  grid->SetStoreType(ietThumb);
  grid->SetThreadPoolSize(Threads());
  form->Show();
  Clock::duration appendLongest{}, endLongest{};
  const int count = ManyFileCount();
  longestCalls = {};
  for (int i = 0; i < count; ++i) {
    appendLongest = std::max(appendLongest, TimedCall("append", [&] {
                               grid->SetImageFileName(grid->AppendImage(), files.names[size_t(i) % files.names.size()]);
                             }));
    if (i % 100 == 99) appendLongest = std::max(appendLongest, MessageLoopTurn(grid));
  }
  manyAppendCpuRuns.push_back(longestCalls.cpuMs);
  longestCalls = {};
  endLongest = TimedCall("end", [grid] { ::SendMessageW(grid->Handle(), WM_KEYDOWN, VK_END, 0); });
  for (int turn = 0; turn < 50; ++turn) endLongest = std::max(endLongest, MessageLoopTurn(grid));
  manyEndCpuRuns.push_back(longestCalls.cpuMs);
  longestCalls = {};
  const Clock::duration clear = TimedCall("clear", [grid] { grid->Clear(); });
  manyClearCpuRuns.push_back(longestCalls.cpuMs);
  manyAppendRuns.push_back(Ms(appendLongest));
  manyEndRuns.push_back(Ms(endLongest));
  manyClearRuns.push_back(Ms(clear));
}

// A wall and a processor time (the user-interface thread's) of each run of a step.
struct TStepRuns {
  std::vector<double> wall, cpu;
  template <class Call>
  void Time(Call call) {
    const double cpu0 = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = Clock::now();
    call();
    wall.push_back(Ms(Clock::now() - t0));
    cpu.push_back(bench::ClockMs(CLOCK_THREAD_CPUTIME_ID) - cpu0);
  }
};
TStepRuns appendRuns, appendLoopRuns;
// The longest append's processor time.
std::vector<double> appendLongestCpuRuns;

// Fresh pages the calling thread mapped (its minor page faults).
double ThreadMinorPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return double(usage.ru_minflt);
}

// A program's picture set on a grid of one store type: the grid's first call (its picture
// copied into memory mapped anew), the first paint, and the same picture set again once the
// first is stored (the memory the stored picture let go of serves it); each with the calling
// thread's fresh pages. The process's very first call is kept apart: it maps the most.
struct TProgramPictureRuns {
  TStepRuns firstSet, paint, repeatedSet, replacedSet;
  std::vector<double> firstSetPages, repeatedSetPages, replacedSetPages;
  // The most processor time of one user-interface call until the picture shows, and the
  // megapixels that thread stored or shrank itself meanwhile.
  std::vector<double> longestCpu, userInterfaceMegapixels;
};
TProgramPictureRuns programRuns[2];  // ietNormal, ietThumb
// The calls of each run that replace the picture while the worker stores the one before.
constexpr int kReplacedPictureCalls = 4;
TStepRuns processFirstSet;
// What a program's call may hold its thread: the process's first, which copies into memory
// mapped anew, and every later one, which memory earlier pictures let go of serves.
constexpr double kFirstCallGoalMs = 50, kKeptMemoryCallGoalMs = 16;

// The row's figures against its goal: the processor time always, the wall clock beside it
// (which a loaded machine stretches by the other programs' turns).
std::string Verdict(double goalMs, double wallMs, double cpuMs) {
  char text[96];
  std::snprintf(text, sizeof text, "goal < %.0f ms: processor %s, wall %s", goalMs, cpuMs < goalMs ? "met" : "OVER",
                wallMs < goalMs ? "met" : "over");
  return text;
}

double processFirstSetPages = -1;

TIEBitmap& ProgramPicture() {
  static const std::unique_ptr<TIEBitmap> picture = [] {
    auto bitmap = std::make_unique<TIEBitmap>(kWholeWidth, kWholeHeight, ie24RGB);
    uint32_t state = 0x2545F491u;
    for (int y = 0; y < kWholeHeight; ++y) {
      auto* row = static_cast<uint8_t*>(bitmap->Scanline(y));
      for (int x = 0; x < kWholeWidth * 3; ++x) row[x] = uint8_t((x >> 4) + (y >> 3) + (bench::Noise(state) & 15));
    }
    return bitmap;
  }();
  return *picture;
}

void WaitUntilProgramPictureShown(TImageMView* grid) {
  while (grid->JobCount() > 0 || grid->PendingStoreCount() > 0 || !grid->IsImageLoaded(0)) MessageLoopTurn(grid);
  grid->Invalidate();
  MessageLoopTurn(grid);
}

void ProgramPictureOf(TIEStoreType storeType, TProgramPictureRuns& runs) {
  auto form = std::make_unique<vcl::TForm>(nullptr);
  TImageMView* grid = MakeEmptyBenchGrid(form.get(), storeType);
  grid->AppendImage();
  ::UpdateWindow(grid->Handle());
  TIEBitmap picture;
  picture.Assign(&ProgramPicture());
  longestCalls = {};
  const bool processFirst = processFirstSetPages < 0;
  double pages = ThreadMinorPageFaults();
  TStepRuns& firstSet = processFirst ? processFirstSet : runs.firstSet;
  firstSet.Time([&] { TimedCall("set", [&] { grid->SetImageEx(0, &picture); }); });
  pages = ThreadMinorPageFaults() - pages;
  if (processFirst)
    processFirstSetPages = pages;
  else
    runs.firstSetPages.push_back(pages);
  runs.paint.Time([&] {
    TimedCall("paint", [&] {
      grid->Invalidate();
      ::UpdateWindow(grid->Handle());
    });
  });
  WaitUntilProgramPictureShown(grid);
  runs.longestCpu.push_back(longestCalls.cpuMs);
  runs.userInterfaceMegapixels.push_back(double(grid->UserInterfaceImagePixels()) / 1e6);
  pages = ThreadMinorPageFaults();
  runs.repeatedSet.Time([&] { TimedCall("set", [&] { grid->SetImageEx(0, &picture); }); });
  runs.repeatedSetPages.push_back(ThreadMinorPageFaults() - pages);
  WaitUntilProgramPictureShown(grid);
  for (int call = 0; call < kReplacedPictureCalls; ++call) {
    pages = ThreadMinorPageFaults();
    runs.replacedSet.Time([&] { TimedCall("set", [&] { grid->SetImageEx(0, &picture); }); });
    runs.replacedSetPages.push_back(ThreadMinorPageFaults() - pages);
    ::Sleep(100);
  }
  WaitUntilProgramPictureShown(grid);
}

// ---- a process's first program picture: a new process of this program for every run ----

const char kFirstPictureSwitch[] = "--first-picture";
// Each new process's first call and first replacement, per store type (ietNormal, ietThumb):
// the wall clock, the calling thread's processor time and fresh pages.
struct TNewProcessCalls {
  std::vector<double> wall, cpu, pages;
};
TNewProcessCalls newProcessFirst[2], newProcessReplacement[2];

// In the new process: a shown grid, the program's picture given by SetImageEx once (the
// process's first call), a tenth of a second of the message loop, and the picture given again
// while the worker stores the first (the process's first replacement). Writes the first call's
// wall clock, the calling thread's and the process's processor time and the thread's fresh
// pages, then the replacement's wall, thread processor time and fresh pages to `resultFile`.
int FirstPictureChild(TIEStoreType storeType, const std::string& resultFile) {
  auto form = std::make_unique<vcl::TForm>(nullptr);
  TImageMView* grid = MakeEmptyBenchGrid(form.get(), storeType);
  grid->AppendImage();
  ::UpdateWindow(grid->Handle());
  TIEBitmap& picture = ProgramPicture();
  for (int turn = 0; turn < 5; ++turn) MessageLoopTurn(grid);
  double pages = ThreadMinorPageFaults();
  const bench::TRunTimes first = bench::TimeOnce([&] { grid->SetImageEx(0, &picture); });
  const double firstPages = ThreadMinorPageFaults() - pages;
  const auto until = Clock::now() + std::chrono::milliseconds(100);
  while (Clock::now() < until) {
    MessageLoopTurn(grid);
    ::Sleep(1);
  }
  pages = ThreadMinorPageFaults();
  const bench::TRunTimes replaced = bench::TimeOnce([&] { grid->SetImageEx(0, &picture); });
  const double replacedPages = ThreadMinorPageFaults() - pages;
  WaitUntilProgramPictureShown(grid);
  std::ofstream out(resultFile);
  out << first.wallMs << ' ' << first.threadCpuMs << ' ' << first.processCpuMs << ' ' << firstPages << ' '
      << replaced.wallMs << ' ' << replaced.threadCpuMs << ' ' << replacedPages << '\n';
  return out ? 0 : 1;
}

// Starts this program again for one process's first picture and reads back its times; the
// row's page faults are the calling thread's fresh pages.
bench::TRunTimes RunFirstPicture(TIEStoreType storeType) {
  const std::string resultFile = "/tmp/mergeon-grid-first-picture-" + std::to_string(getpid()) + ".txt";
  const std::string command = "'" + bench::ProgramForShell() + "' " + kFirstPictureSwitch + " " +
                              std::to_string(int(storeType)) + " '" + resultFile + "'";
  std::remove(resultFile.c_str());
  const int code = std::system(command.c_str());
  std::ifstream result(resultFile);
  bench::TRunTimes times;
  double replacedWall = 0, replacedCpu = 0, replacedPages = 0;
  result >> times.wallMs >> times.threadCpuMs >> times.processCpuMs >> times.pageFaults >> replacedWall >>
      replacedCpu >> replacedPages;
  if (code != 0 || !result) {
    std::fprintf(stderr, "the first picture's process failed (status %d of %s)\n", code, command.c_str());
    return times;
  }
  const int k = storeType == ietNormal ? 0 : 1;
  newProcessFirst[k].wall.push_back(times.wallMs);
  newProcessFirst[k].cpu.push_back(times.threadCpuMs);
  newProcessFirst[k].pages.push_back(times.pageFaults);
  newProcessReplacement[k].wall.push_back(replacedWall);
  newProcessReplacement[k].cpu.push_back(replacedCpu);
  newProcessReplacement[k].pages.push_back(replacedPages);
  std::remove(resultFile.c_str());
  return times;
}

void GridProgramPicture() {
  ProgramPictureOf(ietNormal, programRuns[0]);
  ProgramPictureOf(ietThumb, programRuns[1]);
}

constexpr int kAppendCount = 10000;

void GridAppends() {
  Files& files = TheFiles();
  auto form = std::make_unique<vcl::TForm>(nullptr);
  TImageMView* grid = MakeEmptyBenchGrid(form.get(), ietThumb);
  grid->SetScrollBars(vcl::ssBoth);
  ::UpdateWindow(grid->Handle());
  double longestCpu = 0;
  appendRuns.Time([&] {
    for (int i = 0; i < kAppendCount; ++i) {
      const double cpu = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
      grid->SetImageFileName(grid->AppendImage(), files.names[size_t(i) % files.names.size()]);
      longestCpu = std::max(longestCpu, bench::ClockMs(CLOCK_THREAD_CPUTIME_ID) - cpu);
    }
  });
  appendLongestCpuRuns.push_back(longestCpu);
  appendRuns.wall.back() /= kAppendCount;
  appendRuns.cpu.back() /= kAppendCount;
  appendLoopRuns.Time([&] {
    ::UpdateWindow(grid->Handle());
    MSG msg;
    for (int n = 0; n < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++n) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    vcl::CheckSynchronize(0);
  });
  grid->StopLoading();
}

class TDecodeWorker : public vcl::TThread {
 public:
  TDecodeWorker(Files& files, int denominator, std::atomic<int>& next, std::atomic<int>& done)
      : vcl::TThread(false), files_(files), denominator_(denominator), next_(next), done_(done) {}

 protected:
  void Execute() override {
    std::vector<uint8_t> pixels;
    for (int i = next_++; i < int(files_.unixNames.size()); i = next_++) {
      std::ifstream in(files_.unixNames[i], std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      int w = 0, h = 0;
      peers::DecodeJPEGScaled(bytes, denominator_, w, h, pixels);
      ++done_;
    }
  }

 private:
  Files& files_;
  int denominator_;
  std::atomic<int>& next_;
  std::atomic<int>& done_;
};

void PeerLoad() {
  std::atomic<int> next{0}, done{0};
  const auto start = Clock::now();
  std::vector<TDecodeWorker*> workers;
  for (int t = 0; t < Threads(); ++t) workers.push_back(vcl::NewThread<TDecodeWorker>(TheFiles(), 8, next, done));
  bool visibleDone = false;
  while (done < FileCount()) {
    if (!visibleDone && done >= VisibleCount()) {
      peerVisibleRuns.push_back(Ms(Clock::now() - start));
      visibleDone = true;
    }
    ::Sleep(0);
  }
  if (!visibleDone) peerVisibleRuns.push_back(Ms(Clock::now() - start));
  for (TDecodeWorker* worker : workers) {
    worker->WaitFor();
    delete worker;
  }
}

void PeerWholeImages() {
  std::atomic<int> next{0}, done{0};
  std::vector<TDecodeWorker*> workers;
  for (int t = 0; t < Threads(); ++t) workers.push_back(vcl::NewThread<TDecodeWorker>(WholeFiles(), 1, next, done));
  for (TDecodeWorker* worker : workers) {
    worker->WaitFor();
    delete worker;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == kFirstPictureSwitch)
    return FirstPictureChild(TIEStoreType(std::atoi(argv[2])), argv[3]);
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::printf("Making %d JPEG files of %d x %d...\n", FileCount(), kPictureWidth, kPictureHeight);
  TheFiles();
  std::printf("Making %d JPEG files of %d x %d...\n", WholeFileCount(), kWholeWidth, kWholeHeight);
  WholeFiles();
  runs.Add("GridLoad", GridLoad);
  runs.Add("PeerLoad", PeerLoad);
  runs.Add("GridWholeImages", GridWholeImages);
  runs.Add("PeerWholeImages", PeerWholeImages);
  runs.Add("GridWholeClear", GridWholeClear);
  runs.Add("GridThousands", GridThousands);
  runs.Add("GridProgramPicture", GridProgramPicture);
  runs.AddMeasured("GridProgramPictureNewProcess/ietNormal", [] { return RunFirstPicture(ietNormal); });
  runs.AddMeasured("GridProgramPictureNewProcess/ietThumb", [] { return RunFirstPicture(ietThumb); });
  runs.Add("GridAppends", GridAppends);
  runs.Run(kRuns);
  runs.Print();
  // The untimed first run of each row left its own entry first.
  auto median = [](std::vector<double> values) {
    if (!values.empty()) values.erase(values.begin());
    return bench::Median(values);
  };
  const bench::TRunTimes grid = runs.Medians("GridLoad"), peer = runs.Medians("PeerLoad");
  const bench::TRunTimes gridWhole = runs.Medians("GridWholeImages"), peerWhole = runs.Medians("PeerWholeImages");
  std::printf("\n%d files of %d x %d, %d visible at first, %d threads; milliseconds, median of %d interleaved rounds, "
              "ratio = grid / libjpeg at 1/8\n",
              FileCount(), kPictureWidth, kPictureHeight, VisibleCount(), Threads(), kRuns);
  if (grid.wallMs > 0 && peer.wallMs > 0) {
    const double gridVisible = median(gridVisibleRuns), peerVisible = median(peerVisibleRuns);
    std::printf("visible thumbnails painted: grid %8.1f  peer %8.1f  ratio %.2f\n", gridVisible, peerVisible,
                gridVisible / peerVisible);
    std::printf("all images loaded:          grid %8.1f  peer %8.1f  ratio %.2f\n", grid.wallMs, peer.wallMs,
                grid.wallMs / peer.wallMs);
    std::printf("processor time (process):   grid %8.1f  peer %8.1f  ratio %.2f\n", grid.processCpuMs,
                peer.processCpuMs, grid.processCpuMs / peer.processCpuMs);
  }
  if (gridWhole.wallMs > 0 && peerWhole.wallMs > 0) {
    std::printf("\n%d whole pictures of %d x %d, all in sight, stored whole; ratio = grid / libjpeg at full size\n",
                WholeFileCount(), kWholeWidth, kWholeHeight);
    std::printf("all loaded and painted:     grid %8.1f  peer %8.1f  ratio %.2f\n", gridWhole.wallMs, peerWhole.wallMs,
                gridWhole.wallMs / peerWhole.wallMs);
    std::printf("processor time (process):   grid %8.1f  peer %8.1f  ratio %.2f\n", gridWhole.processCpuMs,
                peerWhole.processCpuMs, gridWhole.processCpuMs / peerWhole.processCpuMs);
    std::printf("longest user-interface call: grid %8.1f\n", median(gridLongestCallRuns));
    std::printf("most processor time of one:  grid %8.1f\n", median(gridLongestCpuRuns));
  }
  if (!wholeClearRuns.empty()) {
    std::printf("\n%d files with %d whole pictures among them, stored whole, scrolled and cleared while loading:\n",
                FileCount() + WholeFileCount(), WholeFileCount());
    std::printf("Clear:                       grid %8.1f\n", median(wholeClearRuns));
    std::printf("longest user-interface call: grid %8.1f\n", median(wholeScrollRuns));
    std::printf("most processor time of one:  grid %8.1f\n", median(wholeScrollCpuRuns));
    std::printf("each run's longest call (and most processor time of one):");
    for (size_t i = 0; i < wholeScrollRuns.size(); ++i)
      std::printf(" %s %.1f (%.1f)", wholeScrollKinds[i].c_str(), wholeScrollRuns[i], wholeScrollCpuRuns[i]);
    std::printf("\nmegapixels of loaded pictures the user-interface thread shrank or stored, each run:");
    for (double megapixels : wholeUserInterfaceMegapixels) std::printf(" %.1f", megapixels);
    std::printf("\n");
  }
  if (!manyAppendRuns.empty()) {
    std::printf("\n%d file names appended one at a time while loading; the longest user-interface call, median:\n",
                ManyFileCount());
    std::printf("wall / most processor time of one call:\n");
    std::printf("appending:                   grid %8.1f / %8.1f\n", median(manyAppendRuns), median(manyAppendCpuRuns));
    std::printf("End pressed, loads running:  grid %8.1f / %8.1f\n", median(manyEndRuns), median(manyEndCpuRuns));
    std::printf("Clear, loads running:        grid %8.1f / %8.1f\n", median(manyClearRuns), median(manyClearCpuRuns));
  }
  if (!programRuns[0].paint.wall.empty()) {
    std::printf("\nA program's %d x %d picture given by SetImageEx; milliseconds, wall / processor of the calling "
                "thread, and the fresh pages it mapped; each row against its goal (the wall clock counts on a "
                "quiet machine only: load average now %s):\n",
                kWholeWidth, kWholeHeight, bench::LoadAverage().c_str());
    if (!processFirstSet.wall.empty())
      std::printf("the process's first call:    grid %8.1f / %8.1f  pages %8.0f  %s\n", processFirstSet.wall[0],
                  processFirstSet.cpu[0], processFirstSetPages,
                  Verdict(kFirstCallGoalMs, processFirstSet.wall[0], processFirstSet.cpu[0]).c_str());
    const char* storeNames[] = {"ietNormal", "ietThumb"};
    for (int k = 0; k < 2; ++k) {
      TProgramPictureRuns& r = programRuns[k];
      // The process's first call went apart: the grids' first calls keep every run (memory an
      // earlier grid's pictures let go of serves them).
      std::printf("%s:\n", storeNames[k]);
      const double firstWall = bench::Median(r.firstSet.wall), firstCpu = bench::Median(r.firstSet.cpu);
      std::printf("  a grid's first SetImageEx: grid %8.1f / %8.1f  pages %8.0f  %s\n", firstWall, firstCpu,
                  bench::Median(r.firstSetPages), Verdict(kKeptMemoryCallGoalMs, firstWall, firstCpu).c_str());
      const double paintWall = median(r.paint.wall), paintCpu = median(r.paint.cpu);
      std::printf("  first paint:               grid %8.1f / %8.1f                  %s\n", paintWall, paintCpu,
                  Verdict(kKeptMemoryCallGoalMs, paintWall, paintCpu).c_str());
      const double againWall = median(r.repeatedSet.wall), againCpu = median(r.repeatedSet.cpu);
      std::printf("  SetImageEx again:          grid %8.1f / %8.1f  pages %8.0f  %s\n", againWall, againCpu,
                  median(r.repeatedSetPages), Verdict(kKeptMemoryCallGoalMs, againWall, againCpu).c_str());
      if (!r.replacedSet.wall.empty()) {
        const double replacedWall = bench::Median(r.replacedSet.wall), replacedCpu = bench::Median(r.replacedSet.cpu);
        const double longestWall = *std::max_element(r.replacedSet.wall.begin(), r.replacedSet.wall.end());
        const double longestCpu = *std::max_element(r.replacedSet.cpu.begin(), r.replacedSet.cpu.end());
        std::printf("  replaced call after call:  grid %8.1f / %8.1f  pages %8.0f  %s\n", replacedWall, replacedCpu,
                    bench::Median(r.replacedSetPages), Verdict(kKeptMemoryCallGoalMs, replacedWall, replacedCpu).c_str());
        // The longest of every run, the first round's included: its calls come while no memory
        // of earlier pictures is kept yet.
        std::printf("    the longest of them:     grid %8.1f / %8.1f  pages %8.0f  %s\n", longestWall, longestCpu,
                    *std::max_element(r.replacedSetPages.begin(), r.replacedSetPages.end()),
                    Verdict(kKeptMemoryCallGoalMs, longestWall, longestCpu).c_str());
      }
      const double untilShownCpu = median(r.longestCpu);
      std::printf("  most processor time of one call until shown: %8.1f  %s\n", untilShownCpu,
                  untilShownCpu < kKeptMemoryCallGoalMs ? "goal < 16 ms: met" : "goal < 16 ms: OVER");
      const double megapixels = median(r.userInterfaceMegapixels);
      std::printf("  megapixels the user-interface thread stored or shrank: %6.1f  %s\n", megapixels,
                  megapixels == 0 ? "goal 0: met" : "goal 0: OVER");
    }
  }
  for (int k = 0; k < 2; ++k) {
    if (newProcessFirst[k].wall.empty()) continue;
    if (k == 0 || newProcessFirst[0].wall.empty())
      std::printf("\nThe same picture in a new process for every run, medians of %zu processes; wall / processor of "
                  "the calling thread, its fresh pages (load average now %s):\n",
                  newProcessFirst[k].wall.size(), bench::LoadAverage().c_str());
    std::printf("%s:\n", k == 0 ? "ietNormal" : "ietThumb");
    const struct {
      const char* label;
      const TNewProcessCalls& calls;
    } rows[] = {{"the process's first call: ", newProcessFirst[k]}, {"its first replacement:    ", newProcessReplacement[k]}};
    // The replacement too is held to the first call's goal: no stored picture has let go of
    // its memory yet, only the blocks the worker keeps ready may serve it.
    for (const auto& row : rows) {
      const double wall = bench::Median(row.calls.wall), cpu = bench::Median(row.calls.cpu);
      std::printf("  %s grid %8.1f / %8.1f  pages %8.0f  %s\n", row.label, wall, cpu, bench::Median(row.calls.pages),
                  Verdict(kFirstCallGoalMs, wall, cpu).c_str());
      // The spread a loaded machine gives: every process's processor time.
      std::printf("    each process, processor:");
      for (double cpuMs : row.calls.cpu) std::printf(" %.1f", cpuMs);
      std::printf("\n");
    }
  }
  if (!appendRuns.wall.empty()) {
    std::printf("\n%d names appended to a shown grid; milliseconds, wall / processor:\n", kAppendCount);
    std::printf("one append (mean):           grid %8.3f / %8.3f\n", median(appendRuns.wall), median(appendRuns.cpu));
    std::printf("longest append, processor:   grid %8.3f\n", median(appendLongestCpuRuns));
    std::printf("the next message loop:       grid %8.1f / %8.1f\n", median(appendLoopRuns.wall),
                median(appendLoopRuns.cpu));
  }
  return 0;
}
