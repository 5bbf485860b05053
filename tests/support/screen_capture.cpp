#include "tests/support/screen_capture.h"

#include <gtest/gtest.h>

#include "tests/support/file_helpers.h"
#include "tests/support/fixed_wait_log.h"
#include "tests/support/pixel_surface.h"
#include "tests/support/program_timers.h"
#include "tests/support/xwd_picture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace screen_test {

namespace {
// Copies layered windows too; not every header set defines it.
constexpr DWORD kCaptureLayered = 0x40000000;
}  // namespace

bool OnScreen() {
  const char* flag = std::getenv("MERGEON_X11_SCREEN");
  const bool onScreen = flag && *flag == '1';
  // Asked first by each screen case before it makes its windows: the program's timers are
  // known from then on, for the waits on what it does a little later by itself.
  if (onScreen) program_timers::StartLedger();
  return onScreen;
}

uint32_t Capture::At(int screenX, int screenY) const {
  const int x = screenX - left, y = screenY - top;
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  return pixels[size_t(y) * size_t(width) + size_t(x)];
}

namespace {
RECT Clip(const Capture& c, RECT r) {
  r.left = std::max<LONG>(r.left, c.left);
  r.top = std::max<LONG>(r.top, c.top);
  r.right = std::min<LONG>(r.right, c.left + c.width);
  r.bottom = std::min<LONG>(r.bottom, c.top + c.height);
  return r;
}
}  // namespace

double Capture::ShareOf(uint32_t rgb, RECT area) const {
  area = Clip(*this, area);
  long total = 0, same = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      ++total;
      same += At(x, y) == rgb ? 1 : 0;
    }
  return total ? double(same) / double(total) : 0.0;
}

int Capture::ColourCount(RECT area) const {
  area = Clip(*this, area);
  std::set<uint32_t> colours;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) colours.insert(At(x, y));
  return int(colours.size());
}

Capture CaptureScreen(const RECT& area) {
  Capture capture;
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return capture;
  HDC screen = GetDC(nullptr);
  if (!screen) return capture;
  TPixelSurface surface(width, height);
  if (surface.Valid()) {
    // Only the part on the screen is read (the display refuses a read that passes its edge);
    // the rest stays black. Layered windows (extended borders, glows) are part of what the
    // user sees.
    const int sx = GetSystemMetrics(SM_XVIRTUALSCREEN), sy = GetSystemMetrics(SM_YVIRTUALSCREEN);
    RECT on{std::max<LONG>(area.left, sx), std::max<LONG>(area.top, sy),
            std::min<LONG>(area.right, sx + GetSystemMetrics(SM_CXVIRTUALSCREEN)),
            std::min<LONG>(area.bottom, sy + GetSystemMetrics(SM_CYVIRTUALSCREEN))};
    PatBlt(surface.DC(), 0, 0, width, height, BLACKNESS);
    if (on.right > on.left && on.bottom > on.top &&
        BitBlt(surface.DC(), on.left - area.left, on.top - area.top, on.right - on.left, on.bottom - on.top, screen,
               on.left, on.top, SRCCOPY | kCaptureLayered)) {
      capture.left = area.left;
      capture.top = area.top;
      capture.width = width;
      capture.height = height;
      capture.pixels = surface.RgbPixels();
    }
  }
  ReleaseDC(nullptr, screen);
  return capture;
}

Capture CaptureWindow(HWND wnd) {
  RECT r{};
  if (!wnd || !GetWindowRect(wnd, &r)) return Capture{};
  return CaptureScreen(r);
}

