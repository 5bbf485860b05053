// Storage and lookup of the word tables. Texts are kept as UTF-8 so that every language reads
// correctly whatever the system's ANSI code page is.
#include <array>
#include <iterator>

#include "imaging/base/word_data.h"
#include "imaging/base/word_tables.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace imaging {

// Built once, on the first call; the static_assert turns a language count without a matching name
// into a compile error. The names are in the same order as the rows of TIELANGUAGECHARINFO.
const std::vector<std::string>& MsgLanguageNames() {
  static constexpr const char* kMsgLanguageNames[] = {
      "msSystem",  "msEnglish", "msItalian", "msGerman", "msSpanish", "msFrench",  "msPortuguese",
      "msGreek",   "msRussian", "msDutch",   "msSwedish", "msPolish", "msJapanese", "msCzech",
      "msFinnish", "msFarsi",   "msChinese", "msChineseTraditional",  "msDanish", "msTurkish",
      "msKorean",  "msHungarian", "msUser"};
  static_assert(std::size(kMsgLanguageNames) == IELanguageCount);
  static const std::vector<std::string> names(std::begin(kMsgLanguageNames), std::end(kMsgLanguageNames));
  return names;
}

// Indexed by TMsgLanguage; rows left out at the end would be zero-filled, not rejected, so keep
// one row per language in enum order.
const TIELanguageCharInfo TIELANGUAGECHARINFO[IELanguageCount] = {
    {1, "", 0},            // msSystem
    {1, "", 1252},         // msEnglish
    {1, "", 1252},         // msItalian
    {1, "", 1252},         // msGerman
    {1, "", 1252},         // msSpanish
    {1, "", 1252},         // msFrench
    {1, "", 1252},         // msPortuguese
    {161, "", 1253},       // msGreek
    {204, "", 1251},       // msRussian
    {1, "", 1252},         // msDutch
    {1, "", 1252},         // msSwedish
    {1, "", 1250},         // msPolish
    {1, "", 932},          // msJapanese
    {1, "", 1250},         // msCzech
    {1, "", 1252},         // msFinnish
    {178, "Tahoma", 1256}, // msFarsi
    {1, "", 936},          // msChinese
    {1, "", 950},          // msChineseTraditional
    {1, "", 1252},         // msDanish
    {1, "", 1254},         // msTurkish
    {1, "", 949},          // msKorean
    {1, "", 1250},         // msHungarian
    {1, "", 1252},         // msUser
};

namespace {

using TWordRow = std::array<std::string, IELanguageWordCount>;

// A function-local static built on first use, so words can be set from any module's start-up
// regardless of the order in which static objects are constructed; every entry starts empty.
std::array<TWordRow, IELanguageCount>& WordTable() {
  static std::array<TWordRow, IELanguageCount> table;
  return table;
}

// Takes an int so that values outside the enum's range are caught before they index a table.
bool ValidLanguage(int language) { return language >= 0 && language < IELanguageCount; }

// Copies the row's count entries through SetLanguageWord, so an index at or past
// IELanguageWordCount is dropped; the language itself is not checked and must index
// kLanguageWords.
void FillWords(TMsgLanguage language) {
  const word_data::TLanguageWords& row = word_data::kLanguageWords[language];
  for (int i = 0; i < row.count; ++i) SetLanguageWord(language, row.words[i].index, row.words[i].text);
}

}  // namespace

// Invalid languages and indices are ignored without notice; a later call replaces the word, and an
// empty text makes GetLanguageWord fall back to English.
void SetLanguageWord(TMsgLanguage language, uint8_t index, const std::string& text) {
  if (!ValidLanguage(language) || index >= IELanguageWordCount) return;
  WordTable()[language][index] = text;
}

