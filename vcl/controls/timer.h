// TTimer: fires OnTimer every Interval milliseconds on the thread that started it, through a
// window timer of a hidden utility window and the message loop. The timers of a thread share
// that thread's window, each under an identifier of its own. Disabling the timer, changing
// it or freeing it from inside its own OnTimer is safe.
#pragma once

#include <cstdint>

#include "vcl/classes/component.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/runtime/win.h"

namespace vcl {

struct TMessage;

class TTimer : public TComponent {
  VCL_CLASS(TTimer, TComponent)
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Milliseconds between ticks; 0 stops the timer. Default 1000.
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t value);

  // Fired at every tick while the timer is enabled; it may be set at any time.
  TNotifyEvent OnTimer;

 protected:
  // A timer that starts disabled (Enabled false) asks the platform for nothing until enabled.
  TTimer(TComponent* owner, bool enabled);
  void Loaded() override;
  // One tick: fires OnTimer.
  virtual void Timer();

 private:
  void UpdateTimer();
  // Stops the platform's timer if it is set (a timer not set is not asked to stop).
  void StopPlatformTimer();
  // The messages of a thread's timer window.
  static void TimerWindowMessage(TMessage& message);

  HWND window_ = nullptr;  // the timer window of the thread that first started this timer
  UINT_PTR id_ = 0;
  uint32_t interval_ = 1000;
  bool enabled_ = true;
  bool running_ = false;  // the platform's timer is set
};

// The requests to start or stop a platform timer that all timers made, counted for tests:
// each is a round trip to the window server.
uint64_t TimerRequestsMade();

}  // namespace vcl
