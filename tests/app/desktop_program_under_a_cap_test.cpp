// The shipped program, started in a process of its own as a user starts it, under an
// address-space limit (ulimit -v) set before it runs, and driven through the display's own
// pointer and keys and its own Open, Save, question and message windows. The limit is stepped
// down from one a large base fits in, through the band where it stops fitting beside a small
// base, until loading it no longer succeeds; there every command a user tries next either does
// all it set out to do or nothing: a refused one shows one message naming memory, leaves the
// thumbnails and the view as the display showed them, and the file saved after it holds the
// composite saved before it. Each start saves under the name the one before saved under, so
// the program asks before it replaces the file, and the test answers as a user does.
//
// The pictures are a 12 MP base (4000 x 3000), a 100 MP base (10000 x 10000) and a large overlay
// and mask, 16 MP (4000 x 4000) unless MERGEON_CAP_TEST_LAYERS=WxH names another size: a refused
// base costs only its header's read, but the overlay and mask load, and at 100 MP each takes
// several seconds (MERGEON_CAP_TEST_LAYERS=10000x10000 runs them so as a command).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/file_helpers.h"
#include "tests/support/independent_decode.h"
#include "tests/support/screen_capture.h"
#include "tests/support/shipped_program.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/win.h"

namespace {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

struct TSize {
  int32_t width, height;
  uint64_t Bytes() const { return uint64_t(width) * uint64_t(height) * 4; }
  std::string Text() const { return std::to_string(width) + " x " + std::to_string(height); }
};

// A size a variable names ("WxH"), or the default.
TSize SizeNamed(const char* variable, TSize size) {
  if (const char* asked = std::getenv(variable)) std::sscanf(asked, "%dx%d", &size.width, &size.height);
  return size;
}

using shipped_program::ProgramLauncher;

// A smooth colour ramp as a JPEG file (netpbm's ramps, cjpeg at quality 90); `turn` makes the
// pictures of the slots differ.
bool MakeRamp(const std::string& unixFile, TSize size, int turn) {
  const std::string w = std::to_string(size.width), h = std::to_string(size.height);
  const char* ramps[] = {"-lr", "-tb", "-diagonal"};
  std::string planes;
  for (int k = 0; k < 3; ++k)
    planes += " <(pgmramp " + std::string(ramps[(k + turn) % 3]) + " " + w + " " + h + ")";
  return test_files::RunShell("bash -c \"rgb3toppm" + planes + " | cjpeg -quality 90 > '" + unixFile + "'\"") == 0;
}

struct TChild {
  HWND wnd;
  std::string cls, text;
  RECT rect;
};

BOOL CALLBACK CollectChild(HWND wnd, LPARAM param) {
  auto* children = reinterpret_cast<std::vector<TChild>*>(param);
  TChild child{wnd, ClassNameOf(wnd), {}, {}};
  char text[256] = {};
  DWORD_PTR length = 0;
  if (SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof text, LPARAM(text), SMTO_ABORTIFHUNG, 2000, &length)) child.text = text;
  GetWindowRect(wnd, &child.rect);
  if (IsWindowVisible(wnd)) children->push_back(child);
  return TRUE;
}

