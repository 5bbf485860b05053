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

// What a repaint of the form changed while its menu was open, measured from inside the menu's
// own loop (a timer's tick), which then closes the menu.
struct RepaintInMenuRun {
  HWND form = nullptr;
  std::string name;
  int ticks = 0;
  bool busy = false, done = false;
  int changed = -1;
};
RepaintInMenuRun* repaintInMenuRun = nullptr;

void CALLBACK RepaintInMenuTick(HWND, UINT, UINT_PTR, DWORD) {
  RepaintInMenuRun* run = repaintInMenuRun;
  // The measure handles messages itself: a tick that arrives meanwhile waits.
  if (!run || run->busy || run->done) return;
  HWND popup = FindWindowA("#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) {
    if (++run->ticks > 200) {
      run->done = true;
      EndMenu();
    }
    return;
  }
  run->busy = true;
  run->changed = screen_test::PixelsAFullRepaintChanges(run->form, run->name);
  run->busy = false;
  run->done = true;
  EndMenu();
}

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

  // Opens the form's menu the given way and measures a repaint while it is open.
  int RepaintChangesWhileMenuOpen(vcl::TForm* form, const std::function<void()>& open, const std::string& name) {
    RepaintInMenuRun run;
    run.form = form->Handle();
    run.name = name;
    repaintInMenuRun = &run;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, RepaintInMenuTick);
    open();
    screen_test::PumpUntil([&] { return run.done; }, 5000);
    KillTimer(nullptr, timer);
    repaintInMenuRun = nullptr;
    screen_test::Pump(200);
    return run.changed;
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
    EXPECT_EQ(RepaintChangesWhileMenuOpen(form, way.open, way.name), 0);
    screen_test::MovePointerAway();
    screen_test::Pump(200);
  }
  form->SetMenu(nullptr);
}

}  // namespace
