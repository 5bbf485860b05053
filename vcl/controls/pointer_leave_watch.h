// Tells a window when the pointer has left its client area, as the platform's leave tracking
// does, but watches from a thread of its own. The platform's tracking polls the window's own
// thread (a system timer and two hit tests every hover time) for as long as the pointer rests on
// the window, so a program waiting under a resting pointer woke several times a second.
#pragma once

#include "vcl/runtime/win.h"

namespace vcl {

// Watches one window at a time: the window gets one WM_MOUSELEAVE once the pointer is outside its
// client area (while it does not hold the mouse capture). Watching another window tells the one
// watched before that it was left, as the platform does. False when the watch could not start.
bool WatchPointerLeave(HWND wnd);

// A window that goes stops being watched.
void StopWatchingPointerLeave(HWND wnd);

}  // namespace vcl
