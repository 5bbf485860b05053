// Layout: alignment of children (Align), anchors, size constraints, AutoSize and scaling.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vcl/controls/controls.h"
#include "vcl/classes/filer.h"
#include "vcl/runtime/scope_exit.h"

namespace vcl {

TAnchors AnchorAlign(TAlign align) {
  switch (align) {
    case alTop: return {akLeft, akTop, akRight};
    case alBottom: return {akLeft, akRight, akBottom};
    case alLeft: return {akLeft, akTop, akBottom};
    case alRight: return {akRight, akTop, akBottom};
    case alClient: return {akLeft, akTop, akRight, akBottom};
    default: return {akLeft, akTop};
  }
}

namespace {

// Which of two controls of one alignment goes first: the one nearer its edge.
bool InsertBefore(TControl* c1, TControl* c2, TAlign align) {
  switch (align) {
    case alTop: return c1->Top() < c2->Top();
    case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
    case alLeft: return c1->Left() < c2->Left();
    case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
    default: return false;
  }
}

}  // namespace

// Moves a child for the layout: its anchors keep the distances they had.
bool TWinControl::MoveByLayout(TControl* control, int left, int top, int width, int height) {
  const std::shared_ptr<const bool> alive = control->AliveFlag();
  control->anchorMove_ = true;
  TScopeExit done([control, &alive] {
    if (*alive) control->anchorMove_ = false;
  });
  control->SetBounds(left, top, width, height);
  return *alive;
}

namespace {

// Layout sums sides, sizes and distances of any value a control holds: they are summed wide and
// held within the coordinates an int carries.
int ToCoordinate(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

bool ShowsForLayout(TControl* c) {
  return c->Visible() ||
         (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible));
}

}  // namespace

// ---- Size checks ------------------------------------------------------------------------------

bool TControl::CanResize(int& newWidth, int& newHeight) {
  bool resize = true;
  FireEvent(OnCanResize, this, newWidth, newHeight, resize);
  return resize;
}

bool TControl::CanAutoSize(int&, int&) { return true; }

void TControl::ConstrainedResize(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight) {
  FireEvent(OnConstrainedResize, this, minWidth, minHeight, maxWidth, maxHeight);
}

void TControl::DoConstrainedResize(int& newWidth, int& newHeight) {
  int minWidth = constraints_->MinWidth(), minHeight = constraints_->MinHeight();
  int maxWidth = constraints_->MaxWidth(), maxHeight = constraints_->MaxHeight();
  ConstrainedResize(minWidth, minHeight, maxWidth, maxHeight);
  if (maxWidth > 0 && newWidth > maxWidth)
    newWidth = maxWidth;
  else if (minWidth > 0 && newWidth < minWidth)
    newWidth = minWidth;
  if (maxHeight > 0 && newHeight > maxHeight)
    newHeight = maxHeight;
  else if (minHeight > 0 && newHeight < minHeight)
    newHeight = minHeight;
}

bool TControl::CheckNewSize(int& newWidth, int& newHeight) {
  // A control being destroyed may still be laid out by its parent: it takes the size without
  // asking its handlers, which have heard their last.
  if (ComponentState().Contains(csDestroying)) return true;
  // OnCanResize and OnConstrainedResize may free the control: a freed one takes no size.
  const std::shared_ptr<const bool> alive = AliveFlag();
  auto doCanResize = [this, &alive](int& w, int& h) {
    if (!CanResize(w, h) || !*alive) return false;
    DoConstrainedResize(w, h);
    return *alive;
  };
  int w = newWidth, h = newHeight;
  if (!doCanResize(w, h)) return false;
  int w2 = w, h2 = h;
  bool ok = true;
  // While the control is read, the size read stands: AutoSize may be read later than the size and
  // switched off, and Loaded sizes a control that keeps it to its content.
  if (autoSize_ && !ComponentState().Contains(csLoading)) {
    // AutoSize gives the content's size along the sides the alignment leaves free.
    int aw = w2, ah = h2;
    bool can = CanAutoSize(aw, ah);
    if (align_ == alNone || align_ == alLeft || align_ == alRight) w2 = aw;
    if (align_ == alNone || align_ == alTop || align_ == alBottom) h2 = ah;
    ok = (can && w2 == w && h2 == h) || doCanResize(w2, h2);
  }
  if (ok) {
    newWidth = w2;
    newHeight = h2;
  }
  return ok;
}

void TControl::FitInCoordinates(int left, int top, int& width, int& height) {
  // A near side already past the edge leaves no room: the size stops at none, not below it.
  width = static_cast<int>(std::min<int64_t>(width, std::max<int64_t>(int64_t(INT32_MAX / 2) - std::max(left, 0), 0)));
  height = static_cast<int>(std::min<int64_t>(height, std::max<int64_t>(int64_t(INT32_MAX / 2) - std::max(top, 0), 0)));
}

void TControl::ConstraintsChanged() { AdjustSize(); }

void TControl::AdjustSize() {
  if (ComponentState().Contains(csLoading)) return;
  int w = width_, h = height_;
  if (CheckNewSize(w, h) && (w != width_ || h != height_)) SetBounds(left_, top_, w, h);
}

void TWinControl::AdjustSize() {
  if (ComponentState().Contains(csLoading)) return;
  if (handle_) {
    // The new size runs the size handlers, which may free the control.
    const std::shared_ptr<const bool> alive = AliveFlag();
    SetWindowPos(handle_, nullptr, 0, 0, width_, height_, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOZORDER);
    if (*alive) RequestAlign();
    return;
  }
  int w = width_, h = height_;
  if (!CheckNewSize(w, h)) return;
  FitInCoordinates(left_, top_, w, h);
  if (w != width_ || h != height_) {
    width_ = w;
    height_ = h;
    UpdateAnchorRules();
    RequestAlign();
  }
}

void TWinControl::ConstraintsChanged() { AdjustSize(); }

bool TWinControl::CanAutoSize(int& newWidth, int& newHeight) {
  // The extent of the visible children, plus the margins the content keeps inside the client
  // area on the far sides (a bevel, a border) and what the frame takes. Without visible
  // children the size stays: there is nothing to fit.
  bool any = false;
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!ShowsForLayout(c)) continue;
    any = true;
    left = std::min<int64_t>(left, c->Left());
    top = std::min<int64_t>(top, c->Top());
    right = std::max(right, int64_t(c->Left()) + c->Width());
    bottom = std::max(bottom, int64_t(c->Top()) + c->Height());
  }
  if (!any) return true;
  TRect client = handle_ ? ClientRect() : Rect(0, 0, width_, height_);
  TRect content = client;
  AdjustClientRect(content);
  const int64_t frameX = int64_t(width_) - (int64_t(client.right) - client.left);
  const int64_t frameY = int64_t(height_) - (int64_t(client.bottom) - client.top);
  newWidth = ToCoordinate(right + (int64_t(client.right) - content.right) - std::min<int64_t>(left, 0) + frameX);
  newHeight = ToCoordinate(bottom + (int64_t(client.bottom) - content.bottom) - std::min<int64_t>(top, 0) + frameY);
  return true;
}

