// The user's task by the display's keys alone, in the program as ./run starts it, in a process of
// its own: the three slots loaded (Tab to "Load", Space, a picture's name, Enter), the overlay's
// palette opened by its "Edit >>", then "100%" and "Fit Window", each by Tab and Space. The
// pointer rests at the screen's right edge, by the window's middle or its top, where no control
// of the program lies. After each step the window looks as a full repaint draws it: no control
// keeps a focused or hot look it no longer has (Tab to the zooms passes through the blend list).
// The desktop is the run's: MERGEON_X11_WINDOW_MANAGER and MERGEON_X11_DPI (tools/x11-test).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/file_helpers.h"
#include "tests/support/keyboard_walk.h"
#include "tests/support/screen_capture.h"
#include "tests/support/shipped_program.h"

namespace {

constexpr int kTaskWindowShowsMs = 30000;

int TaskScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// Where the pointer rests through the task: x from the screen's right, y from its top or, when
// negative, at the screen's middle; and whether it went there before the program showed, or only
// after, as a user moves it away from the window that came up under it.
struct TPointerRest {
  const char* name;
  int fromRight;
  int top;
  bool movedAwayAfterShow = false;
};

class DesktopKeyboardTask : public ::testing::TestWithParam<TPointerRest> {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_EQ(desktop_session::WindowManagerMissing(), "");
    ASSERT_TRUE(display_input::Available()) << "xdotool is missing";
    folder = test_files::MakeTempDir();
    test_files::WriteFileBytes(folder + "/picture.jpg", test_files::SmallJPEG(folder));
    const int right = GetSystemMetrics(SM_CXSCREEN), bottom = GetSystemMetrics(SM_CYSCREEN);
    const TPointerRest& rest = GetParam();
    parked = POINT{right - rest.fromRight, rest.top < 0 ? bottom / 2 : rest.top};
    // The platform keeps the pointer where it last saw it over one of its windows and answers
    // that place for a tenth of a second after each key. With the window shown under the
    // display's first pointer, in the screen's middle, and the pointer then moved away, that
    // middle is the answer: the program took it for the pointer entering the control there (the
    // blend list, at 192 dpi on 2560x1440) and showed its hot face until its next message.
    if (rest.movedAwayAfterShow) {
      ASSERT_TRUE(display_input::MovePointerTo(POINT{right / 2, bottom / 2}));
      ASSERT_TRUE(program.Start()) << "the program did not show its window";
      ASSERT_TRUE(display_input::MovePointerTo(parked));
      // The keys start once the platform, which the program shares, has the pointer where the
      // display has it, not once xdotool has moved it.
      ASSERT_TRUE(screen_test::PumpUntil(
          [&] {
            POINT at{};
            return GetCursorPos(&at) && at.x == parked.x && at.y == parked.y;
          },
          10000))
          << "the platform never saw the pointer leave";
    } else {
      ASSERT_TRUE(ParkThePointer());
      ASSERT_TRUE(program.Start()) << "the program did not show its window";
    }
    if (!screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(program.Main()); }, 5000)) {
      RECT r{};
      GetWindowRect(program.Main(), &r);
      ASSERT_TRUE(display_input::ClickAt(POINT{(r.left + r.right) / 2, r.top + 5}));
      ASSERT_TRUE(ParkThePointer());
    }
    ASSERT_TRUE(screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(program.Main()); }, 10000))
        << "the program never had the display's keys";
  }

  void TearDown() override { program.End(); }

  bool ParkThePointer() {
    if (!display_input::MovePointerTo(parked)) return false;
    SetCursorPos(parked.x, parked.y);
    return true;
  }

  // The n-th button (from 0, in the order a reader meets them) with the caption.
  HWND Button(const std::string& caption, size_t n) {
    for (const keyboard_walk::TControl& stop : keyboard_walk::FocusableInVisualOrder(program.Main()))
      if (keyboard_walk::KindOf(stop) == keyboard_walk::TKind::Button && stop.text == caption && n-- == 0) return stop.wnd;
    return nullptr;
  }

  // Tab to the button and Space on it; true once the program has handled the key.
  bool Press(const std::string& caption, size_t n) {
    const HWND button = Button(caption, n);
    if (!button) {
      ADD_FAILURE() << "no button \"" << caption << "\" number " << n << " is in reach";
      return false;
    }
    if (!keyboard_walk::TabToControl(program.Main(), button)) {
      ADD_FAILURE() << "Tab never reached \"" << caption << "\" number " << n;
      return false;
    }
    display_input::PressKey("space");
    SendMessageTimeoutA(program.Main(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    return true;
  }

  // The file dialog the last press opened given the picture's name, confirmed by Enter.
  void OpenThePicture(const std::string& step) {
    ASSERT_TRUE(screen_test::PumpUntil([&] { return !program.OtherWindows().empty(); }, kTaskWindowShowsMs))
        << step << ": no file dialog showed";
    const HWND dialog = program.OtherWindows().front();
    ASSERT_TRUE(screen_test::PumpUntil(
        [&] { return GetForegroundWindow() == dialog && keyboard_walk::KeysOnProgramOf(dialog); }, 10000))
        << step << ": the file dialog never had the display's keys";
    const HWND name = FileNameEdit(dialog);
    ASSERT_NE(name, nullptr) << step << ": the window shown is no file dialog";
    const std::string path = test_files::PlatformPathOf(folder + "/picture.jpg");
    SendMessageA(name, WM_SETTEXT, 0, LPARAM(path.c_str()));
    ASSERT_TRUE(keyboard_walk::TabToControl(dialog, name)) << step << ": Tab never reached the file name";
    display_input::PressKey("Return");
    ASSERT_TRUE(program.CloseAndAwaitNext(dialog)) << step << ": the file dialog did not close by Enter";
    ASSERT_TRUE(screen_test::PumpUntil([&] { return program.OtherWindows().empty(); }, kTaskWindowShowsMs))
        << step << ": a window stayed after the picture was opened";
  }

  // The window as the display shows it after the step, read anew (not the walk's last reading),
  // against a full repaint.
  bool LooksAsAFullRepaint(keyboard_walk::TWalk& look, const std::string& row) {
    look.Retarget(program.Main(), "main form");
    return look.EqualsFullRepaint(row);
  }

  std::string folder;
  POINT parked{};
  shipped_program::TShippedProgram program;
};

TEST_P(DesktopKeyboardTask, EachStepLooksAsAFullRepaint) {
  keyboard_walk::TWalk look(program.Main(), "main form", TaskScreenDpi());
  const char* const slots[] = {"base", "overlay", "mask"};
  for (size_t slot = 0; slot < 3; ++slot) {
    const std::string step = std::string("Load ") + slots[slot];
    // Each load leaves the keys on the view; Tab from there reaches the slot's button.
    ASSERT_TRUE(Press("Load", slot)) << step;
    OpenThePicture(step);
    EXPECT_TRUE(LooksAsAFullRepaint(look, std::string(GetParam().name) + " " + step));
  }
  // The overlay's "Edit >>" is the second of the three.
  const struct {
    const char* caption;
    size_t n;
  } commands[] = {{"Edit >>", 1}, {"100%", 0}, {"Fit Window", 0}};
  for (const auto& command : commands) {
    const std::string step = std::string(GetParam().name) + " " + command.caption;
    ASSERT_TRUE(Press(command.caption, command.n)) << step;
    EXPECT_TRUE(LooksAsAFullRepaint(look, step));
  }
  EXPECT_TRUE(program.Running()) << "the program ended during the task";
}

const TPointerRest kPointerRests[] = {{"pointer-right-middle", 2, -1},
                                      {"pointer-right-top", 2, 20},
                                      {"pointer-moved-right-middle", 2, -1, true},
                                      {"pointer-moved-right-top", 2, 20, true}};

INSTANTIATE_TEST_SUITE_P(Pointer, DesktopKeyboardTask, ::testing::ValuesIn(kPointerRests),
                         [](const ::testing::TestParamInfo<TPointerRest>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
