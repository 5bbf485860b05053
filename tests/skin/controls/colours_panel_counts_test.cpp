// The colour grid's column and row counts, from form text and from code: bounded by what a
// panel can show, refused past it with the grid kept, and cell rectangles that never wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "skin/controls/colours_panel.h"
#include "skin/controls/register_controls.h"
#include "tests/skin/controls/controls_fixture.h"
#include "vcl/classes/filer.h"
#include "vcl/runtime/streams.h"

using namespace skin;
using controls_test::SkinnedControls;

namespace {

class ColoursPanelCounts : public SkinnedControls {};

// Both counts are set to 1 before the tested property is written last. For ("ColCount", 7) the
// panel reads ColCount = 1, RowCount = 1, then ColCount = 7, which gives 7 × 1 cells. That is why
// the read checks compare the cell count with the count itself.
std::string ColoursPanelText(const char* property, int64_t count) {
  return std::string("object Colours: TsColorsPanel\n  Left = 0\n  Top = 0\n  ColCount = 1\n  RowCount = 1\n  ") +
         property + " = " + std::to_string(count) + "\nend\n";
}

struct CountCase {
  const char* property;
  int64_t count;
  bool accepted;
};

TEST_F(ColoursPanelCounts, CountsUpToWhatAPanelCanShowAreTakenAndLargerOnesRefused) {
  RegisterSkinnedControls();
  // Both limits must be positive so that the limit and the limit plus one make a meaningful pair
  // of cases.
  const int64_t cols = TsColorsPanel::MaxColCount(), rows = TsColorsPanel::MaxRowCount();
  ASSERT_GT(cols, 0);
  ASSERT_GT(rows, 0);
  // For each direction the limit is taken, while one past it and INT32_MAX are refused.
  const CountCase cases[] = {{"ColCount", cols, true},       {"ColCount", cols + 1, false},
                             {"ColCount", INT32_MAX, false}, {"RowCount", rows, true},
                             {"RowCount", rows + 1, false},  {"RowCount", INT32_MAX, false}};
  for (const CountCase& c : cases) {
    SCOPED_TRACE(std::string(c.property) + " " + std::to_string(c.count));
    const bool columns = std::string(c.property) == "ColCount";
    // Form text.
    vcl::TStringStream stream(ColoursPanelText(c.property, c.count));
    if (c.accepted) {
      // A read with no root creates the panel from its class name in the text, which needs the
      // registration above.
      std::unique_ptr<TsColorsPanel> read(static_cast<TsColorsPanel*>(vcl::ReadComponent(&stream)));
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(int64_t(read->Cells().size()), c.count);
      EXPECT_EQ(read->ColorCount(), c.count);
    } else {
      // Deleting whatever the read returns keeps the check sound if a refused count is read
      // without throwing.
      EXPECT_THROW(delete vcl::ReadComponent(&stream), vcl::Exception);
    }
    // Code: a refused count leaves the grid as it was.
    auto* panel = Add<TsColorsPanel>(nullptr, 10, 10, 140, 60);
    const int32_t value = int32_t(c.count);
    if (c.accepted) {
      columns ? panel->SetColCount(value) : panel->SetRowCount(value);
      // Only one dimension changes, so the cell count is the new count times the other dimension.
      // With the default 5 × 2 grid, RowCount = 7 gives 35 cells.
      EXPECT_EQ(int64_t(panel->Cells().size()), c.count * (columns ? panel->RowCount() : panel->ColCount()));
    } else {
      // A refused setter throws EColorsPanelTooLarge and leaves the 5 × 2 grid and its 10 cells
      // unchanged.
      EXPECT_THROW(columns ? panel->SetColCount(value) : panel->SetRowCount(value), EColorsPanelTooLarge);
      EXPECT_EQ(panel->ColCount(), 5);
      EXPECT_EQ(panel->RowCount(), 2);
      EXPECT_EQ(panel->Cells().size(), 10u);
    }
  }
}

TEST_F(ColoursPanelCounts, LargeItemSizesPutFarCellsOutOfSightWithoutWrapping) {
  auto* panel = Add<TsColorsPanel>(nullptr, 10, 10, 140, 60);
  // Each item is 1073741823 pixels wide and high. Added in plain int arithmetic, the third
  // column's left edge, margin + 2 × 1073741823, would pass INT32_MAX for any margin above 1. The
  // checks below require every rectangle to stay at or past the margin and never to be inverted.
  panel->SetItemWidth(INT32_MAX / 2);
  panel->SetItemHeight(INT32_MAX / 2);
  panel->SetColCount(4);
  panel->SetRowCount(4);
  ASSERT_EQ(panel->Cells().size(), 16u);
  for (const TsColorsPanel::TColorCell& cell : panel->Cells()) {
    SCOPED_TRACE(cell.Index);
    EXPECT_GE(cell.Rect.left, panel->ItemMargin());
    EXPECT_GE(cell.Rect.top, panel->ItemMargin());
    EXPECT_GE(cell.Rect.right, cell.Rect.left);
    EXPECT_GE(cell.Rect.bottom, cell.Rect.top);
  }
  // Only the first cell is where a point of the panel can hit it.
  EXPECT_EQ(panel->ItemAtPoint(10, 10), 0);
  EXPECT_EQ(panel->ItemAtPoint(-10, -10), -1);
}

}  // namespace
