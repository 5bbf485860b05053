// Access keys chosen for the captions of one page: a letter of each word, none twice, and in
// scripts typed through an input method a Latin letter in brackets after the word.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/dialogs/access_keys.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;

namespace {

struct TWord {
  const char16_t* word;
  const char16_t* english;
  const char16_t* expected;
};

struct TPageCase {
  const char* name;
  bool bracketed;
  std::vector<TWord> words;  // in the order they are marked, on one page
};

TEST(AccessKeys, EachWordTakesAFreeLetterOfItsOwn) {
  const TPageCase cases[] = {
      {"first letters", false, {{u"Quality", u"Quality", u"&Quality"}, {u"Rate", u"Rate", u"&Rate"}}},
      {"a taken first letter passes to the next one, in any case",
       false,
       {{u"Preview", u"Preview", u"&Preview"}, {u"photometric", u"Photometric", u"p&hotometric"}}},
      {"letters outside ASCII, matched without case",
       false,
       {{u"\u00DCbernehmen", u"Apply", u"&\u00DCbernehmen"}, {u"\u00FCber", u"Over", u"\u00FC&ber"}}},
      {"Cyrillic",
       false,
       {{u"\u041E\u0442\u043C\u0435\u043D\u0430", u"Cancel", u"&\u041E\u0442\u043C\u0435\u043D\u0430"},
        {u"\u043E\u043A", u"OK", u"\u043E&\u043A"}}},
      {"blanks, digits' neighbours and signs are passed over",
       false,
       {{u"DCT method", u"DCT method", u"&DCT method"}, {u"(dct) x", u"x", u"(d&ct) x"}}},
      {"an ampersand of the word shows as one", false, {{u"R&D", u"R&D", u"&R&&D"}}},
      {"a word with no free letter takes one in brackets",
       false,
       {{u"OK", u"OK", u"&OK"}, {u"Ok", u"OK", u"O&k"}, {u"ko", u"OK", u"ko(&A)"}}},
      {"a combining mark is no key of its own",
       false,
       {{u"e\u0301", u"E", u"&e\u0301"}, {u"\u0301e", u"E", u"\u0301e(&A)"}}},
      {"Japanese: the English word's letter in brackets",
       true,
       {{u"\u54C1\u8CEA", u"Quality", u"\u54C1\u8CEA(&Q)"},
        {u"\u30D7\u30EC\u30D3\u30E5\u30FC", u"Preview", u"\u30D7\u30EC\u30D3\u30E5\u30FC(&P)"},
        {u"\u6D6E\u52D5\u5C0F\u6570\u70B9", u"Photometric", u"\u6D6E\u52D5\u5C0F\u6570\u70B9(&H)"},
        {u"\u540D\u524D", u"", u"\u540D\u524D(&A)"}}},
  };
  for (const TPageCase& page : cases) {
    SCOPED_TRACE(page.name);
    std::u16string taken;
    for (const TWord& word : page.words)
      EXPECT_EQ(vcl::Utf16ToUtf8(WithAccessKey(word.word, word.english, page.bracketed, taken)),
                vcl::Utf16ToUtf8(word.expected));
  }
}

// A page with more captions than letters: every letter goes once, and the rest go without.
TEST(AccessKeys, ALetterIsNeverGivenTwice) {
  std::u16string taken;
  std::u16string marked;
  for (int i = 0; i < 30; ++i) {
    const std::u16string text = WithAccessKey(u"x", u"", true, taken);
    const size_t mark = text.find(u"(&");
    if (i < 26) {
      ASSERT_NE(mark, std::u16string::npos) << i;
      marked += text[mark + 2];
    } else {
      EXPECT_EQ(text, u"x") << i;
    }
  }
  std::u16string sorted = marked;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(marked.size(), 26u);
}

}  // namespace
