// The views' scroll-bar calls, going to the standard or the flat scroll-bar functions.
#pragma once

#include <cstdint>

#include "vcl/runtime/win.h"

namespace imaging {

// Range, page and position of one bar (SB_HORZ / SB_VERT); whether they changed.
bool SetScrollBarInfo(HWND window, int32_t bar, int32_t minimum, int32_t maximum, int32_t page, int32_t position,
                      bool redraw, bool flat);
// Marks the window's frame outside its client (the bars and the corner between them) for its
// next non-client paint, where a skin draws its own bars.
void RepaintWindowScrollBars(HWND window);
// The region a paint of the window's frame is to cover, given the one the platform asks it for
// (screen coordinates): each shown bar the region touches, whole. The platform's themed bar
// stretches the parts of its thumb, and a stretch cut by the clip comes out a shade unlike the
// uncut one along the thumb's edge: a strip of a bar uncovered or invalidated alone would keep
// that seam until the next whole paint. Null when the region touches no bar or holds them
// whole already; the caller deletes a region returned.
HRGN WholeScrollBarsRegion(HWND window, HRGN region);
// Range only; always answers -1.
int32_t SetScrollBarRange(HWND window, int32_t bar, int32_t minimum, int32_t maximum, bool redraw, bool flat);
void SetScrollBarPos(HWND window, int32_t bar, int32_t position, bool redraw, bool flat);
// ESB_* arrow flags.
void EnableScrollBarArrows(HWND window, int32_t bar, uint32_t arrows, bool flat);
void ShowWindowScrollBar(HWND window, int32_t bar, bool show, bool flat);

}  // namespace imaging
