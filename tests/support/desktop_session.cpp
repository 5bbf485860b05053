/*
 * Helpers for tests that watch the program's windows from the X side. Each shell command to xprop,
 * xwininfo or xdotool runs on a thread of its own through RunPumping, and its text answer is
 * parsed for window ids, rectangles and states. TOtherProgram starts a separate X client window
 * and ends it by its process id.
 */
#include "tests/support/desktop_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/screen_capture.h"

namespace desktop_session {

namespace {

struct TPumpedCommand {
  std::string command;
  std::string output;
  int status = -1;
};

// The struct lives on RunPumping's stack, which is safe to use here because RunPumping waits for
// this thread to end before reading it.
DWORD WINAPI RunPumpedCommand(void* param) {
  auto* run = static_cast<TPumpedCommand*>(param);
  run->status = test_files::RunShell(run->command, &run->output);
  return 0;
}

// The numbers of an X tool's answer, in the order given ("0x1a00004, 0x1c00007" or "123").
std::vector<uint64_t> NumbersIn(const std::string& text) {
  // stoull with base 0 reads "0x1a00004" as hexadecimal and "123" as decimal. Characters that are
  // not digits are stepped over, so "0x1a00004, 0x1c00007" gives two numbers.
  std::vector<uint64_t> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    std::size_t used = 0;
    numbers.push_back(std::stoull(text.substr(at), &used, 0));
    at += used;
  }
  return numbers;
}

// The numbers after the "=" (or ":") of an xprop line.
std::vector<uint64_t> RootProperty(const std::string& name) {
  std::string said;
  if (RunPumping("xprop -root " + name, &said) != 0) return {};
  // The result is an empty list when the command fails or its answer has no separator.
  const std::size_t equals = said.find_first_of("=:");
  return equals == std::string::npos ? std::vector<uint64_t>{} : NumbersIn(said.substr(equals + 1));
}

}  // namespace

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

bool RectInside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// The command runs on another thread while this one keeps calling screen_test::PumpUntil. A
// timed-out wait just starts another, so only the command's own bound ends the loop. The result is
// -1 without a thread, and the command's status otherwise.
int RunPumping(const std::string& command, std::string* output) {
  TPumpedCommand run{command, {}, -1};
  HANDLE thread = CreateThread(nullptr, 0, RunPumpedCommand, &run, 0, nullptr);
  if (thread == nullptr) return -1;
  // The commands are bounded themselves (the X tools answer at once, searches run under timeout).
  const auto ended = [&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; };
  while (!screen_test::PumpUntil(ended, 60000)) continue;
  CloseHandle(thread);
  if (output) *output = run.output;
  return run.status;
}

std::string WindowManagerMissing() {
  std::string said;
  // An empty result means a manager answered with a window id; otherwise the message carries
  // xprop's answer.
  if (RunPumping("xprop -root _NET_SUPPORTING_WM_CHECK", &said) == 0 && said.find("window id") != std::string::npos)
    return "";
  return "no window manager runs: " + said;
}

// The result is 0 when the window has no such property.
uint64_t XWindowOf(HWND wnd) { return uint64_t(uintptr_t(GetPropA(wnd, "__wine_x11_whole_window"))); }

std::string XWindowText(uint64_t xWindow) {
  std::ostringstream text;
  text << "0x" << std::hex << xWindow;
  return text.str();
}

std::vector<uint64_t> ManagedWindows() { return RootProperty("_NET_CLIENT_LIST"); }

bool WaitUntilListed(uint64_t xWindow, int milliseconds) {
  return screen_test::PumpUntil(
      [&] {
        const std::vector<uint64_t> listed = ManagedWindows();
        return std::find(listed.begin(), listed.end(), xWindow) != listed.end();
      },
      milliseconds);
}

