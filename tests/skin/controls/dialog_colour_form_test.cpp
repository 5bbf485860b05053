// The skinned colour dialog: with a skin manager TsColorDialog shows its own picker form,
// answered here through its real window, and returns the colour and the custom colours; the
// picker's fields, gradient, field and palettes keep each other up to date.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "skin/controls/colour_dialog_form.h"
#include "skin/controls/skinned_dialogs.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "vcl/graphics/colours.h"

using namespace skin;
using namespace controls_test;

namespace {

TsColorDialogForm* FormOfWindow(HWND wnd) {
  for (int i = 0; i < vcl::Application->ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TsColorDialogForm*>(vcl::Application->Components(i)))
      if (form->HandleAllocated() && form->Handle() == wnd) return form;
  return nullptr;
}

class ColourFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = LoadInternalSkin();
    form = std::make_unique<FormFromText>("  object ColorDialogNew: TsColorDialog\n  end\n");
    dialog = form->Find<TsColorDialog>("ColorDialogNew");
  }
  void TearDown() override {
    form.reset();
    manager.reset();
  }
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<FormFromText> form;
  TsColorDialog* dialog = nullptr;
};

TEST_F(ColourFormTest, TypedRedIsReturnedAndCustomColoursKeepThePlatformFormat) {
  dialog->SetColor(vcl::TColor(0x00FF00));
  dialog->CustomColors()->Add("ColorA=0000ff");  // red
  bool fullWidth = false, defineDisabled = false;
  std::string red;
  DialogAnswerer answerer(
      [&](HWND wnd) {
        TsColorDialogForm* picker = FormOfWindow(wnd);
        if (!picker) return false;
        fullWidth = picker->Width() == 541;
        defineDisabled = !picker->sBitBtn4->Enabled();
        // The fields were filled from the dialog's colour; the custom cell holds the platform's red.
        red = picker->sREdit->Text();
        // Typed as a user types: everything selected, then the digits.
        PostMessageA(picker->sREdit->Handle(), EM_SETSEL, 0, -1);
        for (char c : std::string("200")) PostMessageA(picker->sREdit->Handle(), WM_CHAR, c, 1);
        PressButton(picker->sBitBtn1->Handle());
        return true;
      },
      {"TsColorDialogForm"});
  ASSERT_TRUE(dialog->Execute());
  EXPECT_TRUE(fullWidth);
  EXPECT_TRUE(defineDisabled);
  EXPECT_EQ(red, "0");
  EXPECT_EQ(dialog->Color(), vcl::TColor(0x00FFC8));
  EXPECT_EQ(dialog->CustomColors()->Values("ColorA"), "0000FF");
  EXPECT_EQ(dialog->CustomColors()->Count(), 16);
}

TEST_F(ColourFormTest, CancelLeavesTheColour) {
  dialog->SetColor(vcl::TColor(0x123456));
  dialog->SetOptions({});
  bool narrow = false;
  DialogAnswerer answerer(
      [&](HWND wnd) {
        TsColorDialogForm* picker = FormOfWindow(wnd);
        if (!picker) return false;
        narrow = picker->Width() == 235 && picker->sBitBtn4->Enabled();
        PressButton(picker->sBitBtn2->Handle());
        return true;
      },
      {"TsColorDialogForm"});
  EXPECT_FALSE(dialog->Execute());
  EXPECT_TRUE(narrow);
  EXPECT_EQ(dialog->Color(), vcl::TColor(0x123456));
}

