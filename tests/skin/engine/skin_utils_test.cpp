// The toolkit's general utilities: INI text in string lists, words, strings and numbers,
// rectangles, published properties by name and paths.
#include <gtest/gtest.h>

#include "skin/engine/skin_utils.h"
#include "vcl/classes/stringlist.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/persistent.h"

using namespace skin;

namespace {

// A class with a set whose element names are prefixes of one another, and an integer.
class TSetHolder : public vcl::TPersistent {
  // TSetHolder gives the set and integer tests a published class; kinds_ holds the Kinds set as
  // bits in the order its element names are registered below: bit 0 dkBlend, bit 1 dkBlended, bit
  // 2 akLeft, bit 3 akLeftX.
  VCL_CLASS(TSetHolder, vcl::TPersistent)
 public:
  TSetHolder() = default;
  uint8_t Kinds() const { return kinds_; }
  void SetKinds(uint8_t value) { kinds_ = value; }
  int32_t Level() const { return level_; }
  void SetLevel(int32_t value) { level_ = value; }

 private:
  uint8_t kinds_ = 0;
  // Starts at 7 so that reading Level by name before any write has a known value to find.
  int32_t level_ = 7;
};

}  // namespace

// The by-name helpers tested below find Kinds and Level only through this registration; the set's
// names are listed so that each is a prefix of the next, which exposes matching by prefix.
VCL_PUBLISHED(TSetHolder, p) {
  p.Set("Kinds", &TSetHolder::Kinds, &TSetHolder::SetKinds, {"dkBlend", "dkBlended", "akLeft", "akLeftX"})
      .Integer("Level", &TSetHolder::Level, &TSetHolder::SetLevel);
}

