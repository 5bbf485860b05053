/*
 * Drives the pointer and keyboard with synthetic input for tests that look at the screen: clicks,
 * key chords, a timed run of steps, a spot to park the pointer, and the drop that ends a drag.
 * ClickAt keeps its last click in a file-level record, so a second click near it in time and place
 * first waits out the double-click interval. RunStepsInTurn hands its steps to a thread timer's
 * callback through a file-level pointer, and one step runs per tick while PumpUntil dispatches
 * messages.
 */
#include "tests/support/screen_input.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/support/screen_capture.h"

namespace screen_test {

void SendMouseInput(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

// Press and release go in one SendInput call, so no other input is inserted between them.
void PressAndReleaseLeft() {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

namespace {

// The last click ClickAt gave: where, and when its button went down.
struct TLastClick {
  POINT at{};
  DWORD tick = 0;
  bool given = false;
};
TLastClick lastClick;

// Whether a press at `p` now would make a double click of the last click.
bool PairsWithLastClick(POINT p) {
  if (!lastClick.given || GetTickCount() - lastClick.tick > GetDoubleClickTime()) return false;
  // The double-click rectangle is centred on the earlier click, so half its width and half its
  // height are allowed on each side.
  return std::abs(p.x - lastClick.at.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
         std::abs(p.y - lastClick.at.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

}  // namespace

void ClickAt(POINT p, int hoverMs, int settleMs) {
  SetCursorPos(p.x, p.y);
  Pump(hoverMs);
  // Waits until the interval has passed, bounded by the interval plus 100 ms, so this press is a
  // new single click and not the second half of a double click.
  if (PairsWithLastClick(p))
    PumpUntil([p] { return !PairsWithLastClick(p); }, int(GetDoubleClickTime()) + 100);
  lastClick = {p, GetTickCount(), true};
  PressAndReleaseLeft();
  Pump(settleMs);
}

void TypeChord(const std::vector<WORD>& keys, int settleMs) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  // Keys are released in reverse order: Ctrl, Shift, S go down, then S, Shift, Ctrl come up.
  for (auto it = keys.end(); it != keys.begin();) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *--it;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
  if (settleMs > 0) Pump(settleMs);
}

namespace {

// The steps of one RunStepsInTurn at a time: the timer's tick finds them here.
struct StepsInTurnRun {
  const std::vector<std::function<void()>>* steps = nullptr;
  size_t next = 0;
  bool busy = false;
};
StepsInTurnRun* stepsInTurnRun = nullptr;

void CALLBACK StepsInTurnTick(HWND, UINT, UINT_PTR, DWORD) {
  StepsInTurnRun* run = stepsInTurnRun;
  // busy stops re-entry: a step that pumps messages itself can let the timer fire again, and that
  // tick returns without starting the next step.
  if (!run || run->busy || run->next >= run->steps->size()) return;
  run->busy = true;
  (*run->steps)[run->next]();
  ++run->next;
  run->busy = false;
}

}  // namespace

bool RunStepsInTurn(const std::vector<std::function<void()>>& steps, int intervalMs) {
  StepsInTurnRun run;
  run.steps = &steps;
  stepsInTurnRun = &run;
  const UINT_PTR timer = SetTimer(nullptr, 0, UINT(intervalMs), StepsInTurnTick);
  // For example, 3 steps at 200 ms give 200 × 4 + 5000 = 5800 ms.
  const int bound = intervalMs * int(steps.size() + 1) + 5000;
  const bool ran = PumpUntil([&] { return run.next >= steps.size() && !run.busy; }, bound);
  KillTimer(nullptr, timer);
  // run lives on this stack frame, so the pointer is cleared before returning.
  stepsInTurnRun = nullptr;
  WaitUntilQueueHandled();
  return ran;
}

namespace {

bool CoveredByThisProgram(POINT p) {
  HWND under = WindowFromPoint(p);
  if (under == nullptr || under == GetDesktopWindow()) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(under, &process);
  return process == GetCurrentProcessId();
}

}  // namespace

POINT PointerAwayPoint() {
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN) - 1;
  const int bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN) - 1;
  const int inset = 10;
  // The first candidate is (1270, 790), pulled in to 10 pixels from the edge on a smaller screen;
  // the corners follow.
  const POINT candidates[] = {{std::min(1270, right - inset), std::min(790, bottom - inset)},
                              {right - inset, bottom - inset},
                              {left + inset, bottom - inset},
                              {right - inset, top + inset},
                              {left + inset, top + inset}};
  for (const POINT& p : candidates)
    if (!CoveredByThisProgram(p)) return p;
  // When this program covers every candidate, the first one is used anyway.
  return candidates[0];
}

void MovePointerAway() {
  const POINT away = PointerAwayPoint();
  SetCursorPos(away.x, away.y);
}

bool DropDragAt(POINT p) {
  SetCursorPos(p.x, p.y);
  // Only a window that holds mouse capture gets the drop, and the messages go straight to it in
  // its client coordinates.
  HWND capture = GetCapture();
  if (capture == nullptr) return false;
  POINT local = p;
  ScreenToClient(capture, &local);
  SendMessageA(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(local.x, local.y));
  SendMessageA(capture, WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
  return true;
}

}  // namespace screen_test
