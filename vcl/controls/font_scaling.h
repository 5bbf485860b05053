// How a control's font scales with its bounds (form data read at another resolution, ScaleBy).
#pragma once

namespace vcl {

class TFont;

// Scales the font's pixel height by multiplier / divider. While form data is being read, a font it
// never sized is the default made for this screen already, not one in the data's pixels, and is
// left alone: scaling it too grew it by the ratio twice (at 144 dpi an "Edit >>" button's caption
// wrapped onto a second line and was cut).
void ScaleFontHeight(TFont& font, int multiplier, int divider, bool readingFormData);

}  // namespace vcl
