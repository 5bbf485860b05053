/*
 * Starts the shipped program through a shell as a process of its own, finds its main form among
 * the top-level windows of other processes, and closes it or kills it by its Unix process id. It
 * also reads the main form's text form data from the build folder into flat objects, each with its
 * holder and decoded properties. Start records the main form and its process id, which
 * OtherWindows, CloseAndAwaitNext and End then compare against. ProgramLauncher gives the path
 * that both Start and MainFormData build on.
 */
#include "tests/support/shipped_program.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tests/support/file_helpers.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_names.h"

namespace shipped_program {

namespace {

using window_names::ClassOf;
using window_names::TextOf;

// Shared by both window enumerations: FindMainForm reads testProcess and fills main, while
// CollectOtherWindow reads process and main and appends to found.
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
  // A test window with the same title is never taken, and neither is the hidden application
  // window.
  if (process == s->testProcess || !IsWindowVisible(wnd) || TextOf(wnd) != "Mergeon" || ClassOf(wnd) == "TApplication")
    return TRUE;
  s->main = wnd;
  // FALSE stops EnumWindows at the first match.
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

// A value of the form data as text: quoted runs ('' inside for a quote) and #NNN characters as
// their bytes; anything else as written.
std::string DecodedValue(const std::string& value) {
  // A value starting with neither a quote nor '#' (a number or an identifier) comes back as
  // written.
  if (value.empty() || (value[0] != '\'' && value[0] != '#')) return value;
  std::string text;
  for (size_t at = 0; at < value.size();) {
    if (value[at] == '\'') {
      for (++at; at < value.size(); ++at) {
        if (value[at] != '\'') {
          text += value[at];
        } else if (at + 1 < value.size() && value[at + 1] == '\'') {
          text += '\'';
          ++at;
        } else {
          ++at;
          break;
        }
      }
    } else if (value[at] == '#') {
      size_t end = at + 1;
      while (end < value.size() && std::isdigit(static_cast<unsigned char>(value[end]))) ++end;
      // The digits after '#' become one character, so #13#10 gives a carriage return and a line
      // feed.
      text += char(std::atoi(value.substr(at + 1, end - at - 1).c_str()));
      at = end;
    } else {
      ++at;  // blanks and the "+" that joins lines
    }
  }
  return text;
}

std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::vector<TFormObject> MainFormData() {
  const std::string launcher = ProgramLauncher();
  if (launcher.empty()) return {};
  // The form data lies under generated/main_form beside app/, so the launcher's path up to its
  // last "/app/" is the build folder.
  const std::string path = launcher.substr(0, launcher.rfind("/app/")) + "/generated/main_form/main_form_data.dfm";
  const test_files::Bytes bytes = test_files::ReadFileBytes(path);
  const std::string data(bytes.begin(), bytes.end());
  if (data.empty()) return {};
  std::vector<TFormObject> objects;
  // The objects open at the line read, innermost last: indices into `objects`, -1 for a
  // collection's item.
  std::vector<int> open;
  std::vector<std::string> lines;
  for (size_t at = 0; at < data.size();) {
    // A last line without a newline runs to the end of the data.
    const size_t end = std::min(data.find('\n', at), data.size());
    lines.push_back(Trimmed(data.substr(at, end - at)));
    at = end + 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("object ", 0) == 0 || line.rfind("inherited ", 0) == 0 || line.rfind("inline ", 0) == 0) {
      const size_t blank = line.find(' '), colon = line.find(':');
      TFormObject object;
      // For "object Main: TMainForm" the name is Main and the class TMainForm; without a colon,
      // the rest of the line is the name and the class stays empty.
      object.name = Trimmed(line.substr(blank + 1, colon == std::string::npos ? std::string::npos : colon - blank - 1));
      object.cls = colon == std::string::npos ? "" : Trimmed(line.substr(colon + 1));
      // The holder is the innermost open object, passing over collection items (-1), so an object
      // inside an item is held by the object that owns the collection.
      for (auto holder = open.rbegin(); holder != open.rend(); ++holder)
        if (*holder >= 0) {
          object.holder = objects[size_t(*holder)].name;
          break;
        }
      objects.push_back(std::move(object));
      open.push_back(int(objects.size()) - 1);
    } else if (line == "item") {
      open.push_back(-1);
    } else if (line == "end" || line == "end>") {
      // An item closes with "end" and the last item of a collection with "end>"; each pops what
      // its opener pushed, and an unmatched end is ignored.
      if (!open.empty()) open.pop_back();
    } else if (const size_t equals = line.find(" = "); equals != std::string::npos) {
      const std::string key = line.substr(0, equals);
      std::string value = line.substr(equals + 3);
      // Binary data and lists run to their closing line; a string ending in "+" goes on.
      if (value == "{") {
        while (i + 1 < lines.size() && lines[i].back() != '}') ++i;
        continue;
      }
      if (value == "(") {
        while (i + 1 < lines.size() && lines[i].back() != ')') ++i;
        continue;
      }
      while (!value.empty() && value.back() == '+' && i + 1 < lines.size()) value += " " + lines[++i];
      // Properties of a collection item (-1) or of no open object are not kept.
      if (!open.empty() && open.back() >= 0) objects[size_t(open.back())].values[key] = DecodedValue(value);
    }
  }
  return objects;
}

std::string ProgramLauncher() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program);
  // The module path seen through the Z: drive, e.g. Z:\b\tests\t.exe, becomes /b/tests/t.exe, and
  // the launcher becomes /b/app/mergeon.exe.
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t tests = path.rfind("/tests/");
  return tests == std::string::npos ? std::string() : path.substr(0, tests) + "/app/mergeon.exe";
}

