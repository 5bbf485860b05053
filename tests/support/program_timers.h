// The timers the program's own code sets on the test's thread, as a ledger: every SetTimer and
// KillTimer the program's module makes is noted (its import of the two is routed through here),
// and every tick a pump of the test dispatches. A wait for "what the program does a little later
// by itself" then ends once each timer due within that span has ticked or gone, not after the
// whole span: most steps leave no timer due, and the wait is none. Timers of the platform's own
// code (a caret's blink, a common control's) are not the program's and are not in the ledger.
#pragma once

#include "vcl/runtime/win.h"

namespace program_timers {

// Starts the ledger on the calling thread, once; later calls do nothing. A timer set before
// this is not known until it is set again.
void StartLedger();

// A tick the test's pump is about to dispatch (a WM_TIMER message).
void NoteTick(const MSG& message);

// Handles messages until no timer of the program on this thread falls due within `spanMs` of
// the call: each that did has ticked (and, when it ticks on, its next tick lies beyond the span)
// or was killed. Returns at once when the ledger holds none that falls due.
void WaitUntilTimersDueWithinHaveTicked(int spanMs);

}  // namespace program_timers
