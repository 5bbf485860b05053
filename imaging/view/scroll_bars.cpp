#include "imaging/view/scroll_bars.h"

#include <algorithm>

namespace imaging {

namespace {

void SetInfo(HWND window, int32_t bar, const SCROLLINFO& info, bool redraw, bool flat) {
  if (flat)
    FlatSB_SetScrollInfo(window, bar, const_cast<SCROLLINFO*>(&info), redraw);
  else
    SetScrollInfo(window, bar, &info, redraw);
}

SCROLLINFO EmptyInfo(UINT mask) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = mask;
  return info;
}

bool GetInfo(HWND window, int32_t bar, SCROLLINFO& info, bool flat) {
  return flat ? FlatSB_GetScrollInfo(window, bar, &info) : GetScrollInfo(window, bar, &info);
}

// Whether a visible window lies on one of the strips (screen coordinates).
bool LiesOnStrips(HWND wnd, const RECT* strips, int count) {
  if (!IsWindowVisible(wnd)) return false;
  RECT place{};
  GetWindowRect(wnd, &place);
  for (int k = 0; k < count; ++k) {
    RECT common{};
    if (IntersectRect(&common, &strips[k], &place)) return true;
  }
  return false;
}

// A bar that goes gives its strip to the client, and a window lying on that strip (a palette
// placed against the view's edge, a panel over the view) still shows the bar there: the
// platform clipped the child to the old client and keeps what it painted, and the view's own
// repaint of the strip leaves its children and the windows above it out. Every window the
// strip touches is painted whole; the others keep their pixels.
void RepaintWindowsOnGainedClient(HWND window, const RECT& before, const RECT& after) {
  RECT strips[2] = {{before.right, 0, after.right, after.bottom}, {0, before.bottom, after.right, after.bottom}};
  int count = 0;
  for (RECT strip : strips) {
    if (strip.left >= strip.right || strip.top >= strip.bottom) continue;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&strip), 2);
    strips[count++] = strip;
  }
  if (count == 0) return;
  auto repaint = [](HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN); };
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (LiesOnStrips(child, strips, count)) repaint(child);
  if (!(GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) return;
  for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
    if (LiesOnStrips(above, strips, count)) repaint(above);
}

}  // namespace

bool SetScrollBarInfo(HWND window, int32_t bar, int32_t minimum, int32_t maximum, int32_t page, int32_t position,
                      bool redraw, bool flat) {
  SCROLLINFO info = EmptyInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
  info.nMin = minimum;
  info.nMax = maximum;
  info.nPage = static_cast<UINT>(page);
  info.nPos = position;
  // A view sets its bars on every update, mostly to what they show already: setting them again
  // would only repaint them, which costs a skinned bar on an X display 4 ms each time.
  SCROLLINFO current = EmptyInfo(SIF_RANGE | SIF_PAGE | SIF_POS);
  if (GetInfo(window, bar, current, flat) && current.nMin == info.nMin && current.nMax == info.nMax &&
      current.nPage == info.nPage && current.nPos == info.nPos)
    return false;
  SetInfo(window, bar, info, redraw, flat);
  return true;
}

void RepaintWindowScrollBars(HWND window) {
  RECT client{}, frame{};
  GetClientRect(window, &client);
  GetWindowRect(window, &frame);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&frame), 2);
  HRGN outside = CreateRectRgnIndirect(&frame);
  HRGN inside = CreateRectRgnIndirect(&client);
  if (outside && inside && CombineRgn(outside, outside, inside, RGN_DIFF) != ERROR)
    RedrawWindow(window, nullptr, outside, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
  else
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
  if (inside) DeleteObject(inside);
  if (outside) DeleteObject(outside);
}

HRGN WholeScrollBarsRegion(HWND window, HRGN region) {
  HRGN widened = nullptr;
  for (const LONG bar : {OBJID_HSCROLL, OBJID_VSCROLL}) {
    SCROLLBARINFO info{};
    info.cbSize = sizeof(info);
    if (!GetScrollBarInfo(window, bar, &info) || (info.rgstate[0] & (STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN)))
      continue;
    const RECT& place = info.rcScrollBar;
    if (IsRectEmpty(&place) || !RectInRegion(region, &place)) continue;
    HRGN whole = CreateRectRgnIndirect(&place);
    if (!whole) continue;
    if (!widened) {
      widened = CreateRectRgn(0, 0, 0, 0);
      if (!widened || CombineRgn(widened, region, nullptr, RGN_COPY) == ERROR) {
        if (widened) DeleteObject(widened);
        DeleteObject(whole);
        return nullptr;
      }
    }
    CombineRgn(widened, widened, whole, RGN_OR);
    DeleteObject(whole);
  }
  if (widened && EqualRgn(widened, region)) {
    DeleteObject(widened);
    return nullptr;
  }
  return widened;
}

int32_t SetScrollBarRange(HWND window, int32_t bar, int32_t minimum, int32_t maximum, bool redraw, bool flat) {
  SCROLLINFO info = EmptyInfo(SIF_RANGE);
  info.nMin = minimum;
  info.nMax = maximum;
  SetInfo(window, bar, info, redraw, flat);
  return -1;
}

void SetScrollBarPos(HWND window, int32_t bar, int32_t position, bool redraw, bool flat) {
  SCROLLINFO info = EmptyInfo(SIF_POS);
  info.nPos = position;
  SetInfo(window, bar, info, redraw, flat);
}

void EnableScrollBarArrows(HWND window, int32_t bar, uint32_t arrows, bool flat) {
  if (flat)
    FlatSB_EnableScrollBar(window, bar, arrows);
  else
    EnableScrollBar(window, static_cast<UINT>(bar), arrows);
}

void ShowWindowScrollBar(HWND window, int32_t bar, bool show, bool flat) {
  const LONG bits = bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : 0;
  if (flat || bits == 0) {
    if (flat)
      FlatSB_ShowScrollBar(window, bar, show);
    else
      ShowScrollBar(window, bar, show);
    return;
  }
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG wanted = show ? style | bits : style & ~bits;
  if (wanted == style) return;
  // The platform would repaint the whole window for the new frame, the windows lying on the
  // view (its palettes) with it, though a bar changes nothing of those away from it: the frame
  // changes without a repaint, and only what the change uncovered is marked for the view's next
  // one, its frame and, where a bar went, the client it gave up with the children lying on it.
  // The client that stays keeps its pixels (it does not move).
  RECT before{};
  GetClientRect(window, &before);
  SetWindowLongW(window, GWL_STYLE, wanted);
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOREDRAW);
  RECT after{}, frame{};
  GetClientRect(window, &after);
  GetWindowRect(window, &frame);
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&frame), 2);
  const RECT kept{0, 0, std::min(before.right, after.right), std::min(before.bottom, after.bottom)};
  HRGN uncovered = CreateRectRgnIndirect(&frame);
  HRGN keptRegion = CreateRectRgnIndirect(&kept);
  if (uncovered && keptRegion && CombineRgn(uncovered, uncovered, keptRegion, RGN_DIFF) != ERROR)
    RedrawWindow(window, nullptr, uncovered, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_NOCHILDREN);
  else
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_NOCHILDREN);
  if (keptRegion) DeleteObject(keptRegion);
  if (uncovered) DeleteObject(uncovered);
  RepaintWindowsOnGainedClient(window, before, after);
}

}  // namespace imaging
