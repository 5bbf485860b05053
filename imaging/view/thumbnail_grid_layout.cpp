// The thumbnail grid's layout: cell positions, the view position, the scroll bars, the
// scroll and wheel messages and the mapping of client points to images.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/base/geometry.h"
#include "imaging/base/number_helpers.h"
#include "imaging/view/grid_flag_scope.h"
#include "imaging/view/scroll_bars.h"
#include "imaging/view/thumbnail_grid.h"
#include "vcl/controls/forms.h"

namespace imaging {

namespace {

bool HasHorizontalBar(vcl::TScrollStyle style) { return style == vcl::ssHorizontal || style == vcl::ssBoth; }
bool HasVerticalBar(vcl::TScrollStyle style) { return style == vcl::ssVertical || style == vcl::ssBoth; }

}  // namespace

int32_t TImageMView::ColumnCount() {
  if (gridWidth_ != -1) return gridWidth_;
  const int32_t step = thumbWidth_ + horizBorder_;
  return step > 0 ? (ClientWidth() - horizBorder_) / step : 0;
}

void TImageMView::CellOrigin(int32_t index, int32_t columns, int32_t& x, int32_t& y, int32_t& row,
                             int32_t& column) const {
  // In a single cell every image takes the first place; without wrapping (no whole column
  // fits) every image stays in the first row.
  row = displayMode_ == mdSingle || columns <= 0 ? 0 : index / columns;
  column = displayMode_ == mdSingle ? 0 : columns <= 0 ? index : index % columns;
  x = column * (thumbWidth_ + horizBorder_);
  y = row * (thumbHeight_ + vertBorder_);
  if (displayMode_ == mdGrid) {
    x += horizBorder_;
    y += vertBorder_;
  }
}

void TImageMView::LayoutChangedFrom(int32_t index) { layoutChangedFrom_ = std::min(layoutChangedFrom_, std::max(index, 0)); }

void TImageMView::LayoutImages() {
  const int32_t columns = ColumnCount();
  const TGridLayoutKey key{columns, thumbWidth_, thumbHeight_, horizBorder_, vertBorder_, displayMode_};
  // A place depends on the index and the key alone: the records before the first one added,
  // removed or moved since the last layout keep theirs while the key stays.
  int32_t from = std::min({layoutChangedFrom_, laidOutCount_, ImageCount()});
  if (!(key == layoutKey_)) from = 0;
  for (int32_t index = from; index < ImageCount(); ++index) {
    TIEMImageRecord* record = records_[index].get();
    CellOrigin(index, columns, record->X, record->Y, record->row, record->column);
    ++recordsWalked_;
  }
  layoutKey_ = key;
  laidOutCount_ = ImageCount();
  layoutChangedFrom_ = INT32_MAX;
  // The extent reaches the rightmost cell (the last of the first row) and the last row.
  int32_t right = 0, bottom = 0, row = 0, column = 0;
  if (ImageCount() > 0) {
    const int32_t lastOfFirstRow = columns > 0 ? std::min(ImageCount(), columns) - 1 : ImageCount() - 1;
    int32_t unused = 0;
    CellOrigin(lastOfFirstRow, columns, right, unused, row, column);
    CellOrigin(ImageCount() - 1, columns, unused, bottom, row, column);
  }
  layoutWidth_ = right + thumbWidth_ + horizBorder_;
  layoutHeight_ = bottom + thumbHeight_ + vertBorder_;
}

bool TImageMView::PaintIndexRange(int32_t& first, int32_t& last) {
  const TGridLayoutKey key{ColumnCount(), thumbWidth_, thumbHeight_, horizBorder_, vertBorder_, displayMode_};
  if (displayMode_ != mdGrid || !(key == layoutKey_) || laidOutCount_ != ImageCount()) return false;
  // The rows (or, in one unwrapped row, the columns) whose cells meet the window, which is
  // IsImageVisible's test, with one to spare each side.
  const bool oneRow = key.columns <= 0;
  const int32_t step = oneRow ? thumbWidth_ + horizBorder_ : thumbHeight_ + vertBorder_;
  if (step <= 0) return false;
  const int64_t view = oneRow ? viewX_ : viewY_, border = oneRow ? horizBorder_ : vertBorder_;
  const int64_t cell = oneRow ? thumbWidth_ : thumbHeight_, window = oneRow ? Width() : Height();
  const int64_t low = view - border - cell, high = view + window - border;
  const int64_t firstLine = low <= 0 ? 0 : low / step;
  const int64_t lastLine = high < 0 ? -1 : high / step + 1;
  const int64_t perLine = oneRow ? 1 : key.columns;
  first = int32_t(std::min<int64_t>(firstLine * perLine, ImageCount()));
  last = int32_t(std::min<int64_t>((lastLine + 1) * perLine - 1, ImageCount() - 1));
  return true;
}

void TImageMView::GetMaxViewXY(int32_t& maxX, int32_t& maxY) {
  maxX = std::max(layoutWidth_ - ClientWidth(), 0);
  maxY = std::max(layoutHeight_ - ClientHeight(), 0);
}

void TImageMView::SetViewX(int32_t x) {
  if (x == viewX_) return;
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  viewX_ = std::clamp(x, 0, maxX);
  Invalidate();
  if (HasHorizontalBar(scrollBars_) && HandleAllocated())
    SetScrollBarPos(Handle(), SB_HORZ, TruncCoordinate(viewX_ / hScale_), true, flatScrollBars_);
}

void TImageMView::SetViewY(int32_t y) {
  if (y == viewY_) return;
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  viewY_ = std::clamp(y, 0, maxY);
  Invalidate();
  if (HasVerticalBar(scrollBars_) && HandleAllocated())
    SetScrollBarPos(Handle(), SB_VERT, TruncCoordinate(viewY_ / vScale_), true, flatScrollBars_);
}

void TImageMView::SetViewXY(int32_t x, int32_t y) {
  if (x == viewX_ && y == viewY_) return;
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  viewX_ = std::clamp(x, 0, maxX);
  viewY_ = std::clamp(y, 0, maxY);
  Invalidate();
  if (!HandleAllocated()) return;
  if (HasHorizontalBar(scrollBars_))
    SetScrollBarPos(Handle(), SB_HORZ, TruncCoordinate(viewX_ / hScale_), true, flatScrollBars_);
  if (HasVerticalBar(scrollBars_))
    SetScrollBarPos(Handle(), SB_VERT, TruncCoordinate(viewY_ / vScale_), true, flatScrollBars_);
}

bool TImageMView::UpdateScrollBars() {
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  const HWND window = Handle();
  // Setting a hidden bar's range, or showing or hiding a bar, resizes the grid, whose size
  // handler may free it (or its form): a bar's calls take only what was read before them, and
  // the grid is asked after each bar whether it lives.
  const vcl::TAliveFlag alive = AliveFlag();
  const bool flat = flatScrollBars_, alwaysVisible = scrollBarsAlwaysVisible_;
  auto setBar = [&](int32_t bar, int32_t max, int32_t client, int32_t origin, double& scale) {
    try {
      if (max > 0) {
        scale = (client + max - 1) / 65536.0;
        const int32_t page = TruncCoordinate(client / scale), position = TruncCoordinate(origin / scale);
        SetScrollBarInfo(window, bar, 0, 65535, page, position, true, flat);
        EnableScrollBarArrows(window, bar, ESB_ENABLE_BOTH, flat);
        ShowWindowScrollBar(window, bar, true, flat);
      } else if (alwaysVisible) {
        EnableScrollBarArrows(window, bar, ESB_DISABLE_BOTH, flat);
        ShowWindowScrollBar(window, bar, true, flat);
      } else {
        ShowWindowScrollBar(window, bar, false, flat);
      }
    } catch (...) {
    }
    return *alive;
  };
  if (HasHorizontalBar(scrollBars_) && !setBar(SB_HORZ, maxX, ClientWidth(), viewX_, hScale_)) return false;
  return !HasVerticalBar(scrollBars_) || setBar(SB_VERT, maxY, ClientHeight(), viewY_, vScale_);
}

bool TImageMView::CanRefreshLayout() const {
  if (paintLock_ > 0 || renderLock_ > 0 || refreshRunning_ || destroying_ || !HandleAllocated()) return false;
  const vcl::TComponentState state = ComponentState();
  if (!(state.Empty() || state == vcl::TComponentState{vcl::csDesigning} ||
        state == vcl::TComponentState{vcl::csFreeNotification}))
    return false;
  return Parent() || ParentWindow();
}

bool TImageMView::FitViewAndScrollBars() {
  const std::shared_ptr<const bool> alive = AliveFlag();
  layoutRefreshPending_ = false;
  ++scrollBarSettings_;
  refreshRunning_ = true;
  try {
    for (int32_t pass = 0; pass < 9; ++pass) {
      const int32_t width = ClientWidth(), height = ClientHeight();
      int32_t maxX, maxY;
      GetMaxViewXY(maxX, maxY);
      bool changed = false;
      if (viewX_ > maxX) {
        viewX_ = maxX;
        changed = true;
      }
      if (viewY_ > maxY) {
        viewY_ = maxY;
        changed = true;
      }
      if (changed && !ViewChange(0)) return false;
      if (!UpdateScrollBars()) return false;
      if (width == ClientWidth() && height == ClientHeight()) break;
      // A bar that came or went changed the client area: the columns may differ now (the
      // layout starts again only when they do).
      LayoutImages();
    }
    NotifyBitmapChange();
  } catch (...) {
    if (*alive) refreshRunning_ = false;
    throw;
  }
  refreshRunning_ = false;
  return true;
}

bool TImageMView::RefreshLayout(bool clearCache) {
  if (!CanRefreshLayout()) return true;
  if (!ComponentState().Contains(vcl::csDesigning)) {
    if (clearCache) ClearCache();
    LayoutImages();
    if (!FitViewAndScrollBars()) return false;
  }
  Invalidate();
  ::RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  return true;
}

// Setting the bars, notifying and redrawing the frame for each of ten thousand appends cost
// more than the appends themselves: the cell is placed now (a program reads its place back at
// once), and the next paint sets the bars for all the cells added before it.
void TImageMView::RefreshLayoutAtNextPaint() {
  if (!CanRefreshLayout()) return;
  if (ComponentState().Contains(vcl::csDesigning)) {
    RefreshLayout(false);
    return;
  }
  LayoutImages();
  // One invalidation brings the paint; the later appends before it need none of their own.
  if (layoutRefreshPending_) return;
  layoutRefreshPending_ = true;
  Invalidate();
}

void TImageMView::SetScrollBars(vcl::TScrollStyle value) {
  scrollBars_ = value;
  if ((Parent() || ParentWindow()) && HandleAllocated()) {
    if (!HasVerticalBar(value)) ShowWindowScrollBar(Handle(), SB_VERT, false, flatScrollBars_);
    if (!HasHorizontalBar(value)) ShowWindowScrollBar(Handle(), SB_HORZ, false, flatScrollBars_);
    RefreshLayout(false);
  }
}

void TImageMView::SetFlatScrollBars(bool value) {
  if (value == flatScrollBars_) return;
  flatScrollBars_ = value;
  if (!HandleAllocated()) return;
  if (!value) {
    ::UninitializeFlatSB(Handle());
  } else {
    SetScrollBarRange(Handle(), SB_HORZ, 0, 65535, false, false);
    SetScrollBarRange(Handle(), SB_VERT, 0, 65535, false, false);
    ::InitializeFlatSB(Handle());
    ShowWindowScrollBar(Handle(), SB_HORZ, false, true);
    ShowWindowScrollBar(Handle(), SB_VERT, false, true);
  }
}

void TImageMView::SetScrollBarsAlwaysVisible(bool value) {
  scrollBarsAlwaysVisible_ = value;
  RefreshLayout(false);
}

void TImageMView::ScrollAction(bool horizontal, int32_t code, uint16_t position) {
  const TIEScrollBarParams* params = horizontal ? hScrollParams_.get() : vScrollParams_.get();
  const int32_t origin = horizontal ? viewX_ : viewY_;
  const int32_t line = params->LineStep() == -1 ? (horizontal ? thumbWidth_ + horizBorder_ : thumbHeight_ + vertBorder_)
                                                : params->LineStep();
  const int32_t page = params->PageStep() == -1 ? (horizontal ? ClientWidth() : ClientHeight()) : params->PageStep();
  int32_t maxX, maxY;
  GetMaxViewXY(maxX, maxY);
  int32_t target = origin;
  switch (code) {
    case SB_LINEUP:
      target = origin - line;
      break;
    case SB_LINEDOWN:
      target = origin + line;
      break;
    case SB_PAGEUP:
      target = origin - page;
      break;
    case SB_PAGEDOWN:
      target = origin + page;
      break;
    case SB_THUMBTRACK:
      if (!params->Tracking()) return;
      [[fallthrough]];
    case SB_THUMBPOSITION: target = TruncCoordinate(position * (horizontal ? hScale_ : vScale_)); break;
    case SB_TOP:
      target = 0;
      break;
    case SB_BOTTOM:
      target = horizontal ? maxX : maxY;
      break;
    default:
      break;
  }
  if (horizontal)
    SetViewX(target);
  else
    SetViewY(target);
  ViewChange(0);
}

void TImageMView::WMMouseWheel(vcl::TWMMouseWheel& message) {
  // The base class runs OnMouseWheel, which may free the grid; so may the view-change event,
  // after which the scope leaves the flag alone.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIEView::WMMouseWheel(message);
  if (!*alive) return;
  TGridFlagScope action(*this, userAction_, true);
  // A turn of no size (some drivers send one) has no direction: it scrolls nothing.
  if (message.WheelDelta() > 0)
    SetViewY(viewY_ - (thumbHeight_ + vertBorder_));
  else if (message.WheelDelta() < 0)
    SetViewY(viewY_ + (thumbHeight_ + vertBorder_));
  ViewChange(0);
}

int32_t TImageMView::ImageAtGridPos(int32_t row, int32_t column) { return column + row * ColumnCount(); }

int32_t TImageMView::ImageAtPos(int32_t x, int32_t y) {
  if (displayMode_ == mdSingle) return Record(singleIndex_) ? singleIndex_ : -1;
  const int32_t rowStep = vertBorder_ + thumbHeight_, columnStep = horizBorder_ + thumbWidth_;
  if (rowStep <= 0 || columnStep <= 0) return -1;
  const int32_t row = (y + viewY_) / rowStep;
  const int32_t column = (x + viewX_) / columnStep;
  // A point left of or above the first cell has no image (not a negative index).
  if (x + viewX_ < 0 || y + viewY_ < 0) return -1;
  int32_t index = ImageAtGridPos(row, column);
  if (index < 0 || index >= ImageCount()) return -1;
  const TIEMImageRecord* record = Record(index);
  // Without wrapping (GridWidth 0) a row holds every image, so the column decides alone.
  if (record->row != row || record->column != column) return -1;
  const int32_t cx = record->X - viewX_, cy = record->Y - viewY_;
  if (!PointInRect(x, y, cx, cy, cx + thumbWidth_ - 1, cy + thumbHeight_ - 1)) return -1;
  return index;
}

bool TImageMView::IsImageVisible(int32_t index) {
  const TIEMImageRecord* record = Record(index);
  if (!record) return false;
  const int32_t cx = record->X - viewX_, cy = record->Y - viewY_;
  return RectsIntersect(cx, cy, cx + thumbWidth_ - 1, cy + thumbHeight_ - 1, 0, 0, Width() - 1, Height() - 1);
}

int32_t TImageMView::ImageVisibility(int32_t index) {
  const TIEMImageRecord* record = Record(index);
  if (!record) return 0;
  const int32_t cx = record->X - viewX_, cy = record->Y - viewY_;
  const int32_t x2 = cx + thumbWidth_ - 1, y2 = cy + thumbHeight_ - 1;
  const int32_t state = RectInsideState(0, 0, ClientWidth() - 1, ClientHeight() - 1, cx, cy, x2, y2);
  // A cell larger than the client area that covers it is as visible as it can be.
  if (state == 0 && cx <= 0 && cy <= 0 && x2 >= ClientWidth() - 1 && y2 >= ClientHeight() - 1) return 1;
  return state;
}

}  // namespace imaging
