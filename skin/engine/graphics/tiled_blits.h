// Block transfers of a piece tiled over an area. A piece small on either side is first laid
// into a block of its copies, whose copies are then laid instead: a texture or border piece of
// 1 x 1 costs about as much as a picture of the whole area, not one block transfer per pixel.
// The block is never larger than the part of the area that shows, whatever the piece's size,
// and its memory is kept for the next paint. A piece its source holds only part of (one that
// lies past the source's edges) is laid the same way, through a clip to the part it holds.
#pragma once

#include <cstdint>

#include "vcl/graphics/canvas.h"

namespace skin {

// A piece narrower or lower than this is laid through a block of its copies, at most
// kTileBlockWidth wide and kTileBlockSide high (and no larger than what shows): each transfer
// then moves whole rows, where the transfers' own cost no longer shows. A piece taller or
// wider than the block is laid through it a band at a time.
constexpr int32_t kTileBlockSide = 64;
constexpr int32_t kTileBlockWidth = 2048;

// Tiles the w x h piece at (sx, sy) of `source` over `area` of `target` from the area's
// top-left corner, the last row and column cut; only the tiles inside the target's clip box
// are laid. Pixels arrive as one transfer of the piece would bring them: from a DIB section of
// any depth its colours, and where the piece reaches outside its source, the target keeps what
// it had. The block's memory and the work are counted by a decode budget of the paint, whose
// counters (vcl::LastDecodeCounters) it leaves behind.
void TileBlt(HDC target, const vcl::TRect& area, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h);

}  // namespace skin
