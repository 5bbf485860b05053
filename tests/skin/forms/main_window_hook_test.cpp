// The skin's hook on the application window: theme changes of the platform are swallowed, and
// the application's activation makes every form rebuild its image, last form first.
#include <gtest/gtest.h>

#include <vector>

#include "skin/engine/skin_types.h"
#include "tests/skin/forms/provider_fixture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/screen.h"

using namespace provider_test;

namespace {

class MainWindowHookTest : public ProviderTest {
 protected:
  void SetUp() override {
    ProviderTest::SetUp();
    // Hooks run in the order they came; this one comes after the skin's.
    vcl::Application->HookMainWindow(
        [this](vcl::TMessage& m) {
          if (m.Msg == WM_THEMECHANGED || m.Msg == vcl::CM_ACTIVATE) reached.push_back(m.Msg);
          return false;
        },
        this);
  }
  void TearDown() override {
    vcl::Application->UnhookMainWindow(this);
    manager->SetSkinnedPopups(true);
    ProviderTest::TearDown();
  }
  std::vector<UINT> reached;  // what got past the skin's hook
};

TEST_F(MainWindowHookTest, ThemeChangesAreSwallowedWhileThePopupsAreSkinned) {
  HWND app = vcl::Application->Handle();
  SendMessageA(app, WM_THEMECHANGED, 0, 0);
  EXPECT_TRUE(reached.empty());
  // With the popups left to the platform, the hook stands aside.
  manager->SetSkinnedPopups(false);
  SendMessageA(app, WM_THEMECHANGED, 0, 0);
  EXPECT_EQ(reached, std::vector<UINT>{WM_THEMECHANGED});
}

TEST_F(MainWindowHookTest, ActivationMakesEveryFormRebuildItsImageLastFirst) {
  std::vector<vcl::TForm*> made{NewSkinnedForm(200, 100), NewSkinnedForm(200, 100)};
  std::vector<vcl::TCustomForm*> told;
  std::vector<vcl::TWindowProcLink> links;
  for (vcl::TForm* form : made) {
    form->HandleNeeded();
    links.push_back(form->WindowProc.Install([&told, form](vcl::TMessage& m, const vcl::TWindowProcNext& next) {
      if (m.Msg == skin::SM_ALPHACMD && HIWORD(m.WParam) == skin::cmdUpdateImage && m.LParam == 0)
        told.push_back(form);
      next(m);
    }));
  }
  SendMessageA(vcl::Application->Handle(), vcl::CM_ACTIVATE, 0, 0);
  // Not swallowed: the application's own handling follows.
  EXPECT_EQ(reached, std::vector<UINT>{vcl::CM_ACTIVATE});
  std::vector<vcl::TCustomForm*> expected;
  for (int i = vcl::Screen->FormCount() - 1; i >= 0; --i)
    for (vcl::TForm* form : made)
      if (vcl::Screen->Forms(i) == form) expected.push_back(form);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(told, expected);
}

}  // namespace
