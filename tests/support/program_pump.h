// Waiting for a state while the messages are handled as the program's own loop handles them:
// keys go to the class library's controls first (a list's Home and End, a form's dialog keys,
// Ctrl+Tab), which a plain dispatch of the queue passes by.
#pragma once

#include <algorithm>
#include <functional>

#include "vcl/controls/application.h"
#include "vcl/runtime/win.h"

namespace program_pump {

// Handles messages through the application until done() holds or the milliseconds pass;
// whether done() held.
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    vcl::Application->ProcessMessages();
    if (done()) return true;
    const DWORD passed = GetTickCount() - start;
    if (passed >= DWORD(milliseconds)) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(20, DWORD(milliseconds) - passed), QS_ALLINPUT);
  }
}

}  // namespace program_pump
