// Every window of the shipped program within reach, on the screen its row gives (the dpi and the
// screen size are the desktop's: tests/CMakeLists.txt lists the rows). Nothing here names a
// window or a control: each button of the main form is pressed once, as the keyboard walk does,
// and whatever the press shows is read from the window tree: the form with the controls it shows
// (palettes, panels, each as it opens and then together), and each window of its own (file
// dialogs, the error a file that is no picture brings, questions, the program's dialogs). For
// each of them: the window inside the monitor's work area, every control shown inside its
// parent's client area (window_fit.h), every enabled control shown the one a click at its centre
// reaches (itself or a child of it), and the screen as a full repaint draws it. A window or a
// control added later is checked with no new row. Each palette or panel a press shows on the
// form is then checked once more alone, and closed by the first of its buttons that closes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/file_helpers.h"
#include "tests/support/keyboard_walk.h"
#include "tests/support/screen_capture.h"
#include "tests/support/shipped_program.h"
#include "tests/support/window_fit.h"
#include "tests/support/window_reach.h"

namespace every_window_reach {

using keyboard_walk::StopsOf;
using keyboard_walk::TControl;

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

std::string FileNamePart(std::string text) {
  for (char& c : text)
    if (!isalnum(static_cast<unsigned char>(c))) c = '-';
  return text.substr(0, 40);
}

class DesktopEveryWindowReach : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_EQ(desktop_session::WindowManagerMissing(), "");
    ASSERT_TRUE(display_input::Available()) << "xdotool is missing";
    folder = test_files::MakeTempDir();
    test_files::WriteFileBytes(folder + "/picture.jpg", test_files::SmallJPEG(folder));
    test_files::WriteFileBytes(folder + "/saved.jpg", test_files::SmallJPEG(folder));
    const std::string words = "these are words, not a picture\n";
    test_files::WriteFileBytes(folder + "/no-picture.jpg", test_files::Bytes(words.begin(), words.end()));
    ASSERT_TRUE(program.Start()) << "the program did not show its window";
    if (!screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(program.Main()); }, 5000)) {
      RECT r{};
      GetWindowRect(program.Main(), &r);
      ASSERT_TRUE(display_input::ClickAt(POINT{(r.left + r.right) / 2, r.top + 5}));
    }
    ASSERT_TRUE(screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(program.Main()); }, 10000))
        << "the program never had the display's keys";
    const RECT work = screen_test::PrimaryWorkArea();
    // The pointer at the work area's corner, off the controls: a control under it is drawn lit.
    ASSERT_TRUE(display_input::MovePointerTo(POINT{work.right - 1, work.bottom - 1}));
    screen = "dpi" + std::to_string(ScreenDpi()) + "-" + std::to_string(work.right - work.left) + "x" +
             std::to_string(work.bottom - work.top) + "+" + std::to_string(work.top);
  }

  void TearDown() override { program.End(); }

  // The checks of one window as it is shown now; `what` names it in the rows and the captures.
  void CheckWindow(HWND wnd, const std::string& what) {
    SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    screen_test::WaitUntilDisplayStill(wnd);
    const std::string row = screen + " " + what;
    ++checked;
    const screen_test::TReach reach = screen_test::ReachOf(wnd);
    for (const std::string& fault : reach.faults) ADD_FAILURE() << row << ": " << fault;
    const std::string shot = "reach-" + screen + "-" + std::to_string(checked) + "-" + FileNamePart(what);
    screen_test::SaveCapture(screen_test::CaptureDisplayWindow(wnd), shot);
    keyboard_walk::TWalk(wnd, row, ScreenDpi()).EqualsFullRepaint(shot);
  }

  // Checks and closes each window the program shows, one after another, until none is left. A
  // file dialog met for the first time is given a file that is no picture (its error box is
  // checked next) when it opens, an existing file when it saves (its question next); met again,
  // a picture. Everything else closes by Escape.
  void CheckShownWindows(const std::string& from, bool& reopen) {
    for (int shown = 0; shown < 5; ++shown) {
      const std::vector<HWND> windows = program.OtherWindows();
      if (windows.empty()) return;
      HWND wnd = windows.front();
      const std::string name = from + " > " + ClassNameOf(wnd) + " \"" + WindowText(wnd) + "\"";
      screen_test::PumpUntil([&] { return GetForegroundWindow() == wnd && keyboard_walk::KeysOnProgramOf(wnd); }, 10000);
      CheckWindow(wnd, name);
      const HWND fileName = FileNameEdit(wnd);
      if (fileName && ClassNameOf(wnd) == "#32770") {
        const std::string title = WindowText(wnd);
        const bool saving = title.find("Save") != std::string::npos;
        const bool first = filesMet.insert(title).second;
        if (first && !saving) reopen = true;
        const std::string answer =
            test_files::PlatformPathOf(folder + (saving ? "/saved.jpg" : first ? "/no-picture.jpg" : "/picture.jpg"));
        SendMessageA(fileName, WM_SETTEXT, 0, LPARAM(answer.c_str()));
        PostMessageA(wnd, WM_COMMAND, IDOK, 0);
      } else {
        display_input::PressKey("Escape");
      }
      EXPECT_TRUE(program.CloseAndAwaitNext(wnd)) << name << ": the window did not close";
    }
  }

  // Tabs to the button and presses it by keys; false (and a failure) when Tab never reaches it.
  bool PressByKeys(HWND button, const std::string& row) {
    if (!keyboard_walk::TabToControl(program.Main(), button)) {
      ADD_FAILURE() << screen << " " << row << ": Tab never reached it";
      return false;
    }
    display_input::PressKey("space");
    SendMessageTimeoutA(program.Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    return true;
  }

  // The form with only what `opener` shows on it (a palette, a panel), then closed again by the
  // first of the buttons it showed, in visual order, that takes them away.
  void CheckAlone(HWND opener, const std::string& row) {
    const HWND main = program.Main();
    const std::set<HWND> before = StopsOf(main);
    if (!IsWindowEnabled(opener) || !PressByKeys(opener, row)) return;
    if (!screen_test::PumpUntil([&] { return StopsOf(main) != before; }, 10000)) {
      ADD_FAILURE() << screen << " " << row << ": showed nothing again";
      return;
    }
    CheckWindow(main, "main form with only " + row);
    std::set<HWND> shown;
    for (HWND stop : StopsOf(main))
      if (!before.count(stop)) shown.insert(stop);
    for (const TControl& stop : keyboard_walk::FocusableInVisualOrder(main)) {
      if (!shown.count(stop.wnd) || keyboard_walk::KindOf(stop) != keyboard_walk::TKind::Button) continue;
      if (!PressByKeys(stop.wnd, row + " closed by " + keyboard_walk::Describe(stop))) continue;
      if (screen_test::PumpUntil([&] { return StopsOf(main) == before; }, 1000)) return;
    }
    ADD_FAILURE() << screen << " " << row << ": none of the buttons it showed took it away";
  }

  std::string folder, screen;
  int checked = 0;
  std::set<std::string> filesMet;
  shipped_program::TShippedProgram program;
};

