// Tells a window when the pointer leaves it, by the platform's own leave tracking while the
// pointer moves. The platform's tracking polls the window's thread (a system timer and two hit
// tests every hover time) for as long as the pointer rests on the window, so a program waiting
// under a resting pointer woke several times a second: once the pointer has rested for a hover
// time, the platform's tracking is cancelled and a watcher thread looks at the pointer instead,
// without asking the window anything, until the pointer leaves (the window then hears it as from
// the platform) or moves on the window (its next move arms the platform's tracking again).
#pragma once

#include "vcl/runtime/win.h"

namespace vcl {

// Asks for one WM_MOUSELEAVE (or WM_NCMOUSELEAVE for `nonClient`) once the pointer leaves `wnd`'s
// client area (its frame). Called on each pointer move over the window; one window is tracked at
// a time, and asking for another tells the one tracked before that it was left, as the platform
// does.
void TrackPointerLeave(HWND wnd, bool nonClient);

// A window that goes stops being tracked, without a word.
void ForgetPointerLeave(HWND wnd);

}  // namespace vcl
