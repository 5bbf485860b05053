// Access keys for captions in any language: one letter of each caption marked with "&", none
// twice among the captions a key press reaches together (one page of a dialog).
#pragma once

#include <string>

namespace imaging {

// The word with one letter marked as its access key, a letter not yet in `taken` (which holds
// the upper case of the letters chosen so far, and gets this one). The word's own letters are
// tried in order, its first letter first. With `bracketed` (scripts typed through an input
// method: Japanese, Chinese, Korean), or when none of the word's letters is free, a Latin letter
// goes in brackets after the word, "(&Q)": one of `latinHint` (the English word) when free, else
// the first free one of A to Z. An "&" of the word itself is doubled, so that it shows as one.
std::u16string WithAccessKey(const std::u16string& word, const std::u16string& latinHint, bool bracketed,
                             std::u16string& taken);

}  // namespace imaging
