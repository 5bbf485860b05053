// Where a hint window goes and how large it grows: wholly inside the work area of the cursor's
// monitor and never larger, a long word broken, a text that cannot fit cut with an ellipsis,
// and above the cursor where there is no room below it. The second suite tries this with the
// real pointer near the edges of two monitors of different sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/vcl/controls/controls_test_util.h"

using namespace vcl;
using namespace controls_test;

namespace {

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

struct HintText {
  const char* name;
  std::string text;
  bool whole;  // shown whole on a 1600x1200 work area
};

std::vector<HintText> HintTexts() {
  std::string words, longWord(3000, 'W'), lines;
  for (int i = 0; i < 400; ++i) words += (i ? " word" : "word") + std::to_string(i);
  for (int i = 0; i < 120; ++i) lines += "Line " + std::to_string(i) + "\r\n";
  return {{"400 words", words, true},
          {"one word of 3000 W", longWord, true},
          {"120 lines", lines, false},
          {"a normal line", "Invert Image", true}};
}

TEST(HintWindowSize, NoHintIsLargerThanTheWorkAreaOrReachesPastIt) {
  struct WorkCase {
    const char* name;
    RECT work;
    bool large;  // the 1600x1200 screen the texts' "whole" holds for
  };
  const WorkCase works[] = {{"1600x1200", {0, 0, 1600, 1200}, true},
                            {"a monitor right of the primary", {1280, 0, 2304, 768}, false},
                            {"a monitor left of the primary", {-1024, 0, 0, 768}, false}};
  for (const WorkCase& work : works) {
    for (const HintText& text : HintTexts()) {
      SCOPED_TRACE(std::string(work.name) + ", " + text.name);
      auto hint = std::make_unique<THintWindow>(nullptr);
      const int workWidth = work.work.right - work.work.left;
      TRect r = hint->CalcHintRect(workWidth, text.text);
      EXPECT_LE(r.right - r.left, workWidth) << "measured wider than the width it was given";
      // Where the application puts it: below the cursor, which rests near the top left.
      const TPoint cursor{work.work.left + 40, work.work.top + 30};
      OffsetRect(&r, cursor.x, cursor.y + 21);
      hint->ActivateHintInside(r, text.text, work.work, cursor);
      RECT shown{};
      GetWindowRect(hint->Handle(), &shown);
      EXPECT_TRUE(Inside(shown, work.work)) << Describe(shown);
      // What it shows fits its client area as the window paints it.
      const std::string& drawn = hint->ShownText();
      RECT textRoom{0, 0, shown.right - shown.left - 6, 0};
      DrawTextA(hint->Canvas()->Handle(), drawn.c_str(), -1, &textRoom,
                DT_CALCRECT | DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL);
      EXPECT_LE(textRoom.right, shown.right - shown.left - 6);
      EXPECT_LE(textRoom.bottom, shown.bottom - shown.top - 6);
      if (work.large && text.whole) {
        EXPECT_EQ(drawn, text.text);
      } else if (drawn != text.text) {
        // Cut where it stops fitting: a start of the text, then the ellipsis.
        ASSERT_GT(drawn.size(), 3u);
        EXPECT_EQ(drawn.substr(drawn.size() - 3), "...");
        EXPECT_EQ(text.text.compare(0, drawn.size() - 3, drawn, 0, drawn.size() - 3), 0);
      }
      if (std::string(text.name) == "120 lines") {
        EXPECT_NE(drawn, text.text) << "1926 pixels of text cannot show whole";
      }
    }
  }
}

TEST(HintWindowSize, AHintWithNoRoomBelowTheCursorGoesAboveIt) {
  const RECT work{1280, 0, 2304, 768};
  auto hint = std::make_unique<THintWindow>(nullptr);
  TRect r = hint->CalcHintRect(1024, "Invert Image");
  const int height = r.bottom - r.top + 4;
  const TPoint cursor{2266, 751};
  OffsetRect(&r, cursor.x, cursor.y + 21);
  hint->ActivateHintInside(r, "Invert Image", work, cursor);
  RECT shown{};
  GetWindowRect(hint->Handle(), &shown);
  EXPECT_TRUE(Inside(shown, work)) << Describe(shown);
  EXPECT_EQ(shown.bottom, cursor.y) << Describe(shown);
  EXPECT_EQ(shown.bottom - shown.top, height);
}

BOOL CALLBACK CollectMonitor(HMONITOR, HDC, LPRECT r, LPARAM data) {
  reinterpret_cast<std::vector<RECT>*>(data)->push_back(*r);
  return TRUE;
}

// Two monitors as tools/x11-test makes them (MERGEON_X11_MONITORS=2): a 1280x1024 primary and a
// 1024x768 monitor right of it; the framebuffer below 768 right of 1280 is on neither.
class ScreenHintMonitors : public ControlsTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_TRUE(display_input::Available());
    // A desktop that is not the one asked for would test nothing: that fails.
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    ASSERT_EQ(monitors.size(), 2u) << "the platform does not see two monitors";
    ASSERT_TRUE(EqualRect(&monitors[0], &kPrimary)) << Describe(monitors[0]);
    ASSERT_TRUE(EqualRect(&monitors[1], &kSecond)) << Describe(monitors[1]);
    ControlsTest::SetUp();
    savedPause = Application->HintPause();
    savedHidePause = Application->HintHidePause();
    Application->SetHintPause(10);
    // The hint stays while the test reads it, however slow the run.
    Application->SetHintHidePause(600000);
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    Application->CancelHint();
    Application->SetHintPause(savedPause);
    Application->SetHintHidePause(savedHidePause);
    ControlsTest::TearDown();
  }
  bool HintShowing() const {
    THintWindow* hint = Application->HintWindow();
    return hint && hint->HandleAllocated() && IsWindowVisible(hint->WindowHandle());
  }

  static constexpr RECT kPrimary{0, 0, 1280, 1024};
  static constexpr RECT kSecond{1280, 0, 2304, 768};
  int savedPause = 0, savedHidePause = 0;
};

