// The skinned scroll bars of a list box scroll it as the platform's bars do: arrow clicks,
// track clicks, thumb drags to either end and the wheel, through real window messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/control_adapters.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;

namespace {

class SkinnedListScroll : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = adapter_test::LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    form.reset(new vcl::TForm(nullptr));
    form->SetBounds(0, 0, 300, 300);
    list = new vcl::TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(10, 10, 150, 120);
    for (int i = 0; i < 100; ++i) list->Items()->Add("Item " + std::to_string(i));
    form->Show();
    adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
    adapter = dynamic_cast<TacScrollWnd*>(adapter_test::ItemAdapterOf(adapters, list));
    ASSERT_NE(adapter, nullptr);
    wnd = list->Handle();
    ASSERT_TRUE(adapter->VertBar->Shown);
  }
  void TearDown() override {
    adapter_test::RemoveFormProvider(form.get());
    form.reset();
    manager.reset();
  }

  int TopIndex() const { return int(SendMessageA(wnd, LB_GETTOPINDEX, 0, 0)); }
  int LastTop() const {
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(wnd, SB_VERT, &info);
    return info.nMax - std::max<int>(info.nPage, 1) + 1;
  }
  RECT Bar() const { return adapter->VertBarRect(); }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  // A press and release at a screen point of the bar, as the platform delivers them.
  void Click(POINT p) {
    SendMessageA(wnd, WM_NCLBUTTONDOWN, HTVSCROLL, At(p.x, p.y));
    SendMessageA(wnd, WM_LBUTTONUP, 0, 0);
  }
  // The thumb taken at its middle and moved to a screen y, then let go.
  void Drag(int toY) {
    int32_t length = 0, start = 0;
    adapter->CalcThumb(*adapter->VertBar, Bar(), length, start);
    const RECT bar = Bar();
    const int x = (bar.left + bar.right) / 2;
    SendMessageA(wnd, WM_NCLBUTTONDOWN, HTVSCROLL, At(x, start + length / 2));
    ASSERT_TRUE(adapter->ThumbTracking);
    SetCursorPos(x, toY);
    PostMessageA(wnd, WM_MOUSEMOVE, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, wnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) DispatchMessageA(&msg);
    SendMessageA(wnd, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(adapter->ThumbTracking);
  }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> form;
  vcl::TListBox* list = nullptr;
  TacCtrlAdapter* adapters = nullptr;
  TacScrollWnd* adapter = nullptr;
  HWND wnd = nullptr;
};

TEST_F(SkinnedListScroll, HitTestsFindTheBarAndItsParts) {
  const RECT bar = Bar();
  const int x = (bar.left + bar.right) / 2;
  EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, At(x, bar.top + 2)), HTVSCROLL);
  EXPECT_EQ(adapter->HitTestBar(*adapter->VertBar, bar, {x, bar.top + 1}), kPartLineUp);
  EXPECT_EQ(adapter->HitTestBar(*adapter->VertBar, bar, {x, bar.bottom - 1}), kPartLineDown);
  EXPECT_EQ(adapter->HitTestBar(*adapter->VertBar, bar, {bar.left - 1, bar.top + 1}), -1);
}

TEST_F(SkinnedListScroll, ArrowsAndTrackScrollByLineAndPage) {
  const RECT bar = Bar();
  const int x = (bar.left + bar.right) / 2;
  Click({x, bar.bottom - 2});
  EXPECT_EQ(TopIndex(), 1);
  Click({x, bar.top + 2});
  EXPECT_EQ(TopIndex(), 0);
  // The track below the thumb pages down by what the list shows.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(wnd, SB_VERT, &info);
  Click({x, bar.bottom - ScrollBarWidth - 3});
  EXPECT_EQ(TopIndex(), int(info.nPage));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SkinnedListScroll, ThumbDragsReachBothEndsExactly) {
  const RECT bar = Bar();
  Drag(bar.bottom + 50);
  EXPECT_EQ(TopIndex(), LastTop());
  EXPECT_EQ(GetScrollPos(wnd, SB_VERT), LastTop());
  Drag(bar.top - 50);
  EXPECT_EQ(TopIndex(), 0);
  Drag((bar.top + bar.bottom) / 2);
  EXPECT_GT(TopIndex(), 0);
  EXPECT_LT(TopIndex(), LastTop());
  EXPECT_EQ(GetScrollPos(wnd, SB_VERT), TopIndex());
}

