// Text of right-to-left and joining scripts (Hebrew, Arabic, their marks) in the memo's
// characters: which characters need the platform's script shaping, the order a line's runs show
// in, and runs shaped, measured and drawn as the platform's own text output draws them.
// The memo keeps one byte a character in the code page of the system; only a single-byte code
// page has such characters here (a double-byte one keeps the plain path).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/runtime/win.h"

#include <usp10.h>

namespace imaging {

// The character of the system's code page as UTF-16.
WCHAR WideOfCodePageChar(char c);
// Whether the code page holds any character of a script that is shaped or reordered.
bool CodePageHasComplexScripts();
// Whether the character belongs to such a script (letters, marks, their digits and signs).
bool IsComplexCodePageChar(char c);

// A run of a line's characters [from, to) (indices into the line) of one script item and one
// part: its bidi level (odd: right to left) and the platform's analysis for shaping it.
struct TScriptRun {
  int32_t from = 0, to = 0;
  int32_t level = 0;
  SCRIPT_ANALYSIS analysis{};
};

// The line's runs, split at the script items of a left-to-right paragraph (as the platform's
// text output orders a string) and wherever `partOf` changes (a format), in stored order; and
// the order they show in, left to right, as indices into those runs.
std::vector<TScriptRun> ScriptRunsOfLine(const std::u16string& line, const std::vector<int32_t>& partOf);
std::vector<int32_t> VisualRunOrder(const std::vector<TScriptRun>& runs);

// A run shaped in the font selected into the device context: glyphs in the order they are drawn,
// their advances and offsets, and each character's share of the width.
struct TShapedRun {
  std::vector<WORD> glyphs;
  std::vector<int> advances;
  std::vector<GOFFSET> offsets;
  std::vector<int> charWidths;  // per character, in stored order
  SCRIPT_ANALYSIS analysis{};
  int32_t width = 0;
  bool shaped = false;  // false: the platform could not shape it (then nothing is drawn)
};
TShapedRun ShapeRun(HDC dc, const WCHAR* text, int32_t length, const SCRIPT_ANALYSIS& analysis);
// The characters' widths of a piece of text shaped in context, each script item of it on its own.
std::vector<int> ShapedCharWidths(HDC dc, const std::u16string& text);
// Draws a shaped run with its left edge at x, on the baseline y (the device's text alignment).
void DrawShapedRun(HDC dc, int32_t x, int32_t y, const RECT& clip, const TShapedRun& run);

}  // namespace imaging
