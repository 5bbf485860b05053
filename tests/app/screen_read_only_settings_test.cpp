// The program's main form closed by a user whose settings file is read-only: the message that
// the file cannot be written shows on the display while the main window is still there, Return
// answers it, and the program's message loop then ends as after any close. The form runs in the
// program's own loop (Application->Run); the user's click on the title's close button and the
// key go through the platform's input queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/forms/skin_provider.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"

using namespace app_test;

namespace {

std::string ReadSettingsBytes(const std::string& name) {
  std::string bytes;
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
  CloseHandle(file);
  return bytes;
}

BOOL CALLBACK AppendReadOnlySettingsBoxText(HWND child, LPARAM texts) {
  if (ClassNameOf(child) == "Static") *reinterpret_cast<std::string*>(texts) += WindowText(child);
  return TRUE;
}

// What the user meets, seen from a timer of the program's thread: its ticks come in whatever
// loop runs (the program's, the message box's), and each looks at the state and acts when it
// is reached.
struct TReadOnlySettingsUser {
  enum Step { WaitingForTheForm, PointingAtClose, WaitingForTheMessage, Answered, GaveUp };
  Step step = WaitingForTheForm;
  Step gaveUpAt = WaitingForTheForm;
  HWND form = nullptr;
  skin::TsSkinProvider* provider = nullptr;
  screen_test::Capture formBefore;  // the display over the form before the close
  std::string caption, message;
  bool formShownWithTheMessage = false;
  int messagePixelsShown = 0, messagePixels = 0;
  int messageRepaintChanges = -1, formRepaintChanges = -1;
  int ticks = 0;
  bool busy = false;
};
TReadOnlySettingsUser* readOnlySettingsUser = nullptr;

// The bound after which a missing state fails the test instead of holding it: ticks of 20 ms.
constexpr int kReadOnlySettingsGiveUpTicks = 3000;

void CALLBACK ReadOnlySettingsUserTick(HWND, UINT, UINT_PTR, DWORD) {
  TReadOnlySettingsUser& user = *readOnlySettingsUser;
  if (user.busy) return;
  user.busy = true;
  // Also after the answer: a Return the message box ignores leaves it waiting.
  if (++user.ticks > kReadOnlySettingsGiveUpTicks && user.step != TReadOnlySettingsUser::GaveUp) {
    user.gaveUpAt = user.step;
    user.step = TReadOnlySettingsUser::GaveUp;
    for (HWND box : ThreadDialogs(GetCurrentThreadId())) PostMessageA(box, WM_COMMAND, IDOK, 0);
    PostQuitMessage(0);
  }
  switch (user.step) {
    case TReadOnlySettingsUser::WaitingForTheForm:
      if (!IsWindowVisible(user.form)) break;
      // The user's click that brings the window to the front.
      if (GetForegroundWindow() != user.form) SetForegroundWindow(user.form);
      if (GetForegroundWindow() == user.form &&
          screen_test::PixelsAFullRepaintChanges(user.form) == 0) {
        user.formBefore = screen_test::CaptureDisplayWindow(user.form);
        // The user points at the title's close button.
        user.provider->LayoutTitleButtons();
        const RECT close = user.provider->ButtonClose.Rect;
        RECT window{};
        GetWindowRect(user.form, &window);
        SetCursorPos(window.left + (close.left + close.right) / 2, window.top + (close.top + close.bottom) / 2);
        screen_test::SendMouseInput(MOUSEEVENTF_MOVE);
        user.step = TReadOnlySettingsUser::PointingAtClose;
      }
      break;
    case TReadOnlySettingsUser::PointingAtClose:
      // Once the button shows that it is pointed at, the user clicks it.
      if (user.provider->ButtonClose.State == 1) {
        user.step = TReadOnlySettingsUser::WaitingForTheMessage;
        screen_test::PressAndReleaseLeft();
      }
      break;
    case TReadOnlySettingsUser::WaitingForTheMessage: {
      const std::vector<HWND> boxes = ThreadDialogs(GetCurrentThreadId());
      if (boxes.empty() || GetForegroundWindow() != boxes.back()) break;
      HWND box = boxes.back();
      // Once it is painted the display shows the message over the form.
      user.messageRepaintChanges = screen_test::PixelsAFullRepaintChanges(box, "read-only-settings-message");
      if (user.messageRepaintChanges != 0) break;
      user.formRepaintChanges = screen_test::PixelsAFullRepaintChanges(user.form, "read-only-settings-form");
      user.formShownWithTheMessage = IsWindowVisible(user.form) && !IsIconic(user.form);
      user.caption = WindowText(box);
      EnumChildWindows(box, AppendReadOnlySettingsBoxText, reinterpret_cast<LPARAM>(&user.message));
      RECT area{};
      GetWindowRect(box, &area);
      const screen_test::Capture shown = screen_test::CaptureDisplay(area);
      for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
          if (x < user.formBefore.left || y < user.formBefore.top ||
              x >= user.formBefore.left + user.formBefore.width || y >= user.formBefore.top + user.formBefore.height)
            continue;
          ++user.messagePixels;
          if (shown.At(x, y) != user.formBefore.At(x, y)) ++user.messagePixelsShown;
        }
      user.step = TReadOnlySettingsUser::Answered;
      screen_test::TypeChord({VK_RETURN}, 0);
      break;
    }
    default: break;
  }
  user.busy = false;
}

