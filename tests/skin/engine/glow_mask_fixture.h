// The glow mask the glow tests give a manager: one 45 x 45 32-bit image for the section
// "BUTTON", property "GLOW0", with the same margin on every side; its pixels are left to the test.
#pragma once

#include <cstdint>
#include <memory>

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_model.h"
#include "vcl/graphics/bitmap.h"

namespace glow_mask_fixture {

inline skin::TsMaskData ButtonGlowMask(skin::TsSkinManager& manager, int32_t margin) {
  skin::TsMaskData mask;
  mask.Image = std::make_shared<vcl::TBitmap>();
  mask.Image->SetPixelFormat(vcl::pf32bit);
  mask.Image->SetSize(45, 45);
  mask.ImageRect = {0, 0, 45, 45};
  mask.ImageCount = 1;
  mask.SectionName = "BUTTON";
  mask.PropertyName = "GLOW0";
  mask.ImgType = skin::itisaGlow;
  mask.Manager = &manager;
  mask.WL = mask.WT = mask.WR = mask.WB = margin;
  return mask;
}

}  // namespace glow_mask_fixture
