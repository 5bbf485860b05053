// One segment of a selection's marching ants: the pixels the platform's line walk (LineDDA)
// visits from the start to the end point, the end left out, coloured four of each colour by a
// running counter, but drawn only where they fall inside a clip rectangle. A zoomed selection's
// segment may run for millions of pixels off the window: the walk jumps to the part the clip
// holds, so a segment costs what the window shows of it, and the counter carries on as if every
// pixel had been drawn.
#pragma once

#include <cstdint>

#include "vcl/runtime/win.h"

namespace imaging {

struct TMarchingAntsPen {
  HDC dc;
  int32_t* counter;  // the pattern's running counter, carried from one segment to the next
  COLORREF colour1, colour2;
};

// The counter after `steps` pixels: a counter of 7 or more draws colour 2 and restarts at 0.
int32_t AdvanceMarchingAntsCounter(int32_t counter, int64_t steps);

// Draws the segment's pixels inside `clip` (right and bottom exclusive); returns how many it drew.
int64_t DrawMarchingAntsLine(const TMarchingAntsPen& pen, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             const RECT& clip);

}  // namespace imaging
