/*
 * Builds test texts from the system's ANSI code page and compares drawings of them as ink masks.
 * LettersOfCodePage sorts the code page's upper bytes into shaped-script letters, marks and plain
 * letters, and TextsOfCodePage makes words and mixed texts of them. PlatformDrawing draws a string
 * on white by the platform's text output, its script-string path or one character at a time. InkOf
 * cuts a drawing's dark pixels to their bounding box, and InkDistance scores two cuts from 0 (the
 * same) to 1.
 */
#include "tests/support/script_texts.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/support/drawn_on_white.h"

#include <usp10.h>

namespace script_texts {

std::u16string WideOf(const std::string& text) {
  std::u16string wide(text.size(), u'\0');
  // Each byte yields at most one UTF-16 unit, so the buffer is large enough; a failed conversion
  // returns 0 and leaves the string empty.
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), reinterpret_cast<LPWSTR>(wide.data()),
                                    int(wide.size()));
  wide.resize(size_t(std::max(0, n)));
  return wide;
}

TCodePageLetters LettersOfCodePage() {
  TCodePageLetters found;
  std::string plain;
  // Bytes below 0x80 are ASCII, shared by the code pages, so only the upper half can hold the
  // script's letters.
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = char(b);
    WCHAR w = 0;
    // Bytes that do not convert alone are skipped.
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &c, 1, &w, 1) != 1) continue;
    WORD type1 = 0, type3 = 0;
    GetStringTypeW(CT_CTYPE1, &w, 1, &type1);
    GetStringTypeW(CT_CTYPE3, &w, 1, &type3);
    const bool complex = ScriptIsComplex(&w, 1, SIC_COMPLEX) == S_OK;
    // A nonspacing mark is kept only when complex; other marks are dropped, never counted as
    // letters.
    if (type3 & C3_NONSPACING) {
      if (complex) found.marks += c;
    } else if (type1 & C1_ALPHA) {
      (complex ? found.letters : plain) += c;
    }
  }
  // In the order of their script's alphabet, as Unicode has it.
  auto byUnicode = [](char a, char b) {
    WCHAR wa = 0, wb = 0;
    MultiByteToWideChar(CP_ACP, 0, &a, 1, &wa, 1);
    MultiByteToWideChar(CP_ACP, 0, &b, 1, &wb, 1);
    return wa < wb;
  };
  for (std::string* kind : {&found.letters, &found.marks, &plain}) std::sort(kind->begin(), kind->end(), byUnicode);
  // Marks without shaped letters still leave the code page marked not complex.
  found.complex = !found.letters.empty();
  if (!found.complex) {
    // The script most of the code page's other letters belong to (a sign such as the micro sign
    // aside): those of the Unicode block that holds the most of them.
    std::map<int, std::string> byBlock;
    for (char c : plain) {
      WCHAR w = 0;
      MultiByteToWideChar(CP_ACP, 0, &c, 1, &w, 1);
      // The key is the 256-code-point block: U+00E9 falls in block 0x00, U+0416 in 0x04. Only a
      // strictly larger block replaces the last, so on a tie the lower block wins.
      byBlock[w >> 8] += c;
    }
    for (const auto& [block, letters] : byBlock)
      if (letters.size() > found.letters.size()) found.letters = letters;
  }
  return found;
}

namespace {

// A word of the script's letters, in the code page's order, from the given letter on.
std::string WordOfLetters(const std::string& letters, size_t from, size_t length) {
  std::string word;
  // Indices wrap: with 6 letters, from 7 for length 5 takes letters 1, 2, 3, 4, 5.
  for (size_t k = 0; k < length && !letters.empty(); ++k) word += letters[(from + k) % letters.size()];
  return word;
}

}  // namespace

