#include "tests/support/shipped_program.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/file_helpers.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_names.h"

namespace shipped_program {

namespace {

using window_names::ClassOf;
using window_names::TextOf;

struct TSearch {
  DWORD testProcess;
  DWORD process;
  HWND main;
  std::vector<HWND>* found;
};

// The first visible window of another process than the test's titled as the program.
BOOL CALLBACK FindMainForm(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(wnd, &process);
  if (process == s->testProcess || !IsWindowVisible(wnd) || TextOf(wnd) != "Mergeon" || ClassOf(wnd) == "TApplication")
    return TRUE;
  s->main = wnd;
  return FALSE;
}

BOOL CALLBACK CollectOtherWindow(HWND wnd, LPARAM param) {
  auto* s = reinterpret_cast<TSearch*>(param);
  DWORD process = 0;
  GetWindowThreadProcessId(wnd, &process);
  if (process == s->process && wnd != s->main && IsWindowVisible(wnd) && ClassOf(wnd) != "TApplication")
    s->found->push_back(wnd);
  return TRUE;
}

}  // namespace

std::string ProgramLauncher() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program);
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t tests = path.rfind("/tests/");
  return tests == std::string::npos ? std::string() : path.substr(0, tests) + "/app/mergeon.exe";
}

bool TShippedProgram::Start() {
  const std::string launcher = ProgramLauncher();
  std::string said;
  if (launcher.empty() || test_files::RunShell("'" + launcher + "' >/dev/null 2>&1 & echo $!", &said) != 0) return false;
  unixPid_ = std::atoi(said.c_str());
  if (unixPid_ <= 0) return false;
  screen_test::PumpUntil(
      [&] {
        TSearch search{GetCurrentProcessId(), 0, nullptr, nullptr};
        EnumWindows(FindMainForm, LPARAM(&search));
        main_ = search.main;
        return main_ != nullptr || !Running();
      },
      60000);
  if (!main_) return false;
  GetWindowThreadProcessId(main_, &processId_);
  return true;
}

bool TShippedProgram::Running() const { return unixPid_ > 0 && kill(unixPid_, 0) == 0; }

std::vector<HWND> TShippedProgram::OtherWindows() const {
  std::vector<HWND> found;
  TSearch search{0, processId_, main_, &found};
  EnumWindows(CollectOtherWindow, LPARAM(&search));
  return found;
}

void TShippedProgram::End() {
  if (unixPid_ <= 0) return;
  if (main_ && IsWindow(main_)) PostMessageA(main_, WM_CLOSE, 0, 0);
  screen_test::PumpUntil(
      [&] {
        for (HWND other : OtherWindows()) PostMessageA(other, WM_CLOSE, 0, 0);
        return !Running();
      },
      10000);
  if (Running()) kill(unixPid_, SIGKILL);
  unixPid_ = 0;
  main_ = nullptr;
}

}  // namespace shipped_program
