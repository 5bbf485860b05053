// The layer palette's three slot groups kept inside the palette's height. The form data lays
// them out for 96 dpi; at a larger text size on a short screen the scaled column is taller than
// the window can be (at 192 dpi on a 1080-line screen the Mask group's buttons lay below the
// window's edge). Each group then gives up the same height from its thumbnail box, the thumbnail
// scaling itself to what is left, and gets it back as the palette grows again.
#ifndef MERGEON_APP_LAYER_PALETTE_FIT_H
#define MERGEON_APP_LAYER_PALETTE_FIT_H

#include <array>

#include "vcl/controls/controls.h"

namespace app {

class TLayerPaletteFit {
 public:
  // One slot's group: the box's frame and thumbnail, which give up height, and the buttons
  // below them, which move up by as much.
  struct TSlot {
    vcl::TControl* group;
    vcl::TControl* frame;
    vcl::TControl* thumbnail;
    vcl::TControl* load;
    vcl::TControl* edit;
  };

  // Takes the groups' places and sizes as laid out now (the form data's, scaled) as the designed
  // ones, and the room below the last group within a palette of paletteHeight.
  void Record(const std::array<TSlot, 3>& slots, int paletteHeight);
  bool Recorded() const { return recorded_; }
  // Lays the groups out for a palette of this client height.
  void Fit(int paletteHeight);

 private:
  struct TDesigned {
    int top, height, frameHeight, thumbnailHeight, buttonTop;
  };
  std::array<TSlot, 3> slots_{};
  std::array<TDesigned, 3> designed_{};
  int bottomMargin_ = 0;
  bool recorded_ = false;
};

}  // namespace app

#endif
