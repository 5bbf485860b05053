// The program under a window manager (openbox, fluxbox), in a prefix made as ./run makes its own:
// its main window is one the window manager manages (listed, not override-redirect), another
// program's window activated over it covers it, and the window manager's maximise, restore,
// minimise (then activation), move and a corner drag past the form's smallest size each leave the
// display showing what a full repaint shows;
// its close ends the program with the settings file written, also when it comes while a layer
// palette is being dragged. The main window is the program's task bar entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/app/desktop_program_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"

using namespace app_test;
using namespace desktop_session;

namespace {

RECT WindowRectOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

class DesktopManagedWindow : public DesktopProgramTest {
 protected:
  void SetUp() override {
    DesktopProgramTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    xWindow = XWindowText(XWindowOf(wnd));
    // Made again, the form wrote its settings when the first one went: the program's start has none.
    vcl::DeleteFile(SettingsFile());
    screen_test::MovePointerAway();
  }

  // Once the window manager's placement has reached the form (its rectangle is its X window's),
  // the display shows what a repaint shows.
  void ExpectShownAsARepaintShows(const std::string& name) {
    ASSERT_NO_FATAL_FAILURE(WaitUntilTheFormIsItsXWindow());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name), 0) << name;
  }

  // Whether the window manager says, on the display, that the window fills the screen both ways.
  bool MaximisedByTheWindowManager() {
    std::string state;
    RunPumping("xprop -id " + xWindow + " _NET_WM_STATE", &state);
    return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
  }

  std::string xWindow;
};

// A user who drags a layer palette by its title and, the button still held, has the window
// manager close the program (its close button, wmctrl, a key of its own), seen from a timer of
// the program's thread: its ticks come in whichever loop runs, the program's or the platform's
// move loop that carries the palette.
struct TCloseWhileDraggingUser {
  enum Step { Pressing, WaitingForTheDrag, WaitingForTheClose, Released, GaveUp };
  Step step = Pressing;
  Step gaveUpAt = Pressing;
  POINT title{};
  std::string closeCommand;
  HANDLE closeThread = nullptr;
  // Set where the main form receives the close, with the drag's state at that moment.
  bool closeHeard = false;
  bool closeHeardWhileDragging = false;
  int ticks = 0;
};
TCloseWhileDraggingUser* closeWhileDraggingUser = nullptr;

// Ticks of 20 ms after which a state not reached fails the case and ends the program's loop.
constexpr int kCloseWhileDraggingGiveUpTicks = 750;

bool InMoveLoop() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & GUI_INMOVESIZE) != 0;
}

// The window manager's close, asked from a thread of its own: the tick must not handle messages
// itself, or the close would be heard outside the move loop.
DWORD WINAPI RunCloseCommand(void* command) {
  RunPumping(*static_cast<const std::string*>(command));
  return 0;
}

void CALLBACK CloseWhileDraggingTick(HWND, UINT, UINT_PTR, DWORD) {
  TCloseWhileDraggingUser& user = *closeWhileDraggingUser;
  if (user.step == TCloseWhileDraggingUser::GaveUp) return;
  // Also once released: a program whose loop goes on is ended here, and fails the case.
  if (++user.ticks > kCloseWhileDraggingGiveUpTicks) {
    if (user.step != TCloseWhileDraggingUser::Released) screen_test::SendMouseInput(MOUSEEVENTF_LEFTUP);
    user.gaveUpAt = user.step;
    user.step = TCloseWhileDraggingUser::GaveUp;
    PostQuitMessage(0);
    return;
  }
  switch (user.step) {
    case TCloseWhileDraggingUser::Pressing:
      SetCursorPos(user.title.x, user.title.y);
      screen_test::SendMouseInput(MOUSEEVENTF_LEFTDOWN);
      user.step = TCloseWhileDraggingUser::WaitingForTheDrag;
      break;
    case TCloseWhileDraggingUser::WaitingForTheDrag:
      if (!InMoveLoop()) break;
      SetCursorPos(user.title.x + 30, user.title.y + 20);
      screen_test::SendMouseInput(MOUSEEVENTF_MOVE);
      user.closeThread = CreateThread(nullptr, 0, RunCloseCommand, &user.closeCommand, 0, nullptr);
      user.step = TCloseWhileDraggingUser::WaitingForTheClose;
      break;
    case TCloseWhileDraggingUser::WaitingForTheClose:
      // The button stays held until the main form has heard the close, so the close comes
      // inside the drag by construction, however slowly the machine answers.
      if (!user.closeHeard) break;
      screen_test::SendMouseInput(MOUSEEVENTF_LEFTUP);
      user.step = TCloseWhileDraggingUser::Released;
      break;
    default:
      break;
  }
}

