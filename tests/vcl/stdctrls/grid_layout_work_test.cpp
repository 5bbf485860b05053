// A grid of up to 1,048,576 columns and rows: a key, a scroll or a paint reads the widths and
// heights of the cells on screen, not of every column or row; and on a real display a thumb
// dragged to the end of a bar past 32,767 cells and let go there shows the last cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/stdctrls/grids.h"

using namespace vcl;

namespace {

// Far more than the few dozen cells a 300 x 200 grid shows, far fewer than a walk of every row.
constexpr int64_t kGridWorkOnScreen = 2000;

struct GridSizeCase {
  const char* name;
  int cols, rows;
  bool ownSizes;  // some widths and heights set, so that the grid keeps one per column and row
};

void GridWorkKey(TWinControl* control, WORD key) { SendMessageA(control->Handle(), WM_KEYDOWN, key, 1); }

class GridLayoutWork : public StdCtrlsTest {};

}  // namespace

TEST_F(GridLayoutWork, KeysScrollsAndPaintsReadOnlyTheCellsOnScreen) {
  const GridSizeCase cases[] = {{"5 x 1,048,576", 5, 1 << 20, false},
                                {"1,048,576 x 1,048,576", 1 << 20, 1 << 20, false},
                                {"5 x 1,048,576 with own heights", 5, 1 << 20, true},
                                {"1,048,576 x 5 with own widths", 1 << 20, 5, true}};
  for (const GridSizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* form = NewForm(400, 300);
    auto* grid = Place<TStringGrid>(form, 10, 10, 300, 200);
    grid->SetColCount(c.cols);
    grid->SetRowCount(c.rows);
    if (c.ownSizes) {
      grid->SetRowHeights(c.rows - 2, 40);
      grid->SetColWidths(c.cols - 2, 90);
    }
    form->Show();
    grid->SetFocus();
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(grid->ClientWidth(), grid->ClientHeight());
    const struct {
      const char* name;
      std::function<void()> act;
    } actions[] = {
        {"down", [&] { GridWorkKey(grid, VK_DOWN); }},
        {"page down", [&] { GridWorkKey(grid, VK_NEXT); }},
        {"right", [&] { GridWorkKey(grid, VK_RIGHT); }},
        {"last row", [&] { grid->SetRow(c.rows - 1); }},
        {"last column", [&] { grid->SetCol(c.cols - 1); }},
        {"up", [&] { GridWorkKey(grid, VK_UP); }},
        {"scroll to the top", [&] { SendMessageA(grid->Handle(), WM_VSCROLL, SB_TOP, 0); }},
        {"scroll to the bottom", [&] { SendMessageA(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0); }},
        {"scroll right", [&] { SendMessageA(grid->Handle(), WM_HSCROLL, SB_PAGEDOWN, 0); }},
        {"paint", [&] { grid->Perform(WM_PAINT, reinterpret_cast<WPARAM>(bitmap->Canvas()->Handle()), 0); }},
        {"cell under the mouse", [&] { grid->MouseCoord(150, 100); }},
    };
    for (const auto& a : actions) {
      SCOPED_TRACE(a.name);
      const int64_t before = grid->ExtentsWalked();
      a.act();
      EXPECT_LT(grid->ExtentsWalked() - before, kGridWorkOnScreen);
    }
    // The last row and column are reachable and shown whole at the end of the view.
    EXPECT_EQ(grid->TopRow() + grid->VisibleRowCount() - 1, c.rows - 1);
    const TRect last = grid->CellRect(c.cols - 1, c.rows - 1);
    EXPECT_GT(last.right, last.left);
    EXPECT_LE(last.bottom, grid->ClientHeight());
  }
}

// A thumb position from a sender other than the bar carries 16 bits, unsigned: 40,000 is a row
// of its own, not a negative number taken as the top.
TEST_F(GridLayoutWork, AThumbPositionPast32767FromAnotherSenderScrollsThere) {
  for (const int position : {100, 32767, 32768, 40000, 65535}) {
    SCOPED_TRACE(position);
    TForm* form = NewForm(400, 300);
    auto* grid = Place<TStringGrid>(form, 10, 10, 300, 200);
    grid->SetRowCount(100000);
    form->Show();
    SendMessageA(grid->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, position), 0);
    EXPECT_EQ(grid->TopRow(), grid->FixedRows() + position);
    form->Hide();
  }
}

