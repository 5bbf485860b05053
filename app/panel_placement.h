// Where the form's in-place panels (the new image's size, the program's notice) lie. They are
// centred over the view, which can put them over an open palette: its controls stay enabled
// beneath, so a click meant for one lands on the panel, and Tab still reaches the hidden ones and
// works them unseen. A panel that would cover a palette takes the free place nearest the centre
// instead; where the view has none, the palettes it covers are disabled while it shows.
#ifndef MERGEON_APP_PANEL_PLACEMENT_H
#define MERGEON_APP_PANEL_PLACEMENT_H

#include <optional>
#include <vector>

#include "vcl/controls/controls.h"

namespace app {

// The place of a panel of `centred`'s size inside an area of `areaWidth` x `areaHeight` that
// overlaps none of `taken`: `centred` itself when it is free, else the free place nearest it
// among those flush with the area's edges or with a taken place; none when there is none.
std::optional<vcl::TRect> FreePanelPlace(const vcl::TRect& centred, int areaWidth, int areaHeight,
                                         const std::vector<vcl::TRect>& taken);

// Moves the shown panel (or none), as the form centred it, clear of the shown palettes, all
// children of `view`, and enables each palette exactly when the panel leaves it uncovered.
void KeepPanelClearOfPalettes(vcl::TControl* panel, vcl::TWinControl* view, const std::vector<vcl::TWinControl*>& palettes);

}  // namespace app

#endif  // MERGEON_APP_PANEL_PLACEMENT_H
