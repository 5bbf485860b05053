// The calls into the platform's own procedure of a control's window (the window class's
// procedure before the library took it over), counted per window while they run.
//
// A handler reached from inside such a call (an item measured while the platform's list inserts
// it, a click the platform's control reports while it handles the press) may free the control or
// its form. Destroying the window then would pull it from under the platform's code, which goes
// on with the window once the handler returns. Such a window is handed over instead: it leaves
// its control (no message reaches the control again: the platform's procedure alone hears it),
// is hidden and taken out of its parent, and is destroyed once the outermost platform call for
// it has returned. A window destroyed for any other reason goes at once, as it always did.
#pragma once

#include <vector>

#include "vcl/runtime/win.h"

namespace vcl {

// Runs the platform's procedure for `wnd`, counted.
LRESULT CallPlatformProcedure(WNDPROC procedure, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The windows, `wnd` itself or among its descendants, that the platform's code is running in
// now (and that were not handed over yet).
std::vector<HWND> WindowsThePlatformRunsIn(HWND wnd);

// Takes over a window whose control let go of it while the platform's code runs in it: hides it,
// takes it out of its parent and destroys it when the outermost call returns. Until then its
// messages go to `procedure` alone.
void DestroyWhenThePlatformReturns(HWND wnd, WNDPROC procedure);

// The platform's procedure of a window handed over and not yet destroyed, or nullptr.
WNDPROC HandedOverWindowProcedure(HWND wnd);

}  // namespace vcl
