// The built-in CMYK press profile: an ICC output profile for coated offset printing,
// zlib-compressed. The build makes it from press measurements (tools/make-cmyk-profile), or takes
// the profile a builder names (MERGEON_CMYK_PROFILE, see the top CMakeLists.txt), and generates
// these definitions with tools/embed-cmyk-profile, so the program carries the profile and never
// looks for it on the system.
#pragma once

#include <cstdint>

namespace imaging {

extern const uint8_t kCMYKPressProfileStored[];
// The compressed byte count, and the size of the profile it inflates to.
extern const int32_t kCMYKPressProfileStoredBytes;
extern const int32_t kCMYKPressProfileSize;

}  // namespace imaging
