// Text whole at the screen's dpi: controls read from form data written at 96 dpi, with the skin
// and without, and the skinned colour dialog built in code, each give their text, measured in
// the font it is drawn in, the room it needs; an unskinned radio button's caption leaves no ink
// in the control's last columns on the display; the calculator's keys hold their captions. The desktop runs repeat the suite at 120, 144
// and 192 dpi (MERGEON_X11_DPI); the plain screen run is 96.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "skin/controls/calc_form.h"
#include "skin/controls/colour_dialog_form.h"
#include "skin/controls/labels.h"
#include "skin/controls/num_edit.h"
#include "skin/controls/radio_button.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_fit.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/screen.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/grids.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;
using namespace controls_test;

namespace {

const char* const kTextAtDpiForm = R"(object Form: TForm
  Left = 40
  Top = 40
  Width = 520
  Height = 420
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  PixelsPerInch = 96
  TextHeight = 13
  object Currency: TsCurrencyEdit
    Left = 8
    Top = 8
    Width = 110
    Height = 21
    Value = 1234.5
  end
  object RadioOne: TsRadioButton
    Left = 8
    Top = 40
    Caption = 'Radio one'
  end
  object RadioTwo: TsRadioButton
    Left = 8
    Top = 64
    Caption = 'Radio two'
  end
  object Grid: TStringGrid
    Left = 8
    Top = 92
    Width = 330
    Height = 170
    ColCount = 4
    RowCount = 6
  end
end
)";

// The extent of a text drawn on one line in a font, as DT_CALCRECT measures it.
SIZE TextExtent(vcl::TFont* font, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

int ClientHeightOf(HWND wnd) {
  RECT r{};
  GetClientRect(wnd, &r);
  return r.bottom - r.top;
}

class ScreenTextAtDpi : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    if (GetParam()) {
      manager = LoadInternalSkin();
      ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    }
    vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
      ADD_FAILURE() << "unhandled exception: " << e->Message();
    };
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    form.reset();
    manager.reset();
  }
  void ReadForm() {
    form.reset(new vcl::TForm(nullptr));
    vcl::TStringStream stream(kTextAtDpiForm);
    vcl::ReadComponent(&stream, form.get());
    form->Show();
    screen_test::WaitUntilDisplayStill(form->Handle());
  }
  template <class T>
  T* Find(const char* name) {
    auto* found = dynamic_cast<T*>(form->FindComponent(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static std::string Dpi() { return std::to_string(vcl::Screen->PixelsPerInch()) + " dpi"; }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> form;
};

}  // namespace

// The currency edit's line, the grid's cells and the radio buttons' captions each fit their
// room in the font they are drawn in.
TEST_P(ScreenTextAtDpi, ControlsReadFromFormDataAt96GiveTheirTextItsRoom) {
  ReadForm();
  SCOPED_TRACE(Dpi());

  auto* currency = Find<TsCurrencyEdit>("Currency");
  ASSERT_NE(currency, nullptr);
  const SIZE line = TextExtent(currency->Font(), currency->Text());
  EXPECT_GE(ClientHeightOf(currency->Handle()), line.cy)
      << "the currency edit's line \"" << currency->Text() << "\" is " << line.cy << " px high";

  auto* grid = Find<vcl::TStringGrid>("Grid");
  ASSERT_NE(grid, nullptr);
  std::ostringstream cut;
  for (int row = 0; row < grid->RowCount(); ++row)
    for (int col = 0; col < grid->ColCount(); ++col) {
      std::ostringstream text;
      if (row == 0)
        text << (col == 0 ? "" : "Col ") << (col == 0 ? std::string() : std::to_string(col));
      else
        text << "Cell " << (row < 10 ? "0" : "") << row;
      grid->SetCells(col, row, text.str());
      // The grid draws a cell's text 2 px in from its left and top edges.
      const SIZE extent = TextExtent(grid->Font(), text.str());
      if (extent.cx + 2 > grid->ColWidths(col) || extent.cy + 2 > grid->RowHeights(row))
        cut << " (" << col << "," << row << ") \"" << text.str() << "\" " << extent.cx << "x" << extent.cy << " in "
            << grid->ColWidths(col) << "x" << grid->RowHeights(row) << ";";
    }
  EXPECT_EQ(cut.str(), "") << "cells too small for their text";

  for (const char* name : {"RadioOne", "RadioTwo"}) {
    SCOPED_TRACE(name);
    auto* radio = Find<TsRadioButton>(name);
    ASSERT_NE(radio, nullptr);
    const SIZE caption = TextExtent(radio->Font(), radio->Caption());
    EXPECT_GT(radio->Width(), caption.cx);
    // On the display, the caption's ink ends before the control's last two columns.
    screen_test::WaitUntilDisplayStill(form->Handle());
    const screen_test::Capture shown = screen_test::CaptureDisplayWindow(radio->Handle());
    ASSERT_FALSE(shown.Empty());
    screen_test::SaveCapture(shown, std::string("text-at-dpi-") + name + (GetParam() ? "-skinned" : "-plain"));
    EXPECT_EQ(screen_test::DarkPixelsInColumns(shown, shown.width - 2, shown.width), 0)
        << "the caption runs into the control's right edge (" << radio->Width() << " px wide)";
  }
}

// The skinned colour dialog's form, laid out for the screen: every caption inside its control,
// every edit's line inside it, and no two controls overlapping.
TEST_P(ScreenTextAtDpi, TheColourDialogLaysItsControlsOutForTheScreensText) {
  if (!GetParam()) GTEST_SKIP() << "the colour dialog's own form shows under a skin only";
  std::unique_ptr<TsColorDialogForm> dialog(new TsColorDialogForm(nullptr));
  // Shown as its dialog shows it: the edits place their caption labels then.
  dialog->Show();
  screen_test::WaitUntilDisplayStill(dialog->Handle());
  screen_test::SaveCapture(screen_test::CaptureDisplayWindow(dialog->Handle()), "text-at-dpi-colour-dialog");
  SCOPED_TRACE(Dpi());
  std::ostringstream faults;
  struct Placed {
    std::string name;
    vcl::TRect r;
  };
  std::vector<Placed> placed;
  for (int i = 0; i < dialog->ControlCount(); ++i) {
    vcl::TControl* control = dialog->Controls(i);
    if (!control->Visible()) continue;
    const vcl::TRect r = control->BoundsRect();
    std::string caption = control->Caption();
    std::string name = control->ClassName() + std::string(" \"") + caption + "\" (" + std::to_string(r.left) + "," +
                       std::to_string(r.top) + "-" + std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
    if (auto* edit = dynamic_cast<vcl::TCustomEdit*>(control)) {
      caption = edit->Text().empty() ? "000000" : edit->Text();
      const SIZE line = TextExtent(edit->Font(), caption);
      if (edit->HandleAllocated() && ClientHeightOf(edit->Handle()) < line.cy)
        faults << " " << name << " line " << line.cy << " px in " << ClientHeightOf(edit->Handle()) << ";";
    } else if (!caption.empty()) {
      const SIZE extent = TextExtent(control->Font(), caption);
      if (extent.cx > r.right - r.left || extent.cy > r.bottom - r.top)
        faults << " " << name << " " << extent.cx << "x" << extent.cy << " in " << (r.right - r.left) << "x"
               << (r.bottom - r.top) << ";";
    }
    // A label's box may be larger than its text, over the control below it (it draws nothing
    // there): its text is what may not overlap.
    vcl::TRect used = r;
    if (dynamic_cast<vcl::TCustomLabel*>(control) && !caption.empty()) {
      const SIZE extent = TextExtent(control->Font(), caption);
      used.right = std::min<LONG>(r.right, r.left + extent.cx);
      used.bottom = std::min<LONG>(r.bottom, r.top + extent.cy);
    }
    placed.push_back({name, used});
  }
  for (size_t a = 0; a < placed.size(); ++a)
    for (size_t b = a + 1; b < placed.size(); ++b) {
      RECT common{};
      const RECT ra{placed[a].r.left, placed[a].r.top, placed[a].r.right, placed[a].r.bottom};
      const RECT rb{placed[b].r.left, placed[b].r.top, placed[b].r.right, placed[b].r.bottom};
      if (IntersectRect(&common, &ra, &rb)) faults << " " << placed[a].name << " overlaps " << placed[b].name << ";";
    }
  // The whole dialog inside the work area, on a short screen too, as a full repaint shows it.
  for (const std::string& fault : screen_test::WindowFitFaults(dialog->Handle())) faults << " " << fault << ";";
  EXPECT_EQ(faults.str(), "");
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(dialog->Handle(), "text-at-dpi-colour-dialog"), 0);
}