namespace {

class ScreenGridThumb : public StdCtrlsTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    StdCtrlsTest::SetUp();
    screen_test::MovePointerAway();
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    StdCtrlsTest::TearDown();
  }
};

// A pointer move to a screen point, as queued input.
INPUT GridThumbMoveTo(POINT p) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(p.x, 65536, GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = MulDiv(p.y, 65536, GetSystemMetrics(SM_CYSCREEN));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return input;
}

INPUT GridThumbButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  return input;
}

// Where the drag's input comes in: the platform's input queue, or the X display's own events,
// which the platform's driver reads as it reads a real mouse.
enum class ThumbHand { kPlatformQueue, kDisplay };

// Presses the thumb of the bar, drags it past the bar's far end and lets it go there, as a user
// does: through the platform's queue in one batch, or as events of the display.
void DragThumbToTheEnd(HWND wnd, bool vertical, ThumbHand hand) {
  SCROLLBARINFO bar{};
  bar.cbSize = sizeof(bar);
  ASSERT_TRUE(GetScrollBarInfo(wnd, vertical ? OBJID_VSCROLL : OBJID_HSCROLL, &bar));
  const RECT& r = bar.rcScrollBar;  // screen coordinates
  const int thumbMiddle = (bar.xyThumbTop + bar.xyThumbBottom) / 2;
  const POINT thumb = vertical ? POINT{(r.left + r.right) / 2, r.top + thumbMiddle} : POINT{r.left + thumbMiddle, (r.top + r.bottom) / 2};
  const POINT end = vertical ? POINT{thumb.x, r.bottom + 20} : POINT{r.right + 20, thumb.y};
  const POINT halfway{(thumb.x + end.x) / 2, (thumb.y + end.y) / 2};
  if (hand == ThumbHand::kDisplay) {
    display_input::MovePointerTo(thumb);
    display_input::PressLeft();
    display_input::MovePointerTo(halfway);
    display_input::MovePointerTo(end);
    display_input::ReleaseLeft();
    return;
  }
  INPUT inputs[] = {GridThumbMoveTo(thumb), GridThumbButton(MOUSEEVENTF_LEFTDOWN), GridThumbMoveTo(halfway),
                    GridThumbMoveTo(end), GridThumbButton(MOUSEEVENTF_LEFTUP)};
  SendInput(static_cast<UINT>(std::size(inputs)), inputs, sizeof(INPUT));
}

}  // namespace

TEST_F(ScreenGridThumb, AThumbLetGoAtTheEndShowsTheLastCells) {
  const struct {
    const char* name;
    int cells;
    bool vertical;
    ThumbHand hand;
  } cases[] = {{"40,000 rows", 40000, true, ThumbHand::kPlatformQueue},
               {"1,048,576 rows", 1 << 20, true, ThumbHand::kPlatformQueue},
               {"40,000 columns", 40000, false, ThumbHand::kPlatformQueue},
               {"1,048,576 columns", 1 << 20, false, ThumbHand::kPlatformQueue},
               {"40,000 rows, the display's input", 40000, true, ThumbHand::kDisplay},
               {"1,048,576 columns, the display's input", 1 << 20, false, ThumbHand::kDisplay}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* form = NewForm(400, 300);
    auto* grid = Place<TStringGrid>(form, 10, 10, 300, 200);
    if (c.vertical)
      grid->SetRowCount(c.cells);
    else
      grid->SetColCount(c.cells);
    form->Show();
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    DragThumbToTheEnd(grid->Handle(), c.vertical, c.hand);
    auto atTheEnd = [&] {
      return c.vertical ? grid->TopRow() + grid->VisibleRowCount() == c.cells
                        : grid->LeftCol() + grid->VisibleColCount() == c.cells;
    };
    EXPECT_TRUE(screen_test::PumpUntil(atTheEnd, 3000)) << "top row " << grid->TopRow() << ", left column " << grid->LeftCol();
    screen_test::MovePointerAway();
    screen_test::WaitUntilQueueHandled();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("grid-thumb-") + std::to_string(c.cells)), 0);
    form->Hide();
  }
}
