// What the display shows of skinned forms as the showcases build them, under the X11 driver on
// the virtual display of tools/x11-test (skipped elsewhere): a form of skinned controls given
// a skin provider shows the skin's title bar, not the platform's; the calculator dropped from
// a numeric edit shows every key inside its panel, with no black area; a push button disabled
// while its face fades (its own click disables the program's "New Image") shows its disabled
// face, not the hot or pressed one the fade was drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "skin/controls/bit_button.h"
#include "skin/controls/button.h"
#include "skin/controls/calc_form.h"
#include "skin/controls/num_edit.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/window_fit.h"
#include "vcl/stdctrls/buttons.h"

using namespace skin;
using namespace controls_test;

namespace {

class ScreenShowcase : public SkinnedFormOnScreen {
 protected:
  // A shown form with a numeric edit, its frame skinned or left to the platform.
  TsCustomNumEdit* ShowFormWithNumEdit(bool skinnedFrame) {
    form = std::make_unique<FormFromText>("", skinnedFrame);
    auto* edit = vcl::New<TsCustomNumEdit>(form->form.get());
    edit->SetParent(form->form.get());
    edit->SetBounds(20, 20, 120, 21);
    edit->SetValue(42);
    SetForegroundWindow(form->form->Handle());
    EXPECT_TRUE(screen_test::WaitUntilDisplayStill(form->form->Handle())) << "the form did not settle on the display";
    return edit;
  }
};

// The share of a form's title bar that the display shows in the platform's caption colours.
double ShowcasePlatformCaptionShare(const screen_test::Capture& shot, HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  const RECT title{r.left + 8, r.top + 4, r.right - 8, r.top + GetSystemMetrics(SM_CYCAPTION)};
  double share = 0;
  for (int colour : {COLOR_ACTIVECAPTION, COLOR_GRADIENTACTIVECAPTION, COLOR_INACTIVECAPTION,
                     COLOR_GRADIENTINACTIVECAPTION})
    share += shot.ShareOf(screen_test::Rgb(GetSysColor(colour)), title);
  return share;
}

TEST_F(ScreenShowcase, FormWithAProviderShowsTheSkinsTitleBar) {
  struct Case {
    const char* name;
    bool skinnedFrame;
  } cases[] = {{"platform frame", false}, {"skinned frame", true}};
  double shares[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cases[i].name);
    ShowFormWithNumEdit(cases[i].skinnedFrame);
    screen_test::Capture shot = screen_test::CaptureDisplayWindow(form->form->Handle());
    ASSERT_FALSE(shot.Empty());
    screen_test::SaveCapture(shot, std::string("showcase-") + (cases[i].skinnedFrame ? "skinned" : "platform"));
    shares[i] = ShowcasePlatformCaptionShare(shot, form->form->Handle());
    form.reset();
    screen_test::WaitUntilQueueHandled();
  }
  // The platform's own bar is what the measure finds; the skinned form shows none of it.
  EXPECT_GT(shares[0], 0.3);
  EXPECT_LT(shares[1], 0.05);
}

// A control's rectangle on the screen, windowless or not.
RECT ShowcaseScreenRectOf(const vcl::TControl* control) {
  POINT origin{0, 0};
  ClientToScreen(control->Parent()->Handle(), &origin);
  return RECT{origin.x + control->Left(), origin.y + control->Top(), origin.x + control->Left() + control->Width(),
              origin.y + control->Top() + control->Height()};
}