TEST_F(ScreenHintMonitors, AHintNearAnEdgeShowsWhollyOnTheCursorsMonitor) {
  struct PointCase {
    const char* name;
    POINT cursor;
    RECT monitor;
  };
  const PointCase cases[] = {{"primary, bottom right", {1270, 1015}, kPrimary},
                             {"primary, bottom left", {12, 1018}, kPrimary},
                             {"primary, right edge by the seam", {1276, 500}, kPrimary},
                             {"second, bottom right", {2296, 760}, kSecond},
                             {"second, bottom by the seam", {1284, 762}, kSecond},
                             {"second, its palette's button", {2266, 751}, kSecond},
                             {"second, right edge", {2300, 300}, kSecond}};
  const int cursorDrop = GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
  for (const PointCase& c : cases) {
    for (const char* text : {"Invert Image", "A hint long enough to be wider than the little room the pointer leaves"}) {
      SCOPED_TRACE(std::string(c.name) + ": " + text);
      // A small borderless form under the point, wholly on its monitor.
      auto form = NewTestForm(60, 30);
      form->SetBorderStyle(bsNone);
      const int left = std::clamp<int>(c.cursor.x - 30, c.monitor.left, c.monitor.right - 60);
      const int top = std::clamp<int>(c.cursor.y - 15, c.monitor.top, c.monitor.bottom - 30);
      form->SetBounds(left, top, 60, 30);
      auto* target = new TSolidControl(form.get());
      target->SetParent(form.get());
      target->SetAlign(alClient);
      target->SetHint(text);
      target->SetShowHint(true);
      form->Show();
      Application->ProcessMessages();
      ASSERT_TRUE(display_input::MovePointerTo(c.cursor));
      ASSERT_TRUE(HandleMessagesUntil([&] { return HintShowing(); })) << "no hint showed";
      THintWindow* hint = Application->HintWindow();
      RECT shown{};
      GetWindowRect(hint->Handle(), &shown);
      EXPECT_TRUE(Inside(shown, c.monitor)) << Describe(shown);
      const int height = shown.bottom - shown.top;
      if (c.cursor.y + cursorDrop + height > c.monitor.bottom) {
        EXPECT_LE(shown.bottom, c.cursor.y) << "not above the cursor: " << Describe(shown);
      } else {
        EXPECT_GE(shown.top, c.cursor.y) << "not below the cursor: " << Describe(shown);
      }
      // The display shows the hint as it paints.
      hint->Update();
      screen_test::WaitUntilQueueHandled();
      screen_test::SaveCapture(screen_test::CaptureDisplay(shown), std::string("hint-") + std::to_string(c.cursor.x) +
                                                                     "-" + std::to_string(c.cursor.y));
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(hint->Handle()), 0);
      Application->CancelHint();
      form.reset();
      // The pointer leaves before the next form comes, so its hint starts afresh.
      ASSERT_TRUE(display_input::MovePointerTo(POINT{640, 10}));
      Application->ProcessMessages();
    }
  }
}

}  // namespace
