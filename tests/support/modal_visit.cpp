#include "tests/support/modal_visit.h"

#include <cstring>
#include <utility>

namespace modal_test {
namespace {

std::function<void(HWND)> boxVisitor;
HWND boxSeen = nullptr;

BOOL CALLBACK FindVisibleDialog(HWND wnd, LPARAM) {
  char name[16] = {};
  GetClassNameA(wnd, name, sizeof name);
  if (std::strcmp(name, "#32770") == 0 && IsWindowVisible(wnd)) {
    boxSeen = wnd;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK VisitBox(HWND, UINT, UINT_PTR id, DWORD) {
  boxSeen = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindVisibleDialog, 0);
  if (!boxSeen) return;
  KillTimer(nullptr, id);
  auto visit = std::move(boxVisitor);
  boxVisitor = nullptr;
  if (visit) visit(boxSeen);
}

HWND boxToClose = nullptr;

// Cancels the visited box until it goes: a cancel that arrives while the box is still busy with
// what the visit started (an activation, a skin change) can be lost, and the box would then wait
// for its user for ever.
void CALLBACK CancelBox(HWND, UINT, UINT_PTR, DWORD) {
  if (boxToClose && IsWindow(boxToClose) && IsWindowVisible(boxToClose))
    PostMessageA(boxToClose, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int RunModalAndVisit(const std::function<int()>& open, std::function<void(HWND)> visit) {
  UINT_PTR canceller = 0;
  boxVisitor = [visit, &canceller](HWND box) {
    visit(box);
    if (IsWindow(box) && IsWindowVisible(box)) {
      PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
      boxToClose = box;
      canceller = SetTimer(nullptr, 0, 250, CancelBox);
    }
  };
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, VisitBox);
  const int answer = open();
  KillTimer(nullptr, timer);
  if (canceller) KillTimer(nullptr, canceller);
  boxToClose = nullptr;
  boxVisitor = nullptr;
  return answer;
}

void HandleQueuedWhileShown(HWND dialog) {
  MSG msg;
  for (int i = 0; i < 100 && IsWindowVisible(dialog) && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace modal_test
