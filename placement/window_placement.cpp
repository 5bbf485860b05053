#include "placement/window_placement.h"

#include <algorithm>
#include <cstdint>

#include "placement/ini_storage.h"
#include "placement/placement_text.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/sysutils.h"

using namespace vcl;

namespace placement {

namespace {

// The placement flags the platform knows; other bits read from a file are dropped.
constexpr UINT kKnownPlacementFlags = WPF_SETMINPOSITION | WPF_RESTORETOMAXIMIZED | 0x0004;  // and WPF_ASYNCWINDOWPLACEMENT

const TCharSet& PositionDelimiters() {
  static const TCharSet set = MakeCharSet(" ,");
  return set;
}

int WordAsInt(const std::string& text, int word, int defaultValue) {
  return StrToIntDef(ExtractWordAt(word, text, PositionDelimiters()), defaultValue);
}

int ScreenPixelsPerInch() { return Screen != nullptr ? Screen->PixelsPerInch() : 96; }

bool IsMainFormOrNone(TCustomForm* form) {
  return Application == nullptr || Application->MainForm() == nullptr || Application->MainForm() == form;
}

WINDOWPLACEMENT GetPlacement(HWND wnd) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(wnd, &placement);
  return placement;
}

TWindowState DefaultWindowState(TCustomForm* form) {
  if (IsMainFormOrNone(form) && (form->FormStyle() == fsMDIForm ||
                                 (form->FormStyle() == fsNormal && form->Position() == poDefault)))
    return wsMaximized;
  return wsNormal;
}

TWindowState ShowCommandToState(int showCmd, TWindowState defaultState) {
  switch (showCmd) {
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_RESTORE:
      return wsNormal;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      return wsMinimized;
    case SW_SHOWMAXIMIZED:
      return wsMaximized;
    default:
      return defaultState;
  }
}

// Reads the stored position into the placement; true when the file held one worth applying.
bool ReadPosition(TCustomForm* form, TObject* storage, const std::string& section, WINDOWPLACEMENT& placement) {
  bool found = false;
  placement.flags = static_cast<UINT>(IniReadInteger(storage, section, "Flags", static_cast<int32_t>(placement.flags))) &
                    kKnownPlacementFlags;
  std::string minMax = IniReadScreenString(storage, section, "MinMaxPos");
  if (!minMax.empty()) {
    placement.ptMinPosition.x = WordAsInt(minMax, 1, 0);
    placement.ptMinPosition.y = WordAsInt(minMax, 2, 0);
    placement.ptMaxPosition.x = WordAsInt(minMax, 3, 0);
    placement.ptMaxPosition.y = WordAsInt(minMax, 4, 0);
    found = true;
  }
  std::string normal = IniReadScreenString(storage, section, "NormPos");
  if (!normal.empty()) {
    placement.rcNormalPosition.left = WordAsInt(normal, 1, form->Left());
    placement.rcNormalPosition.top = WordAsInt(normal, 2, form->Top());
    placement.rcNormalPosition.right = WordAsInt(normal, 3, form->Left() + form->Width());
    placement.rcNormalPosition.bottom = WordAsInt(normal, 4, form->Top() + form->Height());
    found = true;
  }
  // A change of the screen's text size makes the stored positions meaningless.
  int pixelsPerInch = IniReadInteger(storage, section, "PixelsPerInch", ScreenPixelsPerInch());
  return found && pixelsPerInch == ScreenPixelsPerInch();
}

// The rectangle with its size kept within the window's tracking sizes (as the window answers
// them), its corner where it was.
RECT AtTrackingSize(HWND wnd, RECT rect) {
  MINMAXINFO info{};
  const LONG style = GetWindowLongA(wnd, GWL_STYLE);
  // The platform holds only a sizeable window, or one neither popup nor child, to them.
  if ((style & WS_THICKFRAME) == 0 && (style & (WS_POPUP | WS_CHILD)) != 0) return rect;
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME) != 0)
    info.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  info.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  info.ptMaxSize = info.ptMaxTrackSize;
  SendMessageA(wnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const int64_t width = std::max<int64_t>(std::min<int64_t>(int64_t(rect.right) - rect.left, info.ptMaxTrackSize.x),
                                          info.ptMinTrackSize.x);
  const int64_t height = std::max<int64_t>(
      std::min<int64_t>(int64_t(rect.bottom) - rect.top, info.ptMaxTrackSize.y), info.ptMinTrackSize.y);
  // A corner so far out that the grown size would pass the coordinates' end moves back: clamping
  // the far edge instead would shrink the window again, to a sliver once fitted on the desktop.
  rect.left = static_cast<LONG>(std::min<int64_t>(rect.left, INT32_MAX - width));
  rect.top = static_cast<LONG>(std::min<int64_t>(rect.top, INT32_MAX - height));
  rect.right = static_cast<LONG>(rect.left + width);
  rect.bottom = static_cast<LONG>(rect.top + height);
  return rect;
}

bool RectInside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The work area of the monitor MonitorFromRect picks for the rectangle.
bool MonitorWorkArea(const RECT& rect, DWORD fallback, RECT& work) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromRect(&rect, fallback);
  if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) return false;
  work = info.rcWork;
  return true;
}

