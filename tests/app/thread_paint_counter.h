// The paints each window of the test's thread is given while counting, whether taken from the
// queue or sent (as a repaint done at once sends them), seen by hooks on the thread for as long
// as the counter lives. One counter at a time.
#pragma once

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "vcl/runtime/win.h"

namespace app_test {

class TThreadPaintCounter {
 public:
  // `messages`: the paint messages counted (WM_PAINT alone, say, or the frame's and erase's too).
  explicit TThreadPaintCounter(std::vector<UINT> messages) : messages_(std::move(messages)) {
    active_ = this;
    taken_ = SetWindowsHookExW(WH_GETMESSAGE, NoteTaken, nullptr, GetCurrentThreadId());
    sent_ = SetWindowsHookExW(WH_CALLWNDPROC, NoteSent, nullptr, GetCurrentThreadId());
  }
  ~TThreadPaintCounter() {
    for (HHOOK hook : {taken_, sent_})
      if (hook) UnhookWindowsHookEx(hook);
    active_ = nullptr;
  }
  TThreadPaintCounter(const TThreadPaintCounter&) = delete;
  TThreadPaintCounter& operator=(const TThreadPaintCounter&) = delete;

  // Counts from nothing.
  void Start() {
    byWindow_.clear();
    counting_ = true;
  }
  // Stops counting, or goes on from what was counted.
  void SetCounting(bool counting) { counting_ = counting; }
  std::map<HWND, int>& ByWindow() { return byWindow_; }

 private:
  void Note(HWND wnd, UINT message) {
    if (counting_ && std::find(messages_.begin(), messages_.end(), message) != messages_.end()) ++byWindow_[wnd];
  }
  static LRESULT CALLBACK NoteTaken(int code, WPARAM removed, LPARAM param) {
    if (code == HC_ACTION && removed == PM_REMOVE && active_) {
      const auto* msg = reinterpret_cast<const MSG*>(param);
      active_->Note(msg->hwnd, msg->message);
    }
    return CallNextHookEx(nullptr, code, removed, param);
  }
  static LRESULT CALLBACK NoteSent(int code, WPARAM wParam, LPARAM param) {
    if (code == HC_ACTION && active_) {
      const auto* sent = reinterpret_cast<const CWPSTRUCT*>(param);
      active_->Note(sent->hwnd, sent->message);
    }
    return CallNextHookEx(nullptr, code, wParam, param);
  }

  static inline TThreadPaintCounter* active_ = nullptr;
  std::vector<UINT> messages_;
  bool counting_ = false;
  std::map<HWND, int> byWindow_;
  HHOOK taken_ = nullptr, sent_ = nullptr;
};

}  // namespace app_test
