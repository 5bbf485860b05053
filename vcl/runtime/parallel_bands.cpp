#include "vcl/runtime/parallel_bands.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <memory>
#include <vector>

#include "vcl/runtime/address_wait.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// More threads than this gain nothing on memory-bound loops.
constexpr int32_t kMaxThreads = 16;

// Rows handed out in chunks: each thread takes the next chunk when it has finished one, so
// a thread the system holds back (other programs are running) leaves its share to the others
// instead of keeping the whole drawing waiting.
constexpr int32_t kChunksPerThread = 4;

struct TWork {
  const std::function<void(int32_t, int32_t)>* body = nullptr;
  int32_t rowCount = 0, chunk = 1;
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
};

// One thread's part of a drawing: chunks until none is left or a band has failed.
struct TBand {
  TWork* work = nullptr;
  std::exception_ptr failure;

  void Run() {
    try {
      for (;;) {
        if (work->failed.load()) return;
        const int32_t first = work->next.fetch_add(work->chunk);
        if (first >= work->rowCount) return;
        (*work->body)(first, std::min(first + work->chunk, work->rowCount));
      }
    } catch (...) {
      failure = std::current_exception();
      work->failed.store(true);
    }
  }
};

// Worker threads made when a drawing first needs them and kept: starting threads for every
// drawing would cost more than a band of a middle-sized one takes. Only as many are made as
// the process may run on at once: more would split a drawing into pieces that wait for each
// other's processor. Worker i waits for its ticket to move on, runs the band it was given and
// counts itself off; the last one off wakes the drawing's thread. The waits are waits on an
// address, which stay within the process: an event's signal and wait are each a round trip
// to the window server, and a drawing made several of them per worker. One drawing uses the
// workers at a time; a drawing that finds them busy (another thread's, or one started from
// inside a band) runs on its own thread alone.
class TWorkerPool {
 public:
  static TWorkerPool& Instance() {
    static TWorkerPool* pool = new TWorkerPool();  // never destroyed: workers outlive main
    return *pool;
  }

  int32_t Threads() {
    const int32_t usable = std::min(Processors(), ceiling_.load()), limit = limit_.load();
    return limit > 0 && limit < usable ? limit : usable;
  }
  void SetLimit(int32_t threads) { limit_.store(threads); }

  // Makes the workers the next drawing may use, when no drawing holds the pool.
  void Prepare() {
    const int32_t threads = Threads();
    bool idle = false;
    if (threads < 2 || !busy_.compare_exchange_strong(idle, true)) return;
    StartWorkers(threads - 1);
    busy_.store(false);
  }

