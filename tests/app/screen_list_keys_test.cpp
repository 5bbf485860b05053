// The lists and the group of the program's window worked by keys: once Tab or a click has given
// one of them the keyboard, every key given on the display (xdotool) is one step of its choice,
// the picture follows each step, and the keys stay with the control. Under the X11 driver
// (skipped elsewhere), with the program started as WinMain starts it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/program_pump.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

class ScreenListKeys : public ScreenMainFormTest {
 protected:
  void SetUp() override {
    ScreenMainFormTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *base));
    LoadWithoutDialog(&app::TForm1::LoadOverlay, PictureFile("overlay.bmp", *overlay));
    form->OverlayEditBtnClick(form->OverlayEditBtn);
    form->MaskEditBtnClick(form->MaskEditBtn);
    vcl::Application->ProcessMessages();
  }

  // Gives `control` the keyboard as Tab does (a group's chosen button), and waits until the display's keys reach the
  // form. The form is unmanaged: a move of the focus inside it is what makes the platform give it the display's focus,
  // so the focus goes through the picture first.
  void GiveKeysTo(vcl::TWinControl* control) {
    form->ImageView1->SetFocus();
    // Tab into a group lands on its chosen button.
    vcl::TWinControl* stop = control;
    for (HWND child = GetWindow(control->Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (SendMessageA(child, BM_GETCHECK, 0, 0) == BST_CHECKED)
        if (auto* button = dynamic_cast<vcl::TWinControl*>(vcl::FindControl(child))) stop = button;
    stop->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return HasKeys(control); }, 5000)) << control->Name() << " took no focus";
    ASSERT_TRUE(display_input::WaitForKeyboardFocus(form->Handle(), 5000));
  }
  // The window with the keys, named for a message.
  static std::string KeysAt() {
    const HWND focus = GetFocus();
    if (vcl::TControl* control = vcl::FindControl(focus); control && !control->Name().empty()) return control->Name();
    char name[64] = {}, text[64] = {};
    GetClassNameA(focus, name, sizeof name);
    GetWindowTextA(focus, text, sizeof text);
    return std::string(name) + " \"" + text + "\"";
  }
  static bool HasKeys(vcl::TWinControl* control) {
    const HWND focus = GetFocus();
    return focus && (focus == control->Handle() || IsChild(control->Handle(), focus));
  }

  const TPicture32 base =
      MakePicture(160, 120, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 9 | uint32_t(y) << 1; });
  const TPicture32 overlay =
      MakePicture(160, 120, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y) << 17 | 0x60u; });
};

struct TKeyStep {
  const char* key;
  int index;  // the control's choice after the key
};

}  // namespace

// The blend list's 27 modes walked by every key of a list, each one step, the picture composed
// with the mode chosen after each.
TEST_F(ScreenListKeys, TheBlendListWalksItsModesByKeysAndKeepsThem) {
  skin::TsComboBox* combo = form->BlendComboBox;
  ASSERT_EQ(combo->Items()->Count(), 27);
  GiveKeysTo(combo);
  ASSERT_EQ(combo->ItemIndex(), 0);
  const TKeyStep steps[] = {{"Down", 1}, {"Down", 2},  {"Down", 3}, {"Up", 2},  {"End", 26},
                            {"Up", 25},  {"Down", 26}, {"Home", 0}, {"Down", 1}};
  for (const TKeyStep& step : steps) {
    SCOPED_TRACE(std::string("key ") + step.key + " to mode " + std::to_string(step.index));
    ASSERT_TRUE(display_input::PressKey(step.key));
    ASSERT_TRUE(program_pump::PumpUntil([&] { return combo->ItemIndex() == step.index; }, 5000))
        << "the list stands at " << combo->ItemIndex();
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(HasKeys(combo)) << "the keys went from the list to " << KeysAt();
    ExpectResult(*Compose({base.get(), overlay.get(), nullptr, step.index, 255, false}));
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "blend-list-keys"), 0);
}

// The mask's preset list and the overlay's mode group: each key one step, and the keys stay.
TEST_F(ScreenListKeys, ThePresetListAndTheModeGroupKeepTheKeys) {
  struct TCase {
    const char* name;
    vcl::TWinControl* control;
    std::function<int()> index;
    int start;
    std::vector<TKeyStep> steps;
  } const cases[] = {
      {"preset list",
       form->MaskGradCombo,
       [&] { return form->MaskGradCombo->ItemIndex(); },
       -1,
       {{"Down", 0}, {"Down", 1}, {"Down", 2}, {"Up", 1}, {"End", 5}, {"Home", 0}}},
      {"mode group",
       form->OverlayImageMode,
       [&] { return form->OverlayImageMode->ItemIndex(); },
       0,
       {{"Down", 1}, {"Up", 0}, {"Right", 1}, {"Left", 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    GiveKeysTo(c.control);
    ASSERT_EQ(c.index(), c.start);
    for (const TKeyStep& step : c.steps) {
      SCOPED_TRACE(std::string("key ") + step.key + " to " + std::to_string(step.index));
      ASSERT_TRUE(display_input::PressKey(step.key));
      ASSERT_TRUE(program_pump::PumpUntil([&] { return c.index() == step.index; }, 5000))
          << "the choice stands at " << c.index() << ", the keys at " << KeysAt();
      vcl::Application->ProcessMessages();
      EXPECT_TRUE(HasKeys(c.control)) << "the keys went from the " << c.name << " to " << KeysAt();
    }
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "preset-and-mode-keys"), 0);
}
