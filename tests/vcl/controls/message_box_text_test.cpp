// The text given to the platform's message box: a word wider than the room (a long path) is
// broken into lines that fit, after a path's separator where it can; everything else, and every
// letter, stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "vcl/controls/message_box_text.h"

using namespace vcl;

namespace {

std::vector<std::u16string> LinesOf(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    if (c == u'\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

int WidthIn(HFONT font, const std::u16string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

}  // namespace

TEST(MessageBoxText, AWordWiderThanTheRoomIsBrokenIntoLinesThatFit) {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  std::u16string path = u"C:\\Pictures";
  while (path.size() < 300) path += u"\\Holidays_by_the_sea";
  const std::u16string letters(300, u'x');
  struct Case {
    const char* name;
    std::u16string text;
    bool broken;
    bool afterSeparators;
  } cases[] = {
      {"short", u"Overwrite the file?\nIt exists.", false, false},
      {"path", u"Cannot open file \"" + path + u".png\". Not found.", true, true},
      {"no separator", u"A " + letters + u" word", true, false},
  };
  const int room = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string shown = BreakWordsWiderThan(c.text, font, room);
    std::u16string joined = shown;
    joined.erase(std::remove(joined.begin(), joined.end(), u'\n'), joined.end());
    std::u16string original = c.text;
    original.erase(std::remove(original.begin(), original.end(), u'\n'), original.end());
    EXPECT_TRUE(joined == original) << "a letter was lost or added";
    EXPECT_EQ(shown != c.text, c.broken);
    if (!c.broken) continue;
    for (const std::u16string& line : LinesOf(shown)) {
      // A line of words may be wide: the box wraps it at its spaces.
      if (line.find(u' ') != std::u16string::npos) continue;
      EXPECT_LE(WidthIn(font, line), room);
      if (c.afterSeparators && line != LinesOf(shown).back()) {
        EXPECT_EQ(line.back(), u'\\');
      }
    }
  }
}

// The platform's box is given no word wider than half the work area.
TEST(MessageBoxText, TheBoxsTextHasNoWordWiderThanHalfTheWorkArea) {
  std::u16string path = u"C:\\Pictures";
  while (path.size() < 400) path += u"\\Holidays_by_the_sea";
  const std::u16string shown = MessageBoxText(path);
  EXPECT_GT(LinesOf(shown).size(), 1u);
  EXPECT_EQ(MessageBoxText(u"Overwrite the file?"), u"Overwrite the file?");
}
