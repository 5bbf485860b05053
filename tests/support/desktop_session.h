// The desktop around the program, as seen from the X side: the window manager's lists and its
// actions (wmctrl, xdotool, xprop), and other programs' windows (xlogo) beside the program's.
// Each command runs on a helper thread while the calling thread handles its messages, so the
// platform answers the window manager meanwhile (it asks the program's windows to take the
// focus, and tells them their new places) as the program's own loop would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/runtime/win.h"

namespace desktop_session {

// "left,top - right,bottom", as failure messages show a rectangle.
std::string RectText(const RECT& r);
// Whether `inner` lies wholly inside `outer`.
bool RectInside(const RECT& inner, const RECT& outer);

// Runs a shell command with the calling thread's messages handled meanwhile; its exit status,
// and what it printed in output.
int RunPumping(const std::string& command, std::string* output = nullptr);
// Empty when a window manager runs on the display; else what the display said of it.
std::string WindowManagerMissing();

// The X window the platform shows a top-level window in; 0 when it has none.
uint64_t XWindowOf(HWND wnd);
// "0x..." as the X tools take a window.
std::string XWindowText(uint64_t xWindow);

// What the window manager lists (_NET_CLIENT_LIST) and calls active (_NET_ACTIVE_WINDOW), and
// the window holding the display's keyboard focus (0 when none could be read).
std::vector<uint64_t> ManagedWindows();
// Handles messages until the window manager lists the X window; false when it did not within the
// milliseconds. A window manager honours a request (an activation, a click's focus, a state)
// only for a window it manages.
bool WaitUntilListed(uint64_t xWindow, int milliseconds);
uint64_t ActiveXWindow();
uint64_t FocusXWindow();
// Whether the X window is override-redirect, out of any window manager's reach.
bool OverrideRedirect(uint64_t xWindow);
// The X window's own rectangle on the display (`frame` false), or the window manager's frame
// around it (true), as xwininfo reads them from the server; empty when it could not be read.
RECT XWindowRect(uint64_t xWindow, bool frame);

// The windows out of the window manager's reach (override-redirect) that other programs show
// over the area: the window manager's own notices (the workspace's name on a switch) and panels.
std::vector<uint64_t> PopupsOfOtherProgramsOver(const RECT& area);

// Another program's window (xlogo) on the display for as long as this lives; ended by its own
// process id.
class TOtherProgram {
 public:
  // xlogo at the X geometry "WxH+X+Y"; Window() is 0 when it did not show.
  explicit TOtherProgram(const std::string& geometry);
  ~TOtherProgram();
  TOtherProgram(const TOtherProgram&) = delete;
  TOtherProgram& operator=(const TOtherProgram&) = delete;
  uint64_t Window() const { return window_; }

 private:
  std::string pid_;
  uint64_t window_ = 0;
};

}  // namespace desktop_session
