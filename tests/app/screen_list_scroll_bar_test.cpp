// A click on the skinned scroll bar of a combo box's dropped list, under the X11 driver (skipped
// elsewhere), with the program started as WinMain starts it and the input given on the display
// (xdotool): on either arrow, the thumb or the track, held a while or as quick as the display
// takes it, the click ends with the button: held where it does nothing more the bar paints
// nothing, the main thread handles no message once the button is up and the pointer rests where
// it clicked, the list still chooses an item and closes, and the display shows what a full
// repaint shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "skin/controls/combo_box.h"
#include "skin/forms/adapters/combo_box_wnd.h"
#include "tests/app/combo_box_on_screen.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace list_scroll_bar_test {

constexpr UINT kSystemTimer = 0x0118;  // the platform's own timers

// What the main thread handled while counting, by message and window: messages taken from its
// queue (timers among them) and messages sent to its windows. A focused edit's caret blinks by
// the platform's timer, which is the platform's work, not the program's.
struct ThreadActivity {
  bool counting = false;
  std::map<std::pair<std::string, UINT>, int> byMessage;
  void Note(HWND wnd, UINT message, bool taken) {
    if (!counting) return;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (taken && message == kSystemTimer && GetGUIThreadInfo(GetCurrentThreadId(), &info) && info.hwndCaret == wnd)
      return;
    char cls[64] = {};
    GetClassNameA(wnd, cls, sizeof cls);
    ++byMessage[{std::string(taken ? "taken by " : "sent to ") + cls, message}];
  }
};
ThreadActivity activity;

LRESULT CALLBACK NoteTaken(int code, WPARAM removed, LPARAM param) {
  if (code == HC_ACTION && removed == PM_REMOVE) {
    const auto* msg = reinterpret_cast<const MSG*>(param);
    activity.Note(msg->hwnd, msg->message, true);
  }
  return CallNextHookEx(nullptr, code, removed, param);
}

LRESULT CALLBACK NoteSent(int code, WPARAM wParam, LPARAM param) {
  if (code == HC_ACTION) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(param);
    activity.Note(sent->hwnd, sent->message, false);
  }
  return CallNextHookEx(nullptr, code, wParam, param);
}

// The program's own message loop for a while: what WinMain's loop does with the time.
void RunLoopFor(DWORD ms) {
  const DWORD start = GetTickCount();
  for (DWORD passed = 0; passed < ms; passed = GetTickCount() - start) {
    vcl::Application->ProcessMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(20, ms - passed), QS_ALLINPUT);
  }
  vcl::Application->ProcessMessages();
}

// The parts of a skinned bar a click can land on.
// The parts of a skinned bar a click can land on; or wherever on the list the opacity bar's
// thumb lies below it (a click meant for the thumb, made while the list was left open).
enum class Part { kArrowUp, kArrowDown, kThumb, kTrackAbove, kTrackBelow, kOverOpacityThumb };

struct ClickCase {
  const char* name;
  Part part;
  int heldMs;  // how long the button is held, the program running meanwhile; 0: one quick click
};

