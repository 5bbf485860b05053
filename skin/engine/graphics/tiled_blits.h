// Block transfers of a piece tiled over an area. A piece much smaller than the area is first
// laid into a block some tiles wide and high, whose copies are then laid instead: a texture
// or border piece of 1 x 1 costs about as much as a picture of the whole area, not one block
// transfer per pixel.
#pragma once

#include <cstdint>

#include "vcl/graphics/canvas.h"

namespace skin {

// A piece narrower or lower than this is laid through a block of its copies, as wide as the
// visible area (up to kTileBlockWidth) and this many pixels high: each transfer then moves
// whole rows, where the transfers' own cost no longer shows.
constexpr int32_t kTileBlockSide = 64;
constexpr int32_t kTileBlockWidth = 2048;

// Tiles the w x h piece at (sx, sy) of `source` over `area` of `target` from the area's
// top-left corner, the last row and column cut; only the tiles inside the target's clip box
// are laid. Pixels arrive as one transfer of the piece would bring them.
void TileBlt(HDC target, const vcl::TRect& area, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h);

}  // namespace skin
