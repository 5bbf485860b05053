#include "tests/support/display_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "tests/support/file_helpers.h"
#include "tests/support/screen_capture.h"

namespace display_input {

namespace {

constexpr int kShellCommandNotFound = 127;

std::string At(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

void Fail(const std::string& events, const std::string& why, const Caller& caller) {
  ADD_FAILURE_AT(caller.file_name(), int(caller.line())) << "the display's input \"" << events
                                                         << "\" was not given: " << why;
}

// One run of xdotool with the events, waited for.
bool Give(const std::string& events, const Caller& caller) {
  std::string said;
  const int status = test_files::RunShell("xdotool " + events, &said);
  if (status == 0) return true;
  Fail(events,
       status == kShellCommandNotFound ? "xdotool is not on the PATH"
                                       : "xdotool failed (exit status " + std::to_string(status) + "): " + said,
       caller);
  return false;
}

// A key name goes to the shell as it is: only characters that mean nothing to it.
bool IsKeyName(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+';
  });
}

// The X window the platform shows a top-level window in, or 0 (its driver names it in a window
// property), and its client window, which also takes the focus.
unsigned long XWindowOf(HWND wnd, const char* property) {
  return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(GetPropA(wnd, property)));
}

// The X window that has the display's keyboard focus now, or 0 when xdotool cannot tell.
unsigned long FocusedXWindow() {
  std::string said;
  if (test_files::RunShell("xdotool getwindowfocus -f", &said) != 0) return 0;
  return std::strtoul(said.c_str(), nullptr, 10);
}

}  // namespace

bool Available() { return test_files::HaveTool("xdotool"); }

bool MovePointerTo(POINT to, Caller caller) { return Give("mousemove " + At(to), caller); }

bool ClickAt(POINT at, Caller caller) { return Give("mousemove " + At(at) + " click 1", caller); }

bool PressAndReleaseAt(POINT at, Caller caller) {
  return Give("mousemove " + At(at) + " mousedown 1 mouseup 1", caller);
}

namespace {

// The display gives a wheel step as a click of button 4 (up) or 5 (down).
std::string WheelClicks(int notches) {
  const char* button = notches > 0 ? "5" : "4";
  return "click --repeat " + std::to_string(std::abs(notches)) + " --delay 50 " + button;
}

}  // namespace

bool TurnWheelAt(POINT at, int notches, Caller caller) {
  if (notches == 0) return MovePointerTo(at, caller);
  return Give("mousemove " + At(at) + " " + WheelClicks(notches), caller);
}

bool TurnWheel(int notches, Caller caller) { return notches == 0 || Give(WheelClicks(notches), caller); }

bool PressButton(int button, Caller caller) { return Give("mousedown " + std::to_string(button), caller); }

bool ReleaseButton(int button, Caller caller) { return Give("mouseup " + std::to_string(button), caller); }

bool PressAndRelease(Caller caller) { return Give("mousedown 1 mouseup 1", caller); }

bool PressLeft(Caller caller) { return Give("mousedown 1", caller); }

bool ReleaseLeft(Caller caller) { return Give("mouseup 1", caller); }

bool PressKey(const std::string& name, Caller caller) {
  if (!IsKeyName(name)) {
    Fail("key " + name, "that is no key name", caller);
    return false;
  }
  return Give("key " + name, caller);
}

bool WaitForKeyboardFocus(HWND topLevel, DWORD ms, Caller caller) {
  const unsigned long whole = XWindowOf(topLevel, "__wine_x11_whole_window");
  const unsigned long client = XWindowOf(topLevel, "__wine_x11_client_window");
  const DWORD until = GetTickCount() + ms;
  unsigned long focused = 0;
  for (;;) {
    focused = FocusedXWindow();
    if (focused != 0 && (focused == whole || focused == client)) return true;
    if (static_cast<int>(until - GetTickCount()) <= 0) break;
    screen_test::Pump(20);
  }
  std::string focusedName;
  if (focused != 0) test_files::RunShell("xdotool getwindowname " + std::to_string(focused), &focusedName);
  while (!focusedName.empty() && std::isspace(static_cast<unsigned char>(focusedName.back()))) focusedName.pop_back();
  ADD_FAILURE_AT(caller.file_name(), int(caller.line()))
      << "the display's keyboard focus stayed on X window " << focused << " (\"" << focusedName
      << "\"), not the window's own " << whole;
  return false;
}

}  // namespace display_input
