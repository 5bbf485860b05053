// What the display shows of skinned scroll bars, under the X11 driver (tools/x11-test; the
// suite skips itself elsewhere): the bars of a form with AutoScroll and of a tree view, however
// its items came, are the skinned ones on the display, without the mouse ever coming near them,
// and a bar whose thumb was dragged shows nothing hot once the pointer has gone.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "skin/forms/adapters/scroll_wnd.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;

namespace {

// The pixels of a screen rectangle as the display shows them (none when it cannot be read): the
// platform's own read-back composes what it believes painted, not what reached the display.
std::vector<uint32_t> OnScreen(const RECT& r) { return screen_test::CaptureDisplay(r).pixels; }

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.empty() || a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The pixels of the bar that differ between the screen now and the screen once the adapter has
// painted its bars: none when the skinned bars are what the screen shows.
int NotSkinned(TacScrollWnd* adapter, const RECT& bar) {
  const std::vector<uint32_t> before = OnScreen(bar);
  adapter->UpdateScrollInfo(true);
  GdiFlush();
  screen_test::WaitUntilQueueHandled();
  return Differing(before, OnScreen(bar));
}
class ScreenScrollBars : public provider_test::ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    provider_test::ProviderTest::SetUp();
    // The shared manager gets the standard classes for this test only.
    for (int i = 0; i < ThirdPartyCount; ++i) savedLists[size_t(i)] = manager->ThirdPartyLists[size_t(i)]->Text();
    adapter_test::ListStandardClasses(manager);
    // The mouse stays away from every bar.
    SetCursorPos(1200, 780);
  }
  void TearDown() override {
    provider_test::ProviderTest::TearDown();
    if (!manager) return;
    for (int i = 0; i < ThirdPartyCount; ++i) manager->ThirdPartyLists[size_t(i)]->SetText(savedLists[size_t(i)]);
  }
  // A skinned form near the screen's top-left corner, not shown yet.
  vcl::TForm* NewFormNearTheCorner() {
    vcl::TForm* form = NewSkinnedForm(360, 260);
    form->SetLeft(30);
    form->SetTop(30);
    return form;
  }
  std::array<std::string, ThirdPartyCount> savedLists;
};

TEST_F(ScreenScrollBars, AFormWithAutoScrollShowsSkinnedBars) {
  vcl::TForm* form = NewFormNearTheCorner();
  auto* distant = new vcl::TButton(form);
  distant->SetParent(form);
  distant->SetBounds(500, 400, 90, 28);
  ShowForm(form);
  provider_test::KeepOnScreen("1");
  TacScrollWnd* adapter = TsSkinProvider::FromForm(form)->ScrollAdapter();
  ASSERT_NE(adapter, nullptr);
  ASSERT_TRUE(adapter->VertBar->Shown);
  ASSERT_TRUE(adapter->HorzBar->Shown);
  for (const RECT& bar : {adapter->VertBarRect(), adapter->HorzBarRect()})
    EXPECT_EQ(NotSkinned(adapter, bar), 0) << "the platform's bar is on the screen";
}

// A tree view's bars on the screen are the skinned ones however its items came: before the form
// showed, while it is shown, and after a page of scrolling.
TEST_F(ScreenScrollBars, ATreeViewShowsSkinnedBarsWithoutTheMouse) {
  enum class Filled { BeforeShow, WhileShown, ThenScrolled };
  for (Filled filled : {Filled::BeforeShow, Filled::WhileShown, Filled::ThenScrolled}) {
    SCOPED_TRACE(filled == Filled::BeforeShow ? "filled before the form showed"
                 : filled == Filled::WhileShown ? "filled while shown"
                                                : "filled, then scrolled a page");
    vcl::TForm* form = NewFormNearTheCorner();
    auto* tree = new vcl::TTreeView(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 200, 150);
    auto fill = [tree] {
      for (int i = 0; i < 60; ++i) tree->AddNode(-1, "Node " + std::to_string(i));
    };
    if (filled == Filled::BeforeShow) fill();
    ShowForm(form);
    provider_test::KeepOnScreen("1");
    if (filled != Filled::BeforeShow) fill();
    if (filled == Filled::ThenScrolled) SendMessageA(tree->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    provider_test::KeepOnScreen("1");
    auto* adapter = dynamic_cast<TacScrollWnd*>(GetWndAdapter(tree->Handle()));
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(adapter->VertBar->Shown);
    const RECT bar = adapter->VertBarRect();
    EXPECT_EQ(NotSkinned(adapter, bar), 0) << "the platform's bar is on the screen";
    forms.clear();
  }
}

// What repainting the window alone (its frame and client, not its parent) changes on the display:
// 0 when nothing else painted over it.
int PixelsARepaintOfTheWindowChanges(HWND wnd, const std::string& name) {
  screen_test::WaitUntilQueueHandled();
  const screen_test::Capture shown = screen_test::CaptureDisplayWindow(wnd);
  RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  GdiFlush();
  screen_test::WaitUntilQueueHandled();
  const screen_test::Capture repainted = screen_test::CaptureDisplayWindow(wnd);
  screen_test::SaveCapture(shown, name + "-shown");
  screen_test::SaveCapture(repainted, name + "-repainted");
  return screen_test::DifferingPixels(shown, repainted);
}

// A form that scrolls its controls sideways: its frame stays above the client, so a tree view at
// the client's top shows whole, and the display is what a full repaint shows, before and after
// the form is maximised by its title button.
TEST_F(ScreenScrollBars, AFormScrollingSidewaysKeepsItsFrameOffTheClient) {
  vcl::TForm* form = NewFormNearTheCorner();
  auto* tree = new vcl::TTreeView(form);
  tree->SetParent(form);
  tree->SetBounds(10, 10, 200, 150);
  for (int i = 0; i < 6; ++i) tree->AddNode(-1, "Layer " + std::to_string(i));
  auto* distant = new vcl::TButton(form);
  distant->SetParent(form);
  // Beyond the width of the screen: the form scrolls sideways maximised too.
  distant->SetBounds(GetSystemMetrics(SM_CXVIRTUALSCREEN) + 200, 10, 90, 28);
  ShowForm(form);
  SetForegroundWindow(form->Handle());
  screen_test::WaitUntilShownInFront(form->Handle());
  auto* provider = TsSkinProvider::FromForm(form);
  TacScrollWnd* adapter = provider->ScrollAdapter();
  ASSERT_NE(adapter, nullptr);
  ASSERT_TRUE(adapter->HorzBar->Shown);
  for (const char* state : {"normal", "maximised"}) {
    SCOPED_TRACE(state);
    if (std::string(state) == "maximised") {
      provider->LayoutTitleButtons();
      const RECT max = provider->ButtonMax.Rect;
      RECT window{};
      GetWindowRect(form->Handle(), &window);
      SetCursorPos(window.left + (max.left + max.right) / 2, window.top + (max.top + max.bottom) / 2);
      screen_test::WaitUntilQueueHandled();
      screen_test::PressAndReleaseLeft();
      EXPECT_TRUE(screen_test::PumpUntil([&] { return IsZoomed(form->Handle()) != 0; }, 2000));
      SetCursorPos(1200, 780);
      screen_test::WaitUntilQueueHandled();
      ASSERT_TRUE(adapter->HorzBar->Shown);
    }
    EXPECT_EQ(PixelsARepaintOfTheWindowChanges(tree->Handle(), std::string("scroll-tree-") + state), 0)
        << "the form's frame lay over the tree view";
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("scroll-form-") + state), 0);
  }
}

