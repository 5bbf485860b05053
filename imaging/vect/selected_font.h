// Text helpers the vector layer's drawing and measuring share: a font selected into a device
// context for one drawing, and the size of a line of text in the selected font.
#pragma once

#include <algorithm>
#include <string>

#include "vcl/runtime/win.h"

namespace imaging {

// The largest font drawn, in pixels of height or of width: the platform renders each glyph
// whole, so a font millions of pixels large (a damaged file's, or a text box that tall) would
// take minutes and all memory. Larger ones are drawn at this size; the record keeps its own.
constexpr int32_t kLargestDrawnFont = 4096;

inline LOGFONTA DrawnFont(LOGFONTA log) {
  log.lfHeight = std::clamp<LONG>(log.lfHeight, -kLargestDrawnFont, kLargestDrawnFont);
  log.lfWidth = std::clamp<LONG>(log.lfWidth, -kLargestDrawnFont, kLargestDrawnFont);
  return log;
}

// Selects a font made from a record's LOGFONTA into a device context for one drawing and puts
// the previous font back afterwards.
class TSelectedFont {
 public:
  TSelectedFont(HDC dc, const LOGFONTA& log) : dc_(dc) {
    const LOGFONTA drawn = DrawnFont(log);
    font_ = CreateFontIndirectA(&drawn);
    previous_ = font_ ? SelectObject(dc, font_) : nullptr;
  }
  ~TSelectedFont() {
    if (previous_) SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
  }
  TSelectedFont(const TSelectedFont&) = delete;
  TSelectedFont& operator=(const TSelectedFont&) = delete;

 private:
  HDC dc_;
  HFONT font_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

inline SIZE TextSize(HDC dc, const std::string& text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
  return size;
}

}  // namespace imaging