// Whether the monitors' work areas hold every pixel of the rectangle: the desktop of monitors of
// different sizes has parts no monitor shows (beside a smaller one), though they lie inside its
// bounds, and a panel along a monitor's edge covers what lies under it. A place stored across two
// monitors side by side is shown whole; one reaching where a monitor was, past a smaller one's
// edge, or under a panel, is not. Work areas never overlap, so the rectangle's parts in each add
// up to its whole area exactly when nothing of it lies outside them.
struct TMonitorCoverage {
  RECT rect;
  int64_t shown;
};

BOOL CALLBACK AddMonitorCoverage(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* coverage = reinterpret_cast<TMonitorCoverage*>(data);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  RECT part{};
  if (monitor != nullptr && GetMonitorInfoA(monitor, &info) && IntersectRect(&part, &info.rcWork, &coverage->rect))
    coverage->shown += int64_t(part.right - part.left) * (part.bottom - part.top);
  return TRUE;
}

bool ShownWhole(const RECT& rect) {
  TMonitorCoverage coverage{rect, 0};
  EnumDisplayMonitors(nullptr, &coverage.rect, AddMonitorCoverage, reinterpret_cast<LPARAM>(&coverage));
  const int64_t area = (int64_t(rect.right) - rect.left) * (int64_t(rect.bottom) - rect.top);
  return area > 0 && coverage.shown == area;
}

void ApplyPosition(TCustomForm* form, WINDOWPLACEMENT& placement) {
  RECT& normal = placement.rcNormalPosition;
  // A form that cannot be sized keeps its size; only its corner is restored.
  if (form->BorderStyle() != bsSizeable && form->BorderStyle() != bsSizeToolWin) {
    normal.right = normal.left + form->Width();
    normal.bottom = normal.top + form->Height();
  }
  // A rectangle without width or height (a damaged file) is no position.
  if (int64_t(normal.right) <= int64_t(normal.left) || int64_t(normal.bottom) <= int64_t(normal.top)) return;

  // The platform grows (or shrinks) the window to its tracking sizes: the rectangle is fitted at
  // the size the window will really have, or a small one near an edge would end up past it.
  const RECT stored = normal;
  normal = AtTrackingSize(form->Handle(), normal);
  RECT work{};  // the work area the rectangle was fitted into, when it lies inside one
  bool insideOneWorkArea = false;
  if (form->FormStyle() == fsMDIChild) {
    // An MDI child's rectangle is in its MDI client's coordinates: it is fitted to that client.
    RECT client{};
    HWND mdiClient = GetParent(form->Handle());
    if (mdiClient != nullptr && GetClientRect(mdiClient, &client) && client.right > 0 && client.bottom > 0 &&
        !(normal.left >= 0 && normal.top >= 0 && normal.right <= client.right && normal.bottom <= client.bottom))
      normal = FitInto(normal, client);
  } else {
    // The platform keeps a top-level window's normal rectangle in screen coordinates. A place
    // stored inside one monitor's work area stays there: grown to the window's size it is fitted
    // into that area, rather than kept running onto the monitor beside it.
    RECT storedOn{};
    if (MonitorWorkArea(stored, MONITOR_DEFAULTTONEAREST, storedOn) && RectInside(stored, storedOn))
      normal = FitInto(normal, storedOn);
    else
      normal = FitOntoDesktop(normal);
    // The monitor it lands on may be smaller than the form's minimum (the settings came from a
    // larger screen): held to that minimum, the window would run past the monitor's edges.
    if (MonitorWorkArea(normal, MONITOR_DEFAULTTONEAREST, work)) {
      form->KeepMinimumInside(work);
      insideOneWorkArea = RectInside(normal, work);
    }
  }

  // A centred form would be centred again when shown: it keeps the restored position instead.
  if ((form->Position() == poScreenCenter || form->Position() == poDesktopCenter) &&
      !form->ComponentState().Contains(csDesigning))
    form->SetPosition(poDesigned);
  SetWindowPlacement(form->Handle(), &placement);
  // The platform held the window to its minimum as the monitor it lay on allowed: moved from a
  // larger one, it may have grown past the smaller work area it lies on now. Placed again there,
  // its minimum gives way to that area.
  if (insideOneWorkArea) {
    const RECT placed = GetPlacement(form->Handle()).rcNormalPosition;
    const RECT refitted = FitInto(placed, work);
    if (!EqualRect(&refitted, &placed)) {
      normal = refitted;
      SetWindowPlacement(form->Handle(), &placement);
    }
  }
}

// With no stored position (a first start, or one after the screen's text size changed) the form
// keeps its designed place, which the text size scales along with its size: the whole window is
// brought inside its monitor's work area, moved first and made smaller only where it is larger,
// so that its title buttons can be reached.
void FitFirstPosition(TCustomForm* form) {
  if (form->FormStyle() == fsMDIChild || form->Parent() != nullptr) return;
  const RECT bounds = form->BoundsRect();
  RECT work{};
  if (!MonitorWorkArea(bounds, MONITOR_DEFAULTTOPRIMARY, work)) return;
  // A monitor smaller than the form's minimum would hold the window past its edges.
  form->KeepMinimumInside(work);
  const RECT fitted = FitInto(bounds, work);
  if (!EqualRect(&fitted, &bounds)) form->SetBoundsRect(fitted);
}

