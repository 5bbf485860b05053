#include "tests/support/keyboard_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <commctrl.h>
#include <map>
#include <utility>

#include "tests/support/desktop_session.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_names.h"
#include "vcl/controls/controls.h"
#include "vcl/runtime/threads.h"

namespace keyboard_walk {

namespace {

using window_names::ClassOf;

constexpr int kKeyLandsMs = 5000;

// A message to a window of any process, answered within two seconds or taken as 0.
LRESULT Ask(HWND wnd, UINT message, WPARAM w = 0, LPARAM l = 0) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(wnd, message, w, l, SMTO_ABORTIFHUNG, 2000, &answer)) return 0;
  return LRESULT(answer);
}

std::string TextOf(HWND wnd) {
  char text[512] = {};
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof text, LPARAM(text), SMTO_ABORTIFHUNG, 2000, &length)) return "";
  return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool Intersect(const RECT& a, const RECT& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RECT Inflated(RECT r, int by) {
  InflateRect(&r, by, by);
  return r;
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) children.push_back(child);
  return children;
}

bool IsPushButton(const TControl& control);

// Groups of the controls that a straight cut across the area separates without crossing any:
// along y for bands (a horizontal cut), along x for columns; one group when no cut exists.
std::vector<std::vector<TControl>> Cut(std::vector<TControl> controls, bool bands) {
  const auto low = [bands](const TControl& c) { return bands ? c.rect.top : c.rect.left; };
  const auto high = [bands](const TControl& c) { return bands ? c.rect.bottom : c.rect.right; };
  std::stable_sort(controls.begin(), controls.end(), [&](const TControl& a, const TControl& b) { return low(a) < low(b); });
  std::vector<std::vector<TControl>> groups;
  LONG reach = 0;
  for (const TControl& control : controls) {
    if (groups.empty() || low(control) >= reach) groups.emplace_back();
    groups.back().push_back(control);
    reach = groups.back().size() == 1 ? high(control) : std::max(reach, high(control));
  }
  return groups;
}

// Whether every control Tab reaches in a band starts at the band's top, as a row of a table does
// (within half the lowest one's height); what Tab does not reach (labels, a size grip) may sit
// anywhere in it. A band of containers only (panels) is aligned by their own places.
bool AlignedRow(const std::vector<TControl>& band) {
  std::vector<TControl> stops;
  for (const TControl& c : band)
    if (c.style & WS_TABSTOP) stops.push_back(c);
  if (stops.empty()) stops = band;  // panels: their own places count
  LONG top = stops.front().rect.top, height = stops.front().rect.bottom - stops.front().rect.top;
  for (const TControl& c : stops) {
    top = std::min(top, c.rect.top);
    height = std::min(height, c.rect.bottom - c.rect.top);
  }
  return std::all_of(stops.begin(), stops.end(), [&](const TControl& c) { return c.rect.top - top <= std::max<LONG>(4, height / 2); });
}

// A column whose tab stops, one at least, are all push buttons.
bool ButtonColumn(const std::vector<TControl>& column) {
  const auto isStop = [](const TControl& c) { return (c.style & WS_TABSTOP) != 0; };
  return std::any_of(column.begin(), column.end(), isStop) &&
         std::all_of(column.begin(), column.end(), [&](const TControl& c) { return !isStop(c) || IsPushButton(c); });
}

void SortReadingOrder(std::vector<TControl>& controls);

// The push button that ends a row on its right, beyond every other control of it Tab reaches;
// null when the row ends otherwise.
const TControl* ButtonEndingRow(const std::vector<TControl>& row) {
  const TControl* last = nullptr;
  for (const TControl& c : row)
    if ((c.style & WS_TABSTOP) && (!last || c.rect.left > last->rect.left)) last = &c;
  if (!last || !IsPushButton(*last)) return nullptr;
  for (const TControl& c : row)
    if (&c != last && (c.style & WS_TABSTOP) && c.rect.right > last->rect.left) return nullptr;
  return last;
}

// Rows in a run that each end in a push button, the buttons one above another, are fields beside
// a column of buttons: the fields of every row first, then the buttons. The run becomes two
// groups.
void ReadRowsBesideButtons(std::vector<std::vector<TControl>>& rows) {
  std::vector<std::vector<TControl>> grouped;
  for (size_t first = 0; first < rows.size();) {
    const TControl* lead = ButtonEndingRow(rows[first]);
    size_t end = first + 1;
    while (lead && end < rows.size()) {
      const TControl* button = ButtonEndingRow(rows[end]);
      if (!button || std::abs(button->rect.left - lead->rect.left) > 4) break;
      ++end;
    }
    if (end - first < 2) {
      grouped.push_back(rows[first++]);
      continue;
    }
    std::vector<TControl> fields, buttons;
    for (size_t r = first; r < end; ++r) {
      const TControl* button = ButtonEndingRow(rows[r]);
      for (const TControl& c : rows[r]) (&c == button ? buttons : fields).push_back(c);
    }
    // Buttons alone, one above another, are rows as they are.
    if (std::none_of(fields.begin(), fields.end(), [](const TControl& c) { return (c.style & WS_TABSTOP) != 0; })) {
      grouped.insert(grouped.end(), rows.begin() + long(first), rows.begin() + long(end));
      first = end;
      continue;
    }
    grouped.push_back(fields);
    grouped.push_back(buttons);
    first = end;
  }
  rows = std::move(grouped);
}

