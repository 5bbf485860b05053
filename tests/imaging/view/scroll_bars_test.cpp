/*
 * Checks the scroll bar helpers against a real window by setting values through them and reading
 * the bar back with the matching API, once with standard bars and once with flat bars. The fixture
 * creates the window before each test and destroys it after. Flat bars need InitializeFlatSB on
 * the window first, and each test uninitializes them at its end.
 */
#include <gtest/gtest.h>

#include "imaging/view/scroll_bars.h"

using namespace imaging;

namespace {

// A top-level window with both scroll bars, destroyed with the fixture.
class ScrollBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A STATIC window with WS_HSCROLL and WS_VSCROLL, so both bars exist before any helper touches
    // them.
    window_ = CreateWindowExA(0, "STATIC", "scroll", WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL, 0, 0, 300, 200,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  // Reads every field of one bar through SIF_ALL; flat picks the flat-bar getter, which must match
  // the path the bar was set through.
  SCROLLINFO Info(int bar, bool flat) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (flat)
      FlatSB_GetScrollInfo(window_, bar, &info);
    else
      GetScrollInfo(window_, bar, &info);
    return info;
  }

  HWND window_ = nullptr;
};

}  // namespace

TEST_F(ScrollBarsTest, StandardAndFlatBarsTakeRangePageAndPosition) {
  ASSERT_TRUE(InitializeFlatSB(window_));
  for (bool flat : {false, true}) {
    SetScrollBarInfo(window_, SB_HORZ, 0, 999, 100, 250, true, flat);
    SCROLLINFO info = Info(SB_HORZ, flat);
    EXPECT_EQ(info.nMin, 0) << flat;
    EXPECT_EQ(info.nMax, 999) << flat;
    EXPECT_EQ(info.nPage, 100u) << flat;
    EXPECT_EQ(info.nPos, 250) << flat;

    EXPECT_EQ(SetScrollBarRange(window_, SB_VERT, 10, 500, false, flat), -1);
    SetScrollBarPos(window_, SB_VERT, 42, true, flat);
    info = Info(SB_VERT, flat);
    EXPECT_EQ(info.nMin, 10) << flat;
    EXPECT_EQ(info.nMax, 500) << flat;
    EXPECT_EQ(info.nPos, 42) << flat;
    EnableScrollBarArrows(window_, SB_VERT, ESB_DISABLE_BOTH, flat);
    EnableScrollBarArrows(window_, SB_VERT, ESB_ENABLE_BOTH, flat);
    ShowWindowScrollBar(window_, SB_HORZ, false, flat);
    ShowWindowScrollBar(window_, SB_HORZ, true, flat);
  }
  UninitializeFlatSB(window_);
  // With flat bars uninitialized, hiding the vertical bar through the standard path must clear
  // WS_VSCROLL from the window style.
  ShowWindowScrollBar(window_, SB_VERT, false, false);
  EXPECT_FALSE(GetWindowLongA(window_, GWL_STYLE) & WS_VSCROLL);
}

// A bar set to what it already shows is left alone; any one value that differs still reaches it.
TEST_F(ScrollBarsTest, EachChangedValueReachesTheBarAfterTheSameInfoIsSetAgain) {
  ASSERT_TRUE(InitializeFlatSB(window_));
  struct Case {
    const char* what;
    int minimum, maximum, page, position;
  } const cases[] = {
      {"the same", 0, 999, 100, 250}, {"minimum", 5, 999, 100, 250}, {"maximum", 0, 900, 100, 250},
      {"page", 0, 999, 120, 250},     {"position", 0, 999, 100, 260},
  };
  for (bool flat : {false, true})
    for (const Case& c : cases) {
      SetScrollBarInfo(window_, SB_HORZ, 0, 999, 100, 250, true, flat);
      // The second identical call meets a bar that already shows these values. The next call
      // changes at most one of them, for example the page from 100 to 120, and that change must
      // still reach the bar.
      SetScrollBarInfo(window_, SB_HORZ, 0, 999, 100, 250, true, flat);
      SetScrollBarInfo(window_, SB_HORZ, c.minimum, c.maximum, c.page, c.position, true, flat);
      const SCROLLINFO info = Info(SB_HORZ, flat);
      EXPECT_EQ(info.nMin, c.minimum) << c.what << " " << flat;
      EXPECT_EQ(info.nMax, c.maximum) << c.what << " " << flat;
      EXPECT_EQ(info.nPage, UINT(c.page)) << c.what << " " << flat;
      EXPECT_EQ(info.nPos, c.position) << c.what << " " << flat;
    }
  UninitializeFlatSB(window_);
}