TEST_F(DesktopManagedWindow, IsListedAndCoveredByAnotherProgramActivatedOverIt) {
  EXPECT_FALSE(OverrideRedirect(XWindowOf(wnd))) << "the window is out of the window manager's reach";
  const std::vector<uint64_t> listed = ManagedWindows();
  EXPECT_NE(std::find(listed.begin(), listed.end(), XWindowOf(wnd)), listed.end())
      << "the window manager does not list the program's window " << xWindow;
  // It is the program's entry in the task bar and the window switcher, not a helper window.
  std::string state;
  RunPumping("xprop -id " + xWindow + " _NET_WM_STATE", &state);
  EXPECT_EQ(state.find("SKIP_TASKBAR"), std::string::npos) << "the task bar leaves the program out: " << state;

  const RECT window = WindowRectOf(wnd);
  const screen_test::Capture before = screen_test::CaptureDisplay(window);
  TOtherProgram other("1280x1024+0+0");
  ASSERT_NE(other.Window(), 0u) << "xlogo did not show";
  ASSERT_TRUE(WaitUntilListed(other.Window(), 10000)) << "the window manager does not list xlogo";
  RunPumping("xdotool windowactivate " + XWindowText(other.Window()));
  ASSERT_TRUE(screen_test::PumpUntil([&] { return ActiveXWindow() == other.Window(); }, 10000))
      << "the window manager did not activate xlogo";
  // The program's window shows no more: nearly every pixel of its rectangle changed, once the
  // window manager has raised xlogo as it activated it.
  const int pixels = (window.right - window.left) * (window.bottom - window.top);
  screen_test::Capture covered;
  EXPECT_TRUE(screen_test::PumpUntil(
      [&] {
        covered = screen_test::CaptureDisplay(window);
        return screen_test::DifferingPixels(before, covered) > pixels * 9 / 10;
      },
      10000))
      << "the program's window still shows over the active xlogo: "
      << screen_test::DifferingPixels(before, covered) << " of " << pixels << " pixels changed";
  screen_test::SaveCapture(covered, "managed-covered");
}

TEST_F(DesktopManagedWindow, TheWindowManagersMaximiseRestoreMinimiseAndMoveShowAsARepaint) {
  // The window manager's own placement first: a state asked while it still places the window
  // (or while the form's own size request is on its way) may be undone by that placement.
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheFormIsItsXWindow());
  const RECT normal = WindowRectOf(wnd);
  // Each outcome awaited twice: the window manager's state on the display, then the program's.
  RunPumping("wmctrl -i -r " + xWindow + " -b add,maximized_vert,maximized_horz");
  ASSERT_TRUE(screen_test::PumpUntil([&] { return MaximisedByTheWindowManager(); }, 10000))
      << "the window manager did not maximise " << xWindow;
  ASSERT_TRUE(screen_test::PumpUntil([&] { return IsZoomed(wnd) != FALSE; }, 10000))
      << "the window manager maximised the window, the program did not follow";
  ExpectShownAsARepaintShows("managed-maximised");

  RunPumping("wmctrl -i -r " + xWindow + " -b remove,maximized_vert,maximized_horz");
  ASSERT_TRUE(screen_test::PumpUntil([&] { return !MaximisedByTheWindowManager(); }, 10000))
      << "the window manager did not restore " << xWindow;
  ASSERT_TRUE(screen_test::PumpUntil([&] { return !IsZoomed(wnd); }, 10000))
      << "the window manager restored the window, the program did not follow";
  EXPECT_TRUE(screen_test::PumpUntil([&] {
    const RECT now = WindowRectOf(wnd);
    return EqualRect(&normal, &now) != FALSE;
  }, 5000))
      << RectText(WindowRectOf(wnd)) << " restored, not " << RectText(normal);
  ExpectShownAsARepaintShows("managed-restored");

  // The program, minimised, is its main form's entry; activating that restores it.
  ASSERT_NO_FATAL_FAILURE(MinimiseAndRestore());
  ExpectShownAsARepaintShows("managed-activated");
  // Restored, the program has one entry still: its main form's.
  // (The window manager's answer to the restore, the form viewable on the user's workspace, came
  // before: its list is read after it.)
  const uint64_t application = XWindowOf(vcl::Application->Handle());
  const std::vector<uint64_t> listed = ManagedWindows();
  EXPECT_TRUE(!application || std::find(listed.begin(), listed.end(), application) == listed.end())
      << "the application window is listed beside the main form";

  RunPumping("xdotool windowmove " + xWindow + " 200 150");
  ASSERT_TRUE(screen_test::PumpUntil([&] { return WindowRectOf(wnd).left == 200 && WindowRectOf(wnd).top == 150; }, 10000))
      << "not moved: " << RectText(WindowRectOf(wnd));
  ExpectShownAsARepaintShows("managed-moved");
}

