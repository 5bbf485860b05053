// A keyboard walk of any top-level window, derived from the window tree the platform holds for
// it: which controls take the focus by Tab (a tab stop, visible, enabled, inside the window) and
// in what order a reader meets them, what kind of value each holds and which key steps it, and
// the access keys its captions offer. The walk itself gives real keys on the display
// (display_input.h) and reads the result from the window tree and the display, so it works on a
// window of another process as well as on one of the test's own: a control added later is
// walked with no new test.
// Every wait is for a state (the focus moved, the value changed, the display settled), bounded;
// each check that fails is one row of the walk, named by the window, the key and the controls.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vcl/runtime/win.h"

namespace keyboard_walk {

// What the walk knows of a control, as read from its window.
struct TControl {
  HWND wnd = nullptr;
  std::string cls, text;
  LONG style = 0;
  RECT rect{};  // screen coordinates
};

// How a control's value is set by keys.
enum class TKind {
  Button,    // pressed by Space: the walk does not press it (it opens or closes windows)
  List,      // Down, Up, Home, End: one item each
  Bar,       // Right, Left, Page Down, Page Up: one line or one page each
  Edit,      // a digit typed: one character
  Check,     // Space: checked and unchecked in turn
  Radio,     // Down and Up: the next or previous button of the group
  Pages,     // Ctrl+Tab and Ctrl+Shift+Tab: the next or previous page
  Colour,    // Space opens its chooser, an arrow moves in it (Tab in the platform's), Enter picks
  Other,     // the focus only
};

TControl ReadControl(HWND wnd);
// The character an "&" marks in a caption, lower case; 0 when none is marked ("&&" is an "&").
char AccessKeyOf(const std::string& text);
TKind KindOf(const TControl& control);
const char* KindName(TKind kind);
// "Class \"text\" at x,y" as the walk's rows name a control.
std::string Describe(const TControl& control);

// The controls of the window that Tab reaches, in the order a reader meets them: a parent's
// children row by row (a row holds the controls beside the first one's upper half), each row from
// the left, a container's controls in its place. A control is reached when it is a tab stop, it
// and every parent are visible and enabled, and it lies inside the window's client area.
std::vector<TControl> FocusableInVisualOrder(HWND topLevel);

// The controls Tab reaches in the window, as a set: what tells when what the window shows changed.
std::set<HWND> StopsOf(HWND topLevel);

// The control of `stops` that holds the focus window (itself or a parent of it); -1 for none.
int StopHolding(const std::vector<TControl>& stops, HWND focus);

// The window with the keyboard focus in the thread that shows `topLevel`, of any process.
HWND FocusIn(HWND topLevel);

// A check the walk leaves to the platform for a control of the platform's own windows (its file
// dialogs), which the program cannot change: printed with the reason, not failed.
struct TKnownDeparture {
  const char* window;   // the top-level window's class
  const char* control;  // the control's class
  int id;               // the control's identifier, 0 for any
  const char* check;    // "focus look" or "values"
  const char* why;
};

// A caption a control draws without a window of its own (a label, a flat button), read from the
// program's controls: its place on the screen, and whether it is a label, whose access key takes
// the focus to its field.
struct TDrawnCaption {
  std::string cls, text;
  RECT rect{};  // screen coordinates
  bool label = false;
};

// The shown captions drawn by this process's controls in the window's tree; none for a window of
// another process. Safe from any thread: the controls are read on the program's main thread.
std::vector<TDrawnCaption> DrawnCaptionsOf(HWND topLevel);

// The field a label names by where it stands, as a reader pairs them: the stop beside it on its
// right, else the nearest below it; -1 for none.
int FieldOfLabel(const RECT& label, const std::vector<TControl>& stops);

// Tab until the focus is in the control (a stop or inside one); false when it never comes.
bool TabToControl(HWND topLevel, HWND control);

// The walk of one window of a program: keys given on the display, each checked as it lands.
// A walk kept for a window walked again (its controls changed) checks the order of every stop
// again, and the look, values, pages and access keys of the controls it has not met before.
class TWalk {
 public:
  // `name` names the window in the rows; `dpi` scales the margin a focus mark may take past its
  // control.
  TWalk(HWND topLevel, std::string name, int dpi);
  void SetKnownDepartures(std::vector<TKnownDeparture> known) { known_ = std::move(known); }
  // The walk goes on in another copy of the window (a dialog shown again).
  // Keys given meanwhile outside the walk leave nothing of its last reading.
  void Retarget(HWND topLevel, std::string name) {
    top_ = topLevel;
    name_ = std::move(name);
    lastShown_.clear();
  }

  // Tab round every stop in visual order and Shift+Tab round back: each key one stop on, the
  // focus shown on the stop it reached and taken off the one it left, and nowhere else on the
  // window, the window as a full repaint draws it.
  void TabRound();
  // Every stop's value by the keys of its kind, two keys each way: each key one step, the focus
  // kept on the control for the next key, the window as a full repaint draws it.
  void StepValues();
  // Every page of each page control by Ctrl+Tab and back by Ctrl+Shift+Tab, from a control on
  // the page.
  void TurnPages();
  // Every access key of the window's captions, its windows' and those its controls draw: no
  // letter twice; the key of a label its controls draw takes the focus to its field
  // (FieldOfLabel), a check box's or radio button's to itself. Buttons are left unpressed (they open or close windows): only
  // their letters are checked.
  void AccessKeys();

  // Gives the key and whether the window's look changed within five seconds.
  bool KeyChangesLook(const std::string& key);

  // Whether the window is as a full repaint draws it; the captures kept on a difference, named
  // after the row.
  bool EqualsFullRepaint(const std::string& row);

 private:
  // Gives the key and waits until `landed` holds (or 5 s pass); then until the program has
  // painted what it changed and the display shows it.
  bool Press(const std::string& key, const std::function<bool()>& landed);
  void Settle();
  bool FocusShownOnlyOn(const std::string& row, const TControl& left, const TControl& reached,
                        const std::vector<uint32_t>& before, const std::vector<uint32_t>& after);
  std::vector<uint32_t> Shown();
  RECT Area() const;
  // A control by its class and place in the window: the same in another copy of a dialog, and
  // whatever value it shows.
  std::string Signature(const TControl& control) const;
  // Why the check is left to the platform for this control; null when it is not.
  const char* Known(const TControl& control, const std::string& check) const;

  HWND top_;
  std::string name_;
  int dpi_, margin_;
  std::set<std::string> seen_;
  // The window as last read settled after a key (or a repaint): the reading before the next key.
  std::vector<uint32_t> lastShown_;
  std::vector<TKnownDeparture> known_;
};

// Whether the display's keyboard focus is on a window of the process that shows `topLevel`.
bool KeysOnProgramOf(HWND topLevel);

}  // namespace keyboard_walk