// The calculator popup, laid out for the screen: every key inside its panel, its caption
// inside the key.
TEST_P(ScreenTextAtDpi, TheCalculatorsKeysHoldTheirCaptions) {
  std::unique_ptr<TsCalcForm> calculator(new TsCalcForm(nullptr));
  calculator->HandleNeeded();
  SCOPED_TRACE(Dpi());
  std::ostringstream faults;
  std::vector<vcl::TWinControl*> parents{calculator.get()};
  for (size_t next = 0; next < parents.size(); ++next) {
    vcl::TWinControl* parent = parents[next];
    for (int i = 0; i < parent->ControlCount(); ++i) {
      vcl::TControl* control = parent->Controls(i);
      if (auto* inner = dynamic_cast<vcl::TWinControl*>(control)) parents.push_back(inner);
      auto* key = dynamic_cast<vcl::TSpeedButton*>(control);
      if (!key || !control->Visible()) continue;
      const vcl::TRect r = control->BoundsRect();
      if (r.right > parent->ClientWidth() || r.bottom > parent->ClientHeight())
        faults << " key \"" << key->Caption() << "\" outside its panel;";
      const SIZE extent = TextExtent(key->Font(), key->Caption());
      if (extent.cx > r.right - r.left || extent.cy > r.bottom - r.top)
        faults << " \"" << key->Caption() << "\" " << extent.cx << "x" << extent.cy << " in " << (r.right - r.left)
               << "x" << (r.bottom - r.top) << ";";
    }
  }
  EXPECT_EQ(faults.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Skin, ScreenTextAtDpi, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });
