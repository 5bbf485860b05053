// What the screen really shows, for tests that run under the X11 driver on the virtual display
// that tools/x11-test starts: whether the test runs there, a copy of a screen rectangle (read
// back from the display, so it holds what a user would see, regions and all), a way to keep
// such a copy as a picture to look at, and bounded waits that keep the windows live.
#pragma once

#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "vcl/runtime/win.h"

namespace screen_test {

// True when the program runs on a real display through tools/x11-test; tests of what the screen
// shows skip themselves otherwise (the null driver draws nothing anybody could see).
bool OnScreen();

// Pixels of a screen rectangle, top row first, 0x00RRGGBB.
struct Capture {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint32_t> pixels;

  bool Empty() const { return pixels.empty(); }
  // The pixel at screen coordinates; 0 outside the capture.
  uint32_t At(int screenX, int screenY) const;
  // The share of pixels of a screen rectangle (clipped to the capture) that have exactly this
  // colour, 0..1.
  double ShareOf(uint32_t rgb, RECT area) const;
  // The number of different colours in a screen rectangle.
  int ColourCount(RECT area) const;
};

// What the screen shows in the rectangle (screen coordinates), read from the display.
Capture CaptureScreen(const RECT& area);
// What the screen shows where the window is: its whole window rectangle.
Capture CaptureWindow(HWND wnd);
// What the X server itself shows in the rectangle, read from its screen memory (or from its root
// window with `xwd` where the server keeps no screen file). The platform's read-back above composes the windows as the platform believes them stacked and
// painted; this one sees a window the display keeps below another or leaves unpainted. Empty
// when the display cannot be read.
Capture CaptureDisplay(const RECT& area);
Capture CaptureDisplayWindow(HWND wnd);
// What the display shows of the window's client area.
Capture CaptureDisplayClient(HWND wnd);

// The number of pixels where two captures of one rectangle differ; -1 when they cannot be
// compared (either is empty, or they cover different rectangles).
int DifferingPixels(const Capture& a, const Capture& b);
// Pixels dark enough to be a caption's ink (each channel below 128) in the capture's columns
// [from, to), clipped to the capture.
int DarkPixelsInColumns(const Capture& capture, int from, int to);
// What a full repaint of the window would change on the display: the window's rectangle is read
// from the display, the window, its frame and every child are repainted at once, the messages
// handled for a while, and the rectangle read again, each reading once the program's drawing
// has reached the display (WaitUntilDrawnOnDisplay). Returns the number of pixels that changed
// (0 when the display already showed what the window paints; -1 when it cannot be read). The
// thread's blinking caret is hidden meanwhile. With a name, both readings are kept (SaveCapture)
// as NAME-shown and NAME-repainted.
int PixelsAFullRepaintChanges(HWND wnd, const std::string& name = std::string());
// The same measure over several windows at once (a dialog and the form it stands over): the
// rectangle holding them all is read, each window repainted, and the rectangle read again.
int PixelsAFullRepaintOfEachChanges(const std::vector<HWND>& windows, const std::string& name = std::string());
// The same measure, both readings kept only when they differ: for a long run's many checks,
// which size the window as a user may, past the work area of its monitor. Only the part inside
// that work area is read: the desktop's panels (a task bar and its clock) lie over the rest.
int PixelsAFullRepaintChangesKeptOnDifference(HWND wnd, const std::string& name);

// The same measure taken while a menu is open: `open` opens the menu the way a user does (its
// loop runs inside it); once the menu's popup shows, the measure is taken from inside that loop
// and the menu closed. -1 when no popup showed.
int PixelsAFullRepaintChangesWhileMenuOpen(HWND wnd, const std::function<void()>& open,
                                           const std::string& name = std::string());

// Writes the capture as a 24-bit BMP file named NAME.bmp into the folder MERGEON_SCREEN_SHOTS
// names (a Unix or a Windows path); does nothing when it is not set. Returns the file written.
std::string SaveCapture(const Capture& capture, const std::string& name);

// Handles messages until done() holds or the milliseconds pass; whether done() held. A quit
// message met meanwhile is left to the program's loop: it is posted again on return.
bool PumpUntil(const std::function<bool()>& done, int milliseconds);
// Handles messages for the milliseconds: the program's own timers and posted work run meanwhile.
// A pause proves nothing about the display: before reading it, wait with WaitUntilDrawnOnDisplay
// or WaitUntilDisplayStill.
void Pump(int milliseconds, const std::source_location& site = std::source_location::current());
// Handles messages until no paint of the program waits, then hands what the program drew to the
// display server and waits until the server has drawn it: a reading of the display after this
// shows every paint the program made. A paint still waiting after ten seconds (a window that
// paints without end) is reported as the test's failure.
void WaitUntilDrawnOnDisplay();
// The end of what the program was asked to do, where a fixed pause only guessed it: a round trip
// to the display first (what the program asked of it, a pointer's move or a window's showing,
// answers with events that then wait in the queue), then the messages handled until the queue
// holds none of the program's work (no posted, sent, input or paint message, no timer due), then
// WaitUntilDrawnOnDisplay. A timer that is not due yet is not waited for: a case about what a
// timer does later waits for that timer's effect, or for time to pass.
void WaitUntilQueueHandled();
// A top-level window just shown and brought to the front: once it is visible and the foreground
// window, WaitUntilQueueHandled (its showing's paints and activation handled and drawn). A window
// that never comes to the front is reported as the test's failure after five seconds.
void WaitUntilShownInFront(HWND wnd);
// WaitUntilDrawnOnDisplay, then three readings of the window's place on the display, a while
// apart, agree: whatever the program does later by itself (a timer's or a posted message's
// paint) has arrived too. False when the window's place still changed after some eight seconds
// (a caret blinking there never lets it agree: such a caller need not ask).
bool WaitUntilDisplayStill(HWND wnd);

// The colour (0x00RRGGBB) the display shows where the program paints rgb: the same on a 24-bit
// display; on a 16-bit one each channel cut to its 5 or 6 bits and widened back as the display's
// screen memory is read.
uint32_t ShownOnDisplay(uint32_t rgb);

// The pixels of the bitmap selected into a memory DC, as a capture of the screen rectangle of its
// size at (left, top), each as the display shows it (ShownOnDisplay), to compare with what the
// display shows there; empty when unreadable.
Capture CaptureOfBitmapIn(HDC dc, int left, int top);

// 0x00RRGGBB of a COLORREF.
inline uint32_t Rgb(COLORREF c) {
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | uint32_t(GetBValue(c));
}

// Whether a captured pixel is black or nearly so in every channel.
inline bool NearlyBlack(uint32_t pixel) {
  return (pixel & 0xFF) < 24 && (pixel >> 8 & 0xFF) < 24 && (pixel >> 16 & 0xFF) < 24;
}

}  // namespace screen_test
