// The text the platform's message box is given. The box wraps its text at spaces only: a word
// wider than the screen (a long path in an error) makes the box wider than the screen, centred
// past both of its edges, its caption and buttons out of reach.
#pragma once

#include <string>

#include "vcl/runtime/win.h"

namespace vcl {

// The text with each word wider than `maxWidth` pixels in `font` broken into lines that fit,
// after a path's separator where the line has one; the rest as it is.
std::u16string BreakWordsWiderThan(const std::u16string& text, HFONT font, int maxWidth);

// The text as the platform's message box shows it whole on the work area: no word wider than half
// the work area in the box's font, as the library's own message dialog wraps at half the screen.
std::u16string MessageBoxText(const std::u16string& text);

}  // namespace vcl
