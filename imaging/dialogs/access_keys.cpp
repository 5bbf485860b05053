#include "imaging/dialogs/access_keys.h"

#include "vcl/runtime/win.h"

namespace imaging {

namespace {

char16_t UpperCaseOf(char16_t c) {
  WCHAR text[2] = {WCHAR(c), 0};
  CharUpperBuffW(text, 1);
  return char16_t(text[0]);
}

// A mark that combines with the letter before it (the platform counts an accent mark as a letter).
bool IsCombiningMark(char16_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// A letter or digit a key can type: not a combining mark, and not half of a character outside
// the basic plane. (A letter with its accent, "Ü", is one key.)
bool IsKeyLetter(char16_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || IsCombiningMark(c)) return false;
  return IsCharAlphaNumericW(WCHAR(c)) != FALSE;
}

bool IsLatinLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::u16string DoubledAmpersands(const std::u16string& word) {
  std::u16string text;
  for (char16_t c : word) {
    text += c;
    if (c == u'&') text += u'&';
  }
  return text;
}

bool Free(char16_t letter, const std::u16string& taken) { return taken.find(UpperCaseOf(letter)) == std::u16string::npos; }

}  // namespace

std::u16string WithAccessKey(const std::u16string& word, const std::u16string& latinHint, bool bracketed,
                             std::u16string& taken) {
  const std::u16string text = DoubledAmpersands(word);
  if (!bracketed) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'&') {
        ++i;  // the doubled one
        continue;
      }
      if (!IsKeyLetter(text[i]) || !Free(text[i], taken)) continue;
      taken += UpperCaseOf(text[i]);
      return text.substr(0, i) + u"&" + text.substr(i);
    }
  }
  std::u16string candidates;
  for (char16_t c : latinHint)
    if (IsLatinLetter(c)) candidates += UpperCaseOf(c);
  for (char16_t c = u'A'; c <= u'Z'; ++c) candidates += c;
  for (char16_t c : candidates) {
    if (!Free(c, taken)) continue;
    taken += c;
    return text + u"(&" + std::u16string(1, c) + u")";
  }
  return text;  // no letter left: the caption goes without a key
}

}  // namespace imaging
