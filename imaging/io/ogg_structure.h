// A look at an Ogg file's leading pages before the platform's media parser is given it: the
// parser was seen to wait for ever on damaged leading pages, holding its caller until the call's
// deadline and leaving its graph's threads behind. The check walks the pages that carry the
// streams' headers and the first picture, each held to the file's length and its checksum; a
// reader that counts the file's pictures has every page walked, since the parser passes over a
// damaged later page and a frame whose picture it lost reads as a later one.
#pragma once

#include <cstdint>
#include <string>

namespace imaging {

enum class TOggStructure : uint8_t {
  NotOgg,   // no capture pattern at the start (or a file that cannot be read)
  Sound,    // the leading pages are whole and their checksums hold
  Damaged,  // a leading page of no valid form, cut short, failing its checksum, or no data page
};

enum class TOggPages : uint8_t {
  Leading,  // the header pages and the first picture's
  Every,    // every page; the last one may be cut short by the file's end
};

TOggStructure CheckOggStructure(const std::u16string& fileName, TOggPages pages = TOggPages::Leading);

}  // namespace imaging
