// The file dialogs in folders near the longest path the platform opens, driven by real input on
// the display: a file double-clicked in the list, or a name typed key by key and Return, in
// Open and in Save As. A folder and name of up to 259 characters are chosen; a longer one is
// refused with a message, the dialog stays usable and a later choice works. Each case runs in a
// child process under a time limit: a choice that ends the dialog's thread leaves the program
// hanging, and the case then fails instead of holding the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dialog_answerer.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/temp_folder.h"
#include "vcl/controls/window_subclass.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/stdctrls/dialogs.h"

using namespace vcl;

namespace {

enum class TLongPathChoice { OpenByDoubleClick, OpenByTypedName, SaveByTypedName };

const char* ChoiceName(TLongPathChoice choice) {
  switch (choice) {
    case TLongPathChoice::OpenByDoubleClick: return "open, double click";
    case TLongPathChoice::OpenByTypedName: return "open, typed name";
    default: return "save as, typed name";
  }
}

// What the parent tells the child: the choice, the folder, the name, and a short folder for the
// later choice.
constexpr char kLongPathChoiceVariable[] = "MERGEON_LONG_PATH_CHOICE";
constexpr char kLongPathFolderVariable[] = "MERGEON_LONG_PATH_FOLDER";
constexpr char kLongPathNameVariable[] = "MERGEON_LONG_PATH_NAME";
constexpr char kShortPathFolderVariable[] = "MERGEON_SHORT_PATH_FOLDER";
// Set: the dialog and its file list take another subclass as they are made, as a skin's adapters do.
constexpr char kHeldByAnotherVariable[] = "MERGEON_LONG_PATH_HELD_BY_ANOTHER";
constexpr char kShortPathName[] = "short.bmp";
constexpr char kLongPathRefusal[] =
    "The path is too long: a folder and file name may have at most 259 characters together.";
constexpr std::size_t kLongestPath = 259;

// Read from the platform's environment, which the parent sets for the child.
std::string Variable(const char* name) {
  char value[1024] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length < sizeof value ? std::string(value, length) : std::string();
}

// ---- the child: one choice in one dialog -----------------------------------------------------

void SendKey(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof(INPUT));
}

// Types the text key by key, as a user does, then Return.
void TypeAndReturn(const std::string& text) {
  for (char c : text) {
    const SHORT scan = VkKeyScanA(c);
    const bool shift = (scan >> 8) & 1;
    if (shift) SendKey(VK_SHIFT, false);
    SendKey(WORD(scan & 0xFF), false);
    SendKey(WORD(scan & 0xFF), true);
    if (shift) SendKey(VK_SHIFT, true);
  }
  SendKey(VK_RETURN, false);
  SendKey(VK_RETURN, true);
}

// Waits, a bounded while, until the predicate holds; for the answering thread, which handles no
// messages of its own.
bool WaitFor(const std::function<bool()>& done) {
  for (int round = 0; round < 500; ++round) {
    if (done()) return true;
    Sleep(20);
  }
  return false;
}

HWND GetGUIThreadFocus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// Double-clicks the list's entry of the file, through the platform's input queue.
bool DoubleClickListEntry(HWND dialog, const std::string& name) {
  HWND list = FindDescendant(dialog, "SysListView32");
  if (!list) return false;
  int item = -1;
  WaitFor([&] {
    // The list may show the name without its extension.
    const std::string stem = name.substr(0, name.rfind('.'));
    LVFINDINFOA find{};
    find.flags = LVFI_STRING | LVFI_PARTIAL;
    find.psz = stem.c_str();
    item = int(SendMessageA(list, LVM_FINDITEMA, WPARAM(-1), LPARAM(&find)));
    return item >= 0;
  });
  if (item < 0) return false;
  SendMessageA(list, LVM_ENSUREVISIBLE, WPARAM(item), FALSE);
  RECT label{};
  label.left = LVIR_LABEL;
  SendMessageA(list, LVM_GETITEMRECT, WPARAM(item), LPARAM(&label));
  POINT at{label.left + 8, (label.top + label.bottom) / 2};
  ClientToScreen(list, &at);
  SetCursorPos(at.x, at.y);
  Sleep(100);
  INPUT clicks[4]{};
  for (int i = 0; i < 4; ++i) {
    clicks[i].type = INPUT_MOUSE;
    clicks[i].mi.dwFlags = i % 2 ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN;
  }
  SendInput(4, clicks, sizeof(INPUT));
  return true;
}

void MakeChoice(HWND dialog, TLongPathChoice choice, const std::string& name) {
  SetForegroundWindow(dialog);
  if (choice == TLongPathChoice::OpenByDoubleClick) {
    EXPECT_TRUE(DoubleClickListEntry(dialog, name)) << "the file is not in the list";
  } else {
    // The user clicks into the name field first: the list may hold the focus.
    HWND edit = FileNameEdit(dialog);
    RECT field{};
    GetWindowRect(edit, &field);
    SetCursorPos((field.left + field.right) / 2, (field.top + field.bottom) / 2);
    Sleep(100);
    screen_test::PressAndReleaseLeft();
    WaitFor([&] { return GetGUIThreadFocus(dialog) == edit; });
    TypeAndReturn(name);
  }
}