class ScreenReadOnlySettings : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
    DestroyForm();
    errors.clear();
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    screen_test::MovePointerAway();
    SetFileAttributesA(SettingsFile().c_str(), FILE_ATTRIBUTE_NORMAL);
    MainFormTest::TearDown();
    // The ended loop leaves the application terminating, which the skin's effects heed: a loop
    // without a main form only starts afresh, so the later tests meet a running program again.
    ASSERT_EQ(vcl::Application->MainForm(), nullptr);
    vcl::Application->Run();
  }
};

}  // namespace

TEST_F(ScreenReadOnlySettings, TheMessageComesOverTheWindowAndReturnEndsTheProgram) {
  const std::string settings = SettingsFile();
  const std::string kept = "; the user's own notes\r\n[User]\r\nOpenDialogBase.InitialDir=C:\\pictures\r\n";
  {
    HANDLE file = CreateFileA(settings.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, kept.data(), DWORD(kept.size()), &written, nullptr);
    CloseHandle(file);
  }
  const std::string before = ReadSettingsBytes(settings);
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(SetFileAttributesA(settings.c_str(), FILE_ATTRIBUTE_READONLY));

  // As the program starts: the main form made by the application, shown by its loop, every
  // error shown in the application's message box.
  vcl::Application->OnException = nullptr;
  const std::string title = vcl::Application->Title();
  vcl::Application->SetTitle("Mergeon");
  vcl::Application->CreateForm(form);
  ASSERT_EQ(vcl::Application->MainForm(), form);
  TReadOnlySettingsUser user;
  user.form = form->Handle();
  user.provider = skin::TsSkinProvider::FromForm(form);
  ASSERT_NE(user.provider, nullptr);
  readOnlySettingsUser = &user;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, ReadOnlySettingsUserTick);
  ASSERT_NE(timer, 0u);
  vcl::Application->Run();
  KillTimer(nullptr, timer);
  readOnlySettingsUser = nullptr;
  vcl::Application->SetTitle(title);
  // Anything reported from here on (after the window has gone) is collected, not shown.
  vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };

  // Steps: 0 the form did not come to the front, 1 the close button never showed the pointer,
  // 2 no message came while the form was shown, 3 Return did not answer it.
  ASSERT_EQ(user.step, TReadOnlySettingsUser::Answered) << "gave up at step " << int(user.gaveUpAt);
  EXPECT_EQ(user.caption, "Mergeon");
  // The form names its settings file without a folder; the box ends the sentence.
  EXPECT_EQ(user.message, "Unable to write to Mergeon.ini. " + vcl::SysErrorMessage(ERROR_ACCESS_DENIED) + ".");
  EXPECT_TRUE(user.formShownWithTheMessage);
  EXPECT_EQ(user.messageRepaintChanges, 0);
  EXPECT_EQ(user.formRepaintChanges, 0);
  // The display shows the message: most of its rectangle is no longer what the form showed.
  EXPECT_GT(user.messagePixelsShown, user.messagePixels / 2) << user.messagePixels;
  // Return closed the message, and the close went on: the program's loop ended.
  EXPECT_TRUE(vcl::Application->Terminated());
  EXPECT_TRUE(ThreadDialogs(GetCurrentThreadId()).empty());
  DestroyForm();
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(ReadSettingsBytes(settings), before);
}
