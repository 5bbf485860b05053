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

}  // namespace screen_test