std::vector<TChild> VisibleChildren(HWND parent) {
  std::vector<TChild> children;
  EnumChildWindows(parent, CollectChild, LPARAM(&children));
  return children;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The platform's dialogs and message boxes, and the program's own message form, which draws its
// text itself: a window that stands over the main form and takes its commands.
bool IsDialogClass(const std::string& cls) { return cls == "#32770" || cls == "TMessageForm"; }

// A button's caption as it reads, its accelerator's mark left out ("&Yes" reads "Yes").
std::string ButtonCaption(const std::string& text) {
  std::string caption = text;
  caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
  return caption;
}

// A dialog's button of the caption, found among its children.
POINT ButtonOf(HWND dialog, const std::string& caption) {
  for (const TChild& child : VisibleChildren(dialog))
    if (child.cls.find("Button") != std::string::npos && ButtonCaption(child.text) == caption) return Centre(child.rect);
  return POINT{};
}

// The shipped program in a process of its own, its address space limited before it starts; ended
// by its own process id when the test is done with it.
class TCappedProgram {
 public:
  TCappedProgram() = default;
  TCappedProgram(const TCappedProgram&) = delete;
  TCappedProgram& operator=(const TCappedProgram&) = delete;
  ~TCappedProgram() { End(); }

  bool Start(uint64_t capBytes) {
    std::string said;
    const std::string command = "( ulimit -v " + std::to_string(capBytes / 1024) + "; exec '" + ProgramLauncher() +
                                "' ) >/dev/null 2>&1 & echo $!";
    if (test_files::RunShell(command, &said) != 0) return false;
    unixPid_ = std::atoi(said.c_str());
    if (unixPid_ <= 0) return false;
    for (int waited = 0; waited < 60000 && !main_; waited += 100) {
      Sleep(100);
      EnumWindows(FindMain, LPARAM(this));
      if (!Running()) return false;
    }
    if (!main_) return false;
    GetWindowThreadProcessId(main_, &processId_);
    return WaitIdle();
  }

  // Starts the program for a start that may be refused: the text of the message it showed in
  // place of its form, closed with its OK as a user does, once the process has ended (it is
  // ended by its id when it stays); empty when the form showed.
  std::string StartRefused(uint64_t capBytes) {
    std::string said;
    const std::string command = "( ulimit -v " + std::to_string(capBytes / 1024) + "; exec '" + ProgramLauncher() +
                                "' ) >/dev/null 2>&1 & echo $!";
    if (test_files::RunShell(command, &said) != 0) return "(not started)";
    unixPid_ = std::atoi(said.c_str());
    HWND box = nullptr;
    for (int waited = 0; waited < 60000 && !main_ && !box && Running(); waited += 100) {
      Sleep(100);
      EnumWindows(FindMain, LPARAM(this));
      EnumWindows(FindMessageOfAnother, LPARAM(&box));
    }
    if (main_) {
      GetWindowThreadProcessId(main_, &processId_);
      return "";
    }
    if (!box) return "(neither the form nor a message showed)";
    std::string text;
    POINT ok{};
    for (const TChild& child : VisibleChildren(box)) {
      if (child.cls == "Static" && child.text.size() > text.size()) text = child.text;
      if (child.cls == "Button" && child.text == "OK") ok = Centre(child.rect);
    }
    display_input::ClickAt(ok);
    for (int waited = 0; waited < 10000 && Running(); waited += 100) Sleep(100);
    if (Running()) text += " (and the program went on)";
    End();
    return text;
  }

  HWND Main() const { return main_; }
  bool Running() const { return unixPid_ > 0 && kill(unixPid_, 0) == 0; }

  // Asks the program to close, as its window's close box does; ended by its process id when
  // it has not ended after a while.
  void End() {
    if (unixPid_ <= 0) return;
    if (main_ && IsWindow(main_)) PostMessageA(main_, WM_CLOSE, 0, 0);
    for (int waited = 0; waited < 10000 && Running(); waited += 100) {
      // A message still open is closed with it.
      for (HWND dialog : Dialogs()) PostMessageA(dialog, WM_CLOSE, 0, 0);
      Sleep(100);
    }
    if (Running()) kill(unixPid_, SIGKILL);
    unixPid_ = 0;
    main_ = nullptr;
  }

  // A figure of /proc/PID/status in bytes ("VmSize", "VmHWM").
  uint64_t Status(const std::string& name) const {
    std::ifstream status("/proc/" + std::to_string(unixPid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.compare(0, name.size() + 1, name + ":") == 0) return std::strtoull(line.c_str() + name.size() + 1, nullptr, 10) * 1024;
    return 0;
  }

  // Waits until the process has used no processor for 0.6 s (a step has ended); false when it
  // ended or was still busy after two minutes.
  bool WaitIdle() const {
    uint64_t last = ~uint64_t(0);
    int still = 0;
    for (int waited = 0; waited < 120000; waited += 100) {
      if (!Running()) return false;
      const uint64_t used = ProcessorTicks();
      still = used == last ? still + 100 : 0;
      if (still >= 600) return true;
      last = used;
      Sleep(100);
    }
    return false;
  }

  // The program's visible dialog windows: file dialogs, message boxes and its own questions
  // (a message form, such as the one asking before a save replaces a file).
  std::vector<HWND> Dialogs() const {
    std::vector<HWND> found;
    TDialogSearch search{processId_, &found};
    EnumWindows(CollectDialogOf, LPARAM(&search));
    return found;
  }

 private:
  struct TDialogSearch {
    DWORD process;
    std::vector<HWND>* found;
  };
  static BOOL CALLBACK CollectDialogOf(HWND wnd, LPARAM param) {
    auto* search = reinterpret_cast<TDialogSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(wnd, &process);
    if (process == search->process && IsWindowVisible(wnd) && IsDialogClass(ClassNameOf(wnd))) search->found->push_back(wnd);
    return TRUE;
  }

  // A message box of another process, shown.
  static BOOL CALLBACK FindMessageOfAnother(HWND wnd, LPARAM param) {
    DWORD process = 0;
    GetWindowThreadProcessId(wnd, &process);
    if (process == GetCurrentProcessId() || !IsWindowVisible(wnd) || !IsDialogClass(ClassNameOf(wnd))) return TRUE;
    *reinterpret_cast<HWND*>(param) = wnd;
    return FALSE;
  }
  static BOOL CALLBACK FindMain(HWND wnd, LPARAM param) {
    auto* self = reinterpret_cast<TCappedProgram*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(wnd, &process);
    if (process == GetCurrentProcessId() || !IsWindowVisible(wnd) || WindowText(wnd) != "Mergeon" ||
        ClassNameOf(wnd) == "TApplication")
      return TRUE;
    self->main_ = wnd;
    return FALSE;
  }

  uint64_t ProcessorTicks() const {
    std::ifstream stat("/proc/" + std::to_string(unixPid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    uint64_t ticks = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int k = 3; k <= 15 && fields >> field; ++k)
      if (k >= 14) ticks += std::strtoull(field.c_str(), nullptr, 10);
    return ticks;
  }

  int unixPid_ = 0;
  HWND main_ = nullptr;
  DWORD processId_ = 0;
};

class DesktopProgramUnderACap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    std::string said;
    ASSERT_EQ(test_files::RunShell("xprop -root _NET_SUPPORTING_WM_CHECK", &said), 0);
    ASSERT_NE(said.find("window id"), std::string::npos) << "no window manager runs: " << said;
    ASSERT_FALSE(ProgramLauncher().empty());
    for (const char* tool : {"pgmramp", "rgb3toppm", "cjpeg", "djpeg", "xdotool"})
      if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is missing";
  }

  // The program's visible controls of a caption, top to bottom, then left to right.
  std::vector<TChild> Controls(const std::string& text) {
    std::vector<TChild> found;
    for (const TChild& child : VisibleChildren(program->Main()))
      if (child.text == text) found.push_back(child);
    std::sort(found.begin(), found.end(), [](const TChild& a, const TChild& b) {
      return a.rect.top != b.rect.top ? a.rect.top < b.rect.top : a.rect.left < b.rect.left;
    });
    return found;
  }

  bool ClickControl(const std::string& text, size_t index = 0) {
    const std::vector<TChild> found = Controls(text);
    EXPECT_GT(found.size(), index) << "no control \"" << text << "\"";
    if (found.size() <= index) return false;
    return display_input::ClickAt(Centre(found[index].rect));
  }

  // Waits for a dialog of the program that the previous ones did not include.
  HWND WaitForDialog(int ms = 30000) {
    for (int waited = 0; waited < ms; waited += 50) {
      const std::vector<HWND> dialogs = program->Dialogs();
      if (!dialogs.empty()) return dialogs.back();
      Sleep(50);
    }
    return nullptr;
  }

  // Types a path into the program's file dialog, as a user does, and confirms it.
  bool AnswerFileDialog(const std::string& path) {
    HWND dialog = WaitForDialog();
    EXPECT_NE(dialog, nullptr) << "no file dialog showed";
    if (!dialog) return false;
    HWND edit = FileNameEdit(dialog);
    EXPECT_NE(edit, nullptr) << "the dialog \"" << WindowText(dialog) << "\" has no file name";
    if (!edit) return false;
    if (!ClickUntilItHasTheKeyboard(dialog, edit)) return false;
    display_input::PressKey("End");
    display_input::PressKey("shift+Home");
    EXPECT_EQ(test_files::RunShell("xdotool type --delay 3 -- '" + path + "'"), 0);
    // The keys reach the program after xdotool has given them.
    for (int waited = 0; waited < 10000 && WindowText(edit) != path; waited += 50) Sleep(50);
    EXPECT_EQ(WindowText(edit), path);
    display_input::PressKey("Return");
    for (int waited = 0; waited < 10000 && IsWindow(dialog) && IsWindowVisible(dialog); waited += 50) Sleep(50);
    return !IsWindow(dialog) || !IsWindowVisible(dialog);
  }

  // A dialog that has just shown may still be placed by the window manager, on a busy machine
  // for a while: a click then lands on the main window under it, and the keyboard stays there.
  // The name field is clicked again until the display gives the dialog the keyboard.
  bool ClickUntilItHasTheKeyboard(HWND dialog, HWND edit) {
    const auto xWindowOf = [&](const char* property) {
      return std::to_string(reinterpret_cast<uintptr_t>(GetPropA(dialog, property)));
    };
    for (int click = 0; click < 5; ++click) {
      display_input::ClickAt(Centre(RectOf(edit)));
      for (int waited = 0; waited < 2000; waited += 50) {
        std::string focused;
        test_files::RunShell("xdotool getwindowfocus -f", &focused);
        while (!focused.empty() && std::isspace(static_cast<unsigned char>(focused.back()))) focused.pop_back();
        if (focused == xWindowOf("__wine_x11_whole_window") || focused == xWindowOf("__wine_x11_client_window"))
          return true;
        Sleep(50);
      }
    }
    // Names the window that kept the keyboard.
    return display_input::WaitForKeyboardFocus(dialog, 0);
  }

  static RECT RectOf(HWND wnd) {
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
  }

  // The message the step ended with, closed with its OK as a user does; empty when none showed.
  // A question, which has no OK, is told by its caption and buttons and answered with its last
  // button (No, Cancel): the step fails by it, and the program answers the next command.
  std::string TakeMessage() {
    program->WaitIdle();
    const std::vector<HWND> dialogs = program->Dialogs();
    if (dialogs.empty()) return {};
    HWND box = dialogs.back();
    std::string text, buttons;
    POINT ok{}, last{};
    for (const TChild& child : VisibleChildren(box)) {
      if (child.cls == "Static" && child.text.size() > text.size()) text = child.text;
      if (child.cls.find("Button") == std::string::npos) continue;
      if (ButtonCaption(child.text) == "OK") ok = Centre(child.rect);
      buttons += " [" + ButtonCaption(child.text) + "]";
      last = Centre(child.rect);
    }
    if (ok.x == 0 && ok.y == 0) {
      text = "(a question, \"" + WindowText(box) + "\"" + buttons + ") " + text;
      ok = last;
    }
    if (ok.x != 0 || ok.y != 0)
      display_input::ClickAt(ok);
    else
      PostMessageA(box, WM_CLOSE, 0, 0);
    for (int waited = 0; waited < 10000 && IsWindow(box) && IsWindowVisible(box); waited += 50) Sleep(50);
    program->WaitIdle();
    return text;
  }

  // Answers the program's question with the button of `answer`, as a user does; false when no
  // question of the caption showed.
  bool AnswerQuestion(const std::string& caption, const std::string& answer) {
    HWND question = WaitForDialog();
    EXPECT_TRUE(question && ClassNameOf(question) == "TMessageForm" && WindowText(question) == caption)
        << "the program asked no \"" << caption << "\" question";
    if (!question || ClassNameOf(question) != "TMessageForm" || WindowText(question) != caption) return false;
    const POINT button = ButtonOf(question, answer);
    EXPECT_TRUE(button.x != 0 || button.y != 0) << "the question has no " << answer << " button";
    display_input::ClickAt(button);
    for (int waited = 0; waited < 10000 && IsWindow(question) && IsWindowVisible(question); waited += 50) Sleep(50);
    return !IsWindow(question) || !IsWindowVisible(question);
  }

  // What the display shows of the thumbnails and the view, the pointer away from them.
  struct TScreen {
    std::vector<screen_test::Capture> parts;
    // The new-image panel where it stands over the view: its focus moves with the keys.
    RECT panel{};
  };
  TScreen Shown() {
    display_input::MovePointerTo(POINT{GetSystemMetrics(SM_CXSCREEN) - 2, GetSystemMetrics(SM_CYSCREEN) - 2});
    program->WaitIdle();
    TScreen screen;
    const std::vector<TChild> children = VisibleChildren(program->Main());
    RECT view{};
    for (const TChild& child : children)
      if (child.cls == "TImageView") view = child.rect;
    EXPECT_FALSE(IsRectEmpty(&view)) << "no view";
    // The thumbnails in the layer palette beside the view; the view inside the focus frame it
    // shows while it has the keys.
    for (const TChild& child : children)
      if (child.cls == "TImage32" && child.rect.right <= view.left) screen.parts.push_back(screen_test::CaptureDisplay(child.rect));
    InflateRect(&view, -3, -3);
    screen.parts.push_back(screen_test::CaptureDisplay(view));
    for (const TChild& child : children)
      if (child.cls == "TsButton" && child.text == "OK") GetWindowRect(GetParent(child.wnd), &screen.panel);
    EXPECT_EQ(screen.parts.size(), 4u);
    return screen;
  }
  // The pixels where two readings differ, -1 when they cannot be compared; both readings are
  // kept (MERGEON_SCREEN_SHOTS) as NAME-before-K and NAME-after-K when they differ.
  static int Differing(const TScreen& after, const TScreen& before, const std::string& name) {
    if (after.parts.size() != before.parts.size()) return -1;
    int differing = 0;
    for (size_t k = 0; k < after.parts.size(); ++k) {
      const screen_test::Capture &a = after.parts[k], &b = before.parts[k];
      if (a.Empty() || a.left != b.left || a.top != b.top || a.width != b.width || a.height != b.height) return -1;
      int d = 0;
      for (int y = a.top; y < a.top + a.height; ++y)
        for (int x = a.left; x < a.left + a.width; ++x)
          if (a.At(x, y) != b.At(x, y) && !PtInRect(&before.panel, POINT{x, y})) ++d;
      if (d > 0) {
        screen_test::SaveCapture(before.parts[k], name + "-before-" + std::to_string(k));
        screen_test::SaveCapture(after.parts[k], name + "-after-" + std::to_string(k));
      }
      differing += d;
    }
    return differing;
  }

  // Loads a file into a slot (0 base, 1 overlay, 2 mask) through its Load button and the Open
  // dialog; the message it ended with.
  std::string Load(size_t slot, const std::string& path) {
    if (!ClickControl("Load", slot) || !AnswerFileDialog(path)) return "(not loaded)";
    return TakeMessage();
  }

  // Loads as Load does, but a Load button or an Open dialog that does not show (the program far
  // short of memory) is said, not failed.
  std::string LoadIfOffered(size_t slot, const std::string& path) {
    if (Controls("Load").size() <= slot) return "(no Load button)";
    if (!ClickControl("Load", slot)) return "(not clicked)";
    if (!WaitForDialog(10000)) return "(no Open dialog)";
    return AnswerFileDialog(path) ? TakeMessage() : "(not chosen)";
  }

  // Saves as Save does, but a Save dialog that does not show is said, not failed.
  std::string SaveIfOffered(const std::string& path) {
    if (Controls("Save Merged Image").empty() || !ClickControl("Save Merged Image")) return "(no Save button)";
    if (!WaitForDialog(10000)) return "(no Save dialog)";
    const TFileStamp before = StampOf(path);
    return AnswerFileDialog(path) ? SaveEnded(path, before) : "(not chosen)";
  }

  // Saves the result through Save Merged Image and the Save dialog; the message it ended with.
  // A file there already is replaced as a user replaces it: the program asks first, and Yes
  // is the answer.
  std::string Save(const std::string& path) {
    const TFileStamp before = StampOf(path);
    if (!ClickControl("Save Merged Image") || !AnswerFileDialog(path)) return "(not saved)";
    if (before.exists && !AnswerQuestion("Confirm", "Yes")) return "(not replaced)";
    return SaveEnded(path, before);
  }

  // Whether a file is there, and when it was written last.
  struct TFileStamp {
    bool exists = false;
    FILETIME written{};
    bool operator==(const TFileStamp& other) const {
      return exists == other.exists && CompareFileTime(&written, &other.written) == 0;
    }
  };
  static TFileStamp StampOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
    return TFileStamp{true, data.ftLastWriteTime};
  }

  // The message a save ended with. One that said nothing has written its file whole: the
  // program puts the finished file in its place (`before` is what stood there), and a program
  // kept from the processor for a while on a busy machine looks idle before it has.
  std::string SaveEnded(const std::string& path, const TFileStamp& before) {
    const std::string said = TakeMessage();
    if (!said.empty()) return said;
    for (int waited = 0; waited < 60000 && StampOf(path) == before && program->Running(); waited += 100) Sleep(100);
    const std::string late = TakeMessage();
    return late.empty() && StampOf(path) == before ? "(the file was not written)" : late;
  }

  independent_decode::TDecodedPicture Decoded(const std::string& unixFile) {
    std::string said;
    const std::string pnm = unixFile + ".pnm";
    if (test_files::RunShell("djpeg -pnm '" + unixFile + "' > '" + pnm + "'", &said) != 0) return {};
    return independent_decode::ParsePortableMap(test_files::ReadFileBytes(pnm));
  }

  TestTempFolder folder;
  std::unique_ptr<TCappedProgram> program;
};

