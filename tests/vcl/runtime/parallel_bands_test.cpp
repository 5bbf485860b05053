#include "vcl/runtime/parallel_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "vcl/runtime/win.h"

namespace {

// Gives the process back the processors it had when the test began, however it ends.
class TAffinityRestorer {
 public:
  TAffinityRestorer() {
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &given_, &system)) given_ = 0;
  }
  ~TAffinityRestorer() {
    if (given_ != 0) SetProcessAffinityMask(GetCurrentProcess(), given_);
    vcl::RefreshParallelRowProcessors();
  }
  DWORD_PTR Given() const { return given_; }

 private:
  DWORD_PTR given_ = 0;
};

// The lowest `count` processors of a mask.
DWORD_PTR LowestProcessors(DWORD_PTR mask, int count) {
  DWORD_PTR kept = 0;
  for (int i = 0; i < count && mask != 0; ++i) {
    const DWORD_PTR lowest = mask & (~mask + 1);
    kept |= lowest;
    mask &= ~lowest;
  }
  return kept;
}

// A process confined to fewer processors splits its drawings over no more threads than it has
// processors: with one, everything stays on the calling thread in one band, instead of pieces
// that would wait for each other's turn on the same processor.
TEST(ParallelBands, ThreadsFollowTheProcessAffinityMask) {
  TAffinityRestorer restorer;
  const int given = std::popcount(static_cast<uint64_t>(restorer.Given()));
  if (given < 2) GTEST_SKIP() << "the process runs on one processor only";
  for (const int processors : {1, 2, given}) {
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), LowestProcessors(restorer.Given(), processors)));
    vcl::RefreshParallelRowProcessors();
    const int expected = std::min(processors, 16);
    EXPECT_EQ(vcl::ParallelRowThreads(), expected) << processors << " processors";

    std::mutex lock;
    std::set<std::thread::id> threads;
    int32_t bands = 0, rows = 0;
    vcl::ParallelRows(4000, [&](int32_t first, int32_t end) {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
      ++bands;
      rows += end - first;
    });
    EXPECT_EQ(rows, 4000) << processors << " processors";
    EXPECT_LE(int(threads.size()), expected) << processors << " processors";
    if (processors == 1) {
      EXPECT_EQ(bands, 1);
      EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
    }
  }
}

// The processors the calling thread may run on, read from the system (0 when it cannot be).
DWORD_PTR CurrentThreadProcessors() {
  struct TThreadBasics {
    LONG exitStatus;
    void* teb;
    void* clientId[2];
    ULONG_PTR affinityMask;
    LONG priority, basePriority;
  };
  using TQuery = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query =
      reinterpret_cast<TQuery>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
  TThreadBasics basics{};
  constexpr int kThreadBasicInformation = 0;
  if (!query || query(GetCurrentThread(), kThreadBasicInformation, &basics, sizeof basics, nullptr) != 0) return 0;
  return basics.affinityMask;
}

// The system wakes a worker on the processor of the thread that woke it and may leave both
// there for a whole drawing while another processor idles: the workers are kept off the
// processor the drawing's caller runs on (here held on one).
TEST(ParallelBands, WorkersAreKeptOffTheCallersProcessor) {
  TAffinityRestorer restorer;
  if (std::popcount(static_cast<uint64_t>(restorer.Given())) < 2) GTEST_SKIP() << "the process runs on one processor only";
  vcl::RefreshParallelRowProcessors();
  const DWORD_PTR callers = LowestProcessors(restorer.Given(), 1);
  const DWORD_PTR callerHad = SetThreadAffinityMask(GetCurrentThread(), callers);
  ASSERT_NE(callerHad, DWORD_PTR(0));
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> workerRan{false};
  std::mutex lock;
  std::vector<DWORD_PTR> workers;
  vcl::ParallelRows(
      4096,
      [&](int32_t, int32_t) {
        if (std::this_thread::get_id() == caller) {
          // The caller's first band waits until a worker has taken one.
          while (!workerRan.load()) SwitchToThread();
          return;
        }
        const DWORD_PTR processors = CurrentThreadProcessors();
        std::lock_guard<std::mutex> hold(lock);
        workers.push_back(processors);
        workerRan = true;
      },
      1);
  SetThreadAffinityMask(GetCurrentThread(), callerHad);
  ASSERT_FALSE(workers.empty());
  for (const DWORD_PTR processors : workers) {
    EXPECT_NE(processors, DWORD_PTR(0)) << "the worker's processors could not be read";
    EXPECT_EQ(processors & callers, DWORD_PTR(0)) << "a worker may run on the caller's processor: " << std::hex << processors;
  }
}

}  // namespace

TEST(ParallelBands, TheCallerIsCalledBackWhileItWaitsForTheOtherBands) {
  if (vcl::ParallelRowThreads() < 2) GTEST_SKIP() << "one processor: no band runs on another thread";
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> ticks{0};
  std::atomic<bool> workerRan{false}, tickedElsewhere{false};
  vcl::ParallelRows(
      64,
      [&](int32_t, int32_t) {
        if (std::this_thread::get_id() == caller) return;
        // A band on another thread ends only once the caller has been called back while
        // waiting for it (bounded, so that a fault fails the test instead of hanging it).
        workerRan = true;
        for (int i = 0; i < 1000 && ticks.load() < 3; ++i) Sleep(10);
      },
      16, [&] {
        if (std::this_thread::get_id() != caller) tickedElsewhere = true;
        ++ticks;
      });
  EXPECT_FALSE(tickedElsewhere);
  if (workerRan) {
    EXPECT_GE(ticks.load(), 3);
  }
}

// Drawings handed to the workers one right after another, each finding them just back from the
// last (a worker may still be counting itself off when its next band arrives): every drawing
// covers each of its rows exactly once and returns only when all its bands are done.
TEST(ParallelBands, DrawingsInQuickSuccessionEachCoverEveryRowOnce) {
  std::vector<std::atomic<int32_t>> hits(256);
  for (int drawing = 0; drawing < 3000; ++drawing) {
    const int32_t rows = 1 + drawing % 256;
    for (int32_t r = 0; r < rows; ++r) hits[size_t(r)].store(0);
    vcl::ParallelRows(
        rows,
        [&](int32_t first, int32_t end) {
          for (int32_t r = first; r < end; ++r) hits[size_t(r)].fetch_add(1);
        },
        1);
    for (int32_t r = 0; r < rows; ++r) ASSERT_EQ(hits[size_t(r)].load(), 1) << "drawing " << drawing << ", row " << r;
  }
}
