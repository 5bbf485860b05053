#include "vcl/controls/focus_cache.h"

namespace vcl {

namespace {
// Focus belongs to a thread's input queue: each thread keeps its own answer.
thread_local bool known = false;
thread_local HWND focus = nullptr;
thread_local uint64_t questions = 0;
}  // namespace

uint64_t FocusQuestionsAsked() { return questions; }

bool FocusIs(HWND wnd) {
  if (!wnd) return false;
  if (!known) {
    focus = GetFocus();
    known = true;
    ++questions;
  }
  return focus == wnd;
}

void NoteFocusMessage(UINT msg) {
  switch (msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_ENABLE:
    case WM_SHOWWINDOW:
    case WM_NCCREATE:
    case WM_DESTROY:
    case WM_NCDESTROY:
      known = false;
      break;
    default:
      break;
  }
}

}  // namespace vcl
