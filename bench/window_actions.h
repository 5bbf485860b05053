// What the benches on the program's real window do as a user does: input through the
// platform's input queue, a wait until the window is idle and repainted, and the PNG files
// they load.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/win.h"

namespace bench {

// Longer than any step of the skin's animations and shorter than a caret's blink, so that a
// blinking caret never keeps the wait from ending.
constexpr DWORD kQuietMs = 300;

// The platform's own timer message, by which it blinks the caret and polls the pointer.
constexpr UINT kPlatformTimerMessage = 0x0118;

// The moment the message loop last took a message that is part of an answer: every message but
// the ticks that come on their own whatever the input was: the class library's pointer-rest
// check (a thread timer that draws nothing while a window watches for the pointer to leave it)
// and the platform's timers (the caret's blink). What they set off, such as a leave message and
// its repaint, still counts.
inline double lastAnswerMessageMs = 0;

inline LRESULT CALLBACK NoteAnswerMessage(int code, WPARAM removal, LPARAM message) {
  const MSG* m = reinterpret_cast<const MSG*>(message);
  const bool tick = (m->message == WM_TIMER && !m->hwnd) || m->message == kPlatformTimerMessage;
  if (code >= 0 && removal == PM_REMOVE && !tick) lastAnswerMessageMs = ClockMs(CLOCK_MONOTONIC);
  return CallNextHookEx(nullptr, code, removal, message);
}

// Runs the message loop until the work the input started is done, its timers included, then
// asks the display server for a pixel, which returns once it has drawn what was sent before.
// Returns the moment (CLOCK_MONOTONIC, ms) the answer was settled on the display: the loop's
// first rest after the answer's last message, with the display's round trip added; the quiet
// wait that tells the loop is done, and the pointer-rest ticks, are no part of it.
inline double RunUntilIdle() {
  static const HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, NoteAnswerMessage, nullptr, GetCurrentThreadId());
  (void)hook;
  const double start = ClockMs(CLOCK_MONOTONIC);
  double settledAt = start;
  for (;;) {
    vcl::Application->ProcessMessages();
    const double waitStart = ClockMs(CLOCK_MONOTONIC);
    if (lastAnswerMessageMs >= settledAt) settledAt = waitStart;
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kQuietMs, QS_ALLINPUT) == WAIT_TIMEOUT) break;
  }
  const double drawStart = ClockMs(CLOCK_MONOTONIC);
  GdiFlush();
  HDC screen = GetDC(nullptr);
  (void)GetPixel(screen, 0, 0);
  ReleaseDC(nullptr, screen);
  return settledAt + (ClockMs(CLOCK_MONOTONIC) - drawStart);
}

inline void SendMouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(INPUT));
}

// The pointer moved as a user's hand moves it: a move in the input queue.
inline void MovePointer(POINT at) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  SendInput(1, &input, sizeof(INPUT));
}

inline void ClickCentreOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

// Smooth colour ramps with noise, saved as a PNG file; the path the program opens it by.
inline std::string SavePng(int width, int height, uint32_t seed, const std::string& unixPath) {
  std::vector<std::vector<uint8_t>> rows(size_t(height), std::vector<uint8_t>(size_t(width) * 3));
  uint32_t state = seed;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t noise = Noise(state);
      uint8_t* p = &rows[size_t(y)][size_t(x) * 3];
      p[0] = uint8_t(x * 255 / width + (noise & 15));
      p[1] = uint8_t(y * 255 / height + (noise >> 8 & 15));
      p[2] = uint8_t((x + y) * 255 / (width + height) + (noise >> 16 & 15));
    }
  std::vector<uint8_t*> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  peers::Bytes file;
  if (!peers::WritePNG({width, height, pointers.data()}, 1, 1, file)) std::abort();
  std::ofstream(unixPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return "Z:" + unixPath;
}

}  // namespace bench
