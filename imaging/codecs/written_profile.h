// Which colour profile a writer may store beside its samples. A reader applies a file's profile
// to the samples as it finds them, so a profile of another colour space (an RGB profile kept
// from the picture's source, written into a CMYK or grey file) makes it show wrong colours; such
// a file is better with no profile at all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

class TIEICC;

// The colour spaces a file's samples can be in, as an ICC profile's header names them.
enum class TSampleSpace { RGB, Grey, CMYK, Lab };

// Whether the profile whose first `length` bytes are at `header` describes samples in `space`
// (its header names the space at bytes 16-19); false for bytes too short to have a header.
bool ProfileFitsSamples(const uint8_t* header, size_t length, TSampleSpace space);

// The same for a loaded profile: false when it has no bytes.
bool ProfileFitsSamples(const TIEICC* profile, TSampleSpace space);

}  // namespace imaging
