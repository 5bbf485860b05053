// Writing and reading a form's window placement (position, normal bounds, minimized and
// maximized positions, window state) in a storage section, under the keys "Flags", "ShowCmd",
// "PixelsPerInch", "MinMaxPos" and "NormPos" (the last two once per screen size and once
// plain, see ini_storage.h).
//
// What a settings file says is checked before it is applied: a normal rectangle without width
// or height is ignored, and one that the monitors' work areas do not hold whole (saved on another
// screen, under a panel put there since, or edited by hand) is moved onto the nearest monitor's
// work area, at the size the window will really have (its tracking sizes, the form's own
// minimum among them); one stored inside a work area is kept inside it at that size. An MDI
// child's is fitted to its MDI client instead.
#pragma once

#include <string>

#include "vcl/runtime/system.h"
#include "vcl/runtime/win.h"

namespace vcl {
class TCustomForm;
}

namespace placement {

// Writes the form window's placement to the section; a form without a window writes nothing.
void SaveWindowPlacement(vcl::TCustomForm* form, vcl::TObject* storage, const std::string& section);
// Applies the position (loadPosition) and the window state (loadState) stored in the section.
// A section without a stored position leaves the form where it is; so does a stored
// resolution other than the screen's.
void LoadWindowPlacement(vcl::TCustomForm* form, vcl::TObject* storage, const std::string& section, bool loadState,
                         bool loadPosition);

// The rectangle (screen coordinates) moved and, where it is larger, shrunk onto the work area of
// the monitor nearest to it, unless the monitors' work areas already hold all of it.
RECT FitOntoDesktop(const RECT& rect);
// The rectangle moved and, where it is larger, shrunk into the area.
RECT FitInto(const RECT& rect, const RECT& area);

}  // namespace placement
