#include "tests/support/screen_input.h"

#include "tests/support/screen_capture.h"

namespace screen_test {

void SendMouseInput(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

void PressAndReleaseLeft() {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

void ClickAt(POINT p, int hoverMs, int settleMs) {
  SetCursorPos(p.x, p.y);
  Pump(hoverMs);
  PressAndReleaseLeft();
  Pump(settleMs);
}

void MovePointerAway() { SetCursorPos(kPointerAway.x, kPointerAway.y); }

bool DropDragAt(POINT p) {
  SetCursorPos(p.x, p.y);
  HWND capture = GetCapture();
  if (capture == nullptr) return false;
  POINT local = p;
  ScreenToClient(capture, &local);
  SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(local.x, local.y));
  SendMessageA(capture, WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
  return true;
}

}  // namespace screen_test
