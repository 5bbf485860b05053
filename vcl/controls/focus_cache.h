// The window with this thread's keyboard focus, as GetFocus answers, asked of the window server
// once until the focus may have moved. Painting asks it many times for one input (each skinned
// face looks whether it is focused), and every question is a round trip to the server.
//
// The answer is forgotten whenever a window of this library (a control's own, a subclassed one,
// or a combo box's edit or list) hears that it gains or loses the focus, is activated, enabled,
// shown or hidden, made or destroyed. The platform tells both windows of every move of the
// focus, whatever moved it (a control, the platform, the display activating another window or
// program), so a move to or from a window of ours is always heard; taking a message from the
// queue moves nothing by itself. A move between two windows that are not ours may not be
// heard, and the answer then names the wrong one of them, but only windows of ours are
// compared with it (FocusIs); a window of ours made since is never taken for that answer.
#pragma once

#include <cstdint>

#include "vcl/runtime/win.h"

namespace vcl {

// Whether `wnd` (a window of this library) has this thread's keyboard focus.
bool FocusIs(HWND wnd);

// Called by the window procedures of this library for each message, before and after handling
// it: messages that may come with a move of the focus make it be asked again.
void NoteFocusMessage(UINT msg);

// The questions FocusIs asked of the window server, counted for tests.
uint64_t FocusQuestionsAsked();

}  // namespace vcl