  // The processors of the process's affinity mask (all the system's when it cannot be read).
  void ReadProcessors() {
    DWORD_PTR process = 0, system = 0;
    int32_t count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
      count = std::popcount(static_cast<uint64_t>(process));
      processMask_.store(process);
    }
    // Setting the process's processors sets every thread's: the workers' are set again.
    maskReads_.fetch_add(1);
    if (count < 1) {
      SYSTEM_INFO info{};
      GetSystemInfo(&info);
      count = int32_t(info.dwNumberOfProcessors);
    }
    processors_.store(std::clamp<int32_t>(count, 1, kMaxThreads));
    processorsReadAt_.store(GetTickCount64());
  }

  void Run(int32_t rowCount, const std::function<void(int32_t, int32_t)>& body, int32_t minRowsPerBand,
           const std::function<void()>* whileWaiting) {
    const int32_t wanted = std::clamp(rowCount / minRowsPerBand, 1, Threads());
    bool idle = false;
    if (wanted == 1 || !busy_.compare_exchange_strong(idle, true)) {
      body(0, rowCount);
      return;
    }
    const int32_t parts = 1 + StartWorkers(wanted - 1);
    if (parts == 1) {
      busy_.store(false);
      body(0, rowCount);
      return;
    }
    KeepWorkersOffCaller(parts - 1);
    TWork work;
    work.body = &body;
    work.rowCount = rowCount;
    const int32_t chunks = parts * kChunksPerThread;
    work.chunk = std::max(minRowsPerBand, (rowCount + chunks - 1) / chunks);
    std::vector<TBand> bands(static_cast<size_t>(parts));
    for (TBand& band : bands) band.work = &work;
    remaining_.store(parts - 1);
    for (int32_t p = 1; p < parts; ++p) {
      Worker& worker = *workers_[p - 1];
      worker.band = &bands[p];
      worker.ticket.fetch_add(1);
      WakeByAddressSingle(&worker.ticket);
    }
    bands[0].Run();
    for (;;) {
      LONG left = remaining_.load();
      if (left == 0) break;
      const DWORD wait = whileWaiting && *whileWaiting ? kParallelRowsWaitTickMs : INFINITE;
      // A wake may come early or for nothing: the count decides.
      if (!WaitOnAddress(&remaining_, &left, sizeof left, wait) && GetLastError() == ERROR_TIMEOUT)
        (*whileWaiting)();
    }
    busy_.store(false);
    for (const TBand& band : bands)
      if (band.failure) std::rethrow_exception(band.failure);
  }

 private:
  struct Worker {
    std::atomic<LONG> ticket{0};  // moved on once per band handed over
    TBand* band = nullptr;
    std::atomic<LONG>* remaining = nullptr;
    HANDLE thread = nullptr;      // kept for its processors
    DWORD_PTR processors = 0;     // the processors it was last allowed (0: the process's)
    uint32_t maskRead = 0;        // the process's mask they were set after (maskReads_)
  };

  TWorkerPool() = default;

  int32_t Processors() {
    if (processors_.load() == 0 || GetTickCount64() - processorsReadAt_.load() >= kParallelRowsMaskAgeMs)
      ReadProcessors();
    return processors_.load();
  }

  // The system wakes a worker on the processor of the thread that woke it, and with the
  // process's processors few it may leave both there for a whole drawing while another processor
  // idles: a drawing on two processors then took twice its time in a third of the runs. The
  // workers a drawing uses are allowed every processor of the process but the caller's (its
  // thread is left free); their processors are set again only when the caller's has changed or
  // the process's mask was read again.
  void KeepWorkersOffCaller(int32_t count) {
    const DWORD_PTR process = processMask_.load();
    if (process == 0) return;
    const DWORD caller = GetCurrentProcessorNumber();
    DWORD_PTR allowed = process;
    if (caller < sizeof(DWORD_PTR) * 8) allowed &= ~(DWORD_PTR(1) << caller);
    // A caller outside the process's processors, or the only one there is: nothing to keep off.
    if (allowed == 0 || allowed == process) allowed = process;
    const uint32_t maskRead = maskReads_.load();
    for (int32_t i = 0; i < count; ++i) {
      Worker& worker = *workers_[size_t(i)];
      if ((worker.processors == allowed && worker.maskRead == maskRead) || !worker.thread) continue;
      worker.processors = SetThreadAffinityMask(worker.thread, allowed) ? allowed : 0;
      worker.maskRead = maskRead;
    }
  }

  // Makes workers until there are `count` (called by the drawing that holds the pool); returns
  // how many there are, at most `count`. When the system refuses one, the drawings stay within
  // those there are: their bands are simply larger.
  int32_t StartWorkers(int32_t count) {
    while (int32_t(workers_.size()) < count) {
      auto worker = std::make_unique<Worker>();
      worker->remaining = &remaining_;
      HANDLE thread = CreateThread(nullptr, 0, WorkerLoop, worker.get(), 0, nullptr);
      if (thread) {
        // The thread runs for the life of the process; its handle sets its processors.
        worker->thread = thread;
        workers_.push_back(std::move(worker));
        continue;
      }
      ceiling_.store(int32_t(workers_.size()) + 1);
      break;
    }
    return std::min(count, int32_t(workers_.size()));
  }

  static DWORD WINAPI WorkerLoop(void* parameter) {
    auto* worker = static_cast<Worker*>(parameter);
    for (LONG seen = 0;;) {
      seen = WaitWhileEquals(worker->ticket, seen);
      worker->band->Run();  // catches everything: nothing may unwind into the platform
      if (worker->remaining->fetch_sub(1) == 1) WakeByAddressSingle(worker->remaining);
    }
  }

  std::atomic<bool> busy_{false};
  std::atomic<int32_t> limit_{0};
  std::atomic<int32_t> ceiling_{kMaxThreads};  // lowered when the system refuses a thread
  std::atomic<int32_t> processors_{0};         // 0 until first read
  std::atomic<DWORD_PTR> processMask_{0};      // the process's affinity mask, 0 until read
  std::atomic<uint32_t> maskReads_{0};         // counts the reads of processMask_
  std::atomic<uint64_t> processorsReadAt_{0};  // GetTickCount64 of the last read
  std::atomic<LONG> remaining_{0};  // workers still running the current drawing's bands
  std::vector<std::unique_ptr<Worker>> workers_;  // each worker's thread holds its own
};

}  // namespace

int32_t ParallelRowThreads() {
  TWorkerPool& pool = TWorkerPool::Instance();
  pool.Prepare();
  return pool.Threads();
}

void SetParallelRowThreadLimit(int32_t threads) { TWorkerPool::Instance().SetLimit(threads); }

void RefreshParallelRowProcessors() { TWorkerPool::Instance().ReadProcessors(); }

void ParallelRows(int32_t rowCount, const std::function<void(int32_t first, int32_t end)>& band,
                  int32_t minRowsPerBand) {
  if (rowCount <= 0) return;
  TWorkerPool::Instance().Run(rowCount, band, std::max<int32_t>(minRowsPerBand, 1), nullptr);
}

void ParallelRows(int32_t rowCount, const std::function<void(int32_t first, int32_t end)>& band,
                  int32_t minRowsPerBand, const std::function<void()>& whileWaiting) {
  if (rowCount <= 0) return;
  TWorkerPool::Instance().Run(rowCount, band, std::max<int32_t>(minRowsPerBand, 1), &whileWaiting);
}

}  // namespace vcl
