// A skinned combo box shows its focused face only while it has the keys: a notice of the focus
// coming that the focus itself does not follow (a form's focus change announced before the
// platform's, or overtaken by another), and every repaint after it, leave the plain face, as a
// full repaint draws it. Read from the X display; the captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skin/controls/combo_box.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/program_pump.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"

using namespace skin;
using namespace controls_test;

namespace {

class ScreenComboFaceKeys : public SkinnedFormOnScreen {};

TEST_F(ScreenComboFaceKeys, TheFocusedFaceShowsOnlyWhileTheBoxHasTheKeys) {
  for (const auto style : {"csDropDown", "csDropDownList"}) {
    const std::string name = std::string("combo-face-") + style;
    SCOPED_TRACE(name);
    form = std::make_unique<FormFromText>(
        std::string("  object Other: TsEdit\n    Left = 20\n    Top = 20\n    Width = 150\n    Height = 21\n"
                    "    TabOrder = 0\n  end\n"
                    "  object Box: TsComboBox\n    Left = 20\n    Top = 70\n    Width = 166\n    Height = 21\n"
                    "    Style = ") +
            style +
            "\n    ItemHeight = 13\n    TabOrder = 1\n"
            "    Items.Strings = (\n      'Normal'\n      'Multiply'\n      'Screen')\n    ItemIndex = 1\n  end\n",
        true);
    auto* other = form->Find<vcl::TWinControl>("Other");
    auto* box = form->Find<TsComboBox>("Box");
    ASSERT_TRUE(other && box);
    SetForegroundWindow(form->form->Handle());
    other->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return other->Focused(); }, 3000));
    // The box told that the focus comes while the keys stay where they are, then asked to
    // repaint as any change of its look asks.
    box->Perform(vcl::CM_ENTER, 0, 0);
    box->Invalidate();
    program_pump::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(box->Focused());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->form->Handle(), name + "-entered-unfocused"), 0);
    // The keys given to the box and taken back: the focused face comes and goes with them.
    box->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return box->Focused(); }, 3000));
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->form->Handle(), name + "-focused"), 0);
    other->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return other->Focused(); }, 3000));
    box->Invalidate();
    program_pump::PumpUntil([] { return false; }, 300);
    EXPECT_FALSE(box->Focused());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->form->Handle(), name + "-left"), 0);
    form.reset();
  }
}

// The keys leaving for another window take the focused face with them: a box with an edit has
// the keys in its edit, whose loss of them the box hears of from no focus message of its own, and
// its face composed while focused stayed on the screen, at every repaint, behind another window
// that had the keys. Compared with the face composed anew, as the box composes it for its state.
TEST_F(ScreenComboFaceKeys, TheFocusedFaceLeavesWithTheKeysForAnotherWindow) {
  for (const auto style : {"csDropDown", "csDropDownList"}) {
    const std::string name = std::string("combo-face-away-") + style;
    SCOPED_TRACE(name);
    form = std::make_unique<FormFromText>(
        std::string("  object Box: TsComboBox\n    Left = 20\n    Top = 20\n    Width = 166\n    Height = 21\n"
                    "    Style = ") + style + "\n    ItemHeight = 13\n    TabOrder = 0\n"
            "    Items.Strings = (\n      'Normal'\n      'Multiply')\n    ItemIndex = 1\n  end\n",
        true);
    auto* box = form->Find<TsComboBox>("Box");
    ASSERT_TRUE(box);
    SetForegroundWindow(form->form->Handle());
    box->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return box->Focused(); }, 3000));
    program_pump::PumpUntil([] { return false; }, 300);
    const screen_test::Capture focusedLook = screen_test::CaptureDisplayWindow(box->Handle());
    // Another window of the program takes the keys, and the box is asked to paint again.
    FormFromText away("  object Field: TsEdit\n    Left = 10\n    Top = 10\n    Width = 100\n    Height = 21\n  end\n",
                      true);
    away.form->SetBounds(form->form->Left() + form->form->Width() + 20, form->form->Top(), 200, 100);
    SetForegroundWindow(away.form->Handle());
    auto* field = away.Find<vcl::TWinControl>("Field");
    field->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return field->Focused(); }, 3000));
    EXPECT_FALSE(box->Focused());
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    program_pump::PumpUntil([] { return false; }, 300);
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture shown = screen_test::CaptureDisplayWindow(box->Handle());
    // The face composed anew for the box as it is now.
    box->SkinData()->Invalidate();
    program_pump::PumpUntil([] { return false; }, 300);
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture composed = screen_test::CaptureDisplayWindow(box->Handle());
    EXPECT_GT(screen_test::DifferingPixels(focusedLook, composed), 0) << "the focused face looks as the plain one";
    const int differing = screen_test::DifferingPixels(shown, composed);
    EXPECT_EQ(differing, 0);
    if (differing) {
      screen_test::SaveCapture(shown, name + "-shown");
      screen_test::SaveCapture(composed, name + "-composed");
    }
    form.reset();
  }
}

