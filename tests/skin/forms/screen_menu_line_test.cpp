// The skinned menu line while one of its menus is open: the item whose menu is open shows
// selected, and a repaint of the whole form in the meantime (another window moved away, the
// program asked for it) leaves the display as it was. Read from the X display; the captures
// are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/menus.h"

using namespace provider_test;

namespace {

class ScreenMenuLine : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
  }
  void TearDown() override {
    ProviderTest::TearDown();
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
  }

  // A skinned form with a "File" and an "Edit" menu in its line, shown in front.
  vcl::TForm* ShowFormWithMenuLine() {
    vcl::TForm* form = NewSkinnedForm(420, 300);
    form->SetBounds(80, 80, 420, 300);
    auto* bar = new vcl::TMainMenu(form);
    for (const char* caption : {"&File", "&Edit"}) {
      auto* top = new vcl::TMenuItem(form);
      top->SetCaption(caption);
      bar->Items()->Add(top);
      for (const char* sub : {"&Open", "&Save"}) {
        auto* item = new vcl::TMenuItem(form);
        item->SetCaption(sub);
        top->Add(item);
      }
    }
    form->SetMenu(bar);
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::Pump(400);
    return form;
  }
};

TEST_F(ScreenMenuLine, ARepaintWhileAMenuIsOpenKeepsItsItemSelected) {
  vcl::TForm* form = ShowFormWithMenuLine();
  HWND wnd = form->Handle();
  RECT file{};
  ASSERT_TRUE(GetMenuItemRect(wnd, GetMenu(wnd), 0, &file));
  const POINT onFile{(file.left + file.right) / 2, (file.top + file.bottom) / 2};
  struct Way {
    const char* name;
    std::function<void()> open;
  } const ways[] = {
      {"menu-line-opened-by-a-click", [&] { screen_test::ClickAt(onFile, 150, 0); }},
      {"menu-line-opened-by-keys", [&] { SendMessageA(wnd, WM_SYSCOMMAND, SC_KEYMENU, 'f'); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChangesWhileMenuOpen(wnd, way.open, way.name), 0);
    screen_test::MovePointerAway();
    screen_test::Pump(200);
  }
  form->SetMenu(nullptr);
}

}  // namespace
