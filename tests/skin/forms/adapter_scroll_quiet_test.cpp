// The skinned scroll bars are painted when something may have moved them, not on the notices a
// window gets while nothing changes: a list with bars and one without, each with the skin's
// scroll adapter, hear the owner's idle notice of a modal loop, colour requests, a menu's
// notice and timers of their own, and the bars' paints are counted once the queue is handled.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "skin/forms/adapters/control_adapters.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;

namespace {

constexpr UINT kPlatformTimer = 0x0118;
constexpr UINT_PTR kForeignTimerId = 77;

class QuietScrollBars : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = adapter_test::LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    form.reset(new vcl::TForm(nullptr));
    form->SetBounds(0, 0, 400, 300);
    scrolling = NewList(10, 100);
    still = NewList(200, 3);
    form->Show();
    adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
    for (vcl::TListBox* list : {scrolling, still})
      ASSERT_NE(dynamic_cast<TacScrollWnd*>(adapter_test::ItemAdapterOf(adapters, list)), nullptr);
    vcl::Application->ProcessMessages();
  }
  void TearDown() override {
    adapter_test::RemoveFormProvider(form.get());
    form.reset();
    manager.reset();
  }

  vcl::TListBox* NewList(int left, int items) {
    auto* list = new vcl::TListBox(form.get());
    list->SetParent(form.get());
    list->SetBounds(left, 10, 150, 120);
    for (int i = 0; i < items; ++i) list->Items()->Add("Item " + std::to_string(i));
    return list;
  }

  // The bars' paints caused by a message sent to the window, the messages it posts included.
  static uint64_t PaintsAfter(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    vcl::Application->ProcessMessages();
    const uint64_t before = SkinnedBarPaints();
    SendMessageA(wnd, msg, wParam, lParam);
    vcl::Application->ProcessMessages();
    return SkinnedBarPaints() - before;
  }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> form;
  TacCtrlAdapter* adapters = nullptr;
  vcl::TListBox* scrolling = nullptr;
  vcl::TListBox* still = nullptr;
};

TEST_F(QuietScrollBars, NoticesWhileNothingChangesPaintNoBar) {
  const struct {
    const char* name;
    UINT msg;
    WPARAM wParam;
  } notices[] = {
      {"the idle notice of a modal loop", WM_ENTERIDLE, MSGF_DIALOGBOX},
      {"an edit's colour request", WM_CTLCOLOREDIT, 0},
      {"a list's colour request", WM_CTLCOLORLISTBOX, 0},
      {"a menu's selection notice", WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF)},
      {"a timer of the window's own", WM_TIMER, kForeignTimerId},
      {"the platform's timer (a caret's blink)", kPlatformTimer, 0xFFFF},
  };
  ASSERT_TRUE(GetScrollBarState(scrolling->Handle(), SB_VERT)->Shown);
  ASSERT_FALSE(GetScrollBarState(still->Handle(), SB_VERT)->Shown);
  for (vcl::TListBox* list : {scrolling, still}) {
    for (const auto& notice : notices) {
      SCOPED_TRACE(std::string(notice.name) + (list == scrolling ? ", list with a bar" : ", list without bars"));
      EXPECT_EQ(PaintsAfter(list->Handle(), notice.msg, notice.wParam, 0), 0u);
    }
  }
}

TEST_F(QuietScrollBars, TheBarsFollowWhatMovesThem) {
  HWND wnd = scrolling->Handle();
  // A scroll, a key and a list request that moves the top line: the bar is painted again.
  EXPECT_GT(PaintsAfter(wnd, WM_VSCROLL, SB_PAGEDOWN, 0), 0u);
  EXPECT_GT(PaintsAfter(wnd, LB_SETTOPINDEX, 40, 0), 0u);
  // A timer of the window's own that moved the bar (as a list does while something is dragged
  // over it): painted again; the same timer once more with nothing moved: not.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_POS;
  info.nPos = 60;
  SetScrollInfo(wnd, SB_VERT, &info, FALSE);
  EXPECT_GT(PaintsAfter(wnd, WM_TIMER, kForeignTimerId, 0), 0u);
  EXPECT_EQ(PaintsAfter(wnd, WM_TIMER, kForeignTimerId, 0), 0u);
  // A list without bars paints none, whatever it hears.
  for (const UINT msg : {UINT(WM_PAINT), UINT(WM_VSCROLL), UINT(LB_SETTOPINDEX)})
    EXPECT_EQ(PaintsAfter(still->Handle(), msg, 0, 0), 0u) << msg;
}

}  // namespace