TEST_F(ColourFormTest, StandardDlgShowsThePlatformDialog) {
  dialog->SetStandardDlg(true);
  DialogAnswerer answerer([](HWND dlg) {
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(dialog->Execute());
  ASSERT_FALSE(answerer.ClassNames().empty());
  EXPECT_EQ(answerer.ClassNames()[0], "#32770");
}

// ---- The picker's parts, driven directly ----

// The dialog freed by its own OnShow or OnClose, in the picker or the platform's dialog:
// Execute answers false and touches nothing more; freed as it shows, the dialog goes by itself.
TEST_F(ColourFormTest, ADialogFreedByItsShowOrCloseEventEndsItsExecute) {
  for (bool standard : {false, true}) {
    for (bool onClose : {false, true}) {
      SCOPED_TRACE(std::string(standard ? "the platform's dialog" : "the picker") +
                   (onClose ? ", freed by OnClose" : ", freed by OnShow"));
      auto* freed = new TsColorDialog(nullptr);
      freed->SetStandardDlg(standard);
      int events = 0;
      auto freeIt = [&](vcl::TObject*) {
        if (events++ == 0) delete freed;
      };
      if (onClose)
        freed->OnClose = freeIt;
      else
        freed->OnShow = freeIt;
      bool accepted = true;
      {
        // Closes a dialog still up; one freed as it shows has gone by itself.
        DialogAnswerer answerer(
            [](HWND wnd) {
              if (!IsWindow(wnd)) return true;
              if (TsColorDialogForm* picker = FormOfWindow(wnd))
                PressButton(picker->sBitBtn2->Handle());
              else
                PressDialogButton(wnd, IDCANCEL);
              return true;
            },
            {"TsColorDialogForm"});
        accepted = freed->Execute();
      }
      EXPECT_FALSE(accepted);
      EXPECT_EQ(events, 1);
      EXPECT_TRUE(ThreadDialogs(GetCurrentThreadId(), nullptr).empty());
      for (int i = 0; i < vcl::Application->ComponentCount(); ++i)
        EXPECT_EQ(dynamic_cast<TsColorDialogForm*>(vcl::Application->Components(i)), nullptr);
    }
  }
}

TEST_F(ColourFormTest, FieldsFollowEachOther) {
  TsColorDialogForm picker(nullptr);
  picker.SetSelectedColour(vcl::TColor(0x0080FF));  // red FF, green 80, blue 00
  EXPECT_EQ(picker.sREdit->AsInteger(), 255);
  EXPECT_EQ(picker.sGEdit->AsInteger(), 128);
  EXPECT_EQ(picker.sBEdit->AsInteger(), 0);
  EXPECT_EQ(picker.sEditHex->Text(), "FF8000");
  EXPECT_EQ(picker.sEditDecimal->AsInteger(), 0x0080FF);
  EXPECT_EQ(picker.sHEdit->AsInteger(), 30);

  // Typing in green keeps red and blue, moves the field marker to the new hue.
  picker.sGEdit->SetText("0");
  vcl::FireEvent(picker.sGEdit->OnChange, picker.sGEdit);
  EXPECT_EQ(picker.SelectedColour(), vcl::TColor(0x0000FF));
  EXPECT_EQ(picker.sREdit->AsInteger(), 255);
  EXPECT_EQ(picker.FieldMarker().x, 0);
  // A red field beyond a byte holds at 255.
  picker.sREdit->SetText("300");
  EXPECT_EQ(picker.sREdit->AsInteger(), 255);
}

// A system colour shows as the colour it stands for in every field and marker: hue, saturation
// and brightness, the field's marker and the gradient's row are those of its RGB value.
TEST_F(ColourFormTest, ASystemColourShowsAsTheColourItStandsFor) {
  TsColorDialogForm picker(nullptr);
  for (int index = 0; index <= 30; ++index) {
    const vcl::TColor system = vcl::TColor(0xFF000000u | uint32_t(index));
    const vcl::TColor rgb = vcl::ColorToRGB(system);
    SCOPED_TRACE(vcl::ColorToString(system));
    picker.SetSelectedColour(rgb);
    const int h = picker.sHEdit->AsInteger(), sat = picker.sSEdit->AsInteger(), v = picker.sVEdit->AsInteger();
    const vcl::TPoint marker = picker.FieldMarker();
    const int32_t row = picker.GradientRow();
    picker.SetSelectedColour(vcl::clBlack);  // somewhere else in between
    picker.SetSelectedColour(system);
    EXPECT_EQ(picker.sHEdit->AsInteger(), h);
    EXPECT_EQ(picker.sSEdit->AsInteger(), sat);
    EXPECT_EQ(picker.sVEdit->AsInteger(), v);
    EXPECT_EQ(picker.FieldMarker().x, marker.x);
    EXPECT_EQ(picker.FieldMarker().y, marker.y);
    EXPECT_EQ(picker.GradientRow(), row);
    EXPECT_EQ(picker.sREdit->AsInteger(), int(rgb & 0xFF));
  }
}

TEST_F(ColourFormTest, GradientRunsFromWhiteOverTheColourToBlack) {
  TsColorDialogForm picker(nullptr);
  picker.SetSelectedColour(vcl::TColor(0x0000FF));
  EXPECT_EQ(picker.GradientColourAt(0) & 0xFF, 0xFF);
  EXPECT_EQ(picker.GradientColourAt(259), vcl::TColor(0));
  EXPECT_EQ(picker.GradientColourAt(400), vcl::clWhite);
  const int32_t row = picker.GradientRowOf(vcl::TColor(0x0000FF));
  EXPECT_GT(row, 100);
  EXPECT_LT(row, 160);
  picker.SelectGradientRow(259);
  EXPECT_EQ(picker.SelectedColour(), vcl::TColor(0));
}

TEST_F(ColourFormTest, CustomSlotsFillInTurnAndEmptySlotsSelectNothing) {
  TsColorDialogForm picker(nullptr);
  picker.SetSelectedColour(vcl::TColor(0x112233));
  picker.AddPal->SetItemIndex(3);  // still "FFFFFF": nothing changes
  EXPECT_EQ(picker.SelectedColour(), vcl::TColor(0x112233));
  picker.AddPal->SetItemIndex(-1);
  for (int i = 0; i < 18; ++i) {
    picker.SetSelectedColour(vcl::TColor(i));
    picker.AddCustomColour();
  }
  EXPECT_EQ(picker.AddPal->CellText(0), "000000");
  EXPECT_EQ(picker.AddPal->CellText(14), "0E0000");
  EXPECT_EQ(picker.AddPal->CellText(15), "110000");  // the last slot keeps being overwritten
  picker.DefineColours();
  EXPECT_EQ(picker.Width(), 541);
  EXPECT_FALSE(picker.sBitBtn4->Enabled());
}

}  // namespace

namespace {

// The picker on screen: a showcase to look at, not a test. It runs only when asked for
// (--gtest_also_run_disabled_tests); with MERGEON_SHOWCASE_SECONDS set it stays that long, for
// a screenshot (see button_showcase_test.cpp).
TEST_F(ColourFormTest, DISABLED_Showcase) {
  // The fixture's form only owns the dialog component: the picker is what is to be seen.
  form->form->Hide();
  TsColorDialogForm picker(nullptr);
  picker.SetSelectedColour(vcl::TColor(0x3070D0));
  picker.AddPal->Colors()->SetStrings(0, "D07030");
  picker.Provider->PrepareForm();
  picker.Show();
  Pump();
  EXPECT_TRUE(picker.Visible());
  if (const char* seconds = std::getenv("MERGEON_SHOWCASE_SECONDS")) {
    const DWORD until = GetTickCount() + DWORD(std::atoi(seconds)) * 1000;
    while (GetTickCount() < until) {
      Pump();
      Sleep(20);
    }
  }
}

}  // namespace
