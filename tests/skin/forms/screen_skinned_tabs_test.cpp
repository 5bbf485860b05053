// Skinned page controls and tab controls on a real display (skipped elsewhere): the skin's
// adapters paint the whole control themselves; after a tab is clicked, and after quick clicks on
// several tabs, the display shows what a full repaint of the form shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/skin/forms/adapter_skin_fixture.h"
#include "skin/forms/adapters/tab_adapters.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;

namespace {

// The centre of a tab, on the screen.
POINT SkinnedTabCentre(vcl::TCustomTabControl* tabs, int tab) {
  RECT rect{};
  SendMessageA(tabs->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&rect));
  POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(tabs->Handle(), &centre);
  return centre;
}

using ScreenSkinnedTabs = adapter_test::ScreenSkinAndFormTest;

}  // namespace

TEST_F(ScreenSkinnedTabs, ClickedTabsShowWhatAFullRepaintShows) {
  LoadSkinAndMakeForm(560, 480);
  form->SetBounds(60, 40, 560, 480);
  auto* pages = new vcl::TPageControl(form.get());
  pages->SetParent(form.get());
  pages->SetBounds(8, 10, 511, 200);
  for (const char* caption : {"JPEG", "TIFF", "GIF", "BMP"}) {
    auto* sheet = new vcl::TTabSheet(form.get());
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    auto* check = new vcl::TCheckBox(form.get());
    check->SetParent(sheet);
    check->SetBounds(10, 10, 120, 20);
    check->SetCaption(caption);
  }
  pages->SetActivePageIndex(0);
  auto* tabs = new vcl::TTabControl(form.get());
  tabs->SetParent(form.get());
  tabs->SetBounds(8, 220, 511, 200);
  for (const char* caption : {"One", "Two", "Three"}) tabs->Tabs()->Add(caption);
  tabs->SetTabIndex(0);
  TacCtrlAdapter* adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
  form->Show();
  SetForegroundWindow(form->Handle());
  screen_test::WaitUntilShownInFront(form->Handle());
  ASSERT_NE(dynamic_cast<TacPageControlWnd*>(adapter_test::ItemAdapterOf(adapters, pages)), nullptr);
  ASSERT_NE(dynamic_cast<TacTabControlWnd*>(adapter_test::ItemAdapterOf(adapters, tabs)), nullptr);

  struct TSkinnedTabClicks {
    const char* name;
    vcl::TCustomTabControl* control;
    std::vector<int> tabs;
    int settleMs;  // 0: the next click follows at once
  } cases[] = {
      {"pages-second", pages, {1}, 200}, {"pages-fourth", pages, {3}, 200},    {"pages-first", pages, {0}, 200},
      {"pages-quick", pages, {2, 1, 3}, 0}, {"tabs-third", tabs, {2}, 200}, {"tabs-quick", tabs, {1, 0, 2, 1}, 0},
  };
  for (const TSkinnedTabClicks& c : cases) {
    SCOPED_TRACE(c.name);
    for (int tab : c.tabs) screen_test::ClickAt(SkinnedTabCentre(c.control, tab), 30, c.settleMs);
    EXPECT_TRUE(screen_test::PumpUntil([&] { return c.control->TabIndex() == c.tabs.back(); }, 2000));
    if (c.control == pages) {
      EXPECT_EQ(pages->ActivePageIndex(), c.tabs.back());
    }
    screen_test::MovePointerAway();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("skinned-tab-") + c.name), 0);
  }
}
