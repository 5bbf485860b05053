#include "skin/controls/colours_panel.h"

#include <algorithm>
#include <climits>
#include <string>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/colour_hsv.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/runtime/win.h"

namespace skin {

TsColorsPanel::TsColorsPanel(vcl::TComponent* owner)
    : TsPanel(owner), colors_(std::make_unique<vcl::TStringList>()) {
  colors_->OnChange = [this](vcl::TObject*) {
    if (generating_) return;
    GenerateColors();
    SkinData()->Invalidate();
  };
  SetCaption(" ");
  SetBounds(Left(), Top(), 140, 60);
}

TsColorsPanel::~TsColorsPanel() { colors_->OnChange = nullptr; }

void TsColorsPanel::AfterConstruction() {
  TsPanel::AfterConstruction();
  GenerateColors();
}

void TsColorsPanel::ReadState(vcl::TReader* reader) {
  // Form data leaves out an empty list of colours: the white cells the panel was made with are
  // not its colours, which only the lines read (or, for no lines, the cells Loaded makes) are.
  if (!readBefore_) {
    generating_ = true;
    vcl::TScopeExit done([this] { generating_ = false; });
    colors_->Clear();
  }
  readBefore_ = true;
  TsPanel::ReadState(reader);
}

void TsColorsPanel::Loaded() {
  TsPanel::Loaded();
  GenerateColors();
}

void TsColorsPanel::SetColors(vcl::TStrings* value) { colors_->Assign(value); }

void TsColorsPanel::SetGridValue(int32_t& field, int32_t value) {
  if (field == value) return;
  field = value;
  GenerateColors();
  SkinData()->Invalidate();
}

void TsColorsPanel::SetItemWidth(int32_t value) { SetGridValue(itemWidth_, value); }
void TsColorsPanel::SetItemHeight(int32_t value) { SetGridValue(itemHeight_, value); }
void TsColorsPanel::SetItemMargin(int32_t value) { SetGridValue(itemMargin_, value); }
int32_t TsColorsPanel::MaxColCount() { return std::max(GetSystemMetrics(SM_CXMAXTRACK), 1); }
int32_t TsColorsPanel::MaxRowCount() { return std::max(GetSystemMetrics(SM_CYMAXTRACK), 1); }

void TsColorsPanel::SetGridCount(int32_t& field, int32_t value, int32_t bound, const char* what) {
  if (value > bound)
    throw EColorsPanelTooLarge("Colours panel too large: " + std::to_string(value) + " " + what + ", at most " +
                               std::to_string(bound));
  SetGridValue(field, std::max(value, 0));
}

void TsColorsPanel::SetColCount(int32_t value) { SetGridCount(colCount_, value, MaxColCount(), "columns"); }
void TsColorsPanel::SetRowCount(int32_t value) { SetGridCount(rowCount_, value, MaxRowCount(), "rows"); }

namespace {

// A cell edge computed in 64 bits, held to the platform's coordinate range: large item sizes
// put far cells out of sight rather than wrapping them back into it.
LONG ColoursPanelEdge(int64_t margin, int64_t step, int64_t n, int64_t extra) {
  const int64_t edge = margin + step * n + extra;
  return LONG(std::clamp<int64_t>(edge, INT32_MIN, INT32_MAX));
}

}  // namespace

void TsColorsPanel::GenerateColors() {
  if (IsLoading(this)) return;
  cells_.clear();
  const TacCharSet delimiters = MakeCharSet(" \r\n");
  generating_ = true;
  vcl::TScopeExit done([this] { generating_ = false; });
  cells_.reserve(size_t(int64_t(rowCount_) * colCount_));
  const int64_t stepX = int64_t(itemWidth_) + itemMargin_, stepY = int64_t(itemHeight_) + itemMargin_;
  for (int32_t r = 0; r < rowCount_; ++r)
    for (int32_t c = 0; c < colCount_; ++c) {
      TColorCell cell;
      cell.Index = int32_t(cells_.size());
      if (cell.Index < colors_->Count()) {
        const int64_t rgb = HexToInt64(GetNthWord(1, colors_->Strings(cell.Index), delimiters));
        // The text reads red, green, blue; the platform colour keeps red in the low byte.
        cell.Color = ExchangeRedBlue(vcl::TColor(rgb & 0xFFFFFF));
      } else {
        cell.Color = vcl::TColor(0xFFFFFF);
        colors_->Add("FFFFFF");
      }
      cell.Rect.left = ColoursPanelEdge(itemMargin_, stepX, c, 0);
      cell.Rect.top = ColoursPanelEdge(itemMargin_, stepY, r, 0);
      cell.Rect.right = ColoursPanelEdge(itemMargin_, stepX, c, itemWidth_);
      cell.Rect.bottom = ColoursPanelEdge(itemMargin_, stepY, r, itemHeight_);
      cells_.push_back(cell);
    }
  // A stored selection must name a cell that exists: the colours may hold more lines than the
  // grid has cells.
  if (itemIndex_ >= int32_t(cells_.size())) itemIndex_ = -1;
  for (TColorCell& cell : cells_) cell.Selected = cell.Index == itemIndex_;
}

void TsColorsPanel::SetItemIndex(int32_t value) {
  if (IsLoading(this)) {
    itemIndex_ = value;
    return;
  }
  if (itemIndex_ >= int32_t(cells_.size())) itemIndex_ = -1;
  if (value < -1 || value >= int32_t(cells_.size())) value = -1;
  if (value == itemIndex_) return;
  if (itemIndex_ >= 0) cells_[size_t(itemIndex_)].Selected = false;
  previousIndex_ = itemIndex_;
  itemIndex_ = value;
  if (itemIndex_ >= 0) cells_[size_t(itemIndex_)].Selected = true;
  // The handler may free the panel.
  if (!vcl::FireEventWatching(OnChange, {AliveFlag()}, this)) return;
  Repaint();
}

int32_t TsColorsPanel::ItemAtPoint(int32_t x, int32_t y) const {
  const POINT p{x, y};
  for (const TColorCell& cell : cells_) {
    RECT r = cell.Rect;
    InflateRect(&r, itemMargin_, itemMargin_);
    if (PtInRect(&r, p)) return cell.Index;
  }
  return -1;
}

vcl::TColor TsColorsPanel::SelectedColor() const {
  if (itemIndex_ < 0 || itemIndex_ >= int32_t(cells_.size())) return vcl::TColor(0xFFFFFF);
  return cells_[size_t(itemIndex_)].Color;
}

void TsColorsPanel::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseDown, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsPanel::MouseDown(button, shift, x, y);
  if (!*alive) return;
  if (CanFocus()) SetFocus();
  SetItemIndex(ItemAtPoint(x, y));
}

