// Pointer input for tests of what the screen shows: clicks go through the platform's input queue,
// as a user's do, so the program sees them in the order and with the timing it meets in use.
#pragma once

#include <functional>
#include <vector>

#include "vcl/runtime/win.h"

namespace screen_test {

// Where the pointer rests when a test is done with it: a point of the virtual display that no
// window of this program covers, so it makes nothing hot. The right edge below the middle comes
// first (no test window reaches it on the displays the tests ask for), then the display's corners:
// at a raised text size the main form can cover the first.
POINT PointerAwayPoint();

// One mouse event (MOUSEEVENTF_... flags) at the pointer, through the platform's input queue.
void SendMouseInput(DWORD flags);

// A press and release of the left button at the pointer in one batch of input: nothing of the
// program runs between them.
void PressAndReleaseLeft();

// The pointer moves to a screen point and stays there for hoverMs (the program sees it arrive),
// then the left button is clicked there and the messages are handled for settleMs. A click is a
// click of its own: where the platform would pair it with the last one into a double click (the
// same place, within its double-click time), the rest of that time passes first, as between a
// user's two clicks.
void ClickAt(POINT p, int hoverMs, int settleMs);

// Keys typed as a user types a chord (Alt+F, Shift+Tab, or one key alone): pressed in order, then
// released in reverse order, in one batch of input; the messages are handled for settleMs (none
// at all for 0: the keys then wait for whoever handles messages next).
void TypeChord(const std::vector<WORD>& keys, int settleMs);

// Runs the steps in turn, one each intervalMs, from a timer: a step that starts a modal loop (a
// menu opened by a key or a click) is followed by steps that the loop itself handles, as a
// user's next keys are. A step may handle messages itself (a screen measure); the next waits for
// it. Returns once every step ran and what they started was handled (WaitUntilQueueHandled);
// false when they did not all run within a bound.
bool RunStepsInTurn(const std::vector<std::function<void()>>& steps, int intervalMs);

// The pointer leaves for the corner where it makes nothing hot.
void MovePointerAway();

// Ends a drag the way a user's drop does: the pointer moves to a screen point, and the window
// holding the capture (the drag's own) hears the move and the left button's release there.
// False when no window holds the capture.
bool DropDragAt(POINT p);

}  // namespace screen_test