// A thumb dragged with the real pointer and let go, on its bar or off it, the pointer then
// leaving: the bar shows what a full repaint shows, nothing of it left hot and nothing of the
// platform's own bar drawn over it, for the control kinds that scroll through the skinned bars.
TEST_F(ScreenScrollBars, ADraggedThumbLeavesNothingHotOnceThePointerGoes) {
  struct Kind {
    const char* name;
    vcl::TWinControl* (*make)(vcl::TForm*);
  } const kinds[] = {
      {"scroll-drag-list-view",
       [](vcl::TForm* f) -> vcl::TWinControl* {
         auto* view = new vcl::TListView(f);
         view->SetParent(f);
         view->SetViewStyle(vcl::vsReport);
         view->AddColumn("Name", 120);
         view->AddColumn("Size", 80);
         for (int i = 0; i < 80; ++i) view->AddItem("Picture " + std::to_string(i), {std::to_string(i) + " KB"});
         return view;
       }},
      {"scroll-drag-list-box",
       [](vcl::TForm* f) -> vcl::TWinControl* {
         auto* list = new vcl::TListBox(f);
         list->SetParent(f);
         for (int i = 0; i < 80; ++i) list->Items()->Add("List item " + std::to_string(i));
         return list;
       }},
      {"scroll-drag-tree-view",
       [](vcl::TForm* f) -> vcl::TWinControl* {
         auto* tree = new vcl::TTreeView(f);
         tree->SetParent(f);
         for (int i = 0; i < 80; ++i) tree->AddNode(-1, "Node " + std::to_string(i));
         return tree;
       }},
  };
  // Where the pointer lets go: out to the right of the window, on the bar itself, in the client.
  struct End {
    const char* name;
    int dx, dy;
  } const ends[] = {{"-outside", 180, 72}, {"-on-the-bar", 0, 40}, {"-in-the-client", -120, 30}};
  for (const Kind& kind : kinds)
  for (const End& end : ends) {
    SCOPED_TRACE(std::string(kind.name) + end.name);
    vcl::TForm* form = NewFormNearTheCorner();
    vcl::TWinControl* control = kind.make(form);
    control->SetBounds(10, 10, 240, 180);
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    auto* adapter = dynamic_cast<TacScrollWnd*>(GetWndAdapter(control->Handle()));
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(adapter->VertBar->Shown);
    const RECT bar = adapter->VertBarRect();
    int32_t thumbLength = 0, thumbStart = 0;
    adapter->CalcThumb(*adapter->VertBar, bar, thumbLength, thumbStart);
    ASSERT_GT(thumbLength, 0);
    const int x = (bar.left + bar.right) / 2;
    const int y = thumbStart + thumbLength / 2;
    // Onto the thumb (it turns hot), pressed, dragged down and out to the right, let go there.
    SetCursorPos(x, y);
    screen_test::WaitUntilQueueHandled();
    screen_test::SendMouseInput(MOUSEEVENTF_LEFTDOWN);
    screen_test::WaitUntilQueueHandled();
    for (int step = 1; step <= 6; ++step) {
      SetCursorPos(x + step * end.dx / 6, y + step * end.dy / 6);
      screen_test::WaitUntilQueueHandled();
    }
    screen_test::SendMouseInput(MOUSEEVENTF_LEFTUP);
    screen_test::WaitUntilQueueHandled();
    screen_test::MovePointerAway();
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string(kind.name) + end.name), 0);
    forms.clear();
    screen_test::WaitUntilQueueHandled();
  }
}

}  // namespace