struct TChildOutcome {
  bool accepted = false;
  std::string fileName;
  std::vector<std::string> messages;  // the texts of the message boxes shown over the dialog
};

// Runs the dialog in the folder and makes the choice; a message box that comes is noted and
// answered, and the dialog is then cancelled.
TChildOutcome ChooseInDialog(TLongPathChoice choice, const std::string& folder, const std::string& name) {
  TChildOutcome outcome;
  std::unique_ptr<TOpenDialog> dialog(choice == TLongPathChoice::SaveByTypedName ? new TSaveDialog(nullptr)
                                                                                : new TOpenDialog(nullptr));
  dialog->SetInitialDir(folder);
  dialog->SetFilter("All files|*.*");
  {
    HWND fileDialog = nullptr;
    DialogAnswerer answerer([&](HWND dlg) {
      if (fileDialog == nullptr) {
        fileDialog = dlg;
        MakeChoice(dlg, choice, name);
        return false;
      }
      char text[512] = {};
      GetDlgItemTextA(dlg, 0xFFFF, text, sizeof text);
      outcome.messages.push_back(text);
      SetForegroundWindow(dlg);
      SendKey(VK_RETURN, false);
      SendKey(VK_RETURN, true);
      WaitFor([&] { return !IsWindowVisible(dlg); });
      PressDialogButton(fileDialog, IDCANCEL);
      return true;
    });
    outcome.accepted = dialog->Execute();
  }
  outcome.fileName = dialog->FileName();
  return outcome;
}

// A subclass that passes every message on, put on windows as they are made: what a skin's
// adapter is to the library's subclass mechanism, which takes one client a window.
class TPassingSubclass : public vcl::TWindowSubclass {
 protected:
  LRESULT SubclassProc(UINT msg, WPARAM wParam, LPARAM lParam) override { return CallPrevious(msg, wParam, lParam); }
};

std::vector<std::unique_ptr<TPassingSubclass>>& PassingSubclasses() {
  static std::vector<std::unique_ptr<TPassingSubclass>> subclasses;
  return subclasses;
}

HHOOK heldByAnotherHook = nullptr;

LRESULT CALLBACK HoldDialogWindows(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
    const uintptr_t atom = uintptr_t(create->lpcs->lpszClass);
    const bool dialog = atom == 32770;
    const bool list = atom >= 0x10000 && lstrcmpiA(create->lpcs->lpszClass, "SysListView32") == 0;
    if (dialog || list) {
      PassingSubclasses().push_back(std::make_unique<TPassingSubclass>());
      PassingSubclasses().back()->Attach(reinterpret_cast<HWND>(wParam));
    }
  }
  return CallNextHookEx(heldByAnotherHook, code, wParam, lParam);
}

}  // namespace

