#include "tests/support/window_reach.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/keyboard_walk.h"
#include "tests/support/window_fit.h"

namespace screen_test {

// Named apart from the other helpers of this namespace, with which a unity build joins it.
namespace reach_parts {

using desktop_session::RectText;

// A control is in sight and takes a click when it and every parent up to the top-level window are
// shown and enabled.
bool ShownAndEnabled(HWND wnd) {
  for (HWND at = wnd; at && (GetWindowLongA(at, GWL_STYLE) & WS_CHILD); at = GetParent(at))
    if (!IsWindowVisible(at) || !IsWindowEnabled(at)) return false;
  return IsWindowVisible(wnd);
}

BOOL CALLBACK CollectChild(HWND wnd, LPARAM found) {
  reinterpret_cast<std::vector<HWND>*>(found)->push_back(wnd);
  return TRUE;
}

RECT ClientOnScreen(HWND wnd) {
  RECT client{};
  GetClientRect(wnd, &client);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

// A window its own parent keeps out of sight for good (a working picture the form draws into,
// under the view that shows it): the shown siblings above it cover the whole of it, so that no
// user meets it. A control covered by what another parent holds (a palette over another's
// controls) is met, and checked.
bool KeptUnderSiblings(HWND wnd) {
  RECT place{}, client = ClientOnScreen(GetParent(wnd));
  GetWindowRect(wnd, &place);
  // What lies past the parent's client is never shown: only the rest can be met.
  IntersectRect(&place, &place, &client);
  HRGN left = CreateRectRgnIndirect(&place);
  for (HWND above = GetWindow(wnd, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    if (!IsWindowVisible(above)) continue;
    RECT cover{};
    GetWindowRect(above, &cover);
    HRGN covered = CreateRectRgnIndirect(&cover);
    CombineRgn(left, left, covered, RGN_DIFF);
    DeleteObject(covered);
  }
  RECT box{};
  const bool kept = GetRgnBox(left, &box) == NULLREGION;
  DeleteObject(left);
  return kept;
}

// The platform's size grip in its file dialogs' corner reaches a pixel past the client area:
// the platform's, beyond the program's reach.
bool PlatformSizeGrip(HWND wnd) {
  return lstrcmpiA(ClassNameOf(wnd).c_str(), "ScrollBar") == 0 && (GetWindowLongA(wnd, GWL_STYLE) & SBS_SIZEGRIP) &&
         ClassNameOf(GetAncestor(wnd, GA_ROOT)) == "#32770";
}

bool ReachedAt(HWND wnd, POINT at) {
  const HWND answered = WindowFromPoint(at);
  return answered == wnd || IsChild(wnd, answered);
}

// A window lying wholly inside a larger control (a panel over the view) covers its centre but
// leaves the rest of it to the pointer: reached when a click beside the cover, on a line through
// the centre, reaches it. A control the cover reaches across (a palette's button under a panel)
// is not.
bool ReachedAroundCover(HWND wnd, HWND answered) {
  RECT place{};
  GetWindowRect(wnd, &place);
  for (HWND cover = answered; cover; cover = GetParent(cover)) {
    if (cover == wnd || IsChild(cover, wnd)) return false;
    RECT covering{};
    GetWindowRect(cover, &covering);
    if (!desktop_session::RectInside(covering, place)) continue;
    const POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    const POINT beside[] = {{(place.left + covering.left) / 2, centre.y},
                            {(covering.right + place.right) / 2, centre.y},
                            {centre.x, (place.top + covering.top) / 2},
                            {centre.x, (covering.bottom + place.bottom) / 2}};
    for (const POINT& at : beside)
      if (!PtInRect(&covering, at) && PtInRect(&place, at) && ReachedAt(wnd, at)) return true;
  }
  return false;
}

}  // namespace reach_parts

using namespace reach_parts;

TReach ReachOf(HWND top) {
  TReach reach;
  const std::string outside = screen_test::OutsideWorkArea(top);
  if (!outside.empty()) reach.faults.push_back(outside);
  std::vector<HWND> children;
  EnumChildWindows(top, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    if (!ShownAndEnabled(child) || KeptUnderSiblings(child)) continue;
    RECT place{};
    GetWindowRect(child, &place);
    if (place.right <= place.left || place.bottom <= place.top) continue;
    const std::string named = keyboard_walk::Describe(keyboard_walk::ReadControl(child)) + " (" + RectText(place) + ")";
    const HWND parent = GetParent(child);
    const RECT client = ClientOnScreen(parent);
    const bool scrolls = (GetWindowLongA(parent, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) != 0;
    if (!scrolls && !PlatformSizeGrip(child) && !desktop_session::RectInside(place, client))
      reach.faults.push_back(named + " reaches past its parent's client area " + RectText(client) + " by " +
                             std::to_string(std::max<LONG>({client.left - place.left, client.top - place.top,
                                                            place.right - client.right, place.bottom - client.bottom})) +
                             " px");
    const POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    const HWND answered = WindowFromPoint(centre);
    if (answered == child || IsChild(child, answered) || ReachedAroundCover(child, answered)) continue;
    const std::string fault = named + ": a click at its centre reaches " +
                              (answered ? ClassNameOf(answered) + " \"" + WindowText(answered) + "\" (" +
                                              [&] {
                                                RECT r{};
                                                GetWindowRect(answered, &r);
                                                return RectText(r);
                                              }() + ")"
                                        : std::string("nothing"));
    reach.faults.push_back(fault);
  }
  return reach;
}

}  // namespace screen_test