// Whether the form's normal place lies on a monitor other than the primary.
bool PlacedOffThePrimary(TCustomForm* form) {
  const WINDOWPLACEMENT placement = GetPlacement(form->Handle());
  MONITORINFO info{};
  info.cbSize = sizeof info;
  return GetMonitorInfoA(MonitorFromRect(&placement.rcNormalPosition, MONITOR_DEFAULTTONEAREST), &info) &&
         (info.dwFlags & MONITORINFOF_PRIMARY) == 0;
}

// Returns false when the form's state is left to a posted minimize command.
bool ApplyState(TCustomForm* form, TObject* storage, const std::string& section) {
  TWindowState state = ShowCommandToState(IniReadInteger(storage, section, "ShowCmd", 0), DefaultWindowState(form));
  if (state == wsMinimized && IsMainFormOrNone(form)) {
    // The program as a whole starts minimized; the form itself stays normal.
    form->StoreWindowState(wsNormal);
    if (Application != nullptr) PostMessageA(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return false;
  }
  if (state == wsMaximized && form->FormStyle() == fsNormal && form->Parent() == nullptr &&
      !IsWindowVisible(form->Handle()) && PlacedOffThePrimary(form)) {
    // A window shown maximised asks the window manager for no place of its own, and some (icewm)
    // then maximise it on the primary monitor. Shown at its normal place first, on its own
    // monitor, it is maximised there once it is on the screen.
    form->StoreWindowState(wsNormal);
    PostMessageA(form->Handle(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    return true;
  }
  // An MDI window takes the state from the show that restores it (a form shows itself in its
  // stored state once OnShow returns); applied here too, the child would be sized twice.
  if (form->FormStyle() == fsMDIChild || form->FormStyle() == fsMDIForm)
    form->StoreWindowState(state);
  else
    form->SetWindowState(state);
  return true;
}

}  // namespace

RECT FitOntoDesktop(const RECT& rect) {
  if (ShownWhole(rect)) return rect;

  RECT work{};
  if (!MonitorWorkArea(rect, MONITOR_DEFAULTTONEAREST, work)) return rect;
  return FitInto(rect, work);
}

RECT FitInto(const RECT& rect, const RECT& work) {
  int64_t width = std::min<int64_t>(int64_t(rect.right) - rect.left, int64_t(work.right) - work.left);
  int64_t height = std::min<int64_t>(int64_t(rect.bottom) - rect.top, int64_t(work.bottom) - work.top);
  int64_t left = std::clamp<int64_t>(rect.left, work.left, work.right - width);
  int64_t top = std::clamp<int64_t>(rect.top, work.top, work.bottom - height);
  RECT fitted{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(left + width),
              static_cast<LONG>(top + height)};
  return fitted;
}

void SaveWindowPlacement(TCustomForm* form, TObject* storage, const std::string& section) {
  if (form == nullptr || !form->HandleAllocated()) return;
  WINDOWPLACEMENT placement = GetPlacement(form->WindowHandle());
  if (Application != nullptr && form == Application->MainForm() && Application->HandleAllocated() &&
      IsIconic(Application->Handle()))
    placement.showCmd = SW_SHOWMINIMIZED;
  if (form->FormStyle() == fsMDIChild && form->WindowState() == wsMinimized) placement.flags |= WPF_SETMINPOSITION;
  IniWriteInteger(storage, section, "Flags", static_cast<int32_t>(placement.flags));
  IniWriteInteger(storage, section, "ShowCmd", static_cast<int32_t>(placement.showCmd));
  IniWriteInteger(storage, section, "PixelsPerInch", ScreenPixelsPerInch());
  IniWriteScreenString(storage, section, "MinMaxPos",
                       Format("%d,%d,%d,%d", placement.ptMinPosition.x, placement.ptMinPosition.y,
                              placement.ptMaxPosition.x, placement.ptMaxPosition.y));
  IniWriteScreenString(storage, section, "NormPos",
                       Format("%d,%d,%d,%d", placement.rcNormalPosition.left, placement.rcNormalPosition.top,
                              placement.rcNormalPosition.right, placement.rcNormalPosition.bottom));
}

void LoadWindowPlacement(TCustomForm* form, TObject* storage, const std::string& section, bool loadState,
                         bool loadPosition) {
  if (form == nullptr || (!loadState && !loadPosition)) return;
  HWND wnd = form->Handle();
  WINDOWPLACEMENT placement = GetPlacement(wnd);
  // Applying the placement must not show a hidden form.
  if (!IsWindowVisible(wnd)) placement.showCmd = SW_HIDE;
  if (loadPosition) {
    if (ReadPosition(form, storage, section, placement))
      ApplyPosition(form, placement);
    else
      FitFirstPosition(form);
  }
  if (loadState && !ApplyState(form, storage, section)) return;
  form->Update();
}

}  // namespace placement