// The pointer's hot face goes with the pointer: a control shown over the box under the pointer
// takes the pointer from it, and the box, told that it left while the pointer was still inside
// its rectangle, kept its hot face after the pointer had gone and the cover with it.
TEST_F(ScreenComboFaceKeys, TheHotFaceLeavesWithThePointerUnderACover) {
  form = std::make_unique<FormFromText>(
      "  object Other: TsEdit\n    Left = 20\n    Top = 80\n    Width = 150\n    Height = 21\n    TabOrder = 0\n  end\n"
      "  object Box: TsComboBox\n    Left = 20\n    Top = 20\n    Width = 166\n    Height = 21\n    ItemHeight = 13\n"
      "    TabOrder = 1\n    Items.Strings = (\n      'Normal'\n      'Multiply')\n    ItemIndex = 1\n  end\n"
      "  object Cover: TsPanel\n    Left = 10\n    Top = 10\n    Width = 200\n    Height = 45\n    Visible = False\n  end\n",
      true);
  auto* other = form->Find<vcl::TWinControl>("Other");
  auto* box = form->Find<TsComboBox>("Box");
  auto* cover = form->Find<vcl::TWinControl>("Cover");
  ASSERT_TRUE(other && box && cover);
  SetForegroundWindow(form->form->Handle());
  other->SetFocus();
  ASSERT_TRUE(program_pump::PumpUntil([&] { return other->Focused(); }, 3000));
  screen_test::MovePointerAway();
  const auto pointerOn = [&](vcl::TControl* control) {
    return program_pump::PumpUntil(
        [&] {
          vcl::Application->DoMouseIdle();
          return vcl::Application->MouseControl() == control;
        },
        3000);
  };
  ASSERT_TRUE(pointerOn(nullptr));
  program_pump::PumpUntil([] { return false; }, 300);
  screen_test::WaitUntilDrawnOnDisplay();
  const screen_test::Capture plain = screen_test::CaptureDisplayWindow(box->Handle());
  RECT r{};
  GetWindowRect(box->Handle(), &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ASSERT_TRUE(pointerOn(box));
  cover->SetVisible(true);
  ASSERT_TRUE(pointerOn(cover));
  screen_test::MovePointerAway();
  ASSERT_TRUE(pointerOn(nullptr));
  cover->SetVisible(false);
  program_pump::PumpUntil([] { return false; }, 300);
  screen_test::WaitUntilDrawnOnDisplay();
  const screen_test::Capture shown = screen_test::CaptureDisplayWindow(box->Handle());
  const int differing = screen_test::DifferingPixels(plain, shown);
  EXPECT_EQ(differing, 0) << "the box kept its hot face with the pointer gone";
  if (differing) {
    screen_test::SaveCapture(plain, "combo-face-cover-plain");
    screen_test::SaveCapture(shown, "combo-face-cover-shown");
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->form->Handle(), "combo-face-cover-after"), 0);
}

}  // namespace