// ---- Anchors ---------------------------------------------------------------------------------

void TControl::UpdateAnchorRules() {
  if (anchorMove_ || ComponentState().Contains(csLoading)) return;
  if (anchors_ == TAnchors{akLeft, akTop}) {
    originalParentSize_ = Point(0, 0);
    return;
  }
  if (anchors_.Contains(akRight))
    anchorRules_.x = anchors_.Contains(akLeft) ? width_ : left_;
  else
    anchorRules_.x = ToCoordinate(int64_t(left_) + width_ / 2);
  if (anchors_.Contains(akBottom))
    anchorRules_.y = anchors_.Contains(akTop) ? height_ : top_;
  else
    anchorRules_.y = ToCoordinate(int64_t(top_) + height_ / 2);
  if (!parent_) return;
  if (parent_->ComponentState().Contains(csReading)) {
    // While the parent is read its client size is the one the form data was written with.
    if (parent_->designSize_.x > 0) originalParentSize_ = parent_->designSize_;
  } else if (parent_->HandleAllocated()) {
    TRect r = parent_->ClientRect();
    originalParentSize_ = Point(r.right - r.left, r.bottom - r.top);
  } else {
    originalParentSize_ = Point(parent_->Width(), parent_->Height());
  }
}

void TWinControl::DefineProperties(TFiler* filer) {
  TControl::DefineProperties(filer);
  // The client size the children's anchors were measured against.
  auto needsDesignSize = [this] {
    for (int i = 0; i < ControlCount(); ++i) {
      TAnchors a = Controls(i)->Anchors();
      if (a.Contains(akRight) || a.Contains(akBottom)) return true;
    }
    return false;
  };
  filer->DefineProperty(
      "DesignSize",
      [this](TReader* reader) {
        reader->ReadListBegin();
        designSize_.x = reader->ReadInteger();
        designSize_.y = reader->ReadInteger();
        reader->ReadListEnd();
      },
      [this](TWriter* writer) {
        TPoint size = designSize_;
        if (handle_) {
          TRect r = ClientRect();
          size = Point(r.right, r.bottom);
        }
        writer->WriteListBegin();
        writer->WriteInteger(size.x);
        writer->WriteInteger(size.y);
        writer->WriteListEnd();
      },
      needsDesignSize());
}

