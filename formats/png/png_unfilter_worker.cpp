#include "formats/png/png_unfilter_worker.h"

#include <cstring>
#include <mutex>
#include <utility>

#include "formats/png/png_row_filters.h"
#include "vcl/runtime/address_wait.h"

namespace formats {

namespace {
// Rings let go of, kept for the next loads: a ring of fresh memory would be mapped anew on every
// load of a large picture. Loads on several threads at once each take their own.
constexpr size_t kPNGSpareRings = 2;
std::mutex spareRingsLock;
std::vector<std::vector<uint8_t>>& SpareRings() {
  static auto* rings = new std::vector<std::vector<uint8_t>>;  // never destroyed: loads may outlive main
  return *rings;
}

std::vector<uint8_t> TakeRing(size_t bytes) {
  std::vector<uint8_t> ring;
  {
    std::lock_guard<std::mutex> hold(spareRingsLock);
    if (!SpareRings().empty()) {
      ring = std::move(SpareRings().back());
      SpareRings().pop_back();
    }
  }
  // A kept ring larger than this load needs serves it as it is.
  if (ring.size() < bytes) ring.resize(bytes);
  return ring;
}

void GiveBackRing(std::vector<uint8_t> ring) {
  std::lock_guard<std::mutex> hold(spareRingsLock);
  if (SpareRings().size() < kPNGSpareRings) SpareRings().push_back(std::move(ring));
}

// The thread that unfilters behind the inflater, made when a load first needs it and kept: a
// thread made for every load would map its stacks afresh each time. One load uses it at a
// time; a load that finds it busy (another thread's) unfilters its rows itself.
class TPNGUnfilterThread {
 public:
  static TPNGUnfilterThread& Instance() {
    static auto* thread = new TPNGUnfilterThread();  // never destroyed: the thread outlives main
    return *thread;
  }

  // Starts `job` on the thread; false when the thread is busy or could not be made.
  bool Start(TPNGUnfilterWorker* job) {
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true)) return false;
    if (!thread_) thread_ = CreateThread(nullptr, 0, Loop, this, 0, nullptr);
    if (!thread_) {
      busy_.store(false);
      return false;
    }
    job_ = job;
    ticket_.fetch_add(1);
    WakeByAddressSingle(&ticket_);
    return true;
  }

  // Called by the job's last step on the thread: the thread is free again.
  void Done() { busy_.store(false); }

 private:
  static DWORD WINAPI Loop(void* parameter) {
    auto* self = static_cast<TPNGUnfilterThread*>(parameter);
    for (LONG seen = 0;;) {
      seen = vcl::WaitWhileEquals(self->ticket_, seen);
      self->job_->Run();
    }
  }

  std::atomic<bool> busy_{false};
  std::atomic<LONG> ticket_{0};
  TPNGUnfilterWorker* job_ = nullptr;
  HANDLE thread_ = nullptr;  // made under busy_, by the load that holds the thread
};
}  // namespace

TPNGUnfilterWorker::TPNGUnfilterWorker(std::vector<uint8_t*> lines, size_t size, size_t bytesPerPixel,
                                       size_t rowsPerSlot)
    : lines_(std::move(lines)),
      size_(size),
      stride_(size + 1),
      bytesPerPixel_(bytesPerPixel),
      rowsPerSlot_(rowsPerSlot),
      ring_(TakeRing(kSlots * rowsPerSlot * (size + 1))),
      above_(size, 0) {
  running_ = TPNGUnfilterThread::Instance().Start(this);
}

TPNGUnfilterWorker::~TPNGUnfilterWorker() {
  if (running_) {
    // The job's loop ends at the next hand-over it sees, then says it has left.
    stopping_.store(true);
    handed_.fetch_add(1);
    WakeByAddressSingle(&handed_);
    for (bool left = left_.load(); !left; left = left_.load()) WaitOnAddress(&left_, &left, sizeof left, INFINITE);
  }
  GiveBackRing(std::move(ring_));
}

uint8_t* TPNGUnfilterWorker::NextSlot() {
  const LONG handed = handed_.load();
  for (LONG done = done_.load(); handed - done >= LONG(kSlots); done = done_.load())
    WaitOnAddress(&done_, &done, sizeof done, INFINITE);
  return ring_.data() + size_t(handed % LONG(kSlots)) * rowsPerSlot_ * stride_;
}

void TPNGUnfilterWorker::Hand(size_t rows) {
  slotRows_[size_t(handed_.load() % LONG(kSlots))] = rows;
  handed_.fetch_add(1);
  WakeByAddressSingle(&handed_);
}

bool TPNGUnfilterWorker::Finish() {
  const LONG handed = handed_.load();
  for (LONG done = done_.load(); done != handed; done = done_.load())
    WaitOnAddress(&done_, &done, sizeof done, INFINITE);
  return !failed_.load();
}

void TPNGUnfilterWorker::UnfilterSlot(size_t slot) {
  // After an unknown filter nothing below it is unfiltered: the load fails.
  if (failed_.load()) return;
  uint8_t* first = ring_.data() + slot * rowsPerSlot_ * stride_;
  const uint8_t* above = above_.data();
  const uint64_t top = rowsDone_.load();
  for (size_t k = 0; k < slotRows_[slot]; ++k) {
    uint8_t* filtered = first + k * stride_;
    if (!UnfilterPNGRowSwapped(filtered[0], filtered + 1, above, size_, bytesPerPixel_, lines_[size_t(top + k)])) {
      failed_.store(true);
      return;
    }
    above = filtered + 1;
    // Published row by row: the caller reports each row as it is done.
    rowsDone_.store(top + k + 1);
  }
  if (slotRows_[slot] > 0) std::memcpy(above_.data(), above, size_);
}

void TPNGUnfilterWorker::Run() {
  for (LONG done = 0;;) {
    vcl::WaitWhileEquals(handed_, done);
    if (stopping_.load()) break;
    UnfilterSlot(size_t(done % LONG(kSlots)));
    done_.store(++done);
    WakeByAddressSingle(&done_);
  }
  // The thread is free before the load may go on (and free this job).
  TPNGUnfilterThread::Instance().Done();
  left_.store(true);
  WakeByAddressSingle(&left_);
}

}  // namespace formats
