// Whether a top-level window a user is shown fits the screen: the whole window (caption, its
// buttons, the frame) inside the primary monitor's work area, and every control shown in it whole
// inside its parent's client area, its caption whole inside it. On a short screen at a raised
// text size a dialog laid out in pixels at 96 dpi, or one that grew with the text past the
// screen's height, leaves a button below the screen's edge or a caption cut.
#pragma once

#include <string>
#include <vector>

#include "vcl/runtime/win.h"

namespace screen_test {

// What does not fit, one line each ("button \"OK\" reaches 12 px below the dialog's client area"):
// empty when all of it fits. Controls in a window with scroll bars are reached by scrolling.
std::vector<std::string> WindowFitFaults(HWND window);

// The part of WindowFitFaults about the window's own frame: empty when the whole window lies
// inside the work area.
std::string OutsideWorkArea(HWND window);

// The primary monitor's work area.
RECT PrimaryWorkArea();

}  // namespace screen_test
