// A radio group whose OnClick or OnChanging replaces its items, clicked by the display's own
// pointer under the X11 driver (skipped elsewhere), skinned and not: the click ends, the group
// shows the two new items and nothing is chosen, and the display shows what a full repaint shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skin/controls/radio_group.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace skin;
using namespace controls_test;

namespace {

class ScreenRadioGroupEventEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    form.reset();
    manager.reset();
  }

  // The click of a user's hand: the display's own pointer where it can, else the platform's queue.
  static void ClickAt(POINT at) {
    if (display_input::Available())
      display_input::ClickAt(at);
    else
      screen_test::ClickAt(at, 100, 0);
    screen_test::WaitUntilQueueHandled();
  }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<FormFromText> form;
};

TEST_F(ScreenRadioGroupEventEdit, AClickWhoseHandlerReplacesTheItemsShowsTheNewItems) {
  for (bool skinned : {false, true}) {
    for (bool inChanging : {false, true}) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + (inChanging ? "OnChanging" : "OnClick"));
      manager.reset();
      if (skinned) {
        manager = LoadInternalSkin();
        ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
      }
      form = std::make_unique<FormFromText>(
          "  object Group: TsRadioGroup\n    Left = 20\n    Top = 20\n    Width = 200\n    Height = 110\n"
          "    Caption = 'Food'\n    Items.Strings = (\n      'Fruit'\n      'Vegetables'\n      'Cheese')\n  end\n",
          skinned);
      auto* group = form->Find<TsRadioGroup>("Group");
      ASSERT_NE(group, nullptr);
      SetForegroundWindow(form->form->Handle());
      screen_test::WaitUntilShownInFront(form->form->Handle());
      int asked = 0, clicks = 0;
      auto replace = [group] {
        group->Items()->Clear();
        group->Items()->Add("Apples");
        group->Items()->Add("Pears");
      };
      group->OnChanging = [&](vcl::TObject*, int, bool& allow) {
        allow = true;
        if (++asked == 1 && inChanging) replace();
      };
      group->OnClick = [&](vcl::TObject*) {
        if (++clicks == 1 && !inChanging) replace();
      };
      vcl::TWinControl* second = group->Buttons(1);
      POINT at{8, second->Height() / 2};
      ClientToScreen(second->Handle(), &at);
      ClickAt(at);
      ASSERT_EQ(group->ButtonCount(), 2);
      EXPECT_EQ(group->Buttons(0)->Caption(), "Apples");
      EXPECT_EQ(group->Buttons(1)->Caption(), "Pears");
      EXPECT_EQ(group->ItemIndex(), -1);
      EXPECT_EQ(asked, 1);
      EXPECT_EQ(clicks, inChanging ? 0 : 1);
      // What the display shows of the group is what a full repaint shows.
      RECT r{};
      GetWindowRect(group->Handle(), &r);
      const screen_test::Capture shown = screen_test::CaptureDisplay(r);
      RedrawWindow(form->form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      screen_test::WaitUntilQueueHandled();
      const screen_test::Capture fresh = screen_test::CaptureDisplay(r);
      ASSERT_FALSE(shown.Empty());
      ASSERT_EQ(shown.pixels.size(), fresh.pixels.size());
      int differing = 0;
      for (size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != fresh.pixels[i];
      EXPECT_EQ(differing, 0);
      form.reset();
    }
  }
}

}  // namespace
