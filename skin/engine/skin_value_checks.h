// The bounds a skin's numbers must keep, checked while the skin is read: a value outside them
// refuses the skin with a message that names it, and the skin in use stays. Painting code can
// then rely on every count, margin and rectangle of a loaded skin.
#pragma once

#include <cstdint>
#include <string>

#include "skin/engine/skin_model.h"

namespace skin {

// Mask rectangles lie within this many pixels of the image's origin; sums of a few
// coordinates and margins then never overflow 32 bits.
constexpr int32_t kMaxSkinCoordinate = 1 << 24;
// The form offset sizes the built-in shadow of extended borders: a border of more than this
// many pixels is no border.
constexpr int32_t kMaxSkinFormOffset = 255;

// Raises the refusal that names the value: "Skin value out of range: [SECTION] KEY".
[[noreturn]] void SkinValueOutOfRange(const std::string& section, const std::string& key);

// The value narrowed to the 16 bits a mask or the skin-wide record keeps it in; out of that
// range the skin is refused.
int16_t SkinInt16(int32_t value, const std::string& section, const std::string& key);

// A mask's rectangle lies at or right of and below the origin, not turned inside out and
// within kMaxSkinCoordinate; its frame count is not negative and its mask type at least -1.
void CheckSkinMask(const TsMaskData& mask);

}  // namespace skin