// Siblings in the order a reader meets them. A column of push buttons beside the rest (a
// dialog's buttons) comes after it; then rows, where the controls form rows of a table; then
// columns from the left (panels side by side, a column of palettes beside another); then bands
// from the top; controls that overlap so that no cut parts them go by their top, then their left.
void SortReadingOrder(std::vector<TControl>& controls) {
  if (controls.size() < 2) return;
  std::vector<std::vector<TControl>> columns = Cut(controls, false);
  // Trailing columns of buttons, and of nothing Tab reaches (a size grip in the corner).
  const auto noStop = [](const std::vector<TControl>& column) {
    return std::none_of(column.begin(), column.end(), [](const TControl& c) { return (c.style & WS_TABSTOP) != 0; });
  };
  size_t firstButtons = columns.size();
  bool buttons = false;
  while (firstButtons > 1 && (ButtonColumn(columns[firstButtons - 1]) || noStop(columns[firstButtons - 1])))
    buttons |= ButtonColumn(columns[--firstButtons]);
  if (!buttons) firstButtons = columns.size();
  const auto readInTurn = [&](std::vector<std::vector<TControl>>& groups) {
    controls.clear();
    for (std::vector<TControl>& group : groups) {
      SortReadingOrder(group);
      controls.insert(controls.end(), group.begin(), group.end());
    }
  };
  if (firstButtons < columns.size()) {
    std::vector<std::vector<TControl>> parts(2);
    for (size_t g = 0; g < columns.size(); ++g) parts[g < firstButtons ? 0 : 1].insert(parts[g < firstButtons ? 0 : 1].end(), columns[g].begin(), columns[g].end());
    readInTurn(parts);
    return;
  }
  std::vector<std::vector<TControl>> bands = Cut(controls, true);
  if (bands.size() > 1 && std::all_of(bands.begin(), bands.end(), AlignedRow)) {
    ReadRowsBesideButtons(bands);
    return readInTurn(bands);
  }
  if (columns.size() > 1) return readInTurn(columns);
  if (bands.size() > 1) return readInTurn(bands);
  std::stable_sort(controls.begin(), controls.end(), [](const TControl& a, const TControl& b) {
    return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
  });
}

// Whether `inner` takes (nearly) all of `outer`: nine tenths of its area at least.
bool Covers(const RECT& inner, const RECT& outer) {
  const double innerArea = double(inner.right - inner.left) * double(inner.bottom - inner.top);
  const double outerArea = double(outer.right - outer.left) * double(outer.bottom - outer.top);
  return outerArea > 0 && innerArea >= 0.9 * outerArea;
}

// A stop made of one stop that fills it (a field made of an edit in a list in a frame, a list in
// a view) is one stop: the focus anywhere in it is on it. One that holds others (a page control,
// a scrolled area) is a stop beside those it holds.
void CollectStops(HWND parent, const RECT& clip, std::vector<TControl>& stops) {
  std::vector<TControl> children;
  for (HWND child : ChildrenOf(parent)) {
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) continue;
    children.push_back(ReadControl(child));
  }
  SortReadingOrder(children);
  for (const TControl& child : children) {
    if (!Intersect(child.rect, clip)) continue;
    RECT inner{};
    IntersectRect(&inner, &child.rect, &clip);
    std::vector<TControl> held;
    CollectStops(child.wnd, inner, held);
    const bool stop = (child.style & WS_TABSTOP) != 0;
    if (stop) stops.push_back(child);
    if (!stop || held.size() != 1 || !Covers(held.front().rect, child.rect)) stops.insert(stops.end(), held.begin(), held.end());
  }
}

std::vector<TControl> VisibleControls(HWND parent) {
  std::vector<TControl> found;
  for (HWND child : ChildrenOf(parent)) {
    if (!IsWindowVisible(child)) continue;
    found.push_back(ReadControl(child));
    const std::vector<TControl> inner = VisibleControls(child);
    found.insert(found.end(), inner.begin(), inner.end());
  }
  return found;
}

bool IsPushButton(const TControl& control) {
  const LONG type = control.style & BS_TYPEMASK;
  return Contains(control.cls, "Button") && !Contains(control.cls, "Speed") &&
         (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW);
}

// The windows of the tree whose style says they are the default button.
std::vector<HWND> DefaultButtons(HWND topLevel) {
  std::vector<HWND> found;
  for (const TControl& control : VisibleControls(topLevel))
    if (IsPushButton(control) && (control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) found.push_back(control.wnd);
  return found;
}

struct TKeysSearch {
  DWORD process;
  uint64_t focus;
  bool found;
};

struct TShownSearch {
  DWORD process;
  std::set<HWND>* found;
};

BOOL CALLBACK CollectShown(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TShownSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  if (owner == s->process && IsWindowVisible(wnd)) s->found->insert(wnd);
  return TRUE;
}

// The visible top-level windows of the process that shows the window.
std::set<HWND> ShownWindowsOfProcess(HWND wnd) {
  std::set<HWND> found;
  TShownSearch search{0, &found};
  GetWindowThreadProcessId(wnd, &search.process);
  EnumWindows(CollectShown, LPARAM(&search));
  return found;
}

BOOL CALLBACK HoldsTheKeys(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TKeysSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(wnd, &owner);
  if (owner != s->process) return TRUE;
  if (desktop_session::XWindowOf(wnd) == s->focus ||
      uint64_t(uintptr_t(GetPropA(wnd, "__wine_x11_client_window"))) == s->focus)
    s->found = true;
  return !s->found;
}

}  // namespace

