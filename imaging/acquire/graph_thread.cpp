#include "imaging/acquire/graph_thread.h"

#include <mutex>
#include <utility>
#include <vector>

#include "vcl/runtime/threads.h"

namespace imaging {

std::atomic<DWORD> TGraphThread::CallDeadline{20000};
std::function<void(const char* call)> TGraphThread::CallProbe;

struct TGraphThread::TShared {
  TShared() : ready(CreateEventW(nullptr, FALSE, FALSE, nullptr)), done(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~TShared() {
    for (HANDLE event : {ready, done})
      if (event) CloseHandle(event);
  }
  TShared(const TShared&) = delete;
  TShared& operator=(const TShared&) = delete;
  bool Made() const { return ready && done; }

  std::mutex lock;
  std::function<void()> job;
  // No more calls come: the thread makes the calls it was left and ends.
  bool ending = false;
  // The thread has ended: a call left to it is made by the one who leaves it.
  bool ended = false;
  std::vector<std::function<void()>> left;
  // A call is waiting; the call returned.
  HANDLE ready, done;
};

namespace {

class TGraphCallsThread : public vcl::TThread {
 public:
  explicit TGraphCallsThread(std::shared_ptr<TGraphThread::TShared> shared)
      : vcl::TThread(true), shared_(std::move(shared)) {
    SetFreeOnTerminate(true);
  }

 protected:
  void Execute() override {
    const bool comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    for (bool ending = false; !ending;) {
      WaitForSingleObject(shared_->ready, INFINITE);
      std::function<void()> job;
      {
        std::lock_guard<std::mutex> hold(shared_->lock);
        job.swap(shared_->job);
      }
      if (job) {
        try {
          job();
        } catch (...) {
          // Nothing may leave the thread; the caller finds what the call left.
        }
        // What the call held of the graph goes within the call.
        job = nullptr;
        SetEvent(shared_->done);
      }
      std::lock_guard<std::mutex> hold(shared_->lock);
      ending = shared_->ending;
    }
    std::vector<std::function<void()>> left;
    {
      std::lock_guard<std::mutex> hold(shared_->lock);
      left.swap(shared_->left);
      shared_->ended = true;
    }
    // The graph may go here, and the owner of this thread with it.
    for (std::function<void()>& call : left) {
      try {
        call();
      } catch (...) {
        // As above.
      }
      call = nullptr;
    }
    if (comInitialized) CoUninitialize();
  }

 private:
  std::shared_ptr<TGraphThread::TShared> shared_;
};

}  // namespace

TGraphThread::TGraphThread() {
  auto shared = std::make_shared<TShared>();
  if (!shared->Made()) return;
  TGraphCallsThread* thread = vcl::NewThread<TGraphCallsThread>(shared);
  // The thread frees itself: its handle is kept apart to wait for its end.
  if (!DuplicateHandle(GetCurrentProcess(), thread->Handle(), GetCurrentProcess(), &handle_, SYNCHRONIZE, FALSE, 0))
    handle_ = nullptr;
  threadId_ = thread->ThreadID();
  shared_ = std::move(shared);
  thread->Start();
}

TGraphThread::~TGraphThread() {
  if (!shared_) return;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->ending = true;
  }
  SetEvent(shared_->ready);
  // A closed graph leaves no thread behind; one that did not answer is not waited for.
  if (handle_) {
    if (!leftBehind_.load() && GetCurrentThreadId() != threadId_) WaitForSingleObject(handle_, CallDeadline.load());
    CloseHandle(handle_);
  }
}

bool TGraphThread::Call(const char* name, std::function<void()> call) {
  if (shared_ && GetCurrentThreadId() == threadId_) {
    call();
    return true;
  }
  if (!shared_) return false;
  if (leftBehind_.load()) {
    // Not made; what it holds of the graph is let go where the graph is.
    Leave([unmade = std::make_shared<std::function<void()>>(std::move(call))] {});
    return false;
  }
  std::lock_guard<std::mutex> oneAtATime(callLock_);
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->job = [name, call = std::move(call)] {
      if (CallProbe) CallProbe(name);
      call();
    };
  }
  SetEvent(shared_->ready);
  if (WaitForSingleObject(shared_->done, CallDeadline.load()) == WAIT_OBJECT_0) return true;
  leftBehind_ = true;
  return false;
}

void TGraphThread::Leave(std::function<void()> last) {
  if (!shared_) return;
  leftBehind_ = true;
  bool ended = false;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->ending = true;
    ended = shared_->ended;
    if (!ended && last) shared_->left.push_back(std::move(last));
  }
  SetEvent(shared_->ready);
  // An ended thread's call returned: the graph answers again, here.
  if (ended && last) last();
}

}  // namespace imaging
