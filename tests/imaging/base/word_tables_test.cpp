/*
 * Tests the language word tables: each language's row of interface words looked up by index, the
 * fall back to English where a row lacks a word, words a user sets, the choice of language from
 * the thread locale or a locale id, and each language's character set and code page. The fixture
 * saves the thread locale and refills the shared word tables before each test, then restores the
 * locale and clears the tables after it, so a test that changes either leaves the next one
 * untouched.
 */
#include "imaging/base/word_tables.h"

#include <gtest/gtest.h>

#include "imaging/base/word_data.h"
#include "vcl/runtime/sysutils.h"

#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

// Keeps only the low byte of each UTF-16 unit, so it gives true text only for ASCII words;
// non-ASCII cases compare against Utf8ToUtf16 instead.
std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c);
  return out;
}

// Puts the primary language in the low 10 bits and the sub-language above them, e.g.
// LocaleId(0x04, 2) = 0x04 | (2 << 10) = 0x804.
uint32_t LocaleId(int primary, int sub) { return static_cast<uint32_t>(primary | (sub << 10)); }

class WordTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedLocale_ = GetThreadLocale();
    // Clearing before filling drops any words an earlier test set with SetLanguageWord, so every
    // test starts from the built-in rows.
    ClearLanguageWords();
    FillLanguageWords();
  }
  void TearDown() override {
    // SystemLanguageFollowsTheThreadLocale changes the locale of the thread that runs every later
    // test, so it is put back here.
    SetThreadLocale(savedLocale_);
    ClearLanguageWords();
  }
  LCID savedLocale_ = 0;
};

}  // namespace

TEST_F(WordTablesTest, EnglishRowHasAll146Words) {
  EXPECT_EQ(Narrow(GetLanguageWord(0, msEnglish)), "Preview");
  EXPECT_EQ(Narrow(GetLanguageWord(55, msEnglish)), "of");
  EXPECT_EQ(Narrow(GetLanguageWord(128, msEnglish)),
            "Automatically updates your preview with the changes you have selected");
  EXPECT_EQ(Narrow(GetLanguageWord(145, msEnglish)), "Fit");
  // Every index below IELanguageWordCount needs English text, since English is what the other rows
  // fall back to.
  for (int i = 0; i < IELanguageWordCount; ++i)
    EXPECT_FALSE(GetLanguageWord(static_cast<uint8_t>(i), msEnglish).empty()) << i;
}

TEST_F(WordTablesTest, TranslatedWordsAndEnglishFallback) {
  struct Case {
    uint8_t index;
    TMsgLanguage language;
    const char* expected;
  } cases[] = {
      {0, msItalian, "Anteprima"},   {4, msGerman, "Abbrechen"},   {26, msSpanish, "Histograma"},
      {145, msFinnish, "Sovita"},    {145, msGerman, "Fit"},       {0, msSpanish, "Vista Previa"},
      {123, msPolish, "Rate"},       {1, msItalian, "Originale"},  {4, msUser, "Cancel"},
      {144, msKorean, "KB"},         {200, msEnglish, ""},
  };
  // Index 200 lies past the table and gives an empty string, while msUser with nothing set reads
  // the English word.
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(GetLanguageWord(c.index, c.language)), c.expected) << int(c.index) << " " << c.language;
}

// Every language's row holds the 146 words in the English row's order; only the Polish row
// lacks one word ("Rate"), which reads in English.
TEST(WordTableRows, EveryLanguageRowIsWhole) {
  // msSystem and msUser are checked after the loop: their rows must hold no words at all.
  for (int language = msEnglish; language <= msHungarian; ++language) {
    const word_data::TLanguageWords& row = word_data::kLanguageWords[language];
    std::vector<int> expected;
    for (int i = 0; i < IELanguageWordCount; ++i)
      if (!(language == msPolish && i == 123)) expected.push_back(i);
    std::vector<int> indexes;
    // Each entry carries its own index, so the gathered index list checks both the order and that
    // no word is missing or doubled.
    for (int i = 0; i < row.count; ++i) {
      indexes.push_back(row.words[i].index);
      EXPECT_NE(row.words[i].text[0], '\0') << MsgLanguageNames()[language] << " " << int(row.words[i].index);
    }
    EXPECT_EQ(indexes, expected) << MsgLanguageNames()[language];
  }
  EXPECT_EQ(word_data::kLanguageWords[msSystem].count, 0);
  EXPECT_EQ(word_data::kLanguageWords[msUser].count, 0);
}