char AccessKeyOf(const std::string& text) {
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    if (text[at] != '&') continue;
    if (text[at + 1] == '&') {
      ++at;
      continue;
    }
    return char(std::tolower(static_cast<unsigned char>(text[at + 1])));
  }
  return 0;
}

TControl ReadControl(HWND wnd) {
  TControl control;
  control.wnd = wnd;
  control.cls = ClassOf(wnd);
  control.text = TextOf(wnd);
  control.style = GetWindowLongA(wnd, GWL_STYLE);
  GetWindowRect(wnd, &control.rect);
  return control;
}

TKind KindOf(const TControl& control) {
  const std::string& c = control.cls;
  if (Contains(c, "TabControl") || Contains(c, "PageControl")) return TKind::Pages;
  if (Contains(c, "ColourField")) return TKind::Colour;
  if (Contains(c, "ComboBox") || Contains(c, "ListBox")) {
    // A list of pictures drawn by its owner holds no text the walk could read its steps by.
    const bool combo = Contains(c, "ComboBox");
    const LONG ownerDrawn = combo ? CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE;
    if ((control.style & ownerDrawn) && !(control.style & (combo ? CBS_HASSTRINGS : LBS_HASSTRINGS))) return TKind::Other;
    return TKind::List;
  }
  if (Contains(c, "TrackBar") || Contains(c, "trackbar")) return TKind::Bar;
  if (Contains(c, "Edit") && !(control.style & ES_READONLY)) return TKind::Edit;
  if (Contains(c, "Button") || Contains(c, "CheckBox") || Contains(c, "RadioButton")) {
    const LONG type = control.style & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE) return TKind::Check;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return TKind::Radio;
    return TKind::Button;
  }
  return TKind::Other;
}

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::Button: return "button";
    case TKind::List: return "list";
    case TKind::Bar: return "bar";
    case TKind::Edit: return "edit";
    case TKind::Check: return "check box";
    case TKind::Radio: return "radio button";
    case TKind::Pages: return "pages";
    case TKind::Colour: return "colour field";
    case TKind::Other: return "control";
  }
  return "control";
}

std::string Describe(const TControl& control) {
  return control.cls + " \"" + control.text + "\" at " + std::to_string(control.rect.left) + "," +
         std::to_string(control.rect.top);
}

std::vector<TControl> FocusableInVisualOrder(HWND topLevel) {
  RECT client{};
  GetClientRect(topLevel, &client);
  MapWindowPoints(topLevel, nullptr, reinterpret_cast<POINT*>(&client), 2);
  std::vector<TControl> stops;
  CollectStops(topLevel, client, stops);
  return stops;
}

std::set<HWND> StopsOf(HWND topLevel) {
  std::set<HWND> stops;
  for (const TControl& stop : FocusableInVisualOrder(topLevel)) stops.insert(stop.wnd);
  return stops;
}

int StopHolding(const std::vector<TControl>& stops, HWND focus) {
  // The innermost stop: a page control's stop holds the stops of its pages.
  for (HWND at = focus; at; at = GetAncestor(at, GA_PARENT))
    for (size_t i = 0; i < stops.size(); ++i)
      if (stops[i].wnd == at) return int(i);
  return -1;
}

HWND FocusIn(HWND topLevel) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(topLevel, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool KeysOnProgramOf(HWND topLevel) {
  const uint64_t focus = desktop_session::FocusXWindow();
  if (!focus) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(topLevel, &process);
  TKeysSearch search{process, focus, false};
  EnumWindows(HoldsTheKeys, LPARAM(&search));
  return search.found;
}

namespace {

bool IsLabelClass(const vcl::TMetaClass* c) {
  for (; c; c = c->ClassParent())
    if (c->ClassNameIs("TCustomLabel")) return true;
  return false;
}

// Runs on the program's main thread, which owns the controls.
void CollectDrawnCaptions(vcl::TWinControl* parent, std::vector<TDrawnCaption>& found) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* child = parent->Controls(i);
    if (!child->Visible()) continue;
    if (auto* windowed = dynamic_cast<vcl::TWinControl*>(child)) {
      if (windowed->HandleAllocated() && IsWindowVisible(windowed->Handle())) CollectDrawnCaptions(windowed, found);
      continue;
    }
    TDrawnCaption caption;
    caption.text = child->Caption();
    if (caption.text.empty()) continue;
    caption.cls = child->ClassName();
    const vcl::TPoint at = parent->ClientToScreen(vcl::TPoint{child->Left(), child->Top()});
    caption.rect = RECT{at.x, at.y, at.x + child->Width(), at.y + child->Height()};
    caption.label = IsLabelClass(child->ClassType());
    found.push_back(std::move(caption));
  }
}

}  // namespace

