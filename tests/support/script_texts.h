// Texts made from the system's code page for the tests of how a script is drawn: the code page's
// letters of its own script (a right-to-left or joined one where it has one), its marks, words of
// them beside digits and Latin; the platform's own drawing of a string (its text output, its
// script path, or the fault a check must catch: each character alone in stored order); and how
// far two drawings' ink differs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screen_capture.h"
#include "vcl/runtime/win.h"

namespace script_texts {

// The code page's own characters past ASCII, sorted by kind: the letters of its script (those of
// a shaped or right-to-left script where it has one), and the marks that sit on letters.
struct TCodePageLetters {
  std::string letters, marks;
  bool complex = false;
};
TCodePageLetters LettersOfCodePage();

// A text in the code page, with what it holds.
struct TScriptText {
  std::string what;
  std::string text;
  bool hasMarks = false;
  bool latinOnly = false;
};
// Two words of the script; Latin, the script and digits; the script with digits inside and Latin
// after; letters with marks (where the code page has marks); and a Latin control.
std::vector<TScriptText> TextsOfCodePage(const TCodePageLetters& cp);

// The code page's text as UTF-16.
std::u16string WideOf(const std::string& text);

// Dark or light, as a threshold sees text on a light background.
bool IsInk(uint32_t rgb);

// Ink of a picture, cut to its bounding box.
struct TInk {
  int width = 0, height = 0;
  std::vector<bool> ink;
};
TInk InkOf(const std::vector<uint32_t>& pixels, int width, int height);
inline TInk InkOf(const screen_test::Capture& c) { return InkOf(c.pixels, c.width, c.height); }

// How far two inks differ: the pixels inked in one only, over those inked in either, their
// boxes laid on each other at the best of a few pixels' shifts (a glyph a pixel taller moves a
// box's corner); 1 when either has no ink or their boxes' sizes differ by more than that.
double InkDistance(const TInk& a, const TInk& b);

// How close the right drawing must come, and how far the planted wrong one must stay.
constexpr double kSameDrawing = 0.2;

// How the platform draws a string: through its text output (ExtTextOut), through its script path
// (as its edit fields: Arabic marks placed on their letters, where the text output gives them an
// advance of their own), or each character alone in stored order (the fault a check must catch).
enum class TPlatformWay { TextOutput, ScriptString, OneByOne };

// The platform's drawing of the string in the font, black on white, at (10, 10) of a white
// picture of the size.
screen_test::Capture PlatformDrawing(HFONT font, const std::u16string& text, TPlatformWay way, int width, int height);

}  // namespace script_texts
