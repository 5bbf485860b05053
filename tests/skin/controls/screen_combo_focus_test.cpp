// A skinned combo box entered and left by Tab from each kind of focusable skinned control, and
// an item chosen by clicks in its list: the display shows what a full repaint shows, the box's
// focused face while it has the focus and its plain face after. Read from the X display; the captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/controls/combo_box.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace skin;
using namespace controls_test;

namespace {

// Handles messages through the program's own loop, which moves the focus on Tab, until done()
// holds (true) or a bound passes (false).
bool ProcessUntil(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 3000) {
    vcl::Application->ProcessMessages();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return false;
}

class ScreenComboFocus : public SkinnedFormOnScreen {};

TEST_F(ScreenComboFocus, TabIntoAndOutOfTheBoxShowsWhatARepaintShows) {
  // The control before the box, as form text (named Before, tab order 0).
  struct Kind {
    const char* name;
    const char* before;
  } const kinds[] = {
      {"edit", "TsEdit\n    Text = 'text'\n"},
      {"mask-edit", "TsMaskEdit\n    Text = 'ABC'\n"},
      {"spin-edit", "TsSpinEdit\n    Text = '640'\n"},
      {"currency-edit", "TsCurrencyEdit\n"},
      {"button", "TsButton\n    Caption = 'Button'\n"},
      {"bit-button", "TsBitBtn\n    Caption = 'Bit button'\n"},
      {"radio-button", "TsRadioButton\n    Caption = 'Radio'\n    Checked = True\n"},
      {"track-bar", "TsTrackBar\n    Max = 10\n"},
      {"drop-down-list", "TsComboBox\n    Style = csDropDownList\n    ItemHeight = 13\n"
                         "    Items.Strings = (\n      'Linear'\n      'Radial')\n    ItemIndex = 0\n"},
  };
  for (const auto style : {"csDropDown", "csDropDownList"}) {
    for (const Kind& kind : kinds) {
      const std::string name = std::string("combo-tab-") + style + "-from-" + kind.name;
      SCOPED_TRACE(name);
      form = std::make_unique<FormFromText>(
          std::string("  object Before: ") + kind.before +
              "    Left = 20\n    Top = 20\n    Width = 150\n    Height = 25\n    TabOrder = 0\n  end\n"
              "  object Box: TsComboBox\n    Left = 20\n    Top = 70\n    Width = 166\n    Height = 21\n"
              "    Style = " + style + "\n    ItemHeight = 13\n    TabOrder = 1\n"
              "    Items.Strings = (\n      'Normal'\n      'Multiply'\n      'Screen')\n    ItemIndex = 1\n  end\n"
              "  object After: TsEdit\n    Left = 20\n    Top = 120\n    Width = 150\n    Height = 21\n"
              "    TabOrder = 2\n  end\n",
          true);
      auto* before = form->Find<vcl::TWinControl>("Before");
      auto* box = form->Find<TsComboBox>("Box");
      ASSERT_TRUE(before && box);
      HWND wnd = form->form->Handle();
      SetForegroundWindow(wnd);
      before->SetFocus();
      ASSERT_TRUE(screen_test::PumpUntil([&] { return before->Focused(); }, 2000));
      screen_test::WaitUntilQueueHandled();
      screen_test::TypeChord({VK_TAB}, 0);
      ASSERT_TRUE(ProcessUntil([&] { return box->Focused(); }));
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name + "-in"), 0);
      screen_test::TypeChord({VK_TAB}, 0);
      ASSERT_TRUE(ProcessUntil([&] { return !box->Focused(); }));
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name + "-out"), 0);
      form.reset();
    }
  }
}

// The box on a panel, as the program has it, with more items than its list shows at once (the
// list gets its own skinned frame): a click on the button drops the list, a click on an item
// closes it and takes the item, and the display then shows what a full repaint shows.
TEST_F(ScreenComboFocus, AnItemChosenByClicksShowsWhatARepaintShows) {
  std::string items;
  for (int i = 0; i < 24; ++i) items += "\n          'Mode " + std::to_string(i) + "'";
  for (const auto style : {"csDropDown", "csDropDownList"}) {
    const std::string name = std::string("combo-clicked-") + style;
    SCOPED_TRACE(name);
    form = std::make_unique<FormFromText>(
        "  object Holder: TsPanel\n    Left = 10\n    Top = 10\n    Width = 380\n    Height = 240\n"
        "    object Box: TsComboBox\n      Left = 10\n      Top = 20\n      Width = 166\n      Height = 21\n"
        "      Style = " + std::string(style) + "\n      ItemHeight = 13\n      ItemIndex = 2\n"
        "      Items.Strings = (" + items + ")\n    end\n  end\n",
        true);
    auto* box = form->Find<TsComboBox>("Box");
    ASSERT_NE(box, nullptr);
    SetForegroundWindow(form->form->Handle());
    screen_test::WaitUntilShownInFront(form->form->Handle());
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info));
    RECT button = info.rcButton;
    MapWindowPoints(box->Handle(), nullptr, reinterpret_cast<POINT*>(&button), 2);
    screen_test::ClickAt({(button.left + button.right) / 2, (button.top + button.bottom) / 2}, 150, 0);
    ASSERT_TRUE(ProcessUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }));
    screen_test::WaitUntilQueueHandled();
    const int top = int(SendMessageA(info.hwndList, LB_GETTOPINDEX, 0, 0));
    RECT item{};
    SendMessageA(info.hwndList, LB_GETITEMRECT, WPARAM(top + 3), LPARAM(&item));
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(info.hwndList, &at);
    screen_test::ClickAt(at, 150, 0);
    ASSERT_TRUE(ProcessUntil([&] { return !IsWindowVisible(info.hwndList); }));
    EXPECT_EQ(box->ItemIndex(), top + 3);
    screen_test::MovePointerAway();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->form->Handle(), name), 0);
    form.reset();
  }
}

}  // namespace
