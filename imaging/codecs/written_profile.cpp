/*
 * Compares an ICC profile's colour-space field, the four bytes at offset 16, with the name for the
 * sample space; any space other than RGB, Grey or CMYK is compared as Lab.
 */
#include "imaging/codecs/written_profile.h"

#include <cstring>

#include "imaging/model/icc_profile.h"

namespace imaging {

bool ProfileFitsSamples(const uint8_t* header, size_t length, TSampleSpace space) {
  constexpr size_t kSpaceAt = 16;
  // At least 20 bytes are needed to reach the end of that field.
  if (!header || length < kSpaceAt + 4) return false;
  const char* name = space == TSampleSpace::RGB    ? "RGB "
                     : space == TSampleSpace::Grey ? "GRAY"
                     : space == TSampleSpace::CMYK ? "CMYK"
                                                   : "Lab ";
  return std::memcmp(header + kSpaceAt, name, 4) == 0;
}

bool ProfileFitsSamples(const TIEICC* profile, TSampleSpace space) {
  return profile && ProfileFitsSamples(profile->Raw(), size_t(profile->RawLength()), space);
}

}  // namespace imaging
