// The extended border's shadow laid into a frame image: the form's provider and the skinned
// dialog frame compose their pictures for the border window the same way.
#pragma once

#include <cstdint>

#include "vcl/graphics/bitmap.h"

namespace skin {

class TsSkinManager;

// Makes `frame` of the 32-bit frame image opaque and lays the manager's shadow image around it:
// stretched in nine parts whose sizes are the shadow margins plus the skin's form offset, it
// fills the band outside `frame`. The frame's see-through corners then show the shadow too: the
// top corners where the title mask's corner pieces show the key colour (else the form mask's,
// at most 8 pixels), the bottom corners where the form mask's do.
void ComposeShadowBand(vcl::TBitmap* cache, const vcl::TRect& frame, vcl::TBitmap* shadowImage,
                       const vcl::TRect& shadowMargins, TsSkinManager* manager, int32_t titleMask, int32_t formMask);

// Lays the manager's shadow image over the whole 32-bit frame image in nine parts whose sizes
// are the margins of the skin's extended-border mask, blended over what is there: a skin that
// centres its title ("BORDERMODE" 1) draws the whole frame in that image.
void ComposeCentredBorder(vcl::TBitmap* cache, vcl::TBitmap* shadowImage, TsSkinManager* manager);

}  // namespace skin