uint64_t ActiveXWindow() {
  const std::vector<uint64_t> active = RootProperty("_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active.front();
}

uint64_t FocusXWindow() {
  std::string said;
  if (RunPumping("xdotool getwindowfocus", &said) != 0) return 0;
  const std::vector<uint64_t> focus = NumbersIn(said);
  return focus.empty() ? 0 : focus.front();
}

bool OverrideRedirect(uint64_t xWindow) {
  std::string said;
  // The status is not checked: a failed xwininfo lacks this text, so the result is false.
  RunPumping("xwininfo -id " + XWindowText(xWindow), &said);
  return said.find("Override Redirect State: yes") != std::string::npos;
}

namespace {

// A number xwininfo prints after `label` ("Width:"), or -1.
int XWindowInfoNumber(const std::string& said, const std::string& label) {
  const std::size_t at = said.find(label);
  return at == std::string::npos ? -1 : std::atoi(said.c_str() + at + label.size());
}

}  // namespace

RECT XWindowRect(uint64_t xWindow, bool frame) {
  std::string said;
  if (RunPumping("xwininfo " + std::string(frame ? "-frame " : "") + "-id " + XWindowText(xWindow), &said) != 0)
    return RECT{};
  // A missing label puts -1 in its place, and a failed command gives an all-zero rectangle.
  const int left = XWindowInfoNumber(said, "Absolute upper-left X:"), top = XWindowInfoNumber(said, "Absolute upper-left Y:");
  return RECT{left, top, left + XWindowInfoNumber(said, "Width:"), top + XWindowInfoNumber(said, "Height:")};
}

std::vector<uint64_t> PopupsOfOtherProgramsOver(const RECT& area) {
  std::vector<uint64_t> found;
  std::string said;
  if (RunPumping("xwininfo -root -children", &said) != 0) return found;
  std::istringstream lines(said);
  std::string line;
  while (std::getline(lines, line)) {
    // "     0x20025a (has no name): ()  126x48+577+488  +577+488": the window, its size, its place.
    std::istringstream words(line);
    std::string id, word, size;
    words >> id;
    if (id.rfind("0x", 0) != 0) continue;
    std::vector<std::string> rest;
    while (words >> word) rest.push_back(word);
    if (rest.size() < 2) continue;
    int width = 0, height = 0, left = 0, top = 0;
    // "126x48+577+488" gives width 126 and height 48, and "+577+488" gives left 577 and top 488,
    // since %d reads the sign.
    if (std::sscanf(rest[rest.size() - 2].c_str(), "%dx%d", &width, &height) != 2 ||
        std::sscanf(rest.back().c_str(), "%d%d", &left, &top) != 2)
      continue;
    const RECT shown{left, top, left + width, top + height};
    RECT common{};
    // Windows of one pixel or less, or not meeting the area, are skipped before the two further
    // commands that keep only viewable override-redirect windows.
    if (width <= 1 || height <= 1 || !IntersectRect(&common, &shown, &area)) continue;
    std::string info, wmClass;
    RunPumping("xwininfo -id " + id, &info);
    if (info.find("IsViewable") == std::string::npos || info.find("Override Redirect State: yes") == std::string::npos)
      continue;
    // The program's own windows are named for its executable.
    RunPumping("xprop -id " + id + " WM_CLASS", &wmClass);
    // A window is kept only when its WM_CLASS lacks ".exe", which leaves out the program's own
    // windows.
    if (wmClass.find(".exe") == std::string::npos) found.push_back(std::stoull(id, nullptr, 16));
  }
  return found;
}

TOtherProgram::TOtherProgram(const std::string& geometry) {
  // A name of its own, so that its window is found among any others.
  const std::string name = "mergeon-other-" + std::to_string(GetCurrentProcessId());
  std::string said;
  // The client starts in the background, and echo $! prints its process id; pid_ stays "0" when no
  // number comes back.
  RunPumping("xlogo -name " + name + " -geometry " + geometry + " >/dev/null 2>&1 & echo $!", &said);
  pid_ = std::to_string(NumbersIn(said).empty() ? 0 : NumbersIn(said).front());
  if (pid_ == "0") return;
  // Found once mapped: --sync waits, bounded by the shell's timeout.
  RunPumping("timeout 20 xdotool search --sync --onlyvisible --classname '^" + name + "$'", &said);
  const std::vector<uint64_t> found = NumbersIn(said);
  window_ = found.empty() ? 0 : found.front();
}

TOtherProgram::~TOtherProgram() {
  // The client is killed only when a process id was read.
  if (pid_ != "0" && !pid_.empty()) RunPumping("kill " + pid_);
}

}  // namespace desktop_session