TEST_F(DesktopProgramUnderACap, RefusedCommandsLoseNothing) {
  const TSize base{4000, 3000}, large{10000, 10000}, layers = SizeNamed("MERGEON_CAP_TEST_LAYERS", TSize{4000, 4000});
  ASSERT_TRUE(MakeRamp(folder.UnixFile("base.jpg"), base, 0));
  ASSERT_TRUE(MakeRamp(folder.UnixFile("overlay.jpg"), TSize{1600, 1200}, 1));
  ASSERT_TRUE(MakeRamp(folder.UnixFile("mask.jpg"), TSize{800, 600}, 2));
  ASSERT_TRUE(MakeRamp(folder.UnixFile("large base.jpg"), large, 1));
  ASSERT_TRUE(MakeRamp(folder.UnixFile("large overlay.jpg"), layers, 2));
  ASSERT_TRUE(MakeRamp(folder.UnixFile("large mask.jpg"), layers, 0));

  // What the program holds with the small base and no limit it could meet.
  program = std::make_unique<TCappedProgram>();
  ASSERT_TRUE(program->Start(uint64_t(64) << 30)) << "the program did not start";
  ASSERT_EQ(Load(0, folder.File("base.jpg")), "");
  const uint64_t held = program->Status("VmSize");
  // Saved once here, the composite is replaced by each start below, as a user saving under the
  // same name again is asked first.
  ASSERT_EQ(Save(folder.File("before.jpg")), "");
  program->End();
  std::printf("held with the small base: %llu MB of address space\n", (unsigned long long)(held / kMegabyte));

  // The limit stepped down through the band where a large base stops fitting beside the small
  // pictures, until it is no longer loaded: first one it fits in with room to spare, then from
  // twice its bytes above what the program holds by half its bytes.
  std::vector<uint64_t> caps{held + large.Bytes() * 3};
  for (uint64_t cap = held + large.Bytes() * 2; cap > held; cap -= large.Bytes() / 2) caps.push_back(cap);
  bool bit = false;
  for (const uint64_t cap : caps) {
    if (bit || HasFailure()) break;
    SCOPED_TRACE("under a limit of " + std::to_string(cap / kMegabyte) + " MB");
    program = std::make_unique<TCappedProgram>();
    ASSERT_TRUE(program->Start(cap)) << "the program did not start under " << cap / kMegabyte << " MB";
    ASSERT_EQ(Load(0, folder.File("base.jpg")), "");
    ASSERT_EQ(Load(1, folder.File("overlay.jpg")), "");
    ASSERT_EQ(Load(2, folder.File("mask.jpg")), "");
    ASSERT_EQ(Save(folder.File("before.jpg")), "");
    const TScreen before = Shown();
    const std::string refused = Load(0, folder.File("large base.jpg"));
    ASSERT_TRUE(program->Running()) << "the program ended loading the large base";
    if (refused.empty()) {
      std::printf("the large base loaded under %llu MB\n", (unsigned long long)(cap / kMegabyte));
      program->End();
      continue;
    }
    bit = true;
    std::printf("the large base was refused under %llu MB: %s\n", (unsigned long long)(cap / kMegabyte), refused.c_str());
    EXPECT_EQ(refused, "Not enough memory for a picture of " + large.Text() + " pixels.");
    EXPECT_EQ(Differing(Shown(), before, "large-base"), 0) << "the thumbnails or the view changed";
    // The composite saved next is the one saved before.
    ASSERT_EQ(Save(folder.File("after base.jpg")), "");
    const auto savedBefore = Decoded(folder.UnixFile("before.jpg"));
    const auto savedAfter = Decoded(folder.UnixFile("after base.jpg"));
    ASSERT_TRUE(savedBefore.Valid());
    EXPECT_EQ(savedAfter.width, base.width);
    EXPECT_EQ(savedAfter.height, base.height);
    EXPECT_TRUE(savedAfter.rgba == savedBefore.rgba) << "the composite saved after the refusal differs";

    // New Image of 15000 x 15000.
    ASSERT_TRUE(ClickControl("New Image"));
    program->WaitIdle();
    for (size_t spin = 0; spin < 2; ++spin) {
      std::vector<TChild> spins;
      for (const TChild& child : VisibleChildren(program->Main()))
        if (child.cls == "TsSpinEdit") spins.push_back(child);
      ASSERT_EQ(spins.size(), 2u);
      std::sort(spins.begin(), spins.end(), [](const TChild& a, const TChild& b) { return a.rect.left < b.rect.left; });
      display_input::ClickAt(Centre(spins[spin].rect));
      display_input::PressKey("End");
      display_input::PressKey("shift+Home");
      EXPECT_EQ(test_files::RunShell("xdotool type --delay 3 15000"), 0);
    }
    const TScreen panelOpen = Shown();
    ASSERT_TRUE(ClickControl("OK"));
    EXPECT_EQ(TakeMessage(), "Not enough memory for a new image of 15000 x 15000 pixels.");
    EXPECT_EQ(Differing(Shown(), panelOpen, "new-image"), 0) << "the thumbnails or the view changed";
    ASSERT_TRUE(ClickControl("Cancel"));
    program->WaitIdle();

    // Transfer To Base after the refusals: the composite becomes the base.
    ASSERT_TRUE(ClickControl("Transfer To Base"));
    EXPECT_EQ(TakeMessage(), "");

    // The large overlay and mask: each loads, or is refused with nothing changed.
    for (size_t slot : {size_t(1), size_t(2)}) {
      SCOPED_TRACE(slot == 1 ? "the large overlay" : "the large mask");
      const TScreen shown = Shown();
      const std::string said = Load(slot, folder.File(slot == 1 ? "large overlay.jpg" : "large mask.jpg"));
      ASSERT_TRUE(program->Running());
      std::printf("%s: %s (peak %llu MB)\n", slot == 1 ? "large overlay" : "large mask", said.empty() ? "loaded" : said.c_str(),
                  (unsigned long long)(program->Status("VmHWM") / kMegabyte));
      if (!said.empty()) {
        EXPECT_EQ(said, "Not enough memory for a picture of " + layers.Text() + " pixels.");
        EXPECT_EQ(Differing(Shown(), shown, slot == 1 ? "large-overlay" : "large-mask"), 0) << "the thumbnails or the view changed";
      }
    }
    // The last save works.
    EXPECT_EQ(Save(folder.File("last.jpg")), "");
    EXPECT_EQ(Decoded(folder.UnixFile("last.jpg")).width, base.width);
    program->End();
  }
  EXPECT_TRUE(bit) << "no limit refused the large base while the small pictures loaded";
}

