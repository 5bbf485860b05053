// A label lying over a skinned speed button, as the display shows it under the X11 driver (skipped
// elsewhere): the label stays on top of the button when the button shows itself at once (its
// refresh, the frames of its hover fade, the press), and after each of these the display equals
// what a full repaint of the form shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "skin/controls/speed_button.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;
using namespace controls_test;

namespace {

// Handles messages as the program's loop does, with its idle step that tells controls the mouse
// came or went.
void RunLoopFor(int milliseconds) {
  const DWORD start = GetTickCount();
  do {
    vcl::Application->ProcessMessages();
    vcl::Application->DoMouseIdle();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  } while (int(GetTickCount() - start) < milliseconds);
}

// The pointer moves as a user moves it: through the display when it can, else the platform's input.
void MovePointer(int x, int y) {
  if (display_input::Available()) {
    display_input::MovePointerTo({x, y});
    return;
  }
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
  input.mi.dy = y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof(input));
}

class ScreenSpeedButtonOverlap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    manager = LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    form = std::make_unique<FormFromText>("", true);
    button = vcl::New<TsSpeedButton>(form->form.get());
    button->SetParent(form->form.get());
    button->SetBounds(30, 30, 140, 44);
    // Made after the button, so the form paints it over the button.
    label = new vcl::TLabel(form->form.get());
    label->SetParent(form->form.get());
    label->SetTransparent(true);
    label->Font()->SetColor(vcl::clRed);
    label->Font()->SetSize(12);
    label->SetCaption("WWWWWW");
    label->SetBounds(40, 38, 100, 24);
    SetForegroundWindow(form->form->Handle());
    screen_test::WaitUntilShownInFront(form->form->Handle());
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    form.reset();
    manager.reset();
  }

  RECT ButtonOnScreen() const {
    POINT origin{0, 0};
    ClientToScreen(form->form->Handle(), &origin);
    return RECT{origin.x + button->Left(), origin.y + button->Top(), origin.x + button->Left() + button->Width(),
                origin.y + button->Top() + button->Height()};
  }

  // Pixels of the label's red text the display shows over the button.
  int RedShown(const std::string& shotName) const {
    const screen_test::Capture shot = screen_test::CaptureDisplay(ButtonOnScreen());
    screen_test::SaveCapture(shot, shotName);
    int red = 0;
    for (uint32_t p : shot.pixels) red += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 80 && (p & 0xFF) < 80;
    return red;
  }

  // Pixels that differ between what the display shows of the button now and after a full
  // repaint of the form.
  int DifferingFromAFullRepaint(const std::string& shotName) const {
    const RECT r = ButtonOnScreen();
    const screen_test::Capture shown = screen_test::CaptureDisplay(r);
    screen_test::SaveCapture(shown, shotName);
    RedrawWindow(form->form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture fresh = screen_test::CaptureDisplay(r);
    screen_test::SaveCapture(fresh, shotName + "-repainted");
    if (shown.Empty() || fresh.pixels.size() != shown.pixels.size()) return -1;
    int differing = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != fresh.pixels[i];
    return differing;
  }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<FormFromText> form;
  TsSpeedButton* button = nullptr;
  vcl::TLabel* label = nullptr;
};

TEST_F(ScreenSpeedButtonOverlap, ALabelOverTheButtonStaysThroughItsRefreshes) {
  const int before = RedShown("overlap-before");
  ASSERT_GT(before, 40) << "the label does not show over the button at all";
  struct Step {
    const char* what;
    void (*act)(TsSpeedButton*);
  } steps[] = {
      {"the button shows itself at once", [](TsSpeedButton* b) { b->UpdateView(); }},
      {"a new look composed and shown", [](TsSpeedButton* b) { b->SetTextOffset(1); }},
      {"pressed down", [](TsSpeedButton* b) {
         b->SetGroupIndex(1);
         b->SetAllowAllUp(true);
         b->SetDown(true);
       }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act(button);
    EXPECT_GT(RedShown(std::string("overlap-") + step.what), before / 2) << "at once";
    screen_test::WaitUntilQueueHandled();
    EXPECT_GT(RedShown(std::string("overlap-later-") + step.what), before / 2) << "once the messages are handled";
    EXPECT_EQ(DifferingFromAFullRepaint(std::string("overlap-") + step.what), 0);
  }
}

TEST_F(ScreenSpeedButtonOverlap, ALabelOverTheButtonStaysThroughTheHoverFade) {
  const int before = RedShown("fade-before");
  ASSERT_GT(before, 40);
  const RECT r = ButtonOnScreen();
  // The pointer comes over the button's free corner (off the label); the face fades to hot.
  MovePointer(r.right - 4, r.bottom - 3);
  ASSERT_TRUE(screen_test::PumpUntil(
      [&] {
        vcl::Application->DoMouseIdle();
        return vcl::Application->MouseControl() == button;
      },
      2000));
  int least = before;
  for (int i = 0; i < 12; ++i) {
    RunLoopFor(20);
    least = std::min(least, RedShown("fade-frame-" + std::to_string(i)));
  }
  EXPECT_GT(least, before / 2) << "the label vanished during the fade";
  RunLoopFor(400);
  EXPECT_EQ(DifferingFromAFullRepaint("fade-hot"), 0);
  // And back out: the fade to the normal face.
  MovePointer(1270, 790);
  least = before;
  for (int i = 0; i < 12; ++i) {
    RunLoopFor(20);
    least = std::min(least, RedShown("fade-out-frame-" + std::to_string(i)));
  }
  EXPECT_GT(least, before / 2) << "the label vanished during the fade out";
  RunLoopFor(400);
  EXPECT_EQ(DifferingFromAFullRepaint("fade-normal"), 0);
}

}  // namespace