bool TShippedProgram::Start() {
  const std::string launcher = ProgramLauncher();
  std::string said;
  // The shell starts the launcher in the background and echoes its process id; the single quotes
  // keep a path with blanks whole.
  if (launcher.empty() || test_files::RunShell("'" + launcher + "' >/dev/null 2>&1 & echo $!", &said) != 0) return false;
  unixPid_ = std::atoi(said.c_str());
  if (unixPid_ <= 0) return false;
  screen_test::PumpUntil(
      [&] {
        TSearch search{GetCurrentProcessId(), 0, nullptr, nullptr};
        EnumWindows(FindMainForm, LPARAM(&search));
        main_ = search.main;
        // Stops early once the process has ended, so a program that dies at start does not cost
        // the full minute.
        return main_ != nullptr || !Running();
      },
      60000);
  if (!main_) return false;
  // The main form's process id, which OtherWindows matches.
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
  // Asks for a close as the close box would; questions it raises on the way, such as saving, are
  // closed on each turn of the wait below.
  if (main_ && IsWindow(main_)) PostMessageA(main_, WM_CLOSE, 0, 0);
  screen_test::PumpUntil(
      [&] {
        for (HWND other : OtherWindows()) PostMessageA(other, WM_CLOSE, 0, 0);
        return !Running();
      },
      10000);
  // Still alive after 10 s, so it is killed by its Unix id.
  if (Running()) kill(unixPid_, SIGKILL);
  unixPid_ = 0;
  main_ = nullptr;
}

bool TShippedProgram::CloseAndAwaitNext(HWND wnd) {
  const bool closed = screen_test::PumpUntil([&] { return !IsWindow(wnd) || !IsWindowVisible(wnd); }, 10000);
  if (!closed) {
    // The window did not go within 10 s: it is closed here, and the result is false.
    PostMessageA(wnd, WM_CLOSE, 0, 0);
    screen_test::PumpUntil([&] { return !IsWindowVisible(wnd); }, 10000);
  }
  // Returns once the program has handled what was posted before it, so a question shown after the
  // key is already up; SMTO_ABORTIFHUNG keeps a hung program from holding the test.
  SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  screen_test::PumpUntil([&] { return !OtherWindows().empty() || GetForegroundWindow() == main_; }, 30000);
  return closed;
}

}  // namespace shipped_program
