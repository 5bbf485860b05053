// Whether every control of a shown top-level window is within a user's reach, read from the
// window tree (so it works on a window of another process): the window inside the primary
// monitor's work area, every shown control inside its parent's client area (unless the parent
// scrolls), and every enabled one the window a click at its centre reaches (itself or one of its
// children, or, for a control with a smaller window lying inside it, a click beside that window).
// A window its parent keeps wholly under its siblings for good (a working picture under the view
// that shows it) is met by no user and left out.
#pragma once

#include <string>
#include <vector>

#include "vcl/runtime/win.h"

namespace screen_test {

struct TReach {
  // What fails, each named with its place.
  std::vector<std::string> faults;
};

TReach ReachOf(HWND top);

}  // namespace screen_test
