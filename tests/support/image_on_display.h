// Whether the display shows a picture as it was drawn: a part of a 32-bit image placed on the
// screen at a window's corner is compared, pixel by pixel, with what the X server shows there.
#pragma once

#include <string>

#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/win.h"

namespace screen_test {

// The share (0..1) of the opaque pixels of `part` of a 32-bit image (image coordinates) that the
// display shows alike (each channel within 8) when the image's top-left corner is at `corner`
// on the screen. See-through pixels are left out: they show whatever lies below. 0 when the
// image is not 32-bit or the display cannot be read. The reading is kept as SHOTNAME.
double ShareOfOpaqueImageShown(vcl::TBitmap* image, const RECT& part, POINT corner, const std::string& shotName);

}  // namespace screen_test