// The user drags the frame's lower right corner in, past the form's smallest size, and out
// again: the window manager shrinks the X window as the pointer goes, the form refuses what is
// below its constraints. Each time the display holds the whole form, as large as the form says.
TEST_F(DesktopManagedWindow, ACornerDraggedPastTheSmallestSizeLeavesTheWholeFormShown) {
  if (IsZoomed(wnd)) {
    ShowWindow(wnd, SW_RESTORE);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return !IsZoomed(wnd); }, 10000)) << "not restored";
  }
  const int minWidth = form->Constraints()->MinWidth(), minHeight = form->Constraints()->MinHeight();
  ASSERT_GT(minWidth, 0);
  // A tiling window manager sizes windows by their tiles: a drag on the corner leaves the size.
  const std::string windowManager = DesktopSettingText("MERGEON_X11_WINDOW_MANAGER");
  const bool tiling = windowManager == "i3" || windowManager == "herbstluftwm";
  struct TDrag {
    const char* name;
    int dx, dy;
  };
  ASSERT_NO_FATAL_FAILURE(WaitUntilTheFormIsItsXWindow());
  const RECT before = WindowRectOf(wnd);
  // In by more than the room above the smallest size, then out by less than that overshoot.
  const TDrag drags[] = {
      {"in", -(WidthOf(before) - minWidth + 300), -(HeightOf(before) - minHeight + 200)},
      {"out", 120, 80},
  };
  for (const TDrag& drag : drags) {
    SCOPED_TRACE(drag.name);
    const RECT frame = XWindowRect(XWindowOf(wnd), true);
    ASSERT_GT(WidthOf(frame), 0) << "xwininfo did not read the frame";
    // The window manager's answer to the drag, along each side: the form's smallest size where
    // the pointer went past it, else a size changed the way the pointer went (window managers
    // differ by some pixels in how far).
    const RECT dragged = WindowRectOf(wnd);
    const auto answered = [&](int now, int start, int delta, int smallest) {
      if (tiling) return now == start;
      if (start + delta <= smallest) return now == smallest;
      return delta > 0 ? now > start : now < start;
    };
    // On the frame's corner, where every window manager here sizes the window.
    const int x = frame.right - 2, y = frame.bottom - 2;
    std::string command =
        "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 mousedown 1";
    for (int step = 1; step <= 6; ++step)
      command += " sleep 0.1 mousemove " + std::to_string(x + drag.dx * step / 6) + " " +
                 std::to_string(y + drag.dy * step / 6);
    command += " sleep 0.3 mouseup 1";
    ASSERT_EQ(RunPumping(command), 0);
    screen_test::MovePointerAway();
    // That answer, however late the window manager handles the drag, on the display and in the
    // form alike. The drag's outline some window managers draw stays on the display until then.
    RECT form{}, shown{};
    EXPECT_TRUE(screen_test::PumpUntil(
        [&] {
          form = WindowRectOf(wnd);
          shown = XWindowRect(XWindowOf(wnd), false);
          return answered(WidthOf(shown), WidthOf(dragged), drag.dx, minWidth) &&
                 answered(HeightOf(shown), HeightOf(dragged), drag.dy, minHeight) && WidthOf(form) == WidthOf(shown) &&
                 HeightOf(form) == HeightOf(shown);
        },
        10000))
        << "dragged by " << drag.dx << ", " << drag.dy << " from " << WidthOf(dragged) << " x " << HeightOf(dragged)
        << " (smallest " << minWidth << " x " << minHeight << "): the display shows " << WidthOf(shown) << " x "
        << HeightOf(shown) << ", the form is " << WidthOf(form) << " x " << HeightOf(form);
    EXPECT_GE(WidthOf(form), minWidth) << RectText(form);
    EXPECT_GE(HeightOf(form), minHeight) << RectText(form);
    ExpectShownAsARepaintShows(std::string("managed-corner-dragged-") + drag.name);
  }
}

