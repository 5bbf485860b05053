// Pointer and key input given as events of the X display itself (xdotool): from outside the
// process, as a user's hand gives it, so the platform's driver reads it from the display as it
// reads a real mouse and keyboard. The other way in, the platform's input queue, is
// screen_input.h.
// Each call runs xdotool once and returns once xdotool has given all its events; the events of
// one call come in one run, with nothing of the program's between them. A call whose input could
// not be given (xdotool missing or failing) fails the running test at the caller's line, with what
// xdotool said, and returns false.
#pragma once

#include <source_location>
#include <string>

#include "vcl/runtime/win.h"

namespace display_input {

using Caller = std::source_location;

// Whether the display's own input can be given here: xdotool is on the PATH.
bool Available();

// The pointer moves to a screen point.
bool MovePointerTo(POINT to, Caller caller = Caller::current());

// The pointer moves to a screen point and the left button clicks there; the display holds the
// button down a few milliseconds, as a mouse's click does.
bool ClickAt(POINT at, Caller caller = Caller::current());

// The pointer moves to a screen point and the left button is pressed and released there with no
// time between them, as a touch pad's tap or automation gives them.
bool PressAndReleaseAt(POINT at, Caller caller = Caller::current());

// The left button pressed and released at once where the pointer is.
bool PressAndRelease(Caller caller = Caller::current());

// The pointer moves to a screen point and the wheel turns there by `notches` steps, towards the
// user (down) for a positive count, away (up) for a negative one.
bool TurnWheelAt(POINT at, int notches, Caller caller = Caller::current());

// The left button goes down, or up, where the pointer is: a hold is a press, the program's time
// and a release.
bool PressLeft(Caller caller = Caller::current());
bool ReleaseLeft(Caller caller = Caller::current());

// Any button, as the display numbers them (1 left, 2 middle, 3 right), goes down or up where the
// pointer is; the wheel turns where the pointer is, as TurnWheelAt counts its notches. With them a
// test gives what a hand gives in the middle of a drag: the other button, or the wheel.
bool PressButton(int button, Caller caller = Caller::current());
bool ReleaseButton(int button, Caller caller = Caller::current());
bool TurnWheel(int notches, Caller caller = Caller::current());

// A key pressed and released, named as the display names it ("Escape", "Down", "ctrl+a"). A name
// of other characters than letters, digits, '_' and '+' is no key: the test fails and nothing
// is given.
bool PressKey(const std::string& name, Caller caller = Caller::current());

// Waits, handling the calling thread's messages, until the display's keyboard focus is on the
// X window of a top-level window: keys typed before that go to whatever window had the focus.
// Past `ms` it fails the running test, naming the X window that has the focus, and returns false.
bool WaitForKeyboardFocus(HWND topLevel, DWORD ms, Caller caller = Caller::current());

}  // namespace display_input
