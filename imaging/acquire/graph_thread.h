// A media graph's own thread: every call into the graph is made there, one at a time, and the
// caller waits for each no longer than a deadline. The platform's parser has been seen to wait
// for ever on a damaged file, and its graph to hang under load: past the deadline the caller
// goes on, and the graph is left to the thread, which lets it go should the call ever return.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "vcl/runtime/win.h"

namespace imaging {

class TGraphThread {
 public:
  // How long the caller waits for one call.
  static std::atomic<DWORD> CallDeadline;
  // Called on the graph's thread before each call handed to it, with the call's name ("connect",
  // "run", "pause", "stop", "state", "seek", ...); for tests: a graph that hangs.
  static std::function<void(const char* call)> CallProbe;
  // The calls handed to the thread and what it lets go at its end (shared with it).
  struct TShared;

  TGraphThread();
  // Tells the thread to end and, unless it was left behind, waits for it up to CallDeadline.
  // On the thread itself (the graph let go there) it only tells it.
  ~TGraphThread();
  TGraphThread(const TGraphThread&) = delete;
  TGraphThread& operator=(const TGraphThread&) = delete;

  // Makes `call` on the thread; on the thread itself (a call made by another call) at once.
  // False when the thread could not be made, when the call did not return within CallDeadline
  // (the thread is then left behind), and at once after that.
  bool Call(const char* name, std::function<void()> call);
  // False once a call did not return in time.
  bool Answering() const { return !leftBehind_.load(); }
  // Leaves the thread behind: it takes no more calls, and makes `last` (letting the graph go)
  // once any call it is in returns, then ends.
  void Leave(std::function<void()> last);

 private:
  std::shared_ptr<TShared> shared_;
  // To wait for the thread's end; empty when it could not be made.
  HANDLE handle_ = nullptr;
  DWORD threadId_ = 0;
  std::atomic<bool> leftBehind_{false};
  // One caller's call at a time.
  std::mutex callLock_;
};

}  // namespace imaging
