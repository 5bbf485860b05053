// What the display shows of a skinned push button disabled while its face fades (its own click
// disables the program's "New Image"), under the X11 driver on the virtual display of
// tools/x11-test (skipped elsewhere): the button shows its disabled look, not the hot or pressed
// face the fade was drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/controls/bit_button.h"
#include "skin/controls/button.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"

using namespace skin;
using namespace controls_test;

namespace {

class ScreenButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    manager = LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
  }
  void TearDown() override {
    SetCursorPos(1270, 790);
    form.reset();
    manager.reset();
  }
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<FormFromText> form;
};

RECT ButtonScreenRect(vcl::TWinControl* button) {
  RECT r{};
  GetWindowRect(button->Handle(), &r);
  return r;
}

// The display's pixels of the button now, and once it has painted itself afresh: the same when
// the display shows what the button's state asks for.
int DifferingFromAFreshPaint(vcl::TWinControl* button, const std::string& shotName) {
  const RECT r = ButtonScreenRect(button);
  const screen_test::Capture shown = screen_test::CaptureDisplay(r);
  if (shown.Empty()) return -1;
  screen_test::SaveCapture(shown, shotName);
  button->Invalidate();
  UpdateWindow(button->Handle());
  screen_test::Pump(300);
  const screen_test::Capture fresh = screen_test::CaptureDisplay(r);
  if (fresh.pixels.size() != shown.pixels.size()) return -1;
  int differing = 0;
  for (size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != fresh.pixels[i];
  return differing;
}

TEST_F(ScreenButtons, AButtonDisabledWhileItsFaceFadesShowsDisabled) {
  // As in the program: the buttons on a skinned panel of the form.
  form = std::make_unique<FormFromText>(
      "  object Bar: TsPanel\n    Left = 10\n    Top = 10\n    Width = 380\n    Height = 41\n"
      "    SkinData.SkinSection = 'PANEL'\n  end\n",
      true);
  auto* bar = form->Find<vcl::TWinControl>("Bar");
  vcl::TButton* buttons[] = {vcl::New<TsButton>(form->form.get()), vcl::New<TsBitBtn>(form->form.get())};
  for (int i = 0; i < 2; ++i) {
    buttons[i]->SetParent(bar);
    buttons[i]->SetBounds(10 + 100 * i, 8, 75, 25);
    buttons[i]->SetCaption("New Image");
  }
  SetForegroundWindow(form->form->Handle());
  screen_test::Pump(400);
  enum class Cause { MouseEnter, ItsOwnClick };
  for (vcl::TButton* button : buttons)
    for (Cause cause : {Cause::MouseEnter, Cause::ItsOwnClick}) {
      SCOPED_TRACE(std::string(button->ClassName()) +
                   (cause == Cause::MouseEnter ? ", disabled as the mouse came" : ", disabled by its own click"));
      button->SetEnabled(true);
      screen_test::Pump(300);
      if (cause == Cause::MouseEnter) {
        // The face starts fading to hot and the button is disabled at once.
        button->Perform(vcl::CM_MOUSEENTER, 0, 0);
        button->SetEnabled(false);
      } else {
        // The pointer comes over the button and clicks at once; the click disables it.
        button->OnClick = [button](vcl::TObject*) { button->SetEnabled(false); };
        const RECT r = ButtonScreenRect(button);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        INPUT input[2]{};
        input[0].type = input[1].type = INPUT_MOUSE;
        input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, input, sizeof(INPUT));
      }
      screen_test::Pump(1200);
      ASSERT_FALSE(button->Enabled());
      EXPECT_EQ(DifferingFromAFreshPaint(button, "button-disabled-while-fading"), 0)
          << "the display kept the face the fade drew before the button was disabled";
      button->OnClick = nullptr;
      SetCursorPos(1270, 790);
      button->Perform(vcl::CM_MOUSELEAVE, 0, 0);
    }
}

}  // namespace