namespace {

// The screen as the X server shows it. tools/x11-test has the server keep its screen memory in
// an XWD file (MERGEON_X11_FRAMEBUFFER): what a monitor would show. It is mapped once and read in
// place, the rows of the area alone, since screen tests capture after every step. Reading the
// root window back through the protocol (xwd -root) is the fallback; on the virtual server it
// returns black for an override-redirect window lying wholly inside another, painted as it is.
class DisplayMemory {
 public:
  // The server's screen file as it is now; null where there is none or it is no dump we read.
  const uint8_t* Map(const char* path, XwdLayout& layout) {
    struct stat status {};
    if (stat(path, &status) != 0 || status.st_size <= 0) return nullptr;
    if (path_ != path || size_ != size_t(status.st_size) || device_ != status.st_dev || inode_ != status.st_ino) {
      Unmap();
      const int descriptor = open(path, O_RDONLY);
      if (descriptor < 0) return nullptr;
      void* data = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
      close(descriptor);
      if (data == MAP_FAILED) return nullptr;
      data_ = static_cast<const uint8_t*>(data);
      size_ = size_t(status.st_size);
      path_ = path;
      device_ = status.st_dev;
      inode_ = status.st_ino;
    }
    return ReadXwdLayout(data_, size_, layout) ? data_ : nullptr;
  }
  ~DisplayMemory() { Unmap(); }

 private:
  void Unmap() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
    path_.clear();
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The root's pixels in the area, black where the area leaves the root.
void CopyRootArea(const XwdLayout& layout, const uint8_t* file, const RECT& area, Capture& capture) {
  // The root's origin is the platform's virtual screen origin.
  const int originX = GetSystemMetrics(SM_XVIRTUALSCREEN), originY = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int firstX = std::max(int(area.left) - originX, 0), endX = std::min(int(area.right) - originX, layout.width);
  for (int y = 0; y < capture.height; ++y) {
    const int rootY = area.top + y - originY;
    if (rootY < 0 || rootY >= layout.height || firstX >= endX) continue;
    uint32_t* out = capture.pixels.data() + size_t(y) * size_t(capture.width) + size_t(firstX + originX - area.left);
    ReadXwdPixels(layout, file, rootY, firstX, endX - firstX, out);
  }
}

}  // namespace

Capture CaptureDisplay(const RECT& area) {
  Capture capture;
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return capture;
  XwdLayout layout;
  const uint8_t* file = nullptr;
  std::vector<uint8_t> dump;
  static DisplayMemory display;
  const char* framebuffer = std::getenv("MERGEON_X11_FRAMEBUFFER");
  if (framebuffer && *framebuffer) {
    file = display.Map(framebuffer, layout);
  } else {
    const std::string folder = test_files::MakeTempDir(), path = folder + "/root.xwd";
    if (test_files::RunShell("xwd -root -silent -out '" + path + "'") == 0) dump = test_files::ReadFileBytes(path);
    std::remove(path.c_str());
    if (ReadXwdLayout(dump.data(), dump.size(), layout)) file = dump.data();
  }
  if (!file) return capture;
  capture.left = area.left;
  capture.top = area.top;
  capture.width = width;
  capture.height = height;
  capture.pixels.assign(size_t(width) * size_t(height), 0);
  CopyRootArea(layout, file, area, capture);
  return capture;
}

Capture CaptureDisplayWindow(HWND wnd) {
  RECT r{};
  if (!wnd || !GetWindowRect(wnd, &r)) return Capture{};
  return CaptureDisplay(r);
}

Capture CaptureDisplayClient(HWND wnd) {
  RECT client{};
  if (!wnd || !GetClientRect(wnd, &client)) return Capture{};
  POINT origin{0, 0};
  ClientToScreen(wnd, &origin);
  return CaptureDisplay(RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom});
}

int DifferingPixels(const Capture& a, const Capture& b) {
  if (a.Empty() || b.Empty() || a.left != b.left || a.top != b.top || a.width != b.width || a.height != b.height)
    return -1;
  int differing = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) differing += a.pixels[i] != b.pixels[i];
  return differing;
}

