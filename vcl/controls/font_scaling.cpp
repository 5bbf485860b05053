#include "vcl/controls/font_scaling.h"

#include <windows.h>

#include "vcl/graphics/gdiobjects.h"

namespace vcl {

void ScaleFontHeight(TFont& font, int multiplier, int divider, bool readingFormData) {
  if (readingFormData && !font.HeightGiven()) return;
  // The pixel height, not the point size: rounded to whole points at the screen's dpi first
  // (-11 pixels at 120 dpi is 6.6 points, taken as 7), the text grew more than its room.
  font.SetHeight(MulDiv(font.Height(), multiplier, divider));
}

}  // namespace vcl