TEST_F(ScreenShowcase, DroppedCalculatorShowsEveryKeyInsideItsPanel) {
  TsCustomNumEdit* edit = ShowFormWithNumEdit(true);
  edit->ButtonClick();
  auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(screen_test::WaitUntilDisplayStill(calc->Handle())) << "the dropped calculator did not settle";
  screen_test::Capture shot = screen_test::CaptureDisplayWindow(calc->Handle());
  ASSERT_FALSE(shot.Empty());
  screen_test::SaveCapture(shot, "showcase-calculator");
  RECT window{};
  GetWindowRect(calc->Handle(), &window);
  int black = 0;
  for (uint32_t pixel : shot.pixels) black += screen_test::NearlyBlack(pixel);
  EXPECT_EQ(black, 0) << "a black area in the calculator";

  auto* keys = dynamic_cast<vcl::TPanel*>(calc->DisplayPanel()->Parent());
  ASSERT_NE(keys, nullptr);
  RECT inside = ShowcaseScreenRectOf(keys);
  const int frame = keys->BorderWidth();
  InflateRect(&inside, -frame, -frame);
  int keysRight = 0, keysTop = inside.bottom;
  for (int i = 0; i < keys->ControlCount(); ++i) {
    auto* key = dynamic_cast<vcl::TSpeedButton*>(keys->Controls(i));
    if (!key || !key->Visible()) continue;
    const RECT r = ShowcaseScreenRectOf(key);
    keysRight = std::max<int>(keysRight, r.right);
    keysTop = std::min<int>(keysTop, r.top);
    EXPECT_GE(shot.ColourCount(r), 2) << key->Caption() << ": its caption does not show";
    EXPECT_LE(r.right, inside.right) << key->Caption();
    EXPECT_LE(r.bottom, inside.bottom) << key->Caption();
  }
  // Between the right-hand keys and the panel's border the panel shows its own colour alone.
  const RECT margin{keysRight, keysTop, inside.right, inside.bottom};
  ASSERT_GT(margin.right, margin.left);
  EXPECT_EQ(shot.ColourCount(margin), 1);
  calc->Close();
}

// A numeric edit at the foot of the work area, as in a form the user moved there: the calculator
// has no room below it and drops up, whole on the screen and clear of the edit.
TEST_F(ScreenShowcase, DroppedCalculatorAtTheScreensFootOpensAboveTheEdit) {
  TsCustomNumEdit* edit = ShowFormWithNumEdit(true);
  const RECT area = screen_test::PrimaryWorkArea();
  vcl::TForm* owner = form->form.get();
  owner->SetTop(area.bottom - owner->Height());
  edit->SetTop(owner->ClientHeight() - edit->Height() - 4);
  screen_test::WaitUntilDisplayStill(owner->Handle());
  edit->ButtonClick();
  auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(screen_test::WaitUntilDisplayStill(calc->Handle())) << "the dropped calculator did not settle";
  for (const std::string& fault : screen_test::WindowFitFaults(calc->Handle())) ADD_FAILURE() << fault;
  RECT dropped{}, field{};
  GetWindowRect(calc->Handle(), &dropped);
  GetWindowRect(edit->Handle(), &field);
  EXPECT_LE(dropped.bottom, field.top) << "the calculator covers the edit";
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(calc->Handle(), "showcase-calculator-up"), 0);
  calc->Close();
}

// On a desktop whose second monitor lies left of the primary (negative coordinates; the row in
// tests/CMakeLists.txt gives it), a numeric edit near that monitor's left edge: the calculator
// drops below the edit, whole on the edit's monitor, not pulled over onto the primary.
class DesktopMonitorCalculator : public ScreenShowcase {};