std::vector<TDrawnCaption> DrawnCaptionsOf(HWND topLevel) {
  DWORD process = 0;
  GetWindowThreadProcessId(topLevel, &process);
  if (process != GetCurrentProcessId()) return {};
  std::vector<TDrawnCaption> found;
  vcl::TThread::Synchronize(nullptr, [&] {
    if (auto* top = dynamic_cast<vcl::TWinControl*>(vcl::FindControl(topLevel))) CollectDrawnCaptions(top, found);
  });
  return found;
}

int FieldOfLabel(const RECT& label, const std::vector<TControl>& stops) {
  const LONG middleY = (label.top + label.bottom) / 2, middleX = (label.left + label.right) / 2;
  int beside = -1, below = -1;
  for (size_t i = 0; i < stops.size(); ++i) {
    const RECT& r = stops[i].rect;
    // A stop that holds the label (a page control) is not its field.
    if (r.left <= label.left && r.top <= label.top && r.right >= label.right && r.bottom >= label.bottom) continue;
    if (r.top <= middleY && middleY < r.bottom && r.left >= middleX) {
      if (beside < 0 || r.left < stops[size_t(beside)].rect.left) beside = int(i);
    } else if (r.top >= middleY && r.left < label.right && r.right > label.left) {
      const RECT* best = below < 0 ? nullptr : &stops[size_t(below)].rect;
      if (!best || r.top < best->top || (r.top == best->top && r.left < best->left)) below = int(i);
    }
  }
  return beside >= 0 ? beside : below;
}

TWalk::TWalk(HWND topLevel, std::string name, int dpi)
    : top_(topLevel), name_(std::move(name)), dpi_(dpi), margin_(4 * dpi / 96) {}

RECT TWalk::Area() const {
  RECT r{};
  GetWindowRect(top_, &r);
  return r;
}

// The window's place on the display, the caret left out: it blinks by its own timer.
std::vector<uint32_t> TWalk::Shown() {
  const RECT area = Area();
  screen_test::Capture capture = screen_test::CaptureDisplay(area);
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (GetGUIThreadInfo(GetWindowThreadProcessId(top_, nullptr), &info) && info.hwndCaret) {
    RECT caret = info.rcCaret;
    MapWindowPoints(info.hwndCaret, nullptr, reinterpret_cast<POINT*>(&caret), 2);
    caret = Inflated(caret, 1);
    for (int y = std::max(caret.top, area.top); y < std::min(caret.bottom, area.bottom); ++y)
      for (int x = std::max(caret.left, area.left); x < std::min(caret.right, area.right); ++x)
        capture.pixels[size_t(y - area.top) * size_t(capture.width) + size_t(x - area.left)] = 0;
  }
  return capture.pixels;
}

void TWalk::Settle() {
  std::vector<HWND> tree{top_};
  for (const TControl& control : VisibleControls(top_)) tree.push_back(control.wnd);
  const auto nothingToPaint = [&] {
    return std::none_of(tree.begin(), tree.end(), [](HWND wnd) { return IsWindow(wnd) && GetUpdateRect(wnd, nullptr, FALSE); });
  };
  screen_test::PumpUntil(nothingToPaint, 5000);
  // The program has handled what came before this message once it answers it.
  Ask(top_, WM_NULL);
  screen_test::PumpUntil(nothingToPaint, 5000);
  screen_test::WaitUntilDrawnOnDisplay();
  std::vector<uint32_t> last = Shown();
  int agreeing = 0;
  for (int reading = 0; reading < 80 && agreeing < 2; ++reading) {
    screen_test::Pump(40);
    std::vector<uint32_t> now = Shown();
    agreeing = now == last ? agreeing + 1 : 0;
    last = std::move(now);
  }
}

bool TWalk::Press(const std::string& key, const std::function<bool()>& landed) {
  lastShown_.clear();
  if (!display_input::PressKey(key)) return false;
  const bool held = screen_test::PumpUntil(landed, kKeyLandsMs);
  Settle();
  lastShown_ = Shown();
  return held || landed();
}

bool TWalk::KeyChangesLook(const std::string& key) {
  Settle();
  const std::vector<uint32_t> before = Shown();
  lastShown_.clear();
  display_input::PressKey(key);
  return screen_test::PumpUntil([&] { return Shown() != before; }, kKeyLandsMs);
}

