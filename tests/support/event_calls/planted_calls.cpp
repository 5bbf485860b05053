// Calls of an application's event planted for the check of the one way to fire it
// (tests/event_calls_test.py): built with no PLANT_* defined it must compile (the helpers' own
// calls); built with any one PLANT_* defined it must not, whatever name the event goes by.
#include "vcl/runtime/events.h"

namespace planted {

struct TObject {};
using TNotifyEvent = vcl::TEventSlot<void(TObject* sender)>;
using TProgressEvent = vcl::TEventSlot<void(TObject* sender, int per)>;

struct TControl {
  TNotifyEvent OnClick;
  TProgressEvent OnProgress;
  vcl::TAliveFlag AliveFlag() { return alive; }
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// The allowed ways: the helpers, which call a copy and tell who still lives.
inline void Fire(TControl& control) {
  vcl::FireEvent(control.OnClick, nullptr);
  if (!vcl::FireEventWatching(control.OnProgress, {control.AliveFlag()}, nullptr, 50)) return;
  TNotifyEvent copy = control.OnClick;  // copied, tested and assigned as before
  if (copy) control.OnClick = nullptr;
}

#ifdef PLANT_PARAMETER
// A handler handed in as a parameter.
inline void Report(const TProgressEvent& progress, TObject* sender) { progress(sender, 10); }
#endif

#ifdef PLANT_REFERENCE_MEMBER
// A reference member holding the event of another object.
struct TReporter {
  const TProgressEvent& event;
  void Report() { event(nullptr, 20); }
};
#endif

#ifdef PLANT_CONDITIONAL_COPY
// A copy chosen by ?: between two events.
inline void Enter(TControl& control, bool entering) {
  const TNotifyEvent& handler = entering ? control.OnClick : TNotifyEvent();
  if (handler) handler(nullptr);
}
#endif

#ifdef PLANT_SAVED_HANDLER
// A handler saved under another name when a component took the event over.
struct TTakeOver {
  TNotifyEvent savedClick;
  void Click(TObject* sender) {
    if (savedClick) savedClick(sender);
  }
};
#endif

#ifdef PLANT_RECORD_COPY
// A copy in a record handed to a routine.
struct TContext {
  TProgressEvent OnProgress;
  TObject* Sender = nullptr;
};
inline void RowsDone(const TContext& context) { context.OnProgress(context.Sender, 30); }
#endif

#ifdef PLANT_LAMBDA
// A lambda holding the event, wrapped in another callable.
inline void Bands(TControl& control) {
  auto report = [event = control.OnProgress](int done) { event(nullptr, done); };
  report(40);
}
#endif

}  // namespace planted