// The low 16 bits of a locale ID are its language ID: the low 10 bits give the primary language
// and the next 6 the sublanguage. For 0x0804, primary is 0x04 and sub is 2, giving msChinese;
// 0x0404 gives sub 1 and msChineseTraditional. Any other sublanguage of 0x04, and any primary
// language not listed, gives msEnglish.
TMsgLanguage LanguageFromLocaleId(uint32_t localeId) {
  uint32_t primary = localeId & 0x3FF;
  uint32_t sub = (localeId & 0xFFFF) >> 10;
  switch (primary) {
    case 0x04:
      if (sub == 1) return msChineseTraditional;
      if (sub == 2) return msChinese;
      return msEnglish;
    case 0x05: return msCzech;
    case 0x06: return msDanish;
    case 0x07: return msGerman;
    case 0x08: return msGreek;
    case 0x09: return msEnglish;
    case 0x0A: return msSpanish;
    case 0x0B: return msFinnish;
    case 0x0C: return msFrench;
    case 0x0E: return msHungarian;
    case 0x10: return msItalian;
    case 0x11: return msJapanese;
    case 0x12: return msKorean;
    case 0x13: return msDutch;
    case 0x15: return msPolish;
    case 0x16: return msPortuguese;
    case 0x19: return msRussian;
    case 0x1D: return msSwedish;
    case 0x1F: return msTurkish;
    case 0x29: return msFarsi;
    default: return msEnglish;
  }
}

std::u16string GetLanguageWord(uint8_t index, TMsgLanguage language) {
  if (index >= IELanguageWordCount) return {};
  // msSystem is resolved through the calling thread's locale, so the same call can give different
  // languages on different threads.
  if (language == msSystem) language = LanguageFromLocaleId(GetThreadLocale());
  if (!ValidLanguage(language)) language = msEnglish;
  // A missing word reads as English for every language, the locale's one included: an empty
  // caption helps nobody.
  const std::string& text = WordTable()[language][index];
  // When English lacks the word too, the result is an empty string.
  return vcl::Utf8ToUtf16(text.empty() ? WordTable()[msEnglish][index] : text);
}

void FillWordsEnglish() { FillWords(msEnglish); }
void FillWordsItalian() { FillWords(msItalian); }
void FillWordsGerman() { FillWords(msGerman); }
void FillWordsSpanish() { FillWords(msSpanish); }
void FillWordsFrench() { FillWords(msFrench); }
void FillWordsPortuguese() { FillWords(msPortuguese); }
void FillWordsGreek() { FillWords(msGreek); }
void FillWordsRussian() { FillWords(msRussian); }
void FillWordsDutch() { FillWords(msDutch); }
void FillWordsSwedish() { FillWords(msSwedish); }
void FillWordsPolish() { FillWords(msPolish); }
void FillWordsJapanese() { FillWords(msJapanese); }
void FillWordsCzech() { FillWords(msCzech); }
void FillWordsFinnish() { FillWords(msFinnish); }
void FillWordsFarsi() { FillWords(msFarsi); }
void FillWordsChinese() { FillWords(msChinese); }
void FillWordsChineseTraditional() { FillWords(msChineseTraditional); }
void FillWordsDanish() { FillWords(msDanish); }
void FillWordsTurkish() { FillWords(msTurkish); }
void FillWordsKorean() { FillWords(msKorean); }
void FillWordsHungarian() { FillWords(msHungarian); }

// msSystem and msUser have no word data and keep only what SetLanguageWord put in them. Calling
// this again rewrites the filled words but leaves words set at other indices as they are.
void FillLanguageWords() {
  FillWordsEnglish();
  FillWordsItalian();
  FillWordsGerman();
  FillWordsSpanish();
  FillWordsFrench();
  FillWordsPortuguese();
  FillWordsGreek();
  FillWordsRussian();
  FillWordsDutch();
  FillWordsSwedish();
  FillWordsPolish();
  FillWordsJapanese();
  FillWordsCzech();
  FillWordsFinnish();
  FillWordsFarsi();
  FillWordsChinese();
  FillWordsChineseTraditional();
  FillWordsDanish();
  FillWordsTurkish();
  FillWordsKorean();
  FillWordsHungarian();
}

// Empties every entry, msSystem and msUser included, without shrinking the table; GetLanguageWord
// returns empty strings until the words are filled again.
void ClearLanguageWords() {
  for (TWordRow& row : WordTable())
    for (std::string& word : row) word.clear();
}

}  // namespace imaging
