// A maximised skinned form minimised and restored by another process, as a task bar does it:
// ShowWindow from outside, which the form's thread only hears as the state change itself. The
// form comes back maximised, and its title buttons show what a full repaint shows (the minimise
// glyph as dark as restore and close), three times over, for the program's main form and for a
// plain skinned form. Read from the X display; the captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skin/forms/skin_provider.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace app_test;

namespace {

// What the peer process is told: the window to act on, and the event the test sets once it has
// seen the window minimised.
constexpr char kOutsideShowWindowVariable[] = "MERGEON_OUTSIDE_SHOW_WINDOW";
constexpr char kOutsideShowEventVariable[] = "MERGEON_OUTSIDE_SHOW_EVENT";

std::string OutsideShowVariable(const char* name) {
  char value[128] = {};
  const DWORD size = GetEnvironmentVariableA(name, value, sizeof value);
  return size > 0 && size < sizeof value ? std::string(value, size) : std::string();
}

struct TOutsideShowHandle {
  HANDLE handle;
  explicit TOutsideShowHandle(HANDLE h) : handle(h) {}
  ~TOutsideShowHandle() {
    if (handle) CloseHandle(handle);
  }
  TOutsideShowHandle(const TOutsideShowHandle&) = delete;
  TOutsideShowHandle& operator=(const TOutsideShowHandle&) = delete;
};

// The other process: minimises the window, waits until the test has seen it minimised, then
// restores it. Run only by ScreenOutsideRestore, which starts this program again for it.
TEST(OutsideShowPeer, DISABLED_MinimisesThenRestoresTheWindow) {
  const std::string window = OutsideShowVariable(kOutsideShowWindowVariable);
  const std::string event = OutsideShowVariable(kOutsideShowEventVariable);
  if (window.empty() || event.empty()) GTEST_SKIP() << "started by ScreenOutsideRestore";
  HWND target = reinterpret_cast<HWND>(uintptr_t(std::stoull(window)));
  ASSERT_TRUE(IsWindow(target));
  TOutsideShowHandle restore(OpenEventA(SYNCHRONIZE, FALSE, event.c_str()));
  ASSERT_NE(restore.handle, nullptr);
  ShowWindow(target, SW_MINIMIZE);
  ASSERT_EQ(WaitForSingleObject(restore.handle, 20000), WAIT_OBJECT_0) << "the test did not see the minimise";
  ShowWindow(target, SW_RESTORE);
}

class ScreenOutsideRestore : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MainFormTest::SetUp();
    // As the program makes it: the application's main form.
    DestroyForm();
    vcl::Application->CreateForm(form);
    form->Show();
    vcl::Application->ProcessMessages();
  }
  void TearDown() override {
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
    MainFormTest::TearDown();
  }

  // Another process minimises the window and, once this one has seen it minimised, restores it;
  // this thread handles its messages meanwhile, as the program's loop does.
  void MinimiseAndRestoreFromOutside(HWND wnd) {
    const std::string event = "MergeonOutsideShow-" + std::to_string(GetCurrentProcessId());
    TOutsideShowHandle restore(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
    ASSERT_NE(restore.handle, nullptr);
    const std::string program = vcl::ParamStr(0);
    ASSERT_FALSE(program.empty());
    // The program's own module, not the launcher script beside it.
    std::string command = std::string("\"") + program +
                          ".so\" --gtest_also_run_disabled_tests --gtest_filter=OutsideShowPeer.*";
    SetEnvironmentVariableA(kOutsideShowWindowVariable, std::to_string(uintptr_t(wnd)).c_str());
    SetEnvironmentVariableA(kOutsideShowEventVariable, event.c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION peer{};
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &peer);
    SetEnvironmentVariableA(kOutsideShowWindowVariable, nullptr);
    SetEnvironmentVariableA(kOutsideShowEventVariable, nullptr);
    ASSERT_TRUE(started) << command << ": " << GetLastError();
    TOutsideShowHandle process(peer.hProcess), thread(peer.hThread);
    const auto peerEnded = [&] { return WaitForSingleObject(process.handle, 0) == WAIT_OBJECT_0; };
    EXPECT_TRUE(screen_test::PumpUntil([&] { return IsIconic(wnd) || peerEnded(); }, 30000));
    EXPECT_TRUE(IsIconic(wnd));
    screen_test::WaitUntilQueueHandled();
    SetEvent(restore.handle);
    ASSERT_TRUE(screen_test::PumpUntil(peerEnded, 30000));
    DWORD code = 1;
    GetExitCodeProcess(process.handle, &code);
    EXPECT_EQ(code, 0u) << "the peer could not act on the window";
    EXPECT_TRUE(screen_test::PumpUntil([&] { return !IsIconic(wnd) && IsWindowVisible(wnd); }, 3000));
  }

  // Maximised, minimised and restored from outside three times: each time the form is zoomed
  // again and shows what a full repaint shows.
  void ExpectRestoredAsARepaintShows(vcl::TForm* shown, const std::string& name) {
    HWND wnd = shown->Handle();
    shown->SetWindowState(vcl::wsMaximized);
    SetForegroundWindow(wnd);
    screen_test::WaitUntilShownInFront(wnd);
    ASSERT_TRUE(IsZoomed(wnd));
    for (int round = 1; round <= 3; ++round) {
      const std::string roundName = name + "-" + std::to_string(round);
      SCOPED_TRACE(roundName);
      MinimiseAndRestoreFromOutside(wnd);
      EXPECT_TRUE(IsZoomed(wnd));
      EXPECT_EQ(shown->WindowState(), vcl::wsMaximized);
      screen_test::MovePointerAway();
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, roundName), 0);
    }
  }
};

TEST_F(ScreenOutsideRestore, TheMainFormShowsItsTitleButtonsAsARepaintDoes) {
  ExpectRestoredAsARepaintShows(form, "outside-restore-main-form");
}

TEST_F(ScreenOutsideRestore, APlainSkinnedFormShowsItsTitleButtonsAsARepaintDoes) {
  auto plain = std::make_unique<vcl::TForm>(nullptr);
  plain->SetBounds(60, 60, 400, 300);
  plain->SetCaption("Skinned");
  vcl::New<skin::TsSkinProvider>(plain.get());
  // A control near its far corner: the form shows scroll bars while it is too small for it.
  auto* button = new vcl::TButton(plain.get());
  button->SetParent(plain.get());
  button->SetBounds(280, 200, 90, 26);
  button->SetCaption("Button");
  plain->Show();
  vcl::Application->ProcessMessages();
  ExpectRestoredAsARepaintShows(plain.get(), "outside-restore-plain-form");
  plain.reset();
  vcl::Application->ProcessMessages();
}

}  // namespace
