// Looking at a modal dialog from inside its own modal loop: a timer of the test's thread finds
// the dialog once it shows and hands it to the test, which can read, click or close it there.
#pragma once

#include <functional>

#include "vcl/runtime/win.h"

namespace modal_test {

// Opens a modal dialog with `open` and returns what `open` returns; `visit` gets the dialog
// manager's window ("#32770") once it shows. A cancel closes a dialog the visitor left open, so
// that a failing test does not hang.
int RunModalAndVisit(const std::function<int()>& open, std::function<void(HWND)> visit);

// From inside the visit: handles the messages queued so far (at most 100) while the dialog still
// shows, so that a command posted to it (a close, say) takes effect before the visit looks again.
void HandleQueuedWhileShown(HWND dialog);

}  // namespace modal_test