TEST_F(DesktopEveryWindowReach, EveryWindowIsOnTheScreenReachedWhereClickedAndPaintedWhole) {
  const HWND main = program.Main();
  CheckWindow(main, "main form");
  std::set<HWND> pressed;
  // The buttons whose press shows controls on the form never met before (a palette's, a panel's,
  // not the buttons it enables again), in the order met.
  std::vector<std::pair<HWND, std::string>> openers;
  std::set<HWND> met = StopsOf(main);
  HWND again = nullptr;
  for (int round = 0; round < 80; ++round) {
    const std::vector<TControl> stops = keyboard_walk::FocusableInVisualOrder(main);
    auto next = std::find_if(stops.begin(), stops.end(), [&](const TControl& stop) {
      return keyboard_walk::KindOf(stop) == keyboard_walk::TKind::Button && (again ? stop.wnd == again : !pressed.count(stop.wnd));
    });
    again = nullptr;
    if (next == stops.end()) break;
    pressed.insert(next->wnd);
    const std::string row = "button " + keyboard_walk::Describe(*next);
    const std::set<HWND> before = StopsOf(main);
    if (!PressByKeys(next->wnd, row)) continue;
    screen_test::PumpUntil([&] { return !program.OtherWindows().empty() || StopsOf(main) != before; }, 1000);
    const bool showedWindow = !program.OtherWindows().empty();
    if (showedWindow) {
      bool reopen = false;
      CheckShownWindows(row, reopen);
      if (reopen) again = next->wnd;
      screen_test::PumpUntil([&] { return GetForegroundWindow() == main && keyboard_walk::KeysOnProgramOf(main); }, 10000);
    }
    // The form as the press leaves it, when it shows other controls than before.
    const std::set<HWND> after = StopsOf(main);
    if (after == before) continue;
    CheckWindow(main, "main form after " + row);
    if (!showedWindow && std::any_of(after.begin(), after.end(), [&](HWND stop) { return !met.count(stop); }))
      openers.emplace_back(next->wnd, row);
    met.insert(after.begin(), after.end());
  }
  // Met above as they open, each on what the earlier ones left open: now each alone.
  for (const auto& [opener, row] : openers) CheckAlone(opener, row);
  EXPECT_TRUE(program.Running()) << "the program ended";
  EXPECT_TRUE(program.OtherWindows().empty());
  std::printf("reach: %d windows checked at %s\n", checked, screen.c_str());
}

}  // namespace every_window_reach