TEST_F(WordTablesTest, EveryLanguageReadsInItsOwnWords) {
  struct Case {
    uint8_t index;
    TMsgLanguage language;
    const char* expected;  // UTF-8
  } cases[] = {
      {0, msGreek, "Προεπισκόπηση"},          {45, msGreek, "Για προχωρημένους"},
      {0, msRussian, "Предпросмотр"},          {4, msJapanese, "キャンセル"},
      {50, msJapanese, "スキャン文書の情報"}, {0, msChinese, "预览"},
      {0, msChineseTraditional, "預覽"},       {4, msKorean, "취소"},
      {4, msFarsi, "لغو"},                     {0, msFrench, "Aperçu"},
      {145, msFrench, "Fit"},                  {145, msDanish, "Fit"},
      {26, msPolish, "Histogram"},             {123, msPolish, "Rate"},
      {4, msTurkish, "İptal"},                 {4, msHungarian, "Mégse"},
      {4, msCzech, "Storno"},                  {0, msDutch, "Voorbeeld"},
      {0, msSwedish, "Förhandsgranskning"},    {0, msPortuguese, "Visualizar"},
      {125, msRussian, "Video for Windows"},   {144, msKorean, "KB"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetLanguageWord(c.index, c.language), vcl::Utf8ToUtf16(c.expected))
        << int(c.index) << " " << MsgLanguageNames()[c.language];
}

TEST_F(WordTablesTest, UserWordsReplaceTheFallbackAndKeepNonAsciiText) {
  SetLanguageWord(msUser, 4, "Annuler");
  EXPECT_EQ(Narrow(GetLanguageWord(4, msUser)), "Annuler");
  // The UTF-8 bytes are stored as UTF-16, so the lookup returns the Greek code units rather than
  // the raw bytes.
  SetLanguageWord(msUser, 4, "\xCE\x86\xCE\xba\xcf\x85\xcf\x81\xce\xbf");  // Greek, UTF-8
  EXPECT_EQ(GetLanguageWord(4, msUser), u"\u0386\u03ba\u03c5\u03c1\u03bf");
  // 146 is one past the last index, so the set is dropped and the lookup stays empty.
  SetLanguageWord(msUser, 146, "ignored");
  EXPECT_TRUE(GetLanguageWord(146, msUser).empty());
}

TEST_F(WordTablesTest, SystemLanguageFollowsTheThreadLocale) {
  SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
  EXPECT_EQ(Narrow(GetLanguageWord(0, msSystem)), "Vorschau");
  SetThreadLocale(MAKELCID(MAKELANGID(LANG_POLISH, SUBLANG_DEFAULT), SORT_DEFAULT));
  EXPECT_EQ(Narrow(GetLanguageWord(123, msSystem)), "Rate");  // falls back, never empty
  // Norwegian has no row of its own, so the system language reads in English.
  SetThreadLocale(MAKELCID(MAKELANGID(LANG_NORWEGIAN, SUBLANG_DEFAULT), SORT_DEFAULT));
  EXPECT_EQ(Narrow(GetLanguageWord(0, msSystem)), "Preview");
}

TEST(LanguageFromLocaleId, MapsPrimaryAndChineseSubLanguages) {
  struct Case {
    uint32_t locale;
    TMsgLanguage expected;
  } cases[] = {
      {LocaleId(0x04, 1), msChineseTraditional}, {LocaleId(0x04, 2), msChinese},
      {LocaleId(0x04, 3), msEnglish},            {LocaleId(0x05, 1), msCzech},
      {LocaleId(0x07, 1), msGerman},             {LocaleId(0x0C, 1), msFrench},
      {LocaleId(0x0E, 1), msHungarian},          {LocaleId(0x11, 1), msJapanese},
      {LocaleId(0x15, 1), msPolish},             {LocaleId(0x19, 1), msRussian},
      {LocaleId(0x1F, 1), msTurkish},            {LocaleId(0x29, 1), msFarsi},
      {LocaleId(0x14, 1), msEnglish},            {0x00010407u, msGerman},
  };
  // 0x00010407 carries a sort id above bit 16 and still maps to German; sub-language 3 under
  // Chinese maps to English.
  for (const Case& c : cases) EXPECT_EQ(LanguageFromLocaleId(c.locale), c.expected) << std::hex << c.locale;
}

TEST(LanguageCharInfo, CodePagesPerLanguage) {
  EXPECT_EQ(TIELANGUAGECHARINFO[msGreek].CharSet, 161);
  EXPECT_EQ(TIELANGUAGECHARINFO[msGreek].CodePage, 1253);
  EXPECT_STREQ(TIELANGUAGECHARINFO[msFarsi].FontName, "Tahoma");
  EXPECT_EQ(TIELANGUAGECHARINFO[msKorean].CodePage, 949);
  EXPECT_EQ(TIELANGUAGECHARINFO[msSystem].CodePage, 0);
}
