// TCustomGrid, TDrawGrid, TStringGrid: layout, painting, scrolling, the current cell and the
// selection.
#include "vcl/stdctrls/grids.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "vcl/classes/filer.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

namespace {

// Setters and SetSelection throw on a bad index. Getters such as ColWidths, Cells and Objects
// instead return the default width, an empty string or null.
[[noreturn]] void IndexOutOfRange() { throw EInvalidGridOperation("Grid index out of range"); }

// Both edges are inclusive, as TGridRect holds the first and last cell. A one-cell selection
// {2,3,2,3} therefore contains exactly column 2, row 3.
bool Contains(const TGridRect& r, int col, int row) {
  return col >= r.Left && col <= r.Right && row >= r.Top && row <= r.Bottom;
}

}  // namespace

// ---- Life -------------------------------------------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque, csDoubleClicks});
  SetBounds(0, 0, 320, 120);
  SetColor(clWindow);
  // The colour is the grid's own from the start. This matches the published ParentColor default of
  // false, so a new grid stores no ParentColor.
  SetParentColor(false);
  SetTabStop(true);
}

TCustomGrid::~TCustomGrid() = default;

// The scroll bar and border styles are read only here. This is why SetScrollBars and
// SetBorderStyle rebuild the window instead of just invalidating it.
void TCustomGrid::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style |= WS_TABSTOP;
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= WS_HSCROLL;
  params.WindowClass.style = CS_DBLCLKS;
  if (borderStyle_ == bsSingle) {
    // A single border becomes a sunken client edge when 3D controls are in use, and a flat
    // one-pixel border otherwise.
    if (NewStyleControls && Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

void TCustomGrid::CreateWnd() {
  TCustomControl::CreateWnd();
  // UpdateScrollBars does nothing without a window handle. The bar ranges are therefore first set
  // here, once the window exists.
  UpdateScrollBars();
}

// ---- The table --------------------------------------------------------------------------------

void TCustomGrid::ChangeSize(int newColCount, int newRowCount) {
  // The order matters. The counts change first. The extent lists are resized only when non-empty,
  // because an empty list means every cell is default. The current cell, anchor and top-left are
  // then clamped into the new table. SizeChanged lets a subclass drop data, and finally the
  // top-left is held within MaxTopLeft. For example, shrinking from 10 to 4 columns with one fixed
  // moves a current column of 7 to 3.
  const int oldCols = colCount_, oldRows = rowCount_;
  colCount_ = newColCount;
  rowCount_ = newRowCount;
  if (!colWidths_.empty()) colWidths_.resize(static_cast<size_t>(colCount_), defaultColWidth_);
  if (!rowHeights_.empty()) rowHeights_.resize(static_cast<size_t>(rowCount_), defaultRowHeight_);
  auto clampCell = [&](TGridCoord& c) {
    c.X = std::clamp(c.X, fixedCols_, colCount_ - 1);
    c.Y = std::clamp(c.Y, fixedRows_, rowCount_ - 1);
  };
  clampCell(current_);
  clampCell(anchor_);
  clampCell(topLeft_);
  SizeChanged(oldCols, oldRows);
  TGridCoord maxTopLeft = MaxTopLeft();
  topLeft_.X = std::min(topLeft_.X, maxTopLeft.X);
  topLeft_.Y = std::min(topLeft_.Y, maxTopLeft.Y);
  UpdateScrollBars();
  Invalidate();
}

// The check runs before any state changes, so a refused count leaves the grid as it was.
void TCustomGrid::CheckCount(int value) {
  // Each layout walks every column and row: a count from form text cannot make it endless.
  if (value > kMaxGridCount) throw EInvalidGridOperation("Grid too large");
}

void TCustomGrid::SetColCount(int value) {
  // A count below 1 becomes 1, so the table always has at least one cell.
  value = std::max(value, 1);
  CheckCount(value);
  if (value == colCount_) return;
  // Fixed columns must stay fewer than the columns, or the clamp in ChangeSize would get a lower
  // bound above its upper one. With 3 fixed and a new count of 2, one column stays fixed.
  if (value <= fixedCols_) fixedCols_ = value - 1;
  ChangeSize(value, rowCount_);
  // In row select the anchor spans to the last column, so the selection covers whole rows.
  if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
}

void TCustomGrid::SetRowCount(int value) {
  value = std::max(value, 1);
  CheckCount(value);
  if (value == rowCount_) return;
  if (value <= fixedRows_) fixedRows_ = value - 1;
  ChangeSize(colCount_, value);
}

void TCustomGrid::SetFixedCols(int value) {
  if (value == fixedCols_) return;
  if (value < 0) IndexOutOfRange();
  // At least one scrolled column must remain.
  if (value >= colCount_) throw EInvalidGridOperation("Fixed column count must be less than column count");
  fixedCols_ = value;
  // Changing the fixed count moves the current cell, the anchor and the view to the first scrolled
  // column.
  current_.X = anchor_.X = topLeft_.X = value;
  if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetFixedRows(int value) {
  if (value == fixedRows_) return;
  if (value < 0) IndexOutOfRange();
  if (value >= rowCount_) throw EInvalidGridOperation("Fixed row count must be less than row count");
  fixedRows_ = value;
  current_.Y = anchor_.Y = topLeft_.Y = value;
  UpdateScrollBars();
  Invalidate();
}

// A cell has no negative extent, as ColWidths and RowHeights take none: a negative default
// would be stored, read back and walked backwards by every layout.
void TCustomGrid::SetDefaultColWidth(int value) {
  value = std::max(value, 0);
  // Setting the default always clears the per-column widths, even when the value is unchanged. The
  // call is skipped only when there is nothing to reset.
  if (value == defaultColWidth_ && colWidths_.empty()) return;
  defaultColWidth_ = value;
  colWidths_.clear();
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetDefaultRowHeight(int value) {
  value = std::max(value, 0);
  if (value == defaultRowHeight_ && rowHeights_.empty()) return;
  defaultRowHeight_ = value;
  rowHeights_.clear();
  UpdateScrollBars();
  Invalidate();
}

namespace {

// A cell's extent scaled as MulDiv rounds, held within the extents a cell takes: MulDiv gives -1
// for a result past an int, which no cell has.
int ScaledExtent(int extent, int multiplier, int divider) {
  // The result rounds to the nearest pixel. For example, 64 at 144 over 96 becomes 96, and 25 at 3
  // over 2 (37.5) becomes 38. The long double keeps the product of two ints exact.
  const long double scaled = std::round(static_cast<long double>(extent) * multiplier / divider);
  return static_cast<int>(std::clamp<long double>(scaled, 0, INT32_MAX));
}

}  // namespace

// The cells scale with the grid and its font, as form data written at another dpi is read:
// kept at their stored pixels, a grown font's text would be cut by its cell.
void TCustomGrid::ChangeScale(int multiplier, int divider) {
  TCustomControl::ChangeScale(multiplier, divider);
  // An equal ratio changes nothing, and a zero divider has no ratio at all. In both cases the
  // cells keep their pixels.
  if (multiplier == divider || divider == 0) return;
  defaultColWidth_ = ScaledExtent(defaultColWidth_, multiplier, divider);
  defaultRowHeight_ = ScaledExtent(defaultRowHeight_, multiplier, divider);
  for (int& width : colWidths_) width = ScaledExtent(width, multiplier, divider);
  for (int& height : rowHeights_) height = ScaledExtent(height, multiplier, divider);
  UpdateScrollBars();
  Invalidate();
}

int TCustomGrid::ColWidths(int index) const {
  // An index outside the table reads as the default width instead of throwing.
  if (index < 0 || index >= colCount_) return defaultColWidth_;
  return colWidths_.empty() ? defaultColWidth_ : colWidths_[static_cast<size_t>(index)];
}

void TCustomGrid::SetColWidths(int index, int value) {
  if (index < 0 || index >= colCount_) IndexOutOfRange();
  // The first width set one by one turns the list from empty (all default) into a full list filled
  // with the default. Only then is the one entry changed.
  if (colWidths_.empty()) colWidths_.assign(static_cast<size_t>(colCount_), defaultColWidth_);
  colWidths_[static_cast<size_t>(index)] = std::max(value, 0);
  UpdateScrollBars();
  Invalidate();
}

int TCustomGrid::RowHeights(int index) const {
  if (index < 0 || index >= rowCount_) return defaultRowHeight_;
  return rowHeights_.empty() ? defaultRowHeight_ : rowHeights_[static_cast<size_t>(index)];
}

void TCustomGrid::SetRowHeights(int index, int value) {
  if (index < 0 || index >= rowCount_) IndexOutOfRange();
  if (rowHeights_.empty()) rowHeights_.assign(static_cast<size_t>(rowCount_), defaultRowHeight_);
  rowHeights_[static_cast<size_t>(index)] = std::max(value, 0);
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetGridLineWidth(int value) {
  value = std::max(value, 0);
  if (value == gridLineWidth_) return;
  gridLineWidth_ = value;
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetFixedColor(TColor value) {
  if (value == fixedColor_) return;
  fixedColor_ = value;
  Invalidate();
}

void TCustomGrid::SetOptions(TGridOptions value) {
  if (value == options_) return;
  options_ = value;
  // Row select puts the current cell at the first scrolled column and the anchor at the last, so
  // the whole row is selected. Without row or range select, the selection shrinks to the current
  // cell.
  if (options_.Contains(goRowSelect)) {
    current_.X = fixedCols_;
    anchor_.X = colCount_ - 1;
  } else if (!options_.Contains(goRangeSelect)) {
    anchor_ = current_;
  }
  UpdateScrollBars();
  Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle value) {
  if (value == scrollBars_) return;
  scrollBars_ = value;
  RecreateWnd();
}

void TCustomGrid::SetBorderStyle(TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TCustomGrid::SetDefaultDrawing(bool value) {
  if (value == defaultDrawing_) return;
  defaultDrawing_ = value;
  Invalidate();
}

// ---- Layout -----------------------------------------------------------------------------------

TCustomGrid::TAxis TCustomGrid::HorzAxis() const {
  // The axis holds pointers into this grid and copies of its current counts. It is built fresh for
  // each layout call, so it always reflects the latest state. Vertical lines separate columns, so
  // the column axis takes the goVertLine width.
  TAxis axis;
  axis.sizes = &colWidths_;
  axis.defaultExtent = defaultColWidth_;
  axis.count = colCount_;
  axis.fixed = fixedCols_;
  axis.first = topLeft_.X;
  axis.lineWidth = options_.Contains(goVertLine) ? gridLineWidth_ : 0;
  axis.walked = &extentsWalked_;
  return axis;
}

TCustomGrid::TAxis TCustomGrid::VertAxis() const {
  TAxis axis;
  axis.sizes = &rowHeights_;
  axis.defaultExtent = defaultRowHeight_;
  axis.count = rowCount_;
  axis.fixed = fixedRows_;
  axis.first = topLeft_.Y;
  axis.lineWidth = options_.Contains(goHorzLine) ? gridLineWidth_ : 0;
  axis.walked = &extentsWalked_;
  return axis;
}

// The fixed cells come first from index 0, then the scrolled cells from the top-left onward. A
// cell is added while its start lies before the limit, so the last one may run past the edge. For
// example, with 1 fixed, width 64, a line of 1, a first column of 3 and a limit of 200, the starts
// are 0, 65, 130 and 195. The 64-bit position keeps many large extents from overflowing.
std::vector<TCustomGrid::TShownCell> TCustomGrid::ShownCells(const TAxis& axis, int limit) {
  std::vector<TShownCell> cells;
  int64_t at = 0;
  auto add = [&](int i) {
    const int extent = axis.Extent(i);
    cells.push_back(TShownCell{i, static_cast<int>(at), extent});
    at += int64_t(extent) + axis.lineWidth;
  };
  for (int i = 0; i < axis.fixed && i < axis.count && at < limit; ++i) add(i);
  for (int i = std::max(axis.first, axis.fixed); i < axis.count && at < limit; ++i) add(i);
  return cells;
}

// Returns -1 for a scrolled cell before the top-left, or for one whose start would not fall before
// the limit. The walks stop as soon as the limit is reached, so a huge table costs no more than a
// screen's worth of cells.
int TCustomGrid::CellStart(const TAxis& axis, int index, int limit) {
  int64_t at = 0;
  auto walk = [&](int from, int to) {
    for (int i = from; i < to && at < limit; ++i) at += axis.Step(i);
  };
  if (index < axis.fixed) {
    walk(0, index);
  } else {
    // Scrolled-out cells have no place on screen.
    if (index < axis.first) return -1;
    walk(0, std::min(axis.fixed, axis.count));
    walk(std::max(axis.first, axis.fixed), index);
  }
  return at < limit ? static_cast<int>(at) : -1;
}

// This is the room left after the fixed cells. It may be negative when they fill the view. The
// walk stops once the room is used up, and the result is held within an int.
int TCustomGrid::RoomAfterFixed(const TAxis& axis, int limit) {
  int64_t available = limit;
  for (int i = 0; i < axis.fixed && i < axis.count && available >= 0; ++i) available -= axis.Step(i);
  return static_cast<int>(std::max<int64_t>(available, INT32_MIN));
}

// Walks back from `last` while the cell before it still fits in the room. The result is the lowest
// index, no lower than the fixed count, whose cells up to `last` fit. Negative room leaves `last`
// as it is.
int TCustomGrid::FirstFitting(const TAxis& axis, int last, int available) {
  int first = last;
  const int64_t uniformStep = int64_t(axis.defaultExtent) + axis.lineWidth;
  if (axis.sizes->empty() && uniformStep >= 0) {
    // Cells of the default size need no walk: as many fit as the room holds.
    if (available < 0) return first;
    // For example, with 200 pixels of room, steps of 65 and a `last` of 10, three cells fit,
    // giving 7. A zero step fits any number, so the result falls back to the fixed count.
    const int64_t fitting = uniformStep == 0 ? int64_t(first) : available / uniformStep;
    return static_cast<int>(std::max<int64_t>(axis.fixed, first - fitting));
  }
  while (first > axis.fixed) {
    const int64_t extent = axis.Step(first - 1);
    if (extent > available) break;
    available -= extent;
    --first;
  }
  return first;
}

int TCustomGrid::MaxFirst(const TAxis& axis, int limit) {
  // This is the furthest the view can scroll while the last cell still shows whole. For example,
  // with 10 columns, 1 fixed, steps of 65 and 200 pixels of room, the result is 7.
  const int first = FirstFitting(axis, axis.count, RoomAfterFixed(axis, limit));
  // At least one scrolled cell stays in view, however little room there is.
  return std::clamp(first, axis.fixed, std::max(axis.fixed, axis.count - 1));
}

TGridCoord TCustomGrid::MaxTopLeft() {
  TRect client = ClientRect();
  return TGridCoord{MaxFirst(HorzAxis(), client.right), MaxFirst(VertAxis(), client.bottom)};
}

// Only scrolled cells shown whole are counted, from the top-left on. A cell cut by the edge is
// not. The fit test leaves out the line after the cell. In the example above with a first column
// of 3, cells 3 and 4 fit (ending at 129 and 194), cell 5 does not, and the count is 2.
int TCustomGrid::VisibleCount(const TAxis& axis, int limit) {
  int64_t at = 0;
  for (int i = 0; i < axis.fixed && at <= limit; ++i) at += axis.Step(i);
  int count = 0;
  for (int i = axis.first; i < axis.count && at <= limit; ++i, ++count) {
    const int extent = axis.Extent(i);
    if (at + extent > limit) break;
    at += int64_t(extent) + axis.lineWidth;
  }
  return count;
}

int TCustomGrid::VisibleColCount() { return VisibleCount(HorzAxis(), ClientRect().right); }

int TCustomGrid::VisibleRowCount() { return VisibleCount(VertAxis(), ClientRect().bottom); }

// A cell outside the table or scrolled out gets an empty rect. A cell cut by the edge is trimmed
// to the client area.
TRect TCustomGrid::CellRect(int col, int row) {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return TRect{0, 0, 0, 0};
  TRect client = ClientRect();
  int x = CellStart(HorzAxis(), col, client.right);
  int y = CellStart(VertAxis(), row, client.bottom);
  if (x < 0 || y < 0) return TRect{0, 0, 0, 0};
  return TRect{x, y, std::min<int>(x + ColWidths(col), client.right), std::min<int>(y + RowHeights(row), client.bottom)};
}

TGridCoord TCustomGrid::MouseCoord(int x, int y) {
  TRect client = ClientRect();
  auto find = [](const TAxis& axis, int limit, int at) {
    for (const TShownCell& shown : ShownCells(axis, limit))
      if (at >= shown.at && int64_t(at) < int64_t(shown.at) + shown.extent + axis.lineWidth) return shown.index;
    return -1;
  };
  TGridCoord cell{find(HorzAxis(), client.right, x), find(VertAxis(), client.bottom, y)};
  // A point past the last cell on either axis, or outside the client, gives {-1, -1}.
  if (cell.X < 0 || cell.Y < 0 || x >= client.right || y >= client.bottom) return TGridCoord{-1, -1};
  return cell;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) {
  TGridCoord cell = MouseCoord(x, y);
  col = cell.X;
  row = cell.Y;
}

void TCustomGrid::InvalidateCell(int col, int row) { InvalidateGridRect(TGridRect{col, row, col, row}); }

void TCustomGrid::InvalidateGridRect(const TGridRect& r) {
  HWND wnd = WindowHandle();
  if (!wnd) return;
  // The corners are clamped into the table, so a rect that reaches past the table still
  // invalidates the cells that exist.
  TRect topLeft = CellRect(std::max(r.Left, 0), std::max(r.Top, 0));
  TRect bottomRight = CellRect(std::min(r.Right, colCount_ - 1), std::min(r.Bottom, rowCount_ - 1));
  // Cells out of view are not drawn; invalidating the whole window is the safe answer then.
  if (IsRectEmpty(&topLeft) || IsRectEmpty(&bottomRight)) {
    InvalidateRect(wnd, nullptr, FALSE);
    return;
  }
  // The width of the lines after the last cell is added, so those lines are repainted too.
  RECT area{topLeft.left, topLeft.top, bottomRight.right + gridLineWidth_, bottomRight.bottom + gridLineWidth_};
  InvalidateRect(wnd, &area, FALSE);
}

void TCustomGrid::InvalidateSelection(const TGridRect& a, const TGridRect& b) {
  // Both the old and the new selection are invalidated, so cells that leave the selection are
  // redrawn unselected.
  InvalidateGridRect(a);
  InvalidateGridRect(b);
}

// ---- Painting ---------------------------------------------------------------------------------

void TCustomGrid::Paint() {
  TCanvas* canvas = Canvas();
  const TRect client = ClientRect();
  const TAxis horz = HorzAxis(), vert = VertAxis();
  // The cells in view are worked out once per paint, and the same list drives every row and column
  // below.
  const std::vector<TShownCell> xs = ShownCells(horz, client.right);
  const std::vector<TShownCell> ys = ShownCells(vert, client.bottom);
  const TGridRect selection = Selection();
  const bool focused = Focused();

  // What lies right of and below the last cell shows the grid's colour.
  int64_t gridRight = 0, gridBottom = 0;
  // Each extent includes its trailing line, so the fill beyond the grid starts after the last
  // line.
  for (const TShownCell& x : xs) gridRight = std::max(gridRight, int64_t(x.at) + x.extent + horz.lineWidth);
  for (const TShownCell& y : ys) gridBottom = std::max(gridBottom, int64_t(y.at) + y.extent + vert.lineWidth);
  canvas->Brush()->SetColor(Color());
  canvas->Brush()->SetStyle(bsSolid);
  if (gridRight < client.right) canvas->FillRect(TRect{static_cast<int>(gridRight), 0, client.right, client.bottom});
  // The strip below stops at the grid's right edge, because the strip to the right has already
  // filled the corner.
  if (gridBottom < client.bottom)
    canvas->FillRect(TRect{0, static_cast<int>(gridBottom), static_cast<int>(std::min<int64_t>(gridRight, client.right)), client.bottom});

  // OnDrawCell may free the grid, or resize or scroll it: the pass ends then, and a grid that
  // lives is painted again with the cells it has now.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // These are the size and view this pass was laid out for. After each OnDrawCell they are
  // compared again, since the cell lists no longer match a grid that has changed.
  const TGridCoord paintedSize{colCount_, rowCount_}, paintedTopLeft = topLeft_;
  for (const TShownCell& shownRow : ys) {
    const int row = shownRow.index, y = shownRow.at, height = shownRow.extent;
    for (const TShownCell& shownCol : xs) {
      const int col = shownCol.index, x = shownCol.at, width = shownCol.extent;
      const TRect cell{x, y, x + width, y + height};
      // A cell in a fixed row or column is drawn as fixed, never as focused or selected.
      const bool fixed = col < fixedCols_ || row < fixedRows_;
      TGridDrawState state;
      if (fixed) {
        state.Include(gdFixed);
      } else {
        // The focused state shows only while the grid itself holds the keyboard focus.
        if (focused && col == current_.X && row == current_.Y) state.Include(gdFocused);
        if (Contains(selection, col, row)) state.Include(gdSelected);
      }

      // The lines after the cell: black between fixed cells, silver between the others.
      const bool vertLine = fixed ? options_.Contains(goFixedVertLine) : options_.Contains(goVertLine);
      const bool horzLine = fixed ? options_.Contains(goFixedHorzLine) : options_.Contains(goHorzLine);
      const TColor lineColor = fixed ? clBlack : (Ctl3D() ? clSilver : clBlack);
      const TColor cellColor = fixed ? fixedColor_ : Color();
      if (horz.lineWidth > 0) {
        // When a line is turned off, its band takes the cell's colour, so the space the line width
        // reserves is still painted.
        canvas->Brush()->SetColor(vertLine ? lineColor : cellColor);
        // The vertical band runs on past the cell's bottom by the horizontal line width, which
        // covers the crossing of the two lines.
        canvas->FillRect(TRect{cell.right, cell.top, cell.right + horz.lineWidth, cell.bottom + vert.lineWidth});
      }
      if (vert.lineWidth > 0) {
        canvas->Brush()->SetColor(horzLine ? lineColor : cellColor);
        canvas->FillRect(TRect{cell.left, cell.bottom, cell.right, cell.bottom + vert.lineWidth});
      }

      // The font is reset for every cell, because a highlighted cell changes the canvas font's
      // colour.
      canvas->SetFont(Font());
      if (defaultDrawing_) {
        // The focused cell is drawn unhighlighted inside a focus rectangle unless
        // goDrawFocusSelected or goRowSelect is set. Every other selected cell is highlighted.
        const bool highlight = state.Contains(gdSelected) &&
                               (!state.Contains(gdFocused) || options_.Contains(goDrawFocusSelected) ||
                                options_.Contains(goRowSelect));
        if (fixed) {
          canvas->Brush()->SetColor(fixedColor_);
        } else if (highlight) {
          canvas->Brush()->SetColor(clHighlight);
          canvas->Font()->SetColor(clHighlightText);
        } else {
          canvas->Brush()->SetColor(Color());
        }
        canvas->FillRect(cell);
      }
      {
        // What DrawCell draws stays inside its cell.
        HDC dc = canvas->Handle();
        // The clip is restored even when DrawCell throws, so the next paint does not inherit a
        // cell's clip.
        int saved = SaveDC(dc);
        IntersectClipRect(dc, cell.left, cell.top, cell.right, cell.bottom);
        try {
          DrawCell(col, row, cell, state);
        } catch (...) {
          RestoreDC(dc, saved);
          throw;
        }
        RestoreDC(dc, saved);
      }
      // A freed grid is left untouched: no member is read after this point.
      if (!*alive) return;
      if (TGridCoord{colCount_, rowCount_} != paintedSize || topLeft_ != paintedTopLeft) {
        Invalidate();
        return;
      }
      // The raised edge on fixed cells is drawn after DrawCell, so it stays on top of what the
      // cell drew.
      if (defaultDrawing_ && fixed && Ctl3D() && options_.Contains(goFixedVertLine) &&
          options_.Contains(goFixedHorzLine)) {
        RECT edge = cell;
        DrawEdge(canvas->Handle(), &edge, BDR_RAISEDINNER, BF_RECT);
      }
      // Row select shows its selection by highlighting alone, with no focus rectangle. The
      // highlight text colour set above is undone first.
      if (defaultDrawing_ && state.Contains(gdFocused) && !options_.Contains(goRowSelect)) {
        canvas->Font()->SetColor(Font()->Color());
        canvas->DrawFocusRect(cell);
      }
    }
  }
}

// ---- The current cell and the view ------------------------------------------------------------

TGridRect TCustomGrid::Selection() const {
  // The anchor and the current cell may lie on either side of each other. The rect always runs
  // from the smaller to the larger of each pair.
  return TGridRect{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y),
                   std::max(anchor_.X, current_.X), std::max(anchor_.Y, current_.Y)};
}

void TCustomGrid::SetSelection(const TGridRect& value) {
  // The whole rect must lie within the table. The anchor takes its top-left corner and the current
  // cell its bottom-right. No OnSelectCell runs and the view does not scroll.
  if (value.Left < 0 || value.Top < 0 || value.Right >= colCount_ || value.Bottom >= rowCount_) IndexOutOfRange();
  TGridRect old = Selection();
  anchor_ = TGridCoord{value.Left, value.Top};
  current_ = TGridCoord{value.Right, value.Bottom};
  InvalidateSelection(old, Selection());
}

bool TCustomGrid::SelectCell(int col, int row) {
  // This starts true, so a cell is selectable unless the OnSelectCell handler clears the flag.
  bool canSelect = true;
  FireEvent(OnSelectCell, this, col, row, canSelect);
  return canSelect;
}

// Returns false only when a handler freed the grid, so a caller knows whether it may go on. A
// vetoed cell still returns true, with nothing moved.
bool TCustomGrid::FocusCell(int col, int row, bool moveAnchor) {
  if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) IndexOutOfRange();
  // OnSelectCell and OnTopLeftChanged may free the grid or shrink it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  const bool canSelect = SelectCell(col, row);
  if (!*alive) return false;
  // The handler may have shrunk the table, so the cell is checked against the counts again.
  if (!canSelect || col >= colCount_ || row >= rowCount_) return true;
  TGridRect old = Selection();
  current_ = TGridCoord{col, row};
  // The anchor follows the current cell unless a range is being extended. Without goRangeSelect it
  // always follows.
  if (moveAnchor || !options_.Contains(goRangeSelect)) {
    anchor_ = current_;
    if (options_.Contains(goRowSelect)) anchor_.X = colCount_ - 1;
  }
  if (options_.Contains(goRowSelect)) current_.X = fixedCols_;
  // Scrolling may fire OnTopLeftChanged, hence the second check.
  ScrollIntoView(current_.X, current_.Y);
  if (!*alive) return false;
  InvalidateSelection(old, Selection());
  return true;
}

void TCustomGrid::SetCol(int value) {
  if (value == current_.X) return;
  // Click runs only after a move that left the grid alive.
  if (FocusCell(value, current_.Y, true)) Click();
}

void TCustomGrid::SetRow(int value) {
  if (value == current_.Y) return;
  if (FocusCell(current_.X, value, true)) Click();
}

void TCustomGrid::ScrollIntoView(int col, int row) {
  TGridCoord topLeft = topLeft_;
  const TRect client = ClientRect();
  // The first cell in view that still shows `cell` whole at the end of the axis.
  auto firstShowing = [](const TAxis& axis, int cell, int limit) {
    const int64_t available = int64_t(RoomAfterFixed(axis, limit)) - axis.Extent(cell);
    return FirstFitting(axis, cell, static_cast<int>(std::max<int64_t>(available, INT32_MIN)));
  };
  // Fixed cells are always in view, so they never move the view.
  if (col >= fixedCols_) {
    // A cell left of the view becomes the first column. A cell to the right moves the view only as
    // far as it takes to show it whole.
    if (col < topLeft.X)
      topLeft.X = col;
    else
      topLeft.X = std::max(topLeft.X, firstShowing(HorzAxis(), col, client.right));
  }
  if (row >= fixedRows_) {
    if (row < topLeft.Y)
      topLeft.Y = row;
    else
      topLeft.Y = std::max(topLeft.Y, firstShowing(VertAxis(), row, client.bottom));
  }
  MoveTopLeft(topLeft.X, topLeft.Y);
}

void TCustomGrid::SetTopRow(int value) { MoveTopLeft(topLeft_.X, value); }
void TCustomGrid::SetLeftCol(int value) { MoveTopLeft(value, topLeft_.Y); }

void TCustomGrid::MoveTopLeft(int left, int top) {
  TGridCoord maxTopLeft = MaxTopLeft();
  // The view is held between the fixed count and the furthest scroll. The outer max keeps the
  // range valid when every cell already fits.
  left = std::clamp(left, fixedCols_, std::max(fixedCols_, maxTopLeft.X));
  top = std::clamp(top, fixedRows_, std::max(fixedRows_, maxTopLeft.Y));
  if (left == topLeft_.X && top == topLeft_.Y) return;
  topLeft_ = TGridCoord{left, top};
  Invalidate();
  UpdateScrollBars();
  // OnTopLeftChanged fires last, after the state is settled, because it may free the grid. Callers
  // check the alive flag after this.
  TopLeftChanged();
}

void TCustomGrid::TopLeftChanged() {
  FireEvent(OnTopLeftChanged, this);
}

// ---- Scroll bars ------------------------------------------------------------------------------

void TCustomGrid::UpdateScrollBars() {
  // The bar positions count from the first scrolled cell, as ScrollMessage expects. For example,
  // with 10 rows, 1 fixed and a furthest scroll of 7, the range is 0–8, the page is 3 and the
  // highest position is 6, which is 7 minus 1. A grid that cannot scroll gets an all-zero range,
  // so no bar is shown for it.
  HWND wnd = WindowHandle();
  if (!wnd) return;
  // Showing or hiding a bar changes the client area and with it the range of the other: a
  // second pass settles it.
  for (int pass = 0; pass < 2; ++pass) {
    TGridCoord maxTopLeft = MaxTopLeft();
    auto update = [&](int bar, int count, int fixed, int first, int maxFirst) {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
      const int scrolled = count - fixed;
      if (scrolled > 0 && maxFirst > fixed) {
        info.nMax = scrolled - 1;
        info.nPage = static_cast<UINT>(count - maxFirst);
        info.nPos = first - fixed;
      }
      SetScrollInfo(wnd, bar, &info, TRUE);
    };
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
      update(SB_VERT, rowCount_, fixedRows_, topLeft_.Y, maxTopLeft.Y);
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
      update(SB_HORZ, colCount_, fixedCols_, topLeft_.X, maxTopLeft.X);
  }
}

int TCustomGrid::ThumbPosition(bool vertical, WPARAM wParam) {
  // The message carries only the low 16 bits of the thumb's place, unsigned (0 to 65,535): past
  // that the bar's own tracking position tells the rest, when it is the one the message speaks
  // of. A sender that is not the bar is taken at its word.
  const int carried = HIWORD(wParam);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_TRACKPOS;
  if (GetScrollInfo(WindowHandle(), vertical ? SB_VERT : SB_HORZ, &info) && info.nTrackPos >= 0 &&
      (info.nTrackPos & 0xFFFF) == HIWORD(wParam))
    return info.nTrackPos;
  return carried;
}

void TCustomGrid::ScrollMessage(TMessage& message, bool vertical) {
  const int fixed = vertical ? fixedRows_ : fixedCols_;
  const int first = vertical ? topLeft_.Y : topLeft_.X;
  const TGridCoord maxTopLeft = MaxTopLeft();
  const int last = vertical ? maxTopLeft.Y : maxTopLeft.X;
  // One page is the number of whole scrolled cells in view, and at least one, so paging always
  // moves.
  const int page = std::max(1, vertical ? VisibleRowCount() : VisibleColCount());
  const int position = ThumbPosition(vertical, message.WParam);
  int target = first;
  switch (LOWORD(message.WParam)) {
    case SB_LINEUP: target = first - 1; break;
    case SB_LINEDOWN: target = first + 1; break;
    case SB_PAGEUP: target = first - page; break;
    case SB_PAGEDOWN: target = first + page; break;
    case SB_THUMBTRACK:
      // Without thumb tracking the view waits for the thumb's release, which arrives as
      // SB_THUMBPOSITION.
      if (!options_.Contains(goThumbTracking)) return;
      // The position counts from the first scrolled cell, so the fixed count is added back.
      target = fixed + position;
      break;
    case SB_THUMBPOSITION: target = fixed + position; break;
    case SB_TOP: target = fixed; break;
    case SB_BOTTOM: target = last; break;
    // Other codes, such as the end of a scroll, leave the view and the result unchanged.
    default: return;
  }
  // MoveTopLeft clamps the target, so a line or page past either end stops at the end.
  if (vertical)
    MoveTopLeft(topLeft_.X, target);
  else
    MoveTopLeft(target, topLeft_.Y);
  message.Result = 0;
}

// ---- Keys and the mouse -----------------------------------------------------------------------

void TCustomGrid::KeyDown(WORD& key, TShiftState shift) {
  // OnKeyDown may free the grid.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The inherited handler runs OnKeyDown first, which may free the grid or clear the key to take
  // it over.
  TCustomControl::KeyDown(key, shift);
  if (!*alive || key == 0) return;
  int col = current_.X, row = current_.Y;
  const int rowPage = std::max(1, VisibleRowCount());
  const bool ctrl = shift.Contains(ssCtrl);
  switch (key) {
    case VK_UP: --row; break;
    case VK_DOWN: ++row; break;
    case VK_LEFT:
      // In row select the whole row is already selected, so left and right scroll the view instead
      // of moving the cell.
      if (options_.Contains(goRowSelect)) return SetLeftCol(topLeft_.X - 1);
      --col;
      break;
    case VK_RIGHT:
      if (options_.Contains(goRowSelect)) return SetLeftCol(topLeft_.X + 1);
      ++col;
      break;
    case VK_PRIOR: row -= rowPage; break;
    case VK_NEXT: row += rowPage; break;
    case VK_HOME:
      if (ctrl) row = fixedRows_;
      else col = fixedCols_;
      break;
    case VK_END:
      if (ctrl) row = rowCount_ - 1;
      else col = colCount_ - 1;
      break;
    case VK_TAB:
      if (!options_.Contains(goTabs)) return;
      // Along the row, then on to the next (or previous) row.
      if (shift.Contains(ssShift)) {
        if (--col < fixedCols_) {
          col = colCount_ - 1;
          --row;
        }
      } else if (++col >= colCount_) {
        col = fixedCols_;
        ++row;
      }
      // A tab past the first or last row leaves the current cell where it is.
      if (row < fixedRows_ || row >= rowCount_) return;
      break;
    default: return;
  }
  // Moves that run past the table stop at its edge. For example, Page Down on the last row stays
  // there.
  col = std::clamp(col, fixedCols_, colCount_ - 1);
  row = std::clamp(row, fixedRows_, rowCount_ - 1);
  if (options_.Contains(goRowSelect)) col = fixedCols_;
  if (col == current_.X && row == current_.Y) return;
  // Shift extends the range on every key except Tab, where it only reverses the direction.
  const bool extend = shift.Contains(ssShift) && key != VK_TAB && options_.Contains(goRangeSelect);
  if (FocusCell(col, row, !extend)) Click();
}

// The handlers a press, a drag or a release runs (OnEnter, OnSelectCell, OnTopLeftChanged,
// OnClick) may free the grid: the mouse's step ends with it.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // In design mode a press neither focuses nor selects, and only the inherited handling runs.
  if (button == mbLeft && !ComponentState().Contains(csDesigning)) {
    const std::shared_ptr<const bool> alive = AliveFlag();
    if (CanFocus() && !Focused()) SetFocus();
    if (!*alive) return;
    TGridCoord cell = MouseCoord(x, y);
    // Presses on fixed cells, or outside any cell, do not move the current cell.
    if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
      const bool extend = shift.Contains(ssShift) && options_.Contains(goRangeSelect);
      if (!FocusCell(cell.X, cell.Y, !extend)) return;
      // The drag state is set only once FocusCell has shown the grid is still alive.
      selecting_ = true;
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
  if (selecting_ && options_.Contains(goRangeSelect)) {
    // Dragging widens the selection; past the edge the grid scrolls on.
    TRect client = ClientRect();
    // The point is clamped into the client area, so a drag beyond an edge aims at the edge cell.
    // FocusCell then scrolls it into view.
    TGridCoord cell = MouseCoord(std::clamp<int>(x, 0, client.right - 1), std::clamp<int>(y, 0, client.bottom - 1));
    if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_) && !FocusCell(cell.X, cell.Y, false))
      return;
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // A press on a cell is a click when it ends.
  const bool clicked = selecting_ && button == mbLeft;
  // The drag ends before Click, so a handler that starts a new press is not taken for the old one.
  selecting_ = false;
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (clicked) Click();
  if (*alive) TCustomControl::MouseUp(button, shift, x, y);
}

// ---- Messages ---------------------------------------------------------------------------------

void TCustomGrid::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The grid's own bars (lParam 0); a scroll bar control sends its own.
      if (message.LParam == 0) {
        ScrollMessage(message, message.Msg == WM_VSCROLL);
        return;
      }
      break;
    case WM_GETDLGCODE:
      // The grid takes the arrow keys from dialog navigation. It takes Tab only when goTabs lets
      // Tab move between cells.
      message.Result = DLGC_WANTARROWS;
      if (options_.Contains(goTabs)) message.Result |= DLGC_WANTTAB;
      return;
    case WM_SIZE: {
      // OnResize and OnTopLeftChanged may free the grid.
      const std::shared_ptr<const bool> alive = AliveFlag();
      TCustomControl::Dispatch(message);
      if (!*alive) return;
      // A larger window may show cells that were scrolled out: the view moves back.
      MoveTopLeft(topLeft_.X, topLeft_.Y);
      if (*alive) UpdateScrollBars();
      return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The focus's handlers (OnEnter, OnExit) may free the grid.
      const std::shared_ptr<const bool> alive = AliveFlag();
      TCustomControl::Dispatch(message);
      if (*alive) InvalidateGridRect(Selection());
      return;
    }
    case WM_CANCELMODE:
      // A cancelled mode ends any drag, so the next mouse move does not extend the selection.
      selecting_ = false;
      break;
    default: break;
  }
  TCustomControl::Dispatch(message);
}

// ---- Form data --------------------------------------------------------------------------------

void TCustomGrid::DefineProperties(TFiler* filer) {
  TCustomControl::DefineProperties(filer);
  // Widths and heights set one by one are stored as a list; by default none is.
  auto define = [&](const char* name, std::vector<int>& extents, bool columns) {
    // Each list is stored only when it holds entries. A grid of default extents writes nothing.
    filer->DefineProperty(
        name,
        [this, columns](TReader* reader) {
          reader->ReadListBegin();
          // Values past the table (form data of another size) are read and dropped.
          for (int i = 0; !reader->EndOfList(); ++i) {
            int value = reader->ReadInteger();
            // Reading goes through the setters, so each value is held at 0 or more and the list is
            // filled in with the default first.
            if (columns && i < colCount_) SetColWidths(i, value);
            if (!columns && i < rowCount_) SetRowHeights(i, value);
          }
          reader->ReadListEnd();
        },
        [&extents](TWriter* writer) {
          writer->WriteListBegin();
          // The list is written exactly as held, one value per column or row.
          for (int value : extents) writer->WriteInteger(value);
          writer->WriteListEnd();
        },
        !extents.empty());
  };
  define("ColWidths", colWidths_, true);
  define("RowHeights", rowHeights_, false);
}

// ---- TDrawGrid --------------------------------------------------------------------------------

TDrawGrid::TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
TDrawGrid::~TDrawGrid() = default;

void TDrawGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  // A draw grid leaves all of a cell's content to OnDrawCell.
  FireEvent(OnDrawCell, this, col, row, rect, state);
}

// ---- TStringGrid ------------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TDrawGrid(owner) {}

TStringGrid::~TStringGrid() = default;

std::string TStringGrid::Cells(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return {};
  // Cells are kept sparsely by key. A cell never set, or one outside the table, reads as empty.
  const auto found = cells_.find(CellKey(col, row));
  return found == cells_.end() ? std::string() : found->second.text;
}

void TStringGrid::SetCells(int col, int row, const std::string& value) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) IndexOutOfRange();
  const auto found = cells_.find(CellKey(col, row));
  // An entry exists only while it has text or an object. Clearing the text of a cell with no
  // object removes its entry.
  if (found == cells_.end()) {
    if (!value.empty()) cells_[CellKey(col, row)].text = value;
  } else if (value.empty() && !found->second.object) {
    cells_.erase(found);
  } else {
    found->second.text = value;
  }
  InvalidateCell(col, row);
}