class ScreenListScrollBar : public ScreenMainFormTest, public ::testing::WithParamInterface<ClickCase> {
 protected:
  void SetUp() override {
    ScreenMainFormTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto base = MakePicture(160, 120, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); });
    form->LoadBase(PictureFile("base.bmp", *base));
    form->OverlayEditBtnClick(form->OverlayEditBtn);
    RunLoopFor(500);
    takenHook_ = SetWindowsHookExA(WH_GETMESSAGE, NoteTaken, nullptr, GetCurrentThreadId());
    sentHook_ = SetWindowsHookExA(WH_CALLWNDPROC, NoteSent, nullptr, GetCurrentThreadId());
  }
  void TearDown() override {
    if (takenHook_) UnhookWindowsHookEx(takenHook_);
    if (sentHook_) UnhookWindowsHookEx(sentHook_);
    ScreenMainFormTest::TearDown();
  }

  // A screen point in the middle of the run of the bar's `part` along its centre line.
  bool PointOn(skin::TacComboListWnd& list, Part part, POINT& at) const {
    if (part == Part::kOverOpacityThumb) {
      const vcl::TRect thumb = form->OpacityBar->ThumbRect();
      at = {(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
      ClientToScreen(form->OpacityBar->Handle(), &at);
      RECT shown{};
      GetWindowRect(list.Wnd, &shown);
      return PtInRect(&shown, at);
    }
    if (!list.VertBar || !list.VertBar->Shown) return false;
    const RECT bar = list.VertBarRect();
    const int wanted = part == Part::kArrowUp     ? skin::kPartLineUp
                       : part == Part::kArrowDown ? skin::kPartLineDown
                       : part == Part::kThumb     ? skin::kPartThumb
                       : part == Part::kTrackAbove ? skin::kPartPageUp
                                                   : skin::kPartPageDown;
    const int x = (bar.left + bar.right) / 2;
    int first = -1, last = -1;
    for (int y = bar.top; y < bar.bottom; ++y) {
      if (list.HitTestBar(*list.VertBar, bar, POINT{x, y}) != wanted) continue;
      if (first < 0) first = y;
      last = y;
    }
    if (first < 0) return false;
    at = {x, (first + last) / 2};
    return true;
  }

  HHOOK takenHook_ = nullptr, sentHook_ = nullptr;
};

TEST_P(ScreenListScrollBar, AClickOnTheDroppedListsBarEndsWithTheButton) {
  const ClickCase& c = GetParam();
  skin::TsComboBox* combo = form->BlendComboBox;
  ASSERT_TRUE(combo->HandleAllocated() && IsWindowVisible(combo->Handle()));
  const COMBOBOXINFO info = PartsOf(combo);
  ASSERT_NE(info.hwndList, nullptr);
  const int count = int(SendMessageA(info.hwndList, LB_GETCOUNT, 0, 0));
  ASSERT_GT(count, 3);
  // The list opens scrolled to the chosen item: the last mode leaves track above the thumb (where
  // the opacity bar's thumb lies then), the first track below it.
  SelectComboItem(combo, c.part == Part::kTrackAbove || c.part == Part::kOverOpacityThumb ? count - 1 : 0);
  form->ImageView1->SetFocus();
  RunLoopFor(300);

  // The list dropped by a click on the box's arrow.
  display_input::ClickAt(ArrowOf(combo));
  RunLoopFor(500);
  ASSERT_TRUE(IsWindowVisible(info.hwndList)) << "the list did not open";
  skin::TacComboListWnd* list = combo->ListAdapter();
  ASSERT_NE(list, nullptr);
  POINT on{};
  ASSERT_TRUE(PointOn(*list, c.part, on)) << "the list shows no such part of a bar";
  SCOPED_TRACE("the click landed on part " + std::to_string(list->HitTestBar(*list->VertBar, list->VertBarRect(), on)) +
               " of the list's bar");

  if (c.heldMs > 0) {
    display_input::MovePointerTo(on);
    RunLoopFor(200);
    display_input::PressLeft();
    // Held long, the button has done what it can (the list at its end, or the thumb paged to
    // the pointer) well before its last half second: it repeats then, and paints nothing.
    constexpr int kLastWhileHeldMs = 500;
    const bool heldLong = c.heldMs > 3 * kLastWhileHeldMs;
    RunLoopFor(DWORD(heldLong ? c.heldMs - kLastWhileHeldMs : c.heldMs));
    if (heldLong) {
      // The list's position read from its bar: a request to the list is a change the skinned
      // bars would follow.
      const int position = GetScrollPos(info.hwndList, SB_VERT);
      const uint64_t paints = skin::SkinnedBarPaints();
      RunLoopFor(kLastWhileHeldMs);
      ASSERT_EQ(GetScrollPos(info.hwndList, SB_VERT), position) << "the list still scrolled";
      EXPECT_EQ(skin::SkinnedBarPaints() - paints, 0u) << "bars painted while the held button did nothing";
    }
    display_input::ReleaseLeft();
  } else {
    display_input::PressAndReleaseAt(on);
  }
  RunLoopFor(700);

  // Quiet with the pointer where it clicked, as a user's hand leaves it.
  activity.byMessage.clear();
  activity.counting = true;
  RunLoopFor(2000);
  activity.counting = false;
  std::ostringstream seen;
  for (const auto& [what, n] : activity.byMessage)
    seen << " " << n << " of 0x" << std::hex << what.second << std::dec << " " << what.first << ";";
  EXPECT_EQ(seen.str(), "") << "messages while the pointer rests";
  EXPECT_EQ(skin::ScrollTracking.PressedPart, -1) << "the bar still holds a part pressed";
  EXPECT_FALSE(list->ThumbTracking);

  ASSERT_TRUE(IsWindowVisible(info.hwndList)) << "a click on the bar closed the list";
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(info.hwndList, std::string("list-bar-") + c.name), 0);

  // The list still works: a click on a shown item other than the chosen one chooses it and closes.
  const int top = int(SendMessageA(info.hwndList, LB_GETTOPINDEX, 0, 0));
  const int chosen = combo->ItemIndex();
  const int target = top + 1 != chosen ? top + 1 : top + 2;
  ASSERT_LT(target, count);
  display_input::ClickAt(ItemOf(info.hwndList, target));
  RunLoopFor(700);
  EXPECT_EQ(combo->ItemIndex(), target);
  EXPECT_FALSE(IsWindowVisible(info.hwndList)) << "the list stayed open";
  screen_test::MovePointerAway();
  RunLoopFor(500);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("form-after-") + c.name), 0);
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenListScrollBar,
                         ::testing::Values(ClickCase{"ArrowDownHeld", Part::kArrowDown, 150},
                                           ClickCase{"ArrowDownQuick", Part::kArrowDown, 0},
                                           ClickCase{"ArrowUpHeld", Part::kArrowUp, 150},
                                           ClickCase{"ArrowUpQuick", Part::kArrowUp, 0},
                                           ClickCase{"ThumbHeld", Part::kThumb, 150},
                                           ClickCase{"ThumbQuick", Part::kThumb, 0},
                                           ClickCase{"TrackAboveHeld", Part::kTrackAbove, 150},
                                           ClickCase{"TrackBelowHeld", Part::kTrackBelow, 150},
                                           ClickCase{"TrackBelowHeldLong", Part::kTrackBelow, 2000},
                                           ClickCase{"ArrowDownHeldLong", Part::kArrowDown, 2000},
                                           ClickCase{"TrackBelowQuick", Part::kTrackBelow, 0},
                                           ClickCase{"OverOpacityThumbHeldLong", Part::kOverOpacityThumb, 2000},
                                           ClickCase{"OverOpacityThumbQuick", Part::kOverOpacityThumb, 0}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

}  // namespace list_scroll_bar_test