int DarkPixelsInColumns(const Capture& capture, int from, int to) {
  int ink = 0;
  for (int y = 0; y < capture.height; ++y)
    for (int x = std::max(from, 0); x < std::min(to, capture.width); ++x) {
      const uint32_t p = capture.pixels[size_t(y) * size_t(capture.width) + size_t(x)];
      if (((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128) ++ink;
    }
  return ink;
}

namespace {

// The window's rectangle, cut to its monitor's work area when asked.
RECT DisplayRectOf(HWND wnd, bool inWorkArea) {
  RECT r{};
  if (!wnd || !GetWindowRect(wnd, &r)) return RECT{};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT inside{};
  if (inWorkArea && GetMonitorInfoA(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &monitor) &&
      IntersectRect(&inside, &r, &monitor.rcWork))
    return inside;
  return r;
}

// The rectangle that holds each of the windows.
RECT DisplayRectOf(const std::vector<HWND>& windows, bool inWorkArea) {
  RECT all{};
  for (HWND wnd : windows) {
    const RECT r = DisplayRectOf(wnd, inWorkArea);
    UnionRect(&all, &all, &r);
  }
  return all;
}

// The windows as the display shows them, and again after a full repaint of each.
void ReadBeforeAndAfterAFullRepaint(const std::vector<HWND>& windows, Capture& shown, Capture& repainted,
                                    bool inWorkArea = false) {
  // A focused edit's caret blinks by the platform's timer, and the two readings are more than a
  // blink apart on a slow machine: it is kept off the display while they are taken.
  const bool caretHidden = HideCaret(nullptr) != FALSE;
  // Before the first reading the program's own later work runs: each of its timers due within
  // the next 300 ms ticks (a hover face looked at again, a fade's steps: a timer's late wrong
  // paint is a fault this comparison is there to see), its posted and sent messages and paints
  // are handled, and then whatever it drew has reached the display: on a busy machine the server
  // draws long after the program, and a reading before that compared an old screen.
  program_timers::WaitUntilTimersDueWithinHaveTicked(300);
  WaitUntilQueueHandled();
  shown = CaptureDisplay(DisplayRectOf(windows, inWorkArea));
  for (HWND wnd : windows)
    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The repaint's own work ends with the queue's: what it starts later could only make the
  // reference differ from what was shown, so no check is lost by not waiting for it.
  WaitUntilQueueHandled();
  repainted = CaptureDisplay(DisplayRectOf(windows, inWorkArea));
  if (caretHidden) ShowCaret(nullptr);
}

}  // namespace

int PixelsAFullRepaintChanges(HWND wnd, const std::string& name) { return PixelsAFullRepaintOfEachChanges({wnd}, name); }

int PixelsAFullRepaintOfEachChanges(const std::vector<HWND>& windows, const std::string& name) {
  Capture shown, repainted;
  ReadBeforeAndAfterAFullRepaint(windows, shown, repainted);
  if (!name.empty()) {
    SaveCapture(shown, name + "-shown");
    SaveCapture(repainted, name + "-repainted");
  }
  return DifferingPixels(shown, repainted);
}

int PixelsAFullRepaintChangesKeptOnDifference(HWND wnd, const std::string& name) {
  Capture shown, repainted;
  ReadBeforeAndAfterAFullRepaint({wnd}, shown, repainted, true);
  const int differing = DifferingPixels(shown, repainted);
  if (differing != 0) {
    SaveCapture(shown, name + "-shown");
    SaveCapture(repainted, name + "-repainted");
  }
  return differing;
}

namespace {

// One measure inside a menu's loop at a time: the timer's tick finds it here.
struct RepaintInMenuRun {
  HWND wnd = nullptr;
  std::string name;
  int ticks = 0;
  bool busy = false, done = false;
  int changed = -1;
};
RepaintInMenuRun* repaintInMenuRun = nullptr;

void CALLBACK RepaintInMenuTick(HWND, UINT, UINT_PTR, DWORD) {
  RepaintInMenuRun* run = repaintInMenuRun;
  // The measure handles messages itself: a tick that arrives meanwhile waits.
  if (!run || run->busy || run->done) return;
  HWND popup = FindWindowA("#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) {
    if (++run->ticks > 200) {
      run->done = true;
      EndMenu();
    }
    return;
  }
  run->busy = true;
  run->changed = PixelsAFullRepaintChanges(run->wnd, run->name);
  run->busy = false;
  run->done = true;
  EndMenu();
}

}  // namespace

int PixelsAFullRepaintChangesWhileMenuOpen(HWND wnd, const std::function<void()>& open, const std::string& name) {
  RepaintInMenuRun run;
  run.wnd = wnd;
  run.name = name;
  repaintInMenuRun = &run;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, RepaintInMenuTick);
  open();
  PumpUntil([&] { return run.done; }, 5000);
  KillTimer(nullptr, timer);
  repaintInMenuRun = nullptr;
  Pump(200);
  return run.changed;
}

std::string SaveCapture(const Capture& capture, const std::string& name) {
  const char* folder = std::getenv("MERGEON_SCREEN_SHOTS");
  if (!folder || !*folder || capture.Empty()) return "";
  // The C library here is the host's: it takes the Unix path; the folder is made through the
  // platform, which takes the same folder on its root drive.
  std::string windowsFolder = folder;
  if (windowsFolder[0] == '/') windowsFolder = "Z:" + windowsFolder;
  for (char& c : windowsFolder)
    if (c == '/') c = '\\';
  CreateDirectoryA(windowsFolder.c_str(), nullptr);
  const std::string path = std::string(folder) + "/" + name + ".bmp";
  const int rowBytes = (capture.width * 3 + 3) & ~3;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(header);
  header.biWidth = capture.width;
  header.biHeight = -capture.height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = DWORD(rowBytes) * DWORD(capture.height);
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(header);
  file.bfSize = file.bfOffBits + header.biSizeImage;
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return "";
  std::fwrite(&file, sizeof(file), 1, out);
  std::fwrite(&header, sizeof(header), 1, out);
  std::vector<uint8_t> row(size_t(rowBytes), 0);
  for (int y = 0; y < capture.height; ++y) {
    for (int x = 0; x < capture.width; ++x) {
      const uint32_t p = capture.pixels[size_t(y) * size_t(capture.width) + size_t(x)];
      row[size_t(x) * 3] = uint8_t(p);
      row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(p >> 16);
    }
    std::fwrite(row.data(), row.size(), 1, out);
  }
  std::fclose(out);
  return path;
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  // A quit taken off the queue here is the program's loop's (its main form closed meanwhile, say
  // by the window manager): it is held while this pump runs and posted again when it returns, so
  // that the program's loop still ends. Dispatched, it was lost.
  bool quitTaken = false;
  WPARAM quitCode = 0;
  const auto handBackQuit = [&](bool result) {
    if (quitTaken) PostQuitMessage(int(quitCode));
    return result;
  };
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (msg.message == WM_QUIT) {
        quitTaken = true;
        quitCode = msg.wParam;
        continue;
      }
      program_timers::NoteTick(msg);
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done && done()) return handBackQuit(true);
    const DWORD passed = GetTickCount() - start;
    if (passed >= DWORD(milliseconds)) return handBackQuit(false);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(20, DWORD(milliseconds) - passed), QS_ALLINPUT);
  }
}

