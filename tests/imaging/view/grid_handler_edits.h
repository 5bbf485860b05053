// The thumbnail grid's rows of the handler-edit test: handlers of the grid and of its I/O
// companion that clear the images, delete the image they are handed or replace its picture,
// reached through an acquisition (a source of the acquisition factory's making), images asked
// for by their ID while the grid paints, clicks that select and deselect, and scrolls.
#pragma once

#include <functional>

#include "imaging/view/thumbnail_grid.h"
#include "tests/support/handler_edit_table.h"

namespace grid_handler_edits {

// Frees the grid shown before (with its form), shows a new empty one and returns it.
using TGridMaker = std::function<imaging::TImageMView*()>;

// The companion's acquisition events: an image handed over and after it, the progress
// forwarded from the acquiring object and the companion's own, the finish.
void DriveAcquisition(const TGridMaker& makeGrid, const handler_edits::TEditCase& c);
// The grid's own events: an image asked for by its ID, a selection and a deselection by the
// mouse, the view's change by a scroll, the wheel and the keys.
void DriveGridEvents(const TGridMaker& makeGrid, const handler_edits::TEditCase& c);

}  // namespace grid_handler_edits
