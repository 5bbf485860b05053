// A look at a Matroska (or WebM) file's leading structure before the platform's media parser is
// given it: the parser was seen to wait for ever on a file whose signature is followed by bytes
// that make no elements, holding its caller until the call's deadline. The check reads the EBML
// header and the segment's elements up to its first cluster, each held to the file's length.
#pragma once

#include <string>

namespace imaging {

enum class TMatroskaStructure : uint8_t {
  NotMatroska,  // no EBML signature (or a file that cannot be read): nothing to say about it
  Sound,        // the header and the segment's leading elements add up
  Damaged,      // an element size that does not fit, an ID or size of no valid form, no segment
};

TMatroskaStructure CheckMatroskaStructure(const std::u16string& fileName);

}  // namespace imaging
