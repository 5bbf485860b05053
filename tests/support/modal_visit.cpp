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

}  // namespace

int RunModalAndVisit(const std::function<int()>& open, std::function<void(HWND)> visit) {
  boxVisitor = [visit](HWND box) {
    visit(box);
    if (IsWindow(box) && IsWindowVisible(box)) PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
  };
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, VisitBox);
  const int answer = open();
  KillTimer(nullptr, timer);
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