void Pump(int milliseconds, const std::source_location& site) {
  const DWORD start = GetTickCount();
  PumpUntil(nullptr, milliseconds);
  NoteFixedWait(site, unsigned(GetTickCount() - start));
}

void WaitUntilDrawnOnDisplay() {
  // A state, not a while: no paint waits in this thread's queue, what the program drew is handed
  // to the display server (its window surfaces), then a reading of the screen through the server,
  // which the server answers only after what came before it: a stalled server holds this reading
  // up, not the test's next one.
  if (!PumpUntil([] { return (HIWORD(GetQueueStatus(QS_PAINT)) & QS_PAINT) == 0; }, 10000))
    ADD_FAILURE() << "a window of the program still had a paint waiting after 10 seconds";
  GdiFlush();
  if (HDC screen = GetDC(nullptr)) {
    GetPixel(screen, 0, 0);
    ReleaseDC(nullptr, screen);
  }
}

void WaitUntilQueueHandled() {
  WaitUntilDrawnOnDisplay();
  constexpr UINT kWork = QS_POSTMESSAGE | QS_SENDMESSAGE | QS_INPUT | QS_PAINT | QS_TIMER;
  if (!PumpUntil([] { return (HIWORD(GetQueueStatus(kWork)) & kWork) == 0; }, 10000))
    ADD_FAILURE() << "the program's queue still held work after 10 seconds";
  WaitUntilDrawnOnDisplay();
}

