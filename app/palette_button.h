// A button of the slot palettes: a skinned bit button, so that it has a window of its own and
// takes the keys as the form's other buttons do (a Tab stop, Space and Enter press it, the
// focus shown), placed as the flat buttons the palettes always showed: a glyph or
// a caption alone, centred with the halves rounded down. The bit button's own layout rounds
// up, which puts an even glyph a pixel lower and a caption a pixel apart.
#pragma once

#include "skin/controls/bit_button.h"

namespace app {

class TPaletteButton : public skin::TsBitBtn {
  VCL_CLASS(TPaletteButton, skin::TsBitBtn)
  explicit TPaletteButton(vcl::TComponent* owner);
  ~TPaletteButton() override;

  vcl::TRect CaptionRect() override;
  vcl::TRect GlyphRect() override;

 protected:
  // The skin's hot face shows the focus and the pointer alike: a dotted frame round the glyph or
  // caption, as the form's other buttons draw round theirs, tells the focus apart.
  void PrepareCache() override;
};

}  // namespace app