TEST_F(DesktopMonitorCalculator, DroppedOnAMonitorLeftOfThePrimaryItOpensUnderItsEdit) {
  const POINT leftOfPrimary{-10, 100};
  MONITORINFO left{};
  left.cbSize = sizeof left;
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(leftOfPrimary, MONITOR_DEFAULTTONULL), &left))
      << "no monitor left of the primary on this desktop";
  TsCustomNumEdit* edit = ShowFormWithNumEdit(true);
  vcl::TForm* owner = form->form.get();
  owner->SetBounds(left.rcWork.left + 10, left.rcWork.top + 100, owner->Width(), owner->Height());
  edit->SetLeft(4);
  screen_test::WaitUntilDisplayStill(owner->Handle());
  edit->ButtonClick();
  auto* calc = dynamic_cast<TsCalcForm*>(edit->Popup());
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(screen_test::WaitUntilDisplayStill(calc->Handle())) << "the dropped calculator did not settle";
  RECT dropped{}, field{};
  GetWindowRect(calc->Handle(), &dropped);
  GetWindowRect(edit->Handle(), &field);
  EXPECT_TRUE(dropped.left >= left.rcWork.left && dropped.right <= left.rcWork.right &&
              dropped.top >= left.rcWork.top && dropped.bottom <= left.rcWork.bottom)
      << "the calculator (" << dropped.left << "," << dropped.top << " - " << dropped.right << "," << dropped.bottom
      << ") is not on the edit's monitor";
  EXPECT_EQ(dropped.top, field.bottom);
  EXPECT_TRUE(dropped.left < field.right && dropped.right > field.left) << "the calculator is not under its edit";
  // Both monitors around the edit, to look at (kept with MERGEON_SCREEN_SHOTS).
  screen_test::SaveCapture(screen_test::CaptureDisplay(RECT{left.rcMonitor.left, left.rcMonitor.top, 400, 500}),
                           "showcase-calculator-left-monitor-desktop");
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(calc->Handle(), "showcase-calculator-left-monitor"), 0);
  calc->Close();
}

RECT ButtonScreenRect(vcl::TWinControl* button) {
  RECT r{};
  GetWindowRect(button->Handle(), &r);
  return r;
}

// The display's pixels of the button now, and once it has painted itself afresh: the same when
// the display shows what the button's state asks for.
int DifferingFromAFreshPaint(vcl::TWinControl* button, const std::string& shotName) {
  const RECT r = ButtonScreenRect(button);
  // The button's face has stopped changing (a fade has run its course) before it is read.
  EXPECT_TRUE(screen_test::WaitUntilDisplayStill(button->Handle())) << "the button did not settle on the display";
  const screen_test::Capture shown = screen_test::CaptureDisplay(r);
  if (shown.Empty()) return -1;
  screen_test::SaveCapture(shown, shotName);
  button->Invalidate();
  UpdateWindow(button->Handle());
  screen_test::WaitUntilDrawnOnDisplay();
  const screen_test::Capture fresh = screen_test::CaptureDisplay(r);
  if (fresh.pixels.size() != shown.pixels.size()) return -1;
  int differing = 0;
  for (size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != fresh.pixels[i];
  return differing;
}

TEST_F(ScreenShowcase, AButtonDisabledWhileItsFaceFadesShowsDisabled) {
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
  screen_test::WaitUntilShownInFront(form->form->Handle());
  enum class Cause { MouseEnter, ItsOwnClick };
  for (vcl::TButton* button : buttons)
    for (Cause cause : {Cause::MouseEnter, Cause::ItsOwnClick}) {
      SCOPED_TRACE(std::string(button->ClassName()) +
                   (cause == Cause::MouseEnter ? ", disabled as the mouse came" : ", disabled by its own click"));
      button->SetEnabled(true);
      screen_test::WaitUntilQueueHandled();
      if (cause == Cause::MouseEnter) {
        // The face starts fading to hot and the button is disabled at once.
        button->Perform(vcl::CM_MOUSEENTER, 0, 0);
        button->SetEnabled(false);
      } else {
        // The pointer comes over the button and clicks at once; the click disables it.
        button->OnClick = [button](vcl::TObject*) { button->SetEnabled(false); };
        const RECT r = ButtonScreenRect(button);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        screen_test::PressAndReleaseLeft();
      }
      // The fade's whole run: whatever it would still draw over the disabled face, it has drawn.
      screen_test::Pump(1200);
      ASSERT_FALSE(button->Enabled());
      EXPECT_EQ(DifferingFromAFreshPaint(button, "button-disabled-while-fading"), 0)
          << "the display kept the face the fade drew before the button was disabled";
      button->OnClick = nullptr;
      screen_test::MovePointerAway();
      button->Perform(vcl::CM_MOUSELEAVE, 0, 0);
    }
}

}  // namespace
