// Tab controls and page controls on a real display: after a tab is clicked, after quick clicks
// on several tabs, after a key changes the tab and after any part of the control is painted
// again, the display shows what a full repaint shows. The platform's themed frame round the
// pages is a stretched picture; painted under a clip that cuts it, it lands a pixel off.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/stdctrls/comctrls.h"

using namespace vcl;

namespace {

// The centre of a tab, on the screen.
POINT TabControlTabCentre(TCustomTabControl* tabs, int tab) {
  RECT rect{};
  SendMessageA(tabs->Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(tab), reinterpret_cast<LPARAM>(&rect));
  POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  ClientToScreen(tabs->Handle(), &centre);
  return centre;
}

// An arrow key pressed and released in the tab strip, through the platform's input queue.
void PressArrowInTabs(TCustomTabControl* tabs, WORD key) {
  SetForegroundWindow(GetAncestor(tabs->Handle(), GA_ROOT));
  tabs->SetFocus();
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

class ScreenTabRepaint : public StdCtrlsTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    StdCtrlsTest::SetUp();
    screen_test::MovePointerAway();
    form_ = NewForm(540, 460);
    form_->SetColor(clBtnFace);
    pages_ = Place<TPageControl>(form_, 8, 10, 511, 200);
    for (const char* caption : {"First", "Second", "Third", "Fourth"}) {
      auto* sheet = new TTabSheet(form_);
      sheet->SetPageControl(pages_);
      sheet->SetCaption(caption);
      Place<TCheckBox>(sheet, 10, 10, 120, 20)->SetCaption(caption);
    }
    pages_->SetActivePageIndex(0);
    tabs_ = Place<TTabControl>(form_, 8, 220, 511, 200);
    for (const char* caption : {"One", "Two", "Three"}) tabs_->Tabs()->Add(caption);
    tabs_->SetTabIndex(0);
    form_->Show();
    screen_test::WaitUntilQueueHandled();
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    StdCtrlsTest::TearDown();
  }

  TForm* form_ = nullptr;
  TPageControl* pages_ = nullptr;
  TTabControl* tabs_ = nullptr;
};

}  // namespace

TEST_F(ScreenTabRepaint, ClickedTabsShowWhatAFullRepaintShows) {
  struct TTabClicks {
    const char* name;
    TCustomTabControl* control;
    std::vector<int> tabs;
    int settleMs;  // 0: the next click follows at once
  } cases[] = {
      {"pages-second", pages_, {1}, 200},     {"pages-fourth", pages_, {3}, 200},
      {"pages-first", pages_, {0}, 200},      {"pages-quick", pages_, {2, 1, 3}, 0},
      {"tabs-third", tabs_, {2}, 200},        {"tabs-quick", tabs_, {1, 0, 2, 1}, 0},
  };
  for (const TTabClicks& c : cases) {
    SCOPED_TRACE(c.name);
    for (int tab : c.tabs) screen_test::ClickAt(TabControlTabCentre(c.control, tab), 30, c.settleMs);
    EXPECT_TRUE(screen_test::PumpUntil([&] { return c.control->TabIndex() == c.tabs.back(); }, 2000));
    if (c.control == pages_) {
      EXPECT_EQ(pages_->ActivePageIndex(), c.tabs.back());
    }
    screen_test::MovePointerAway();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), std::string("tab-click-") + c.name), 0);
  }
}

TEST_F(ScreenTabRepaint, TabsChangedByKeyOrCodeShowWhatAFullRepaintShows) {
  struct TTabChange {
    const char* name;
    std::function<void()> change;
    int expected;
  } cases[] = {
      {"code", [&] { pages_->SetActivePageIndex(2); }, 2},
      {"right", [&] { PressArrowInTabs(pages_, VK_RIGHT); }, 3},
      {"left", [&] { PressArrowInTabs(pages_, VK_LEFT); }, 2},
  };
  for (const TTabChange& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    EXPECT_TRUE(screen_test::PumpUntil([&] { return pages_->ActivePageIndex() == c.expected; }, 2000));
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), std::string("tab-change-") + c.name), 0);
  }
}

// Any part painted again (as when a window that covered it goes) shows what the whole shows.
TEST_F(ScreenTabRepaint, APartPaintedAgainShowsWhatAFullRepaintShows) {
  for (TCustomTabControl* control : {static_cast<TCustomTabControl*>(pages_), static_cast<TCustomTabControl*>(tabs_)}) {
    RECT client{};
    GetClientRect(control->Handle(), &client);
    RECT display = client;
    SendMessageA(control->Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    struct TPart {
      const char* name;
      RECT rect;
    } parts[] = {
        {"strip", {0, 0, client.right, display.top + 4}},
        {"left", {0, 0, client.right / 3, client.bottom}},
        {"corner", {client.right / 2, client.bottom / 2, client.right, client.bottom}},
    };
    for (const TPart& part : parts) {
      SCOPED_TRACE(std::string(control->ClassName()) + " " + part.name);
      InvalidateRect(control->Handle(), &part.rect, TRUE);
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form_->Handle(), std::string("tab-part-") + control->ClassName() + "-" + part.name), 0);
    }
  }
}