std::vector<TScriptText> TextsOfCodePage(const TCodePageLetters& cp) {
  std::vector<TScriptText> texts;
  // With fewer than four letters no text is made, not even the Latin one.
  if (cp.letters.size() < 4) return texts;
  const std::string first = WordOfLetters(cp.letters, 0, 4), second = WordOfLetters(cp.letters, 7, 5);
  texts.push_back({"two words of the script", first + " " + second});
  texts.push_back({"Latin, the script and digits", "abc " + first + " 123"});
  texts.push_back({"the script, digits inside, Latin after", second + " 2024 " + first + " xyz"});
  if (!cp.marks.empty()) {
    std::string marked;
    // Mark k follows letter k+2, so the mark comes after its base letter in stored order.
    for (size_t k = 0; k < std::min<size_t>(3, cp.marks.size()); ++k) marked += std::string(1, cp.letters[k + 2]) + cp.marks[k];
    texts.push_back({"letters with marks", marked + " " + first, true});
  }
  texts.push_back({"Latin only", "Latin text 42", false, true});
  return texts;
}

// A pixel is ink when its channel sum is below 384, darker than mid grey on average.
bool IsInk(uint32_t rgb) { return ((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF)) < 3 * 128; }

TInk InkOf(const std::vector<uint32_t>& pixels, int width, int height) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (IsInk(pixels[size_t(y * width + x)]))
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  TInk cut;
  // A drawing with no ink gives an empty cut, which InkDistance scores 1.
  if (right < 0) return cut;
  cut.width = right - left + 1, cut.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) cut.ink.push_back(IsInk(pixels[size_t(y * width + x)]));
  return cut;
}

double InkDistance(const TInk& a, const TInk& b) {
  constexpr int kShift = 3;
  // Cuts whose width or height differ by more than 3 pixels count as wholly different.
  if (a.ink.empty() || b.ink.empty() || std::abs(a.width - b.width) > kShift || std::abs(a.height - b.height) > kShift)
    return 1;
  auto inkAt = [](const TInk& ink, int x, int y) {
    return x >= 0 && y >= 0 && x < ink.width && y < ink.height && ink.ink[size_t(y * ink.width + x)];
  };
  double best = 1;
  for (int dy = -kShift; dy <= kShift; ++dy)
    for (int dx = -kShift; dx <= kShift; ++dx) {
      int either = 0, one = 0;
      // The range spans both masks, with b shifted by (dx, dy).
      for (int y = std::min(0, dy); y < std::max(a.height, b.height + dy); ++y)
        for (int x = std::min(0, dx); x < std::max(a.width, b.width + dx); ++x) {
          const bool inA = inkAt(a, x, y), inB = inkAt(b, x - dx, y - dy);
          either += inA || inB, one += inA != inB;
        }
      // Pixels inked in only one mask over those inked in either: 10 of 100 gives 0.1; the best of
      // the 49 shifts is kept.
      if (either) best = std::min(best, double(one) / either);
    }
  return best;
}

screen_test::Capture PlatformDrawing(HFONT font, const std::u16string& text, TPlatformWay way, int width, int height) {
  const auto* chars = reinterpret_cast<LPCWSTR>(text.data());
  screen_test::Capture drawn;
  drawn.width = width, drawn.height = height;
  auto draw = [&](HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, font);
    if (way == TPlatformWay::TextOutput) {
      ExtTextOutW(dc, 10, 10, 0, nullptr, chars, UINT(text.size()), nullptr);
    } else if (way == TPlatformWay::ScriptString) {
      SCRIPT_STRING_ANALYSIS analysis = nullptr;
      // On failure nothing is drawn and the drawing stays blank white.
      if (ScriptStringAnalyse(dc, chars, int(text.size()), int(text.size()) * 3 / 2 + 16, -1, SSA_GLYPHS, 0, nullptr,
                              nullptr, nullptr, nullptr, nullptr, &analysis) == S_OK) {
        ScriptStringOut(analysis, 10, 10, 0, nullptr, 0, 0, FALSE);
        ScriptStringFree(&analysis);
      }
    } else {
      int x = 10;
      for (size_t k = 0; k < text.size(); ++k) {
        SIZE size{};
        GetTextExtentPoint32W(dc, chars + k, 1, &size);
        // ETO_IGNORELANGUAGE draws each character as stored, without reordering or shaping, at the
        // sum of the widths before it.
        ExtTextOutW(dc, x, 10, ETO_IGNORELANGUAGE, nullptr, chars + k, 1, nullptr);
        x += size.cx;
      }
    }
    // The device context gets its own font back once the drawing is done.
    SelectObject(dc, oldFont);
  };
  drawn.pixels = test_drawing::DrawnOnWhite(width, height, draw);
  return drawn;
}

}  // namespace script_texts