// ---- Alignment -------------------------------------------------------------------------------

void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
  --alignLevel_;
  if (alignLevel_ == 0 && controlState_.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* control) {
  // Layout follows the window: without one there is no client area to fill yet.
  if (!handle_ || ComponentState().Contains(csDestroying)) return;
  if (alignLevel_ != 0) {
    controlState_.Include(csAlignmentNeeded);
    return;
  }
  // The children's size handlers may free this control: the layout ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  WithAlignDisabled([&] {
    TScopeExit aligned([this, &alive] {
      if (*alive) controlState_.Exclude(csAlignmentNeeded);
    });
    TRect rect = ClientRect();
    AlignControls(control, rect);
  });
}

void TWinControl::AdjustClientRect(TRect&) {}

void TWinControl::AlignControls(TControl* control, TRect& rect) {
  bool work = false;
  for (int i = ControlCount() - 1; i >= 0 && !work; --i) {
    TControl* c = Controls(i);
    work = c->Align() != alNone || !(c->Anchors() == TAnchors{akLeft, akTop});
  }
  if (!work) return;
  AdjustClientRect(rect);

  // Positioning a child runs its size handlers, which may free it, a sibling, the control whose
  // change started the layout, or this parent: each is asked for before it is touched again,
  // and the layout ends once this parent is gone.
  const std::shared_ptr<const bool> alive = AliveFlag();
  const std::shared_ptr<const bool> controlAlive = control ? control->AliveFlag() : nullptr;
  std::vector<TControl*> list;
  // The area left to the aligned controls, wide: their sizes are summed and taken from it.
  struct {
    int64_t left, top, right, bottom;
  } area{rect.left, rect.top, rect.right, rect.bottom};
  auto doPosition = [&](TControl* c, TAlign align) {
    if (align == alNone || !(c->Anchors() == AnchorAlign(align))) {
      // Anchors keep their distances to the parent's sides as the parent's size changes.
      if (c->originalParentSize_.x != 0 && c->originalParentSize_.y != 0) {
        int64_t newLeft = c->Left(), newTop = c->Top(), newWidth = c->Width(), newHeight = c->Height();
        TPoint parentSize;
        if (handle_) {
          TRect client = ClientRect();
          parentSize = Point(client.right, client.bottom);
        } else {
          parentSize = Point(Width(), Height());
        }
        const int64_t farX = int64_t(parentSize.x) - (int64_t(c->originalParentSize_.x) - c->anchorRules_.x);
        const int64_t farY = int64_t(parentSize.y) - (int64_t(c->originalParentSize_.y) - c->anchorRules_.y);
        // The centre keeps its share of the parent's size, rounded as MulDiv rounds.
        auto centred = [](int rule, int parentNow, int parentThen, int64_t size) {
          return std::llround(static_cast<long double>(rule) * parentNow / parentThen) - size / 2;
        };
        TAnchors a = c->Anchors();
        if (a.Contains(akRight)) {
          if (a.Contains(akLeft))
            newWidth = farX;
          else
            newLeft = farX;
        } else if (!a.Contains(akLeft)) {
          newLeft = centred(c->anchorRules_.x, parentSize.x, c->originalParentSize_.x, newWidth);
        }
        if (a.Contains(akBottom)) {
          if (a.Contains(akTop))
            newHeight = farY;
          else
            newTop = farY;
        } else if (!a.Contains(akTop)) {
          newTop = centred(c->anchorRules_.y, parentSize.y, c->originalParentSize_.y, newHeight);
        }
        if (!MoveByLayout(c, ToCoordinate(newLeft), ToCoordinate(newTop), ToCoordinate(newWidth),
                          ToCoordinate(newHeight)))
          return;
      }
      if (align == alNone) return;
    }
    int64_t newWidth = area.right - area.left;
    if (newWidth < 0 || align == alLeft || align == alRight || align == alCustom) newWidth = c->Width();
    int64_t newHeight = area.bottom - area.top;
    if (newHeight < 0 || align == alTop || align == alBottom || align == alCustom) newHeight = c->Height();
    int64_t newLeft = area.left, newTop = area.top;
    switch (align) {
      case alTop: area.top += newHeight; break;
      case alBottom:
        area.bottom -= newHeight;
        newTop = area.bottom;
        break;
      case alLeft: area.left += newWidth; break;
      case alRight:
        area.right -= newWidth;
        newLeft = area.right;
        break;
      case alCustom:
        newLeft = c->Left();
        newTop = c->Top();
        break;
      default: break;
    }
    if (!MoveByLayout(c, ToCoordinate(newLeft), ToCoordinate(newTop), ToCoordinate(newWidth), ToCoordinate(newHeight)))
      return;
    // A control that did not take the size it was given (constraints, AutoSize) leaves the
    // rest of the area to the next ones.
    if (c->Width() != newWidth || c->Height() != newHeight) {
      // One aligned to the far side stays against it. Moved there, its size may change once
      // more (how far a size may reach depends on where it starts): it is moved again then.
      auto keepAgainst = [&](int64_t farSide, bool horizontal) {
        for (int moves = 0; moves < 2; ++moves) {
          const int64_t start = farSide - (horizontal ? c->Width() : c->Height());
          if ((horizontal ? c->Left() : c->Top()) == start) break;
          const bool stays = horizontal ? MoveByLayout(c, ToCoordinate(start), c->Top(), c->Width(), c->Height())
                                        : MoveByLayout(c, c->Left(), ToCoordinate(start), c->Width(), c->Height());
          if (!stays) return false;
        }
        return true;
      };
      switch (align) {
        case alTop: area.top -= newHeight - c->Height(); break;
        case alBottom:
          if (!keepAgainst(area.bottom + newHeight, false)) return;
          area.bottom = c->Top();
          break;
        case alLeft: area.left -= newWidth - c->Width(); break;
        case alRight:
          if (!keepAgainst(area.right + newWidth, true)) return;
          area.right = c->Left();
          break;
        case alClient:
          area.right += c->Width() - newWidth;
          area.bottom += c->Height() - newHeight;
          break;
        default: break;
      }
    }
  };
  auto doAlign = [&](TAlign align) {
    list.clear();
    if (control && !*controlAlive) control = nullptr;
    // The control whose change started the layout keeps its place against the others.
    if (control && control->Align() == align && (align == alNone || ShowsForLayout(control))) list.push_back(control);
    for (int i = 0; i < ControlCount(); ++i) {
      TControl* c = Controls(i);
      if (c->Align() != align || c == control) continue;
      bool shows = align == alNone || c->Visible() ||
                   (c->ControlStyle().Contains(csAcceptsControls) && c->ControlStyle().Contains(csNoDesignVisible)) ||
                   (c->ComponentState().Contains(csDesigning) && !c->ControlStyle().Contains(csNoDesignVisible));
      if (!shows) continue;
      size_t j = 0;
      while (j < list.size() && !InsertBefore(c, list[j], align)) ++j;
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(j), c);
    }
    // A copy: positioning a control may change the children.
    std::vector<std::pair<TControl*, std::shared_ptr<const bool>>> order;
    for (TControl* c : list) order.emplace_back(c, c->AliveFlag());
    for (const auto& [c, childAlive] : order) {
      if (!*childAlive) continue;
      doPosition(c, align);
      if (!*alive) return false;
    }
    return true;
  };
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient, alCustom, alNone})
    if (!doAlign(align)) return;
  rect = Rect(ToCoordinate(area.left), ToCoordinate(area.top), ToCoordinate(area.right), ToCoordinate(area.bottom));
  ControlsAligned();
  if (Showing()) AdjustSize();
}

// ---- Scaling ---------------------------------------------------------------------------------

void TWinControl::ChangeScale(int multiplier, int divider) {
  if (multiplier == divider || divider == 0) return;
  WithAlignDisabled([&] {
    // A copy, each child with its life: the size handlers a child's new bounds run may free it,
    // a sibling, or this control.
    const std::shared_ptr<const bool> alive = AliveFlag();
    std::vector<std::pair<TControl*, std::shared_ptr<const bool>>> children;
    for (int i = 0; i < ControlCount(); ++i) children.emplace_back(Controls(i), Controls(i)->AliveFlag());
    for (const auto& [child, childAlive] : children) {
      if (*childAlive) child->ChangeScale(multiplier, divider);
      if (!*alive) return;
    }
    TControl::ChangeScale(multiplier, divider);
  });
}

}  // namespace vcl