bool TWalk::EqualsFullRepaint(const std::string& row) {
  if (lastShown_.empty()) {
    Settle();
    lastShown_ = Shown();
  }
  const std::vector<uint32_t> shown = std::move(lastShown_);
  lastShown_.clear();
  RedrawWindow(top_, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Settle();
  const std::vector<uint32_t> repainted = Shown();
  if (shown.size() != repainted.size()) return true;  // the window moved: nothing to compare
  lastShown_ = repainted;
  size_t differing = 0;
  for (size_t i = 0; i < shown.size(); ++i) differing += shown[i] != repainted[i];
  if (differing == 0) return true;
  ADD_FAILURE() << row << ": " << differing << " pixels unlike a full repaint";
  const RECT area = Area();
  screen_test::Capture capture;
  capture.left = area.left;
  capture.top = area.top;
  capture.width = area.right - area.left;
  capture.height = area.bottom - area.top;
  capture.pixels = shown;
  screen_test::SaveCapture(capture, "walk-" + row + "-shown");
  capture.pixels = repainted;
  screen_test::SaveCapture(capture, "walk-" + row + "-repainted");
  return false;
}

bool TWalk::FocusShownOnlyOn(const std::string& row, const TControl& left, const TControl& reached,
                             const std::vector<uint32_t>& before, const std::vector<uint32_t>& after) {
  if (before.size() != after.size()) return true;
  const RECT area = Area();
  const int width = area.right - area.left;
  std::vector<RECT> allowed{Inflated(left.rect, margin_), Inflated(reached.rect, margin_)};
  int inLeft = 0, inReached = 0, elsewhere = 0;
  RECT firstElsewhere{};
  for (size_t i = 0; i < after.size(); ++i) {
    if (before[i] == after[i]) continue;
    const int x = area.left + int(i % size_t(width)), y = area.top + int(i / size_t(width));
    inLeft += Inside(allowed[0], x, y);
    inReached += Inside(allowed[1], x, y);
    if (!Inside(allowed[0], x, y) && !Inside(allowed[1], x, y)) {
      if (elsewhere++ == 0) firstElsewhere = RECT{x, y, x + 1, y + 1};
    }
  }
  bool sound = true;
  if (const char* why = Known(reached, "focus look")) {
    std::printf("walk: %s: the focus on %s not judged: %s\n", row.c_str(), Describe(reached).c_str(), why);
    inReached = 1;
  }
  if (const char* why = Known(left, "focus look")) {
    std::printf("walk: %s: the focus leaving %s not judged: %s\n", row.c_str(), Describe(left).c_str(), why);
    inLeft = 1;
  }
  if (inReached == 0) {
    ADD_FAILURE() << row << ": the focus is not shown on " << Describe(reached) << " (its look did not change)";
    sound = false;
  }
  if (left.wnd != reached.wnd && inLeft == 0) {
    ADD_FAILURE() << row << ": " << Describe(left) << " looks the same after the focus left it";
    sound = false;
  }
  if (elsewhere > 0) {
    ADD_FAILURE() << row << ": " << elsewhere << " pixels changed away from the two controls, the first at "
                  << firstElsewhere.left << "," << firstElsewhere.top;
    sound = false;
  }
  return sound;
}

void TWalk::TabRound() {
  // The stops are read once the window has settled from what came before (a page turned).
  Settle();
  lastShown_ = Shown();
  const std::vector<TControl> stops = FocusableInVisualOrder(top_);
  ASSERT_FALSE(stops.empty()) << name_ << ": no control takes the focus by Tab";
  const int n = int(stops.size());
  // The derived stops, as the walk's record of what it walked.
  std::string listed;
  for (const TControl& stop : stops) listed += "\n  " + std::string(KindName(KindOf(stop))) + ": " + Describe(stop);
  if (seen_.insert("stops:" + listed).second) std::printf("walk: %s, %d stops:%s\n", name_.c_str(), n, listed.c_str());
  int at = StopHolding(stops, FocusIn(top_));
  if (at < 0) {
    // The focus is on a control Tab does not reach (a view): the first Tab brings it to a stop.
    Press("Tab", [&] { return StopHolding(stops, FocusIn(top_)) >= 0; });
    at = StopHolding(stops, FocusIn(top_));
    ASSERT_GE(at, 0) << name_ << ": Tab reached no control of the window's tab stops";
  }
  if (n == 1) return;
  for (const char* key : {"Tab", "shift+Tab"}) {
    const int step = std::string(key) == "Tab" ? 1 : -1;
    for (int k = 0; k < n; ++k) {
      const int expected = (at + step + n) % n;
      const std::string row = name_ + " " + key + " from " + Describe(stops[size_t(at)]);
      // The order is checked on every round; the look of a control reached one way, once.
      const std::string seen = std::string(key) + " to " + Signature(stops[size_t(expected)]);
      const bool look = !seen_.count(seen);
      std::vector<uint32_t> before;
      std::vector<HWND> defaultsBefore;
      if (look) {
        if (lastShown_.empty()) {
          Settle();
          lastShown_ = Shown();
        }
        before = lastShown_;
        defaultsBefore = DefaultButtons(top_);
      }
      lastShown_.clear();
      display_input::PressKey(key);
      screen_test::PumpUntil([&] { return StopHolding(stops, FocusIn(top_)) != at; }, kKeyLandsMs);
      const int got = StopHolding(stops, FocusIn(top_));
      if (got != expected) {
        const HWND focus = FocusIn(top_);
        const std::string focused = focus ? Describe(ReadControl(focus)) + (IsWindowVisible(focus) ? "" : " (hidden)") : "no window";
        ADD_FAILURE() << row << ": reached " << (got >= 0 && stops[size_t(got)].wnd != focus ? Describe(stops[size_t(got)]) + " at its " : "")
                      << focused << ", not " << Describe(stops[size_t(expected)]);
        if (got < 0) return;
        at = got;
        continue;
      }
      if (look) {
        seen_.insert(seen);
        Settle();
        lastShown_ = Shown();
        // A button that became or stopped being the default changes its look with the focus.
        if (DefaultButtons(top_) == defaultsBefore)
          FocusShownOnlyOn(row, stops[size_t(at)], stops[size_t(got)], before, lastShown_);
        EqualsFullRepaint(row);
      }
      at = got;
    }
  }
}

const char* TWalk::Known(const TControl& control, const std::string& check) const {
  const std::string window = ClassOf(top_);
  for (const TKnownDeparture& known : known_)
    if (window == known.window && control.cls == known.control && check == known.check &&
        (known.id == 0 || GetDlgCtrlID(control.wnd) == known.id))
      return known.why;
  return nullptr;
}

std::string TWalk::Signature(const TControl& control) const {
  RECT window{};
  GetWindowRect(top_, &window);
  return control.cls + " " + std::to_string(control.rect.left - window.left) + "," +
         std::to_string(control.rect.top - window.top);
}

namespace {

// Tab until the stop has the focus; false when it never comes.
bool TabTo(HWND top, const std::vector<TControl>& stops, int target) {
  for (size_t k = 0; k <= stops.size() && StopHolding(stops, FocusIn(top)) != target; ++k) {
    const int from = StopHolding(stops, FocusIn(top));
    display_input::PressKey("Tab");
    screen_test::PumpUntil([&] { return StopHolding(stops, FocusIn(top)) != from; }, kKeyLandsMs);
  }
  return StopHolding(stops, FocusIn(top)) == target;
}

}  // namespace

bool TabToControl(HWND topLevel, HWND control) {
  const std::vector<TControl> stops = FocusableInVisualOrder(topLevel);
  const int target = StopHolding(stops, control);
  return target >= 0 && TabTo(topLevel, stops, target);
}

namespace {

struct TKeyStep {
  std::string key;
  int value;
};

// Keys of a list that each move one item and land on a different one: never a key that leaves
// the value as it was, whose landing could not be told from a key not yet handled.
std::vector<TKeyStep> ListSteps(int current, int count) {
  std::vector<TKeyStep> steps;
  int v = current;
  if (v == count - 1) steps.push_back({"Up", --v});
  steps.push_back({"Down", ++v});
  if (v < count - 1) {
    steps.push_back({"Down", ++v});
    steps.push_back({"Up", --v});
  }
  if (v != count - 1) steps.push_back({"End", v = count - 1});
  steps.push_back({"Home", v = 0});
  steps.push_back({"Down", v = 1});
  return steps;
}

std::vector<TKeyStep> BarSteps(int position, int low, int high, int line, int page) {
  std::vector<TKeyStep> steps;
  int v = position;
  const auto add = [&](const char* key, int by) {
    v = std::clamp(v + by, low, high);
    steps.push_back({key, v});
  };
  if (v + line > high) add("Left", -line);
  add("Right", line);
  add("Left", -line);
  if (v + page > high) add("Prior", -page);
  add("Next", page);
  add("Prior", -page);
  return steps;
}

}  // namespace

void TWalk::StepValues() {
  lastShown_.clear();
  std::vector<TControl> stops = FocusableInVisualOrder(top_);
  for (size_t i = 0; i < stops.size(); ++i) {
    stops = FocusableInVisualOrder(top_);  // a radio group's stop moves with its choice
    if (i >= stops.size()) break;
    const TControl control = stops[i];
    const TKind kind = KindOf(control);
    if (kind == TKind::Button || kind == TKind::Other || kind == TKind::Pages) continue;
    const std::string named = name_ + " " + KindName(kind) + " " + Describe(control);
    if (!seen_.insert("values of " + Signature(control)).second) continue;
    lastShown_.clear();
    if (!TabTo(top_, stops, int(i))) {
      ADD_FAILURE() << named << ": Tab never brought the focus to it";
      continue;
    }
    const auto keeps = [&](const std::string& row) {
      if (StopHolding(stops, FocusIn(top_)) != int(i)) {
        const HWND focus = FocusIn(top_);
        ADD_FAILURE() << row << ": the control lost the keys to " << (focus ? Describe(ReadControl(focus)) : "no window");
        return false;
      }
      return true;
    };
    const auto walkSteps = [&](const std::vector<TKeyStep>& steps, const std::function<int()>& value) {
      for (const TKeyStep& step : steps) {
        const std::string row = named + " " + step.key;
        const int was = value();
        Press(step.key, [&] { return value() != was; });
        const int now = value();
        if (now != step.value) {
          ADD_FAILURE() << row << ": " << was << " became " << now << ", not " << step.value;
          return;
        }
        if (!keeps(row)) return;
        EqualsFullRepaint(row);
      }
    };
    // One digit typed: the text gains that one character (or, all selected, is that character);
    // undone, the text is as it was.
    const auto typeDigit = [&] {
      const HWND edit = FocusIn(top_);
      const std::string was = TextOf(edit);
      const std::string row = named + " digit";
      Press("7", [&] { return TextOf(edit) != was; });
      const std::string typed = TextOf(edit);
      const bool oneCharacter = typed == "7" || (typed.size() == was.size() + 1 &&
                                                 std::count(typed.begin(), typed.end(), '7') ==
                                                     std::count(was.begin(), was.end(), '7') + 1);
      EXPECT_TRUE(oneCharacter) << row << ": \"" << was << "\" became \"" << typed << "\"";
      if (!keeps(row)) return;
      EqualsFullRepaint(row);
      Press("ctrl+z", [&] { return TextOf(edit) != typed; });
      EXPECT_EQ(TextOf(edit), was) << row << " undone";
      keeps(row + " undone");
    };
    if (const char* why = Known(control, "values")) {
      std::printf("walk: %s: values left alone: %s\n", named.c_str(), why);
      continue;
    }
    switch (kind) {
      case TKind::List: {
        const bool combo = Contains(control.cls, "ComboBox");
        const int count = int(Ask(control.wnd, combo ? CB_GETCOUNT : LB_GETCOUNT));
        // A field that lists what was typed before takes text.
        if (count < 2 && combo && (control.style & 3) != CBS_DROPDOWNLIST) typeDigit();
        if (count < 2) break;
        const auto value = [&] { return int(Ask(control.wnd, combo ? CB_GETCURSEL : LB_GETCURSEL)); };
        walkSteps(ListSteps(value(), count), value);
        break;
      }
      case TKind::Bar: {
        const auto value = [&] { return int(Ask(control.wnd, TBM_GETPOS)); };
        walkSteps(BarSteps(value(), int(Ask(control.wnd, TBM_GETRANGEMIN)), int(Ask(control.wnd, TBM_GETRANGEMAX)),
                           std::max(1, int(Ask(control.wnd, TBM_GETLINESIZE))),
                           std::max(1, int(Ask(control.wnd, TBM_GETPAGESIZE)))),
                  value);
        break;
      }
      case TKind::Check: {
        const auto value = [&] { return int(Ask(control.wnd, BM_GETCHECK)); };
        const int was = value();
        walkSteps({{"space", was ? 0 : 1}, {"space", was}}, value);
        break;
      }
      case TKind::Edit:
        typeDigit();
        break;
      case TKind::Colour: {
        // Space opens the chooser with the keys, an arrow moves its current choice, Enter picks
        // it and gives the keys back to the field.
        const std::set<HWND> before = ShownWindowsOfProcess(top_);
        HWND chooser = nullptr;
        Press("space", [&] {
          for (HWND wnd : ShownWindowsOfProcess(top_))
            if (!before.count(wnd)) chooser = wnd;
          return chooser != nullptr;
        });
        if (!chooser) {
          ADD_FAILURE() << named << " space: no chooser opened";
          break;
        }
        if (!screen_test::PumpUntil([&] { return GetForegroundWindow() == chooser && KeysOnProgramOf(chooser); }, kKeyLandsMs))
          ADD_FAILURE() << named << ": its chooser does not have the display's keys";
        TWalk chooserWalk(chooser, named + " chooser", dpi_);
        if (ClassOf(chooser) == "#32770") {
          // The platform's colour dialog (a field whose picture has no palette) moves no choice
          // by the arrows and marks no focus on its grids of colours: the program cannot change
          // it. Its keys go from grid to grid by Tab and back, and Enter confirms.
          std::printf("walk: %s: the platform's colour chooser, walked by Tab, its focus look not judged\n", named.c_str());
          const HWND first = FocusIn(chooser);
          display_input::PressKey("Tab");
          EXPECT_TRUE(screen_test::PumpUntil([&] { return FocusIn(chooser) != first; }, kKeyLandsMs))
              << named << " chooser Tab: the focus stayed on " << (first ? Describe(ReadControl(first)) : "no window");
          display_input::PressKey("shift+Tab");
          EXPECT_TRUE(screen_test::PumpUntil([&] { return FocusIn(chooser) == first; }, kKeyLandsMs))
              << named << " chooser Shift+Tab: the focus did not come back";
        } else {
          EXPECT_TRUE(chooserWalk.KeyChangesLook("Right")) << named << " chooser Right: nothing moved";
          chooserWalk.EqualsFullRepaint(named + " chooser Right");
        }
        lastShown_.clear();
        display_input::PressKey("Return");
        if (!screen_test::PumpUntil([&] { return !IsWindowVisible(chooser); }, kKeyLandsMs)) {
          ADD_FAILURE() << named << " chooser Return: it did not close";
          PostMessageA(chooser, WM_CLOSE, 0, 0);
          screen_test::PumpUntil([&] { return !IsWindowVisible(chooser); }, kKeyLandsMs);
        }
        Settle();
        if (keeps(named + " chooser closed")) EqualsFullRepaint(named + " chooser closed");
        break;
      }
      case TKind::Radio: {
        // The group: the radio buttons beside it under one parent, in reading order.
        std::vector<TControl> group;
        for (HWND sibling : ChildrenOf(GetAncestor(control.wnd, GA_PARENT))) {
          const TControl c = ReadControl(sibling);
          if (KindOf(c) == TKind::Radio && (c.style & WS_VISIBLE) && !(c.style & WS_DISABLED)) group.push_back(c);
        }
        SortReadingOrder(group);
        if (group.size() < 2) break;
        const auto value = [&] {
          for (size_t k = 0; k < group.size(); ++k)
            if (Ask(group[k].wnd, BM_GETCHECK) == BST_CHECKED && FocusIn(top_) == group[k].wnd) return int(k);
          return -1;
        };
        const int was = value();
        if (was < 0) {
          ADD_FAILURE() << named << ": the focused radio button is not the checked one";
          break;
        }
        const int last = int(group.size()) - 1;
        std::vector<TKeyStep> steps;
        if (was == last) steps = {{"Up", was - 1}, {"Down", was}};
        else steps = {{"Down", was + 1}, {"Up", was}};
        for (const TKeyStep& step : steps) {
          const std::string row = named + " " + step.key;
          const int before = value();
          Press(step.key, [&] { return value() != before; });
          if (value() != step.value) {
            ADD_FAILURE() << row << ": radio button " << before << " of the group became " << value() << ", not " << step.value;
            break;
          }
          EqualsFullRepaint(row);
        }
        break;
      }
      default:
        break;
    }
  }
}

void TWalk::TurnPages() {
  lastShown_.clear();
  for (const TControl& pages : VisibleControls(top_)) {
    if (KindOf(pages) != TKind::Pages) continue;
    const int count = int(Ask(pages.wnd, TCM_GETITEMCOUNT));
    if (count < 2) continue;
    const std::vector<TControl> stops = FocusableInVisualOrder(top_);
    // From a control on the page, or the tabs themselves.
    int from = -1;
    for (size_t i = 0; i < stops.size() && from < 0; ++i)
      if (stops[i].wnd == pages.wnd || IsChild(pages.wnd, stops[i].wnd)) from = int(i);
    const std::string named = name_ + " pages " + Describe(pages);
    if (!seen_.insert("pages of " + Signature(pages)).second) continue;
    lastShown_.clear();
    if (from < 0 || !TabTo(top_, stops, from)) {
      ADD_FAILURE() << named << ": Tab never reached its pages";
      continue;
    }
    for (const char* key : {"ctrl+Tab", "ctrl+shift+Tab"}) {
      const int step = std::string(key) == "ctrl+Tab" ? 1 : -1;
      for (int k = 0; k < count; ++k) {
        const int was = int(Ask(pages.wnd, TCM_GETCURSEL));
        const int expected = (was + step + count) % count;
        const std::string row = named + " " + key + " from page " + std::to_string(was);
        Press(key, [&] { return int(Ask(pages.wnd, TCM_GETCURSEL)) != was; });
        const int now = int(Ask(pages.wnd, TCM_GETCURSEL));
        if (now != expected) {
          ADD_FAILURE() << row << ": page " << now << ", not " << expected;
          return;
        }
        EqualsFullRepaint(row);
      }
    }
  }
}

void TWalk::AccessKeys() {
  lastShown_.clear();
  // Each key once per window: the windows' captions and those the controls draw.
  std::map<char, std::string> seen;
  const auto take = [&](char key, const std::string& described) {
    const auto [it, fresh] = seen.emplace(key, described);
    if (!fresh) ADD_FAILURE() << name_ << ": access key " << key << " twice, on " << it->second << " and " << described;
  };
  std::vector<std::pair<char, TControl>> toPress;
  // Labels, by their text and place: the key is to take the focus to the field beside them.
  std::vector<std::pair<char, TDrawnCaption>> labels;
  for (const TControl& control : VisibleControls(top_)) {
    const char key = AccessKeyOf(control.text);
    if (!key) continue;
    take(key, Describe(control));
    const TKind kind = KindOf(control);
    if (kind == TKind::Check || kind == TKind::Radio) toPress.emplace_back(key, control);
  }
  for (const TDrawnCaption& caption : DrawnCaptionsOf(top_)) {
    const char key = AccessKeyOf(caption.text);
    if (!key) continue;
    take(key, caption.cls + " \"" + caption.text + "\" at " + std::to_string(caption.rect.left) + "," +
                  std::to_string(caption.rect.top));
    if (caption.label) labels.emplace_back(key, caption);
  }
  for (const auto& [key, control] : toPress) {
    if (!IsWindowVisible(control.wnd) || !IsWindowEnabled(control.wnd)) continue;
    if (!seen_.insert("access key of " + Signature(control)).second) continue;
    const std::string row = name_ + " alt+" + std::string(1, key) + " for " + Describe(control);
    Press(std::string("alt+") + key, [&] { return FocusIn(top_) == control.wnd; });
    EXPECT_EQ(FocusIn(top_), control.wnd) << row << ": the focus did not go to the control";
    EqualsFullRepaint(row);
  }
  RECT window{};
  GetWindowRect(top_, &window);
  for (const auto& [key, label] : labels) {
    const std::string described = label.cls + " \"" + label.text + "\" at " + std::to_string(label.rect.left) + "," +
                                  std::to_string(label.rect.top);
    if (!seen_.insert("access key of " + label.cls + " " + std::to_string(label.rect.left - window.left) + "," +
                      std::to_string(label.rect.top - window.top)).second)
      continue;
    const std::string row = name_ + " alt+" + std::string(1, key) + " for " + described;
    const std::vector<TControl> stops = FocusableInVisualOrder(top_);
    const int field = FieldOfLabel(label.rect, stops);
    if (field < 0) {
      ADD_FAILURE() << row << ": no field beside it or below it takes the focus";
      continue;
    }
    // From another stop, so that the key has to move the focus.
    if (StopHolding(stops, FocusIn(top_)) == field)
      Press("Tab", [&] { return StopHolding(stops, FocusIn(top_)) != field; });
    Press(std::string("alt+") + key, [&] { return StopHolding(stops, FocusIn(top_)) == field; });
    const HWND focus = FocusIn(top_);
    EXPECT_EQ(StopHolding(stops, focus), field)
        << row << ": the focus went to " << (focus ? Describe(ReadControl(focus)) : "no window") << ", not its field "
        << Describe(stops[size_t(field)]);
    EqualsFullRepaint(row);
  }
}

}  // namespace keyboard_walk
