// The three slot palettes' places in the result view. The form data stacks them down the view's
// left edge for 96 dpi; at a larger text size on a smaller screen the scaled column is taller
// than the view, and each palette pulled inside alone lay over the one above it, whose controls
// the clicks then missed. A palette the user has not moved keeps its designed place where the
// view holds it clear of the others, else takes the first free place, down the columns from the
// left; one moved from where it was put (the user's drag) stays where it was moved, kept inside
// the view, and the others make room for it.
#ifndef MERGEON_APP_PALETTE_PLACEMENT_H
#define MERGEON_APP_PALETTE_PLACEMENT_H

#include <vector>

#include "vcl/controls/controls.h"

namespace app {

// Keeps a palette inside the view's client: flush with an edge it crossed; a palette larger than
// the view ends with a negative left or top.
void ClampPalette(vcl::TControl* palette, vcl::TWinControl* view);

class TPalettePlacement {
 public:
  // Takes the palettes' places as laid out now (the form data's, scaled) as the designed ones;
  // the order is the one in which they are given room.
  void Record(const std::vector<vcl::TControl*>& palettes);
  bool Recorded() const { return !palettes_.empty(); }
  // Places every palette, shown or not (one opened later then appears where it was given room),
  // for the view's client as it is now.
  void Place(vcl::TWinControl* view);

 private:
  struct TPalette {
    vcl::TControl* control;
    int designedLeft, designedTop;
    // Where the placement put it last: a palette found elsewhere was moved (the user's drag).
    int givenLeft, givenTop;
    bool moved;
  };
  std::vector<TPalette> palettes_;
};

}  // namespace app

#endif  // MERGEON_APP_PALETTE_PLACEMENT_H