void WaitUntilShownInFront(HWND wnd) {
  if (!PumpUntil([wnd] { return IsWindowVisible(wnd) && GetForegroundWindow() == wnd; }, 5000))
    ADD_FAILURE() << "the window did not come to the front within 5 seconds";
  WaitUntilQueueHandled();
}

namespace {

// A window of another process: what it does later by itself is seen only on the display.
bool WaitUntilDisplayStillByReadings(HWND wnd) {
  WaitUntilDrawnOnDisplay();
  Capture last = CaptureDisplayWindow(wnd);
  int agreeing = 1;
  // Three captures 200 ms apart: what the program does by itself a little later (a timer's or a
  // posted message's paint, a menu's) arrives within them.
  for (int tries = 0; tries < 40 && agreeing < 3; ++tries) {
    Pump(200);
    WaitUntilDrawnOnDisplay();
    Capture now = CaptureDisplayWindow(wnd);
    agreeing = DifferingPixels(now, last) == 0 ? agreeing + 1 : 1;
    last = std::move(now);
  }
  return agreeing >= 3;
}

}  // namespace

bool WaitUntilDisplayStill(HWND wnd) {
  DWORD process = 0;
  GetWindowThreadProcessId(wnd, &process);
  if (process != GetCurrentProcessId()) return WaitUntilDisplayStillByReadings(wnd);
  // The program's own window: what it does later by itself comes from its queue and its timers.
  // Each round waits until the timers due within 400 ms have ticked and the queue is handled;
  // two readings in a row that agree end it. A timer that ticks on and paints (an animation)
  // keeps each round 400 ms long, and after some eight seconds the window is not still.
  Capture last;
  for (int round = 0; round < 20; ++round) {
    program_timers::WaitUntilTimersDueWithinHaveTicked(400);
    WaitUntilQueueHandled();
    Capture now = CaptureDisplayWindow(wnd);
    if (round > 0 && DifferingPixels(now, last) == 0) return true;
    last = std::move(now);
  }
  return false;
}

Capture CaptureOfBitmapIn(HDC dc, int left, int top) {
  Capture capture;
  HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP));
  BITMAP size{};
  if (!bitmap || !GetObjectA(bitmap, sizeof(size), &size) || size.bmWidth <= 0 || size.bmHeight <= 0) return capture;
  GdiFlush();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size.bmWidth;
  info.bmiHeader.biHeight = -size.bmHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels(size_t(size.bmWidth) * size_t(size.bmHeight));
  if (GetDIBits(dc, bitmap, 0, UINT(size.bmHeight), pixels.data(), &info, DIB_RGB_COLORS) != size.bmHeight)
    return capture;
  for (uint32_t& p : pixels) p = ShownOnDisplay(p & 0xFFFFFF);
  capture.left = left;
  capture.top = top;
  capture.width = size.bmWidth;
  capture.height = size.bmHeight;
  capture.pixels = std::move(pixels);
  return capture;
}

uint32_t ShownOnDisplay(uint32_t rgb) {
  static const int displayBits = [] {
    HDC screen = GetDC(nullptr);
    const int bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    return bits;
  }();
  if (displayBits != 16) return rgb;
  // Five bits of red and blue and six of green, widened again by repeating their top bits.
  auto channel = [](uint32_t value, int bits) {
    const uint32_t top = value >> (8 - bits) << (8 - bits);
    return (top | top >> bits) & 0xFF;
  };
  return channel(rgb >> 16 & 0xFF, 5) << 16 | channel(rgb >> 8 & 0xFF, 6) << 8 | channel(rgb & 0xFF, 5);
}

}  // namespace screen_test
