// An adapted check box or radio button clicked after a click into an edit, on a real display
// (skipped elsewhere): once the pointer has left, the display shows what a full repaint of the
// form shows, the focus frame included, on a form and inside a group box.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/stdctrls/stdctrls.h"

namespace {

POINT ScreenCentreOf(vcl::TWinControl* control) {
  POINT centre{control->Width() / 2, control->Height() / 2};
  ClientToScreen(control->Handle(), &centre);
  return centre;
}

using ScreenCheckBoxClick = adapter_test::ScreenSkinAndFormTest;

}  // namespace

TEST_F(ScreenCheckBoxClick, ClickAfterAnEditShowsWhatAFullRepaintShows) {
  LoadSkinAndMakeForm(380, 200);
  form->SetBounds(60, 40, 380, 200);
  form->SetCaption("Check box click");
  auto* edit = new vcl::TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetBounds(16, 16, 160, 24);
  auto* check = new vcl::TCheckBox(form.get());
  check->SetParent(form.get());
  check->SetBounds(16, 56, 120, 20);
  check->SetCaption("Check box");
  auto* radio = new vcl::TRadioButton(form.get());
  radio->SetParent(form.get());
  radio->SetBounds(16, 90, 140, 20);
  radio->SetCaption("Radio button");
  auto* group = new vcl::TGroupBox(form.get());
  group->SetParent(form.get());
  group->SetBounds(190, 10, 170, 120);
  group->SetCaption("Group");
  auto* grouped = new vcl::TCheckBox(form.get());
  grouped->SetParent(group);
  grouped->SetBounds(12, 40, 140, 20);
  grouped->SetCaption("Grouped check box");
  adapter_test::AdaptFormControls(form.get(), manager.get());
  form->Show();
  SetForegroundWindow(form->Handle());
  screen_test::WaitUntilShownInFront(form->Handle());

  struct TClickedButton {
    const char* name;
    vcl::TWinControl* control;
  } buttons[] = {{"check-box", check}, {"radio-button", radio}, {"grouped", grouped}, {"check-box-again", check}};
  for (const TClickedButton& b : buttons) {
    SCOPED_TRACE(b.name);
    screen_test::ClickAt(ScreenCentreOf(edit), 30, 200);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == edit->Handle(); }, 2000));
    screen_test::ClickAt(ScreenCentreOf(b.control), 30, 300);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == b.control->Handle(); }, 2000));
    screen_test::MovePointerAway();
    // What the pointer's leaving and the focus's move paint has settled on the display.
    EXPECT_TRUE(screen_test::WaitUntilDisplayStill(form->Handle())) << "the form did not settle on the display";
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("check-click-") + b.name), 0);
  }
}