// One choice, run by the parent below in a child process.
TEST(ScreenFileDialogLongPathChild, DISABLED_OneChoice) {
  if (Variable(kHeldByAnotherVariable) == "1")
    heldByAnotherHook = SetWindowsHookExA(WH_CBT, HoldDialogWindows, nullptr, GetCurrentThreadId());
  const TLongPathChoice choice = TLongPathChoice(std::atoi(Variable(kLongPathChoiceVariable).c_str()));
  const std::string folder = Variable(kLongPathFolderVariable), name = Variable(kLongPathNameVariable);
  const std::string path = folder + "\\" + name;
  SCOPED_TRACE(std::string(ChoiceName(choice)) + ", " + std::to_string(path.size()) + " characters");
  const TChildOutcome first = ChooseInDialog(choice, folder, name);
  if (path.size() <= kLongestPath) {
    EXPECT_TRUE(first.accepted);
    EXPECT_EQ(first.fileName, path);
    EXPECT_TRUE(first.messages.empty()) << first.messages.front();
    // The chosen name serves: the file opens, or the picture is written to it.
    const bool save = choice == TLongPathChoice::SaveByTypedName;
    HANDLE file = CreateFileA(path.c_str(), save ? GENERIC_WRITE : GENERIC_READ, 0, nullptr,
                              save ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "the chosen file does not open";
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    return;
  }
  EXPECT_FALSE(first.accepted) << first.fileName;
  EXPECT_EQ(first.messages, std::vector<std::string>{kLongPathRefusal});
  // The program lives on: the next choice, in a short folder, works.
  const std::string shortFolder = Variable(kShortPathFolderVariable);
  const TChildOutcome later = ChooseInDialog(choice, shortFolder, kShortPathName);
  EXPECT_TRUE(later.accepted);
  EXPECT_EQ(later.fileName, shortFolder + "\\" + kShortPathName);
}

namespace {

struct TLongPathCase {
  std::size_t pathLength;  // the folder, a backslash and the name
  std::size_t nameLength;
  TLongPathChoice choice;
};

// A folder of nested parts under the root whose full name ("Z:" and the Unix path) has the
// length asked for; made on the host, so that no length limit of the platform's calls applies.
std::string MakeFolderOfLength(const TestTempFolder& root, std::size_t length, std::string& unixFolder) {
  std::string folder = root.Path();
  unixFolder = root.UnixPath();
  for (int part = 0; folder.size() < length; ++part) {
    std::size_t room = length - folder.size() - 1;
    // No part shorter than 2 characters is left for the end: the last two share what remains.
    std::size_t take = room > 100 ? (room - 100 < 3 ? 90 : 100) : room;
    std::string name = std::string(1, char('a' + part % 26)) + std::string(take - 1, 'd');
    folder += "\\" + name;
    unixFolder += "/" + name;
  }
  std::system(("mkdir -p '" + unixFolder + "'").c_str());
  return folder;
}

std::string NameOfLength(std::size_t length) { return std::string(length - 4, 'n') + ".bmp"; }

void WriteHostFile(const std::string& unixPath) { std::ofstream(unixPath) << "x"; }

// Waits for the child to end while handling this thread's messages: the child's dialog sends
// to every top window, this program's too, and waits for the answers. The bound is no measure:
// a case that answers ends in a few seconds.
bool WaitForChild(HANDLE process) {
  const DWORD bound = 60000, start = GetTickCount();
  for (DWORD spent = 0; spent < bound; spent = GetTickCount() - start) {
    if (MsgWaitForMultipleObjects(1, &process, FALSE, bound - spent, QS_ALLINPUT) == WAIT_OBJECT_0) return true;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return false;
}

// Runs the child on the case; false when it did not end within the limit (it is then ended).
bool RunChoiceInChild(const TLongPathCase& c, const std::string& folder, const std::string& shortFolder,
                      DWORD& exitCode, bool heldByAnother = false) {
  const std::string program = vcl::ParamStr(0);
  std::string command = std::string("\"") + program +
                        ".so\" --gtest_also_run_disabled_tests --gtest_filter=ScreenFileDialogLongPathChild.*";
  SetEnvironmentVariableA(kLongPathChoiceVariable, std::to_string(int(c.choice)).c_str());
  SetEnvironmentVariableA(kLongPathFolderVariable, folder.c_str());
  SetEnvironmentVariableA(kLongPathNameVariable, NameOfLength(c.nameLength).c_str());
  SetEnvironmentVariableA(kShortPathFolderVariable, shortFolder.c_str());
  SetEnvironmentVariableA(kHeldByAnotherVariable, heldByAnother ? "1" : nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  for (const char* name : {kLongPathChoiceVariable, kLongPathFolderVariable, kLongPathNameVariable,
                           kShortPathFolderVariable, kHeldByAnotherVariable})
    SetEnvironmentVariableA(name, nullptr);
  if (!started) {
    exitCode = GetLastError();
    return true;
  }
  const bool ended = WaitForChild(child.hProcess);
  if (!ended) {
    TerminateProcess(child.hProcess, 99);
    WaitForSingleObject(child.hProcess, 10000);
  }
  GetExitCodeProcess(child.hProcess, &exitCode);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  return ended;
}

}  // namespace

TEST(ScreenFileDialogLongPath, NoChoiceEndsTheProgram) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  TestTempFolder root;
  ASSERT_FALSE(root.UnixPath().empty());
  WriteHostFile(root.UnixFile(kShortPathName));
  const TLongPathChoice choices[] = {TLongPathChoice::OpenByDoubleClick, TLongPathChoice::OpenByTypedName,
                                     TLongPathChoice::SaveByTypedName};
  // Each length plainly, and the longer ones again with the dialog's windows already subclassed
  // by another, as the skinned program has them.
  struct TLength {
    TLongPathCase length;
    bool heldByAnother;
  };
  const TLength lengths[] = {{{259, 40, {}}, false}, {{260, 40, {}}, false}, {{266, 40, {}}, false},
                             {{300, 49, {}}, false}, {{266, 40, {}}, true}};
  for (const TLength& length : lengths)
    for (TLongPathChoice choice : choices) {
      TLongPathCase c = length.length;
      c.choice = choice;
      SCOPED_TRACE(std::string(ChoiceName(choice)) + ", " + std::to_string(c.pathLength) + " characters" +
                   (length.heldByAnother ? ", windows held by another subclass" : ""));
      std::string unixFolder;
      const std::string folder = MakeFolderOfLength(root, c.pathLength - c.nameLength - 1, unixFolder);
      ASSERT_EQ(folder.size() + 1 + c.nameLength, c.pathLength);
      if (choice != TLongPathChoice::SaveByTypedName) WriteHostFile(unixFolder + "/" + NameOfLength(c.nameLength));
      DWORD exitCode = 0;
      EXPECT_TRUE(RunChoiceInChild(c, folder, root.Path(), exitCode, length.heldByAnother))
          << "the dialog never came back";
      EXPECT_EQ(exitCode, 0u) << "the child's checks failed (its output says which)";
      std::system(("rm -rf '" + root.UnixPath() + "/a'*").c_str());
    }
  screen_test::MovePointerAway();
}