namespace {

// Returned as an owning pointer because the INI functions take the list by pointer.
std::unique_ptr<vcl::TStringList> Lines(const std::string& text) {
  auto lines = std::make_unique<vcl::TStringList>();
  lines->SetText(text);
  return lines;
}

// Lookups ignore case in both section and key ("button", "BUTTON", "K"); a value keeps everything
// after the first "=" ("k=a=b" reads "a=b"); lines before the first section belong to none.
TEST(SkinUtils, IniLinesBecomeSectionsThatReadStringsAndIntegers) {
  auto lines = Lines("orphan=1\n[Button]\n; comment\n\nk=a=b\nHex=0x1F\nShort=0x\nDollar=$10\n"
                                 "Bad=12z\n[EDIT]\nColor=5\n");
  vcl::TStringList sections;
  IniLinesToSections(lines.get(), &sections);
  // Comment and blank lines make no section, so only [Button] and [EDIT] count.
  ASSERT_EQ(sections.Count(), 2);
  EXPECT_EQ(SectionsReadString(&sections, "button", "K", "-"), "a=b");
  EXPECT_EQ(SectionsReadString(&sections, "BUTTON", "orphan", "-"), "-");
  EXPECT_EQ(SectionsReadString(&sections, "none", "k", "-"), "-");
  struct Case {
    const char* section;
    const char* key;
    int32_t expected;
  } cases[] = {{"Button", "Hex", 31}, {"Button", "Short", -1}, {"Button", "Dollar", 16},
               {"Button", "Bad", -1}, {"Edit", "Color", 5},    {"Edit", "Missing", -1}};
  // The default comes before the key; "0x1F" reads 31 and "$10" reads 16, while "0x" with no
  // digits and "12z" give the default.
  for (const Case& c : cases) EXPECT_EQ(SectionsReadInteger(&sections, c.section, -1, c.key), c.expected) << c.key;
  // Filling again replaces the sections (the lists of the first fill are freed with them).
  auto other = Lines("[One]\nx=1\n");
  IniLinesToSections(other.get(), &sections);
  ASSERT_EQ(sections.Count(), 1);
  EXPECT_EQ(SectionsReadInteger(&sections, "one", 0, "x"), 1);
}

// NthWordPos is 1-based: in " ab  cd" word 1 starts at position 2 and word 2 at 6; word 0 or one
// past the last gives 0.
TEST(SkinUtils, WordsAreRunsOfNonDelimiters) {
  TacCharSet spaces = MakeCharSet(" ");
  std::string text = " ab  cd";
  EXPECT_EQ(NthWordPos(1, text, spaces), 2);
  EXPECT_EQ(NthWordPos(2, text, spaces), 6);
  EXPECT_EQ(NthWordPos(3, text, spaces), 0);
  EXPECT_EQ(NthWordPos(0, text, spaces), 0);
  EXPECT_EQ(GetNthWord(2, text, spaces), "cd");
  EXPECT_EQ(GetNthWord(3, text, spaces), "");
  EXPECT_EQ(CountWordsIn(text, spaces), 2);
  TacCharSet marks = MakeCharSet(",;");
  // Empty runs between delimiters and a trailing delimiter add no word.
  EXPECT_EQ(CountWordsIn("a,,b;c;", marks), 3);
  EXPECT_EQ(GetNthWord(3, "a,,b;c;", marks), "c");
  EXPECT_EQ(CountWordsIn("", marks), 0);
}

TEST(SkinUtils, StringHelpers) {
  EXPECT_EQ(StringOfChars('x', 3), "xxx");
  // A negative count gives an empty string.
  EXPECT_EQ(StringOfChars('x', -1), "");
  std::string s = "abc";
  // FillStrChars resizes the string to the count, so "abc" becomes "--".
  FillStrChars(s, 2, '-');
  EXPECT_EQ(s, "--");
  EXPECT_EQ(TrimTrailingBlanks("  a b  "), "  a b");
  EXPECT_EQ(TrimLeadingBlanks("  a b  "), "a b  ");
  // Only spaces are trimmed; the tab stays.
  EXPECT_EQ(TrimBlanks(" \ta "), "\ta");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(StripChar("a-b-c", '-'), "abc");
  // Matches are replaced left to right without rescanning the result, so "aaaa" gives "aa";
  // matching is case-sensitive and an empty pattern changes nothing.
  EXPECT_EQ(ReplaceSubstr("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceSubstr("abAB", "ab", "x"), "xAB");
  EXPECT_EQ(ReplaceSubstr("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceSubstr("abc", "c", ""), "ab");
}

// A trailing "H" is allowed, any other non-hex character (or a sign) makes the whole text 0, and
// the full positive 64-bit range is accepted.
TEST(SkinUtils, HexadecimalTexts) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {{"", 0},     {"1fH", 31},           {"FF00FF", 16711935}, {"12G4", 0},
               {"h", 0},    {"7FFFFFFFFFFFFFFF", INT64_MAX},            {"-1", 0}};
  for (const Case& c : cases) EXPECT_EQ(HexToInt64(c.text), c.value) << c.text;
}

TEST(SkinUtils, FloatTextsAndThousandSeparators) {
  // FormatSettings is global, so it is set for this test and restored at the end.
  vcl::TFormatSettings saved = vcl::FormatSettings;
  vcl::FormatSettings.DecimalSeparator = '.';
  vcl::FormatSettings.ThousandSeparator = ',';
  long double v = -7;
  EXPECT_TRUE(StrIsFloat("1e5", v));
  EXPECT_EQ(v, 100000);
  v = -7;
  // With "," as the thousand separator "1,5" is not a number; every failed parse leaves v at -7.
  EXPECT_FALSE(StrIsFloat("1,5", v));
  EXPECT_FALSE(StrIsFloat("", v));
  EXPECT_FALSE(StrIsFloat("1.5x", v));
  EXPECT_FALSE(StrIsFloat("+-", v));
  EXPECT_EQ(v, -7);
  struct Case {
    const char* text;
    bool insert;
    const char* result;
  } cases[] = {{"1234567.5", true, "1,234,567.5"}, {"-123", true, "-123"}, {"-1234", true, "-1,234"},
               {"+123456E3", true, "+123,456E3"},  {"1234567.5", false, "1234567.5"}, {"", true, ""},
               {"-", true, "-"}};
  // Separators go only into the integer digits, after any sign and before any fraction or
  // exponent: "-1234" gives "-1,234" but "-123" needs none.
  for (const Case& c : cases) EXPECT_EQ(AddThousandSeparators(c.text, c.insert), c.result) << c.text;
  vcl::FormatSettings = saved;
}

TEST(SkinUtils, NumbersAndRectangles) {
  EXPECT_EQ(LimitToByte(-5), 0);
  EXPECT_EQ(LimitToByte(300), 255);
  EXPECT_EQ(LimitToByte(77), 77);
  // The flag clamps a negative width or height to 0.
  EXPECT_EQ(RectWidth({5, 0, 2, 0}), -3);
  EXPECT_EQ(RectWidth({5, 0, 2, 0}, true), 0);
  EXPECT_EQ(RectHeight({0, 1, 0, 9}, true), 8);
  vcl::TRect r{0, 0, 10, 10};
  struct Case {
    vcl::TRect other;
    bool intersects, contained;
  } cases[] = {
      {{0, 0, 10, 10}, true, true},   {{10, 0, 20, 10}, false, false}, {{0, 10, 10, 20}, false, false},
      {{9, 9, 11, 11}, true, false},  {{2, 2, 2, 8}, false, true},     {{-5, 2, 1, 3}, true, false},
      {{3, 3, 10, 10}, true, true},
  };
  // Right and bottom edges are exclusive: rectangles that only touch do not intersect, and the
  // empty {2,2,2,8} lies inside r without intersecting it.
  for (const Case& c : cases) {
    EXPECT_EQ(RectIntersects(r, c.other), c.intersects) << c.other.left << "," << c.other.top;
    EXPECT_EQ(RectContainsRect(r, c.other), c.contained) << c.other.left << "," << c.other.top;
  }
  TsBackgroundInfo info;
  vcl::TBitmap bitmap;
  FillBmpBgInfo(&bitmap, 3, 4, info);
  EXPECT_EQ(info.Bitmap, &bitmap);
  EXPECT_EQ(info.X, 3);
  EXPECT_EQ(info.Y, 4);
  EXPECT_EQ(info.FillColor, 0xFF00FF);
  EXPECT_TRUE(info.Ready);
}

TEST(SkinUtils, PublishedPropertiesByName) {
  TSetHolder holder;
  // A null object has no properties; reading a missing one gives -1, writing one is ignored, and
  // an integer property yields no object.
  EXPECT_TRUE(ControlHasProp(&holder, "Level"));
  EXPECT_FALSE(ControlHasProp(&holder, "Missing"));
  EXPECT_FALSE(ControlHasProp(nullptr, "Level"));
  EXPECT_EQ(GetOrdPropByName(&holder, "Level"), 7);
  EXPECT_EQ(GetOrdPropByName(&holder, "Missing"), -1);
  SetOrdPropByName(&holder, "Level", 12);
  SetOrdPropByName(&holder, "Missing", 12);
  EXPECT_EQ(holder.Level(), 12);
  EXPECT_EQ(GetObjPropByName(&holder, "Level"), nullptr);
}

// Elements are matched by their whole name, never by prefix.
TEST(SkinUtils, SetElementsAreChangedAsWholeNames) {
  TSetHolder holder;
  // Including an element whose name is the start of one already there.
  holder.SetKinds(0b0010);  // dkBlended
  EXPECT_FALSE(PropSetContains(&holder, "Kinds", "dkBlend"));
  // Adds bit 0 to the dkBlended bit: 0b0010 becomes 0b0011.
  ChangeSetPropElem(&holder, "Kinds", "dkBlend", true);
  EXPECT_EQ(holder.Kinds(), 0b0011);
  EXPECT_TRUE(PropSetContains(&holder, "Kinds", "dkBlend"));
  // Excluding an element leaves the one whose name starts the same.
  holder.SetKinds(0b1100);  // akLeft, akLeftX
  // Clears bit 2 only, so 0b1100 becomes 0b1000 and akLeftX stays.
  ChangeSetPropElem(&holder, "Kinds", "akLeft", false);
  EXPECT_EQ(holder.Kinds(), 0b1000);
  ChangeSetPropElem(&holder, "Kinds", "akLeft", false);  // absent: nothing
  EXPECT_EQ(holder.Kinds(), 0b1000);
  ChangeSetPropElem(&holder, "Kinds", "akLeftX", false);
  EXPECT_EQ(holder.Kinds(), 0);
  // An unknown element or property leaves the set unchanged.
  ChangeSetPropElem(&holder, "Kinds", "notAnElement", true);
  ChangeSetPropElem(&holder, "Missing", "dkBlend", true);
  EXPECT_EQ(holder.Kinds(), 0);
  EXPECT_FALSE(PropSetContains(&holder, "Level", "dkBlend"));
}

TEST(SkinUtils, DirectoriesAndTheSystem) {
  struct Case {
    const char* path;
    const char* normal;
  } cases[] = {{"", ""}, {"C", "C:\\"}, {"c:/skins/", "c:/skins\\"}, {"c:\\a\\", "c:\\a\\"}, {"skins", "skins\\"}};
  // A trailing "/" is replaced by a backslash, one letter becomes a drive root, and an empty path
  // stays empty.
  for (const Case& c : cases) EXPECT_EQ(NormalizeDirectory(c.path), c.normal) << c.path;
  // The bytes 0x95 0x5C are one letter under Japan's code page, whose second byte has the value
  // of a backslash; under a one-byte code page they end in a backslash.
  const std::string doubleByte = "C:\\\x95\x5C";
  EXPECT_EQ(NormalizeDirectory(doubleByte), GetACP() == 932 ? doubleByte + "\\" : doubleByte);
  std::string dir = GetProgramDirectory();
  ASSERT_FALSE(dir.empty());
  // The program directory ends with a separator so file names can be appended directly.
  EXPECT_TRUE(dir.back() == '\\' || dir.back() == '/');
  EXPECT_NE(GetCaptionFontHeight(), 0);
  HFONT font = CreateCaptionFont();
  EXPECT_NE(font, nullptr);
  DeleteObject(font);
  EXPECT_EQ(ShellFileIcon(dir + "no such file.xyz", 0), nullptr);
  DWORD start = GetTickCount();
  DelayWithMessages(20);
  // Unsigned subtraction keeps the elapsed count right across a tick wrap.
  EXPECT_GE(GetTickCount() - start, 20u);
}

}  // namespace
