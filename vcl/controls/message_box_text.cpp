#include "vcl/controls/message_box_text.h"

#include <algorithm>
#include <string>

namespace vcl {

namespace {

// The width of a run of text in the font selected into the DC.
int RunWidth(HDC dc, const char16_t* run, int length) {
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(run), length, &size);
  return size.cx;
}

// How many characters of the run, from its start, fit into `maxWidth` (at least one, so that a
// single glyph wider than the room still moves on), ending after a path's separator when one
// lies in that part past its first character.
int PieceLength(HDC dc, const char16_t* run, int length, int maxWidth) {
  INT fit = 0;
  SIZE size{};
  GetTextExtentExPointW(dc, reinterpret_cast<LPCWSTR>(run), length, maxWidth, &fit, nullptr, &size);
  fit = std::clamp<int>(fit, 1, length);
  if (fit == length) return fit;
  for (int end = fit; end > 1; --end)
    if (run[end - 1] == u'\\' || run[end - 1] == u'/') return end;
  return fit;
}

}  // namespace

std::u16string BreakWordsWiderThan(const std::u16string& text, HFONT font, int maxWidth) {
  if (maxWidth <= 0 || text.empty()) return text;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  std::u16string shown;
  shown.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    // A word runs to the next space or line end; those stay as they are.
    const size_t end = std::min(text.find_first_of(u" \t\r\n", at), text.size());
    if (end == at) {
      shown += text[at++];
      continue;
    }
    const char16_t* word = text.data() + at;
    int length = static_cast<int>(end - at);
    while (RunWidth(dc, word, length) > maxWidth) {
      const int piece = PieceLength(dc, word, length, maxWidth);
      shown.append(word, word + piece);
      shown += u'\n';
      word += piece;
      length -= piece;
    }
    shown.append(word, word + length);
    at = end;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return shown;
}

std::u16string MessageBoxText(const std::u16string& text) {
  // The message font exactly as the platform reports it (not DesktopNonClientMetrics): the
  // platform's message box draws the text in it, so the breaks are measured in it too.
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return text;
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  if (!font) return text;
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), 0};
  std::u16string shown = BreakWordsWiderThan(text, font, (area.right - area.left) / 2);
  DeleteObject(font);
  return shown;
}

}  // namespace vcl