// Short of the memory a whole start takes, the program says so and ends: its form's creation
// and first paint would otherwise fail piecemeal, leaving it running without buttons or with the
// view unpainted. The limit lies 64 MB under what the started program holds, between what it
// holds before it makes anything and what a start takes.
TEST_F(DesktopProgramUnderACap, ShortOfMemoryForAWholeStartItSaysSoAndEnds) {
  program = std::make_unique<TCappedProgram>();
  ASSERT_TRUE(program->Start(uint64_t(64) << 30)) << "the program did not start";
  const uint64_t held = program->Status("VmSize");
  program->End();
  const uint64_t cap = held - 64 * kMegabyte;
  SCOPED_TRACE("under a limit of " + std::to_string(cap / kMegabyte) + " MB");
  program = std::make_unique<TCappedProgram>();
  EXPECT_EQ(program->StartRefused(cap), "Not enough memory to start Mergeon.");
}

// Under the least limit at which a 48 MP base loads over a 12 MP one the load is made; a little
// below it, where what the program reserves before it changes a slot and what the load really
// takes lie close together, the load is either made whole or refused before anything changed:
// the thumbnails, the view and the next saved composite are the 12 MP base's.
//
// Disabled for its length: its 10 to 15 runs of the program take three to four minutes on a
// busy machine. Run it with --gtest_also_run_disabled_tests.
TEST_F(DesktopProgramUnderACap, DISABLED_JustBelowTheLeastLimitALargeBaseLoadsWholeOrNotAtAll) {
  const TSize base{4000, 3000}, large{8000, 6000};
  ASSERT_TRUE(MakeRamp(folder.UnixFile("base.jpg"), base, 0));
  ASSERT_TRUE(MakeRamp(folder.UnixFile("large base.jpg"), large, 1));
  const std::string refusal = "Not enough memory for a picture of " + large.Text() + " pixels.";

  // One run under a limit: the small base loaded and its composite saved, then the large base
  // chosen over it in the Open dialog. Where it is refused, what the display shows and the
  // composite saved next are compared with the small base's.
  enum class TEnd { Loaded, Refused, NotTried };
  int runs = 0, refusals = 0;
  auto loadUnder = [&](uint64_t cap) -> TEnd {
    ++runs;
    const std::string limit = std::to_string(cap / kMegabyte);
    SCOPED_TRACE("under a limit of " + limit + " MB");
    program = std::make_unique<TCappedProgram>();
    // Far below the least limit the program may not start, nor load or save the small base
    // (its dialogs do not show, or the picture is refused): the large base is not tried.
    std::string smallSaid = program->Start(cap) ? LoadIfOffered(0, folder.File("base.jpg")) : "(not started)";
    const std::string beforeName = "before " + limit + ".jpg";
    if (smallSaid.empty()) smallSaid = SaveIfOffered(folder.File(beforeName));
    if (!smallSaid.empty()) {
      std::printf("under %s MB the small base was not loaded and saved: %s\n", limit.c_str(), smallSaid.c_str());
      std::fflush(stdout);
      program->End();
      return TEnd::NotTried;
    }
    const TScreen before = Shown();
    const std::string said = LoadIfOffered(0, folder.File("large base.jpg"));
    EXPECT_TRUE(program->Running()) << "the program ended loading the large base";
    std::printf("under %s MB the large base %s\n", limit.c_str(), said.empty() ? "loaded" : ("was not loaded: " + said).c_str());
    std::fflush(stdout);
    if (said == "(no Open dialog)") {
      program->End();
      return TEnd::NotTried;
    }
    if (!said.empty()) {
      ++refusals;
      EXPECT_EQ(said, refusal);
    }
    if (program->Running()) {
      const std::string afterName = "after " + limit + ".jpg";
      const std::string saveSaid = Save(folder.File(afterName));
      const auto saved = Decoded(folder.UnixFile(afterName));
      if (said.empty()) {
        // Made whole: the composite saved is the large base's, or the save is refused for want
        // of memory the large base now holds.
        if (saveSaid.empty()) {
          EXPECT_EQ(saved.width, large.width);
          EXPECT_EQ(saved.height, large.height);
        } else {
          EXPECT_EQ(saveSaid, refusal);
        }
      } else {
        EXPECT_EQ(saveSaid, "");
        EXPECT_EQ(Differing(Shown(), before, "below-" + limit), 0) << "the thumbnails or the view changed";
        const auto savedBefore = Decoded(folder.UnixFile(beforeName));
        EXPECT_TRUE(savedBefore.Valid());
        EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile(afterName)).size(),
                  test_files::ReadFileBytes(folder.UnixFile(beforeName)).size());
        EXPECT_EQ(saved.width, base.width);
        EXPECT_EQ(saved.height, base.height);
        EXPECT_TRUE(saved.rgba == savedBefore.rgba) << "the composite saved after the refusal differs";
      }
    }
    program->End();
    return said.empty() ? TEnd::Loaded : TEnd::Refused;
  };

  // Bisection between a limit that does not load and one that does. Under a limit the program's
  // address space grows to it (the runtime reserves what the limit leaves), so no figure of a
  // run without one places the least; the bounds start 128 MB apart around where it lay on
  // machines tried, each is tried, and moved by 128 MB where it does not hold. Where it lies
  // moves by a few hundred megabytes from run to run (the C library reserves address space for
  // each thread's heap as the threads come to allocate), so the bounds may move several times.
  uint64_t loads = uint64_t(1920) * kMegabyte;
  for (int widen = 0; loadUnder(loads) != TEnd::Loaded; ++widen) {
    ASSERT_LT(widen, 5) << "the large base did not load under " << loads / kMegabyte << " MB";
    loads += 128 * kMegabyte;
  }
  uint64_t notLoaded = loads - 128 * kMegabyte;
  for (int widen = 0; loadUnder(notLoaded) == TEnd::Loaded; ++widen) {
    ASSERT_LT(widen, 5) << "the large base still loaded under " << notLoaded / kMegabyte << " MB";
    loads = notLoaded;
    notLoaded -= 128 * kMegabyte;
  }
  while (loads - notLoaded > 4 * kMegabyte && !HasFailure()) {
    const uint64_t middle = (notLoaded + loads) / 2;
    (loadUnder(middle) == TEnd::Loaded ? loads : notLoaded) = middle;
  }
  ASSERT_FALSE(HasFailure());
  std::printf("least limit found: %llu MB (%d runs)\n", (unsigned long long)(loads / kMegabyte), runs);
  std::fflush(stdout);

  // Below it: each load made whole, or refused with nothing changed. The band where the small
  // base still loads and saves but the large one is refused is a few megabytes wide, and where
  // it lies moves a little from run to run: a limit may fall under it (the large base not
  // tried), so how many were refused is told, not required.
  for (uint64_t below : {2, 4, 8, 16, 32}) loadUnder(loads - below * kMegabyte);
  std::printf("the large base refused under %d of %d limits\n", refusals, runs);
}

}  // namespace
