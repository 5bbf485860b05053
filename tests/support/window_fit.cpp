#include "tests/support/window_fit.h"

#include <string>
#include <vector>

#include "tests/support/window_names.h"
#include "vcl/controls/controls.h"

namespace screen_test {

namespace {

using window_names::ClassOf;
using window_names::TextOf;

std::string Describe(HWND wnd) { return ClassOf(wnd) + " \"" + TextOf(wnd) + "\""; }

// How far `inner` reaches past `outer` on each side, as text; empty when it lies inside.
std::string Overreach(const RECT& inner, const RECT& outer) {
  std::string out;
  auto side = [&out](LONG by, const char* where) {
    if (by > 0) out += (out.empty() ? "" : ", ") + std::to_string(by) + " px " + where;
  };
  side(outer.left - inner.left, "left of");
  side(outer.top - inner.top, "above");
  side(inner.right - outer.right, "right of");
  side(inner.bottom - outer.bottom, "below");
  return out;
}

// The client area of a window in screen coordinates.
RECT ScreenClientRect(HWND wnd) {
  RECT client{};
  GetClientRect(wnd, &client);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  return client;
}

// A window with a scroll bar reaches the controls beyond its client area by scrolling.
bool Scrolls(HWND wnd) { return (GetWindowLongA(wnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL)) != 0; }

// A push button's or a plain static text's caption, measured in the font it draws with, whole
// inside its client area (a button keeps room for its edges).
void CheckCaption(HWND wnd, std::vector<std::string>& faults) {
  const std::string cls = ClassOf(wnd);
  const LONG style = GetWindowLongA(wnd, GWL_STYLE);
  const bool button = (lstrcmpiA(cls.c_str(), "Button") == 0 || cls == "TButton" || cls == "TsButton") &&
                      (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON && !(style & BS_MULTILINE);
  const bool label = lstrcmpiA(cls.c_str(), "Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
  const std::string text = TextOf(wnd);
  if ((!button && !label) || text.empty()) return;
  RECT client{};
  GetClientRect(wnd, &client);
  HDC dc = GetDC(wnd);
  HFONT font = HFONT(SendMessageA(wnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  RECT need{0, 0, client.right, 0};
  const UINT flags = button ? DT_SINGLELINE : DT_WORDBREAK | DT_EXPANDTABS;
  DrawTextA(dc, text.c_str(), int(text.size()), &need, DT_CALCRECT | flags);
  if (old) SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  const int edges = button ? 2 * GetSystemMetrics(SM_CXEDGE) : 0;
  if (need.right > client.right - edges || (label && need.bottom > client.bottom))
    faults.push_back(Describe(wnd) + ": its text needs " + std::to_string(need.right) + " x " +
                     std::to_string(need.bottom) + " px, the control has " + std::to_string(client.right) + " x " +
                     std::to_string(client.bottom));
}

struct ChildWalk {
  std::vector<std::string>* faults;
};

BOOL CALLBACK CheckChild(HWND child, LPARAM param) {
  auto* walk = reinterpret_cast<ChildWalk*>(param);
  if (!IsWindowVisible(child)) return TRUE;
  RECT bounds{};
  GetWindowRect(child, &bounds);
  if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return TRUE;
  // A size grip sits in its dialog's corner, against the frame, by design.
  const LONG style = GetWindowLongA(child, GWL_STYLE);
  if (lstrcmpiA(ClassOf(child).c_str(), "ScrollBar") == 0 && (style & (SBS_SIZEBOX | SBS_SIZEGRIP))) return TRUE;
  HWND parent = GetAncestor(child, GA_PARENT);
  if (Scrolls(parent)) return TRUE;
  const std::string past = Overreach(bounds, ScreenClientRect(parent));
  if (!past.empty()) walk->faults->push_back(Describe(child) + " reaches " + past + " its parent's client area");
  CheckCaption(child, *walk->faults);
  return TRUE;
}

// The component library's controls without a window of their own (labels, images, speed
// buttons) inside their parent's client area.
void CheckWindowlessControls(vcl::TWinControl* parent, std::vector<std::string>& faults) {
  const bool scrolls = parent->HandleAllocated() && Scrolls(parent->Handle());
  const vcl::TRect client = parent->ClientRect();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (!control->Visible()) continue;
    if (auto* win = dynamic_cast<vcl::TWinControl*>(control)) {
      CheckWindowlessControls(win, faults);
      continue;
    }
    const vcl::TRect r = control->BoundsRect();
    if (scrolls || r.right <= r.left || r.bottom <= r.top) continue;
    const std::string past = Overreach(RECT{r.left, r.top, r.right, r.bottom},
                                       RECT{client.left, client.top, client.right, client.bottom});
    if (!past.empty())
      faults.push_back(std::string(control->ClassName()) + " " + control->Name() + " reaches " + past +
                       " its parent's client area");
  }
}

}  // namespace

RECT PrimaryWorkArea() {
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

std::string OutsideWorkArea(HWND window) {
  RECT bounds{};
  GetWindowRect(window, &bounds);
  const std::string past = Overreach(bounds, PrimaryWorkArea());
  return past.empty() ? past : Describe(window) + " reaches " + past + " the work area";
}

std::vector<std::string> WindowFitFaults(HWND window) {
  std::vector<std::string> faults;
  if (std::string outside = OutsideWorkArea(window); !outside.empty()) faults.push_back(outside);
  ChildWalk walk{&faults};
  EnumChildWindows(window, CheckChild, reinterpret_cast<LPARAM>(&walk));
  if (auto* control = dynamic_cast<vcl::TWinControl*>(vcl::FindControl(window))) CheckWindowlessControls(control, faults);
  return faults;
}

}  // namespace screen_test