TEST_F(SkinnedListScroll, WheelScrollsTheListAndTheBarFollows) {
  SendMessageA(wnd, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
  EXPECT_GT(TopIndex(), 0);
  EXPECT_EQ(adapter->VertBar->Info.nPos, TopIndex());
}

// A bar painted again after a change of what it shows looks as one composed afresh: the image
// kept from its last painting is not copied then.
TEST_F(SkinnedListScroll, ABarPaintedAgainAfterAChangeShowsWhatAFreshOneShows) {
  RECT window{};
  GetWindowRect(wnd, &window);
  const RECT screen = Bar();
  const RECT local{screen.left - window.left, screen.top - window.top, screen.right - window.left,
                   screen.bottom - window.top};
  const int w = local.right - local.left, h = local.bottom - local.top;
  auto paint = [&] {
    auto image = CreateBmp24(w, h);
    HDC dc = image->Canvas()->Handle();
    SetViewportOrgEx(dc, -local.left, -local.top, nullptr);
    EXPECT_TRUE(adapter->PaintBar(*adapter->VertBar, dc, -1, -1, local));
    SetViewportOrgEx(dc, 0, 0, nullptr);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < h; ++y) {
      const auto* row = static_cast<const uint8_t*>(image->ScanLine(y));
      pixels.insert(pixels.end(), row, row + size_t(w) * 3);
    }
    return pixels;
  };
  // A skin refresh drops every kept image: the next painting composes.
  auto fresh = [&] {
    SendMessageA(wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdSkinRefresh), LPARAM(manager.get()));
    return paint();
  };
  struct Change {
    const char* name;
    std::function<void()> act;
  } const changes[] = {
      {"nothing", [] {}},
      {"scrolled a page", [&] { SendMessageA(wnd, WM_VSCROLL, SB_PAGEDOWN, 0); }},
      {"scrolled to the end", [&] { SendMessageA(wnd, WM_VSCROLL, SB_BOTTOM, 0); }},
      {"arrow hot",
       [&] {
         ScrollTracking.HotWnd = wnd;
         ScrollTracking.HotBar = SB_VERT;
         ScrollTracking.HotPart = kPartLineDown;
       }},
      {"thumb hot", [&] { ScrollTracking.HotPart = kPartThumb; }},
      {"nothing hot",
       [&] {
         ScrollTracking.HotWnd = nullptr;
         ScrollTracking.HotBar = ScrollTracking.HotPart = -1;
       }},
      {"more items", [&] {
         for (int i = 0; i < 100; ++i) list->Items()->Add("More " + std::to_string(i));
       }},
      {"disabled", [&] { list->SetEnabled(false); }},
  };
  std::vector<uint8_t> before = fresh();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.act();
    const std::vector<uint8_t> again = paint();
    EXPECT_EQ(again, fresh());
    if (std::string(change.name) == "nothing")
      EXPECT_EQ(again, before);
    else
      EXPECT_NE(again, before);
    before = again;
  }
}

TEST_F(SkinnedListScroll, MinThumbSizeNeedsAnAdapter) {
  EXPECT_TRUE(SetMinThumbSize(wnd, 1, 20));
  EXPECT_EQ(adapter->VertBar->MinThumb, 20);
  EXPECT_FALSE(SetMinThumbSize(form->Handle(), 3, 20));
}

}  // namespace

// The pointer rests on a list's bar, lighting its arrow, when the list goes (a dropped list
// closed, a form remade); then it comes to the arrow of a bar of the same kind elsewhere. That
// bar lights its arrow too, on the screen as in a full repaint: the hover of the list that went
// goes with it.
TEST(SkinnedScrollHover, ABarHoveredWhenItsWindowWentLeavesTheNextBarItsOwnHover) {
  std::unique_ptr<TsSkinManager> manager = adapter_test::LoadInternalSkin();
  ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
  std::unique_ptr<vcl::TForm> form(new vcl::TForm(nullptr));
  form->SetBounds(0, 0, 400, 300);
  vcl::TListBox* lists[2] = {};
  for (int k = 0; k < 2; ++k) {
    lists[k] = new vcl::TListBox(form.get());
    lists[k]->SetParent(form.get());
    lists[k]->SetBounds(10 + 180 * k, 10, 150, 120);
    for (int i = 0; i < 100; ++i) lists[k]->Items()->Add("Item " + std::to_string(i));
  }
  form->Show();
  TacCtrlAdapter* adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
  // The pointer put on the bar's lower arrow and the move the platform tells of it; the bar's
  // hover timer (20 ms) then finds the part under the pointer.
  auto hoverLowerArrow = [&](vcl::TListBox* list) {
    auto* adapter = dynamic_cast<TacScrollWnd*>(adapter_test::ItemAdapterOf(adapters, list));
    EXPECT_NE(adapter, nullptr);
    if (!adapter) return adapter;
    const RECT bar = adapter->VertBarRect();
    const POINT p{(bar.left + bar.right) / 2, bar.bottom - 3};
    SetCursorPos(p.x, p.y);
    SendMessageA(list->Handle(), WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(p.x, p.y));
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < 150)
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    return adapter;
  };
  hoverLowerArrow(lists[0]);
  ASSERT_EQ(ScrollTracking.HotPart, kPartLineDown);
  delete lists[0];
  TacScrollWnd* next = hoverLowerArrow(lists[1]);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(ScrollTracking.HotWnd, lists[1]->Handle());
  EXPECT_EQ(ScrollTracking.HotPart, kPartLineDown);
  EXPECT_EQ(next->VertBar->ComposedLook.States[1], 1) << "the arrow under the pointer is drawn lit";
  SetCursorPos(0, 0);
  SendMessageA(lists[1]->Handle(), WM_TIMER, kHotTimerId, 0);
  adapter_test::RemoveFormProvider(form.get());
  form.reset();
}