void TsColorsPanel::PaintItems(HDC dc) {
  for (const TColorCell& cell : cells_) PaintSolidRect(dc, cell.Rect, cell.Color);
}

void TsColorsPanel::PaintSelection(HDC dc) {
  if (itemIndex_ < 0 || itemIndex_ >= int32_t(cells_.size()) || OnPaint) return;
  RECT r = cells_[size_t(itemIndex_)].Rect;
  InflateRect(&r, 1, 1);
  FrameRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
  InflateRect(&r, 1, 1);
  FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
  if (HandleAllocated() && Focused()) {
    InflateRect(&r, 2, 2);
    DrawFocusRect(dc, &r);
  }
}

void TsColorsPanel::PrepareCache() {
  TsCommonData* link = SkinData();
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  PaintSkinDataItemFromParent(link, Parent(), false, false, cache, vcl::TPoint{Left(), Top()},
                              vcl::TRect{0, 0, Width(), Height()}, 0);
  link->CacheStale = false;
  // The handler may free the panel: the call is the last step, and PaintPanel ends with it.
  if (OnPaint)
    vcl::FireEvent(OnPaint, this, cache->Canvas());
  else
    PaintItems(cache->Canvas()->Handle());
}

void TsColorsPanel::PaintPanel(HDC dc, bool repaintChildren) {
  if (IsDestroying(this) || !SkinData()->IsSkinned(false)) return;
  if (!dc) dc = Canvas()->Handle();
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsPanel::PaintPanel(dc, repaintChildren);
  if (*alive) PaintSelection(dc);
}

void TsColorsPanel::Paint() {
  // OnPaint may free the panel.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsPanel::Paint();
  if (!*alive || SkinData()->IsSkinned(false)) return;
  if (!OnPaint) PaintItems(Canvas()->Handle());
  PaintSelection(Canvas()->Handle());
}

void TsColorsPanel::WndProc(vcl::TMessage& message) {
  if (message.Msg != WM_SETFOCUS && message.Msg != WM_KILLFOCUS) {
    TsPanel::WndProc(message);
    return;
  }
  // The focus handlers (OnEnter, OnExit) may free the panel: the message ends with it.
  const vcl::TAliveFlag alive = AliveFlag();
  TsPanel::WndProc(message);
  if (*alive && itemIndex_ >= 0) Repaint();
}

VCL_PUBLISHED(TsColorsPanel, p) {
  using C = TsColorsPanel;
  // The panel starts with a blank caption: an empty one is a value of its own.
  p.String("Caption", &C::Caption, &C::SetCaption)
      .DefaultText(" ")
      .Integer("ColCount", &C::ColCount, &C::SetColCount, 5)
      .Object("Colors", &C::Colors, &C::SetColors)
      .Integer("ItemIndex", &C::ItemIndex, &C::SetItemIndex, -1)
      .Integer("ItemHeight", &C::ItemHeight, &C::SetItemHeight, 21)
      .Integer("ItemWidth", &C::ItemWidth, &C::SetItemWidth, 21)
      .Integer("ItemMargin", &C::ItemMargin, &C::SetItemMargin, 6)
      .Integer("Height", &C::Height, &C::SetHeight, 60)
      .Integer("RowCount", &C::RowCount, &C::SetRowCount, 2)
      .Integer("Width", &C::Width, &C::SetWidth, 140)
      .Event("OnChange", &C::OnChange);
}

}  // namespace skin
