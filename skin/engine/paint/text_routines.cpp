/*
 * Thin text helpers over GDI and the canvas: drawing a whole string, measuring, cutting with an
 * ellipsis, and a dotted focus frame. The narrow and wide overloads run the same steps with the A
 * or W call. DrawCanvasText sets the canvas's font and colours on its DC for a single DrawText and
 * then puts the previous ones back.
 */
#include "skin/engine/paint/text_routines.h"

#include "vcl/graphics/colours.h"

namespace skin {

int32_t DrawStrInRect(HDC dc, const std::string& text, const vcl::TRect& rect, uint32_t format) {
  // DrawText may write the rectangle back (with DT_CALCRECT, for instance), so it works on a copy
  // and the caller's const rect is left alone.
  vcl::TRect r = rect;
  return DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

int32_t DrawStrInRect(HDC dc, const std::u16string& text, const vcl::TRect& rect, uint32_t format) {
  vcl::TRect r = rect;
  return DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &r, format);
}

namespace {

// The canvas's font, colours and background mode around one DrawText of either width.
template <class Text>
int32_t DrawCanvasTextOf(vcl::TCanvas* canvas, const Text& text, const vcl::TRect& rect, uint32_t format) {
  HDC dc = canvas->Handle();
  // Each setting is restored in reverse order after drawing, so the DC state the canvas relies on
  // for its later calls is unchanged.
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  const COLORREF oldColour = SetTextColor(dc, static_cast<COLORREF>(vcl::ColorToRGB(canvas->Font()->Color())));
  const bool solid = canvas->Brush()->Style() == vcl::bsSolid;
  const int oldMode = SetBkMode(dc, solid ? OPAQUE : TRANSPARENT);
  COLORREF oldBack = 0;
  if (solid) oldBack = SetBkColor(dc, static_cast<COLORREF>(vcl::ColorToRGB(canvas->Brush()->Color())));
  const int32_t height = DrawStrInRect(dc, text, rect, format);
  if (solid) SetBkColor(dc, oldBack);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
  return height;
}

}  // namespace

int32_t DrawCanvasText(vcl::TCanvas* canvas, const std::string& text, const vcl::TRect& rect, uint32_t format) {
  return DrawCanvasTextOf(canvas, text, rect, format);
}

int32_t DrawCanvasText(vcl::TCanvas* canvas, const std::u16string& text, const vcl::TRect& rect, uint32_t format) {
  return DrawCanvasTextOf(canvas, text, rect, format);
}

int32_t TextWidthOf(vcl::TCanvas* canvas, const std::string& text) { return canvas->TextExtent(text).cx; }

int32_t TextHeightOf(vcl::TCanvas* canvas, const std::string& text) { return canvas->TextExtent(text).cy; }

void GetTextExtentOf(vcl::TCanvas* canvas, const std::string& text, vcl::TSize& size) {
  size = canvas->TextExtent(text);
}

void GetTextExtentOf(vcl::TCanvas* canvas, const std::u16string& text, vcl::TSize& size) {
  SIZE extent{0, 0};
  // A failed measurement is reset to zero rather than keeping whatever the call left in extent.
  if (!GetTextExtentPoint32W(canvas->Handle(), reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()),
                             &extent))
    extent = SIZE{0, 0};
  size = vcl::TSize{extent.cx, extent.cy};
}

void CanvasTextRect(vcl::TCanvas* canvas, const vcl::TRect& rect, int32_t x, int32_t y, const std::string& text) {
  canvas->TextRect(rect, x, y, text);
}

void GetFontTextExtent(HFONT font, const std::string& text, vcl::TSize& size) {
  size = vcl::TSize{0, 0};
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  // The old font is selected back before the screen DC is released.
  HGDIOBJ old = SelectObject(screen, font);
  if (!GetTextExtentPoint32A(screen, text.data(), static_cast<int>(text.size()), &size)) size = vcl::TSize{0, 0};
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
}

std::string CutTextWithEllipsis(vcl::TCanvas* canvas, const std::string& text, int32_t width) {
  std::string result = width > 0 ? text : std::string();
  // A width of 0 or less gives an empty text. A text that already fits is measured only once.
  if (result.empty() || TextWidthOf(canvas, result) <= width) return result;
  while (!result.empty() && TextWidthOf(canvas, result + "...") > width) result.pop_back();
  return result.empty() ? result : result + "...";
}

void DrawDottedFocusRect(vcl::TCanvas* canvas, const vcl::TRect& rect) {
  constexpr vcl::TColor black = 0, white = 0xFFFFFF;
  const int32_t width = rect.right - rect.left;
  const int32_t steps = (rect.bottom - rect.top) / 3;
  // Dots go at left + 3i for i up to width / 3, so a 10-wide rect gets x = 0, 3, 6, 9 from left.
  // Corner pixels can be set by both loops.
  for (int32_t i = 0; i <= width / 3; ++i) {
    const int32_t x = rect.left + 3 * i;
    canvas->SetPixels(x, rect.top, black);
    canvas->SetPixels(x, rect.bottom, black);
    canvas->SetPixels(x - 1, rect.top - 1, white);
    canvas->SetPixels(x - 1, rect.bottom - 1, white);
  }
  for (int32_t k = 0; k <= steps; ++k) {
    const int32_t y = rect.top + 3 * k;
    canvas->SetPixels(rect.left, y, black);
    canvas->SetPixels(rect.right, y, black);
    canvas->SetPixels(rect.left - 1, y - 1, white);
    canvas->SetPixels(rect.right - 1, y - 1, white);
  }
}

}  // namespace skin
