/*
 * Checks numbers read from a skin against the bounds the painting code relies on. A value outside
 * those bounds raises a vcl::Exception that names the section and key, so the value is never
 * stored.
 */
#include "skin/engine/skin_value_checks.h"

#include <limits>

#include "vcl/runtime/exceptions.h"

namespace skin {

void SkinValueOutOfRange(const std::string& section, const std::string& key) {
  throw vcl::Exception("Skin value out of range: [" + section + "] " + key);
}

int16_t SkinInt16(int32_t value, const std::string& section, const std::string& key) {
  // For example, 40000 is above 32767 and raises, while -32768 passes and narrows unchanged.
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    SkinValueOutOfRange(section, key);
  return int16_t(value);
}

void CheckSkinMask(const TsMaskData& mask) {
  const vcl::TRect& r = mask.ImageRect;
  // Left may equal right and top may equal bottom, so an empty rectangle passes.
  const bool rectSound = r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom &&
                         r.right <= kMaxSkinCoordinate && r.bottom <= kMaxSkinCoordinate;
  if (!rectSound || mask.ImageCount < 0 || mask.MaskType < -1) SkinValueOutOfRange(mask.SectionName, mask.PropertyName);
}

}  // namespace skin