TObject* TStringGrid::Objects(int col, int row) const {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return nullptr;
  const auto found = cells_.find(CellKey(col, row));
  return found == cells_.end() ? nullptr : found->second.object;
}

void TStringGrid::SetObjects(int col, int row, TObject* value) {
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) IndexOutOfRange();
  const auto found = cells_.find(CellKey(col, row));
  if (found == cells_.end()) {
    // Objects follow the same rule as text: a null object on an entry with empty text removes the
    // entry.
    if (value) cells_[CellKey(col, row)].object = value;
  } else if (!value && found->second.text.empty()) {
    cells_.erase(found);
  } else {
    found->second.object = value;
  }
}

void TStringGrid::SizeChanged(int, int) {
  // Cells outside the new table go; the others keep their places.
  std::erase_if(cells_, [this](const auto& entry) {
    // The key is read as the column in its low 32 bits and the row in its high 32 bits. An entry
    // goes when either lies outside the new table.
    return int(uint32_t(entry.first)) >= ColCount() || int(entry.first >> 32) >= RowCount();
  });
}

void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (DefaultDrawing()) {
    // A clear brush leaves the background painted by the cell fill under the text. The text starts
    // 2 pixels in from the cell's top-left corner.
    Canvas()->Brush()->SetStyle(bsClear);
    Canvas()->TextRect(rect, rect.left + 2, rect.top + 2, Cells(col, row));
    Canvas()->Brush()->SetStyle(bsSolid);
  }
  // OnDrawCell runs after the text, so a handler can draw over it.
  TDrawGrid::DrawCell(col, row, rect, state);
}