TEST_F(DesktopManagedWindow, TheWindowManagersCloseEndsTheProgramWithItsSettingsSaved) {
  ASSERT_FALSE(vcl::FileExists(SettingsFile()));
  // Sent with the program's own loop running: the quit message the main form's close posts ends it.
  std::string said;
  RunPumping("wmctrl -i -c " + xWindow + " &", &said);
  const DWORD start = GetTickCount();
  while (!vcl::Application->Terminated() && GetTickCount() - start < 10000) {
    vcl::Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  EXPECT_TRUE(vcl::Application->Terminated()) << "the program goes on";
  EXPECT_TRUE(vcl::FileExists(SettingsFile())) << "the settings were not written";
  // The next test's loop starts afresh: a loop with no main form returns at once, not ended.
  DestroyForm();
  vcl::Application->Run();
}

// The close comes while the platform's move loop carries a palette: the loop ends as the program
// ends, and the program's own loop must still end once the button is released.
TEST_F(DesktopManagedWindow, TheWindowManagersCloseWhileAPaletteIsDraggedEndsTheProgram) {
  ASSERT_FALSE(vcl::FileExists(SettingsFile()));
  form->OverlayEditBtnClick(nullptr);
  ASSERT_TRUE(screen_test::PumpUntil([&] { return IsWindowVisible(form->OverlayEditPanel->Handle()) != FALSE; }, 5000));
  TCloseWhileDraggingUser user;
  // On the palette's title, clear of its name and of its close button.
  user.title = {form->OverlayPalette2->Width() - 45, form->OverlayPalette2->Height() / 2};
  ClientToScreen(form->OverlayPalette2->Handle(), &user.title);
  user.closeCommand = "wmctrl -i -c " + xWindow;
  vcl::TWindowProcLink closeWatch =
      form->WindowProc.Install([&user](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        if (message.Msg == WM_CLOSE && !user.closeHeard) {
          user.closeHeard = true;
          user.closeHeardWhileDragging = InMoveLoop();
        }
        next(message);
      });
  closeWhileDraggingUser = &user;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseWhileDraggingTick);
  vcl::Application->Run();
  KillTimer(nullptr, timer);
  closeWatch.Remove();
  closeWhileDraggingUser = nullptr;
  if (user.closeThread) {
    WaitForSingleObject(user.closeThread, 10000);
    CloseHandle(user.closeThread);
  }
  EXPECT_NE(user.step, TCloseWhileDraggingUser::GaveUp)
      << "the program goes on after its close (stopped waiting at step " << user.gaveUpAt << ")";
  EXPECT_TRUE(user.closeHeard) << "the main form never received the close";
  EXPECT_TRUE(!user.closeHeard || user.closeHeardWhileDragging)
      << "the close reached the main form outside the drag: the case shows nothing";
  EXPECT_TRUE(vcl::FileExists(SettingsFile())) << "the settings were not written";
  DestroyForm();
  vcl::Application->Run();
}

}  // namespace