// ---- Published properties ---------------------------------------------------------------------

VCL_PUBLISHED(TDrawGrid, p) {
  // The last argument of each entry is its default. ColCount precedes FixedCols and RowCount
  // precedes FixedRows, since those setters throw for a value not below the current count.
  p.Enum("BorderStyle", &TDrawGrid::BorderStyle, &TDrawGrid::SetBorderStyle,
         {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"}, bsSingle)
      .Integer("Color", &TDrawGrid::Color, &TDrawGrid::SetColor, clWindow)
      .Idents(ColorToIdent, IdentToColor)
      .Stored([](TDrawGrid* g) { return !g->ParentColor(); })
      // A grid starts in the window colour of its own, not its parent's.
      .Bool("ParentColor", &TDrawGrid::ParentColor, &TDrawGrid::SetParentColor, false)
      .Integer("ColCount", &TDrawGrid::ColCount, &TDrawGrid::SetColCount, 5)
      .Integer("DefaultColWidth", &TDrawGrid::DefaultColWidth, &TDrawGrid::SetDefaultColWidth, 64)
      .Integer("DefaultRowHeight", &TDrawGrid::DefaultRowHeight, &TDrawGrid::SetDefaultRowHeight, 24)
      .Bool("DefaultDrawing", &TDrawGrid::DefaultDrawing, &TDrawGrid::SetDefaultDrawing, true)
      .Integer("FixedColor", &TDrawGrid::FixedColor, &TDrawGrid::SetFixedColor, clBtnFace)
      .Idents(ColorToIdent, IdentToColor)
      .Integer("FixedCols", &TDrawGrid::FixedCols, &TDrawGrid::SetFixedCols, 1)
      .Integer("RowCount", &TDrawGrid::RowCount, &TDrawGrid::SetRowCount, 5)
      .Integer("FixedRows", &TDrawGrid::FixedRows, &TDrawGrid::SetFixedRows, 1)
      .Integer("GridLineWidth", &TDrawGrid::GridLineWidth, &TDrawGrid::SetGridLineWidth, 1)
      .Set("Options", &TDrawGrid::Options, &TDrawGrid::SetOptions,
           {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect", "goDrawFocusSelected",
            "goRowSizing", "goColSizing", "goRowMoving", "goColMoving", "goEditing", "goTabs", "goRowSelect",
            "goAlwaysShowEditor", "goThumbTracking"},
           DefaultGridOptions)
      .Enum("ScrollBars", &TDrawGrid::ScrollBars, &TDrawGrid::SetScrollBars,
            {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, ssBoth)
      .Bool("TabStop", &TDrawGrid::TabStop, &TDrawGrid::SetTabStop, true)
      .Event("OnDrawCell", &TDrawGrid::OnDrawCell)
      .Event("OnSelectCell", &TDrawGrid::OnSelectCell)
      .Event("OnTopLeftChanged", &TDrawGrid::OnTopLeftChanged);
}

// A string grid publishes nothing beyond what its base class publishes.
VCL_PUBLISHED(TStringGrid, p) { (void)p; }

}  // namespace vcl
