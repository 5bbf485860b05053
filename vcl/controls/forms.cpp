// Scrolling containers (TControlScrollBar, TScrollingWinControl, TScrollBox) and frames.
#include "vcl/controls/forms.h"

#include <algorithm>
#include <cstdint>

#include "vcl/classes/formresources.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

// ---- TControlScrollBar -----------------------------------------------------------------------

TControlScrollBar::TControlScrollBar(TScrollingWinControl* control, TScrollBarKind kind)
    : control_(control), kind_(kind) {}

// Copies each setting of another scroll bar, then has the control apply them through
// UpdateScrollBars; there the copied position is clamped again (through Update's SetPosition) once
// the control has a window. Any other source goes to the inherited Assign.
void TControlScrollBar::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TControlScrollBar*>(source)) {
    visible_ = other->visible_;
    range_ = other->range_;
    position_ = other->position_;
    increment_ = other->increment_;
    margin_ = other->margin_;
    tracking_ = other->tracking_;
    smooth_ = other->smooth_;
    control_->UpdateScrollBars();
    return;
  }
  inherited::Assign(source);
}

void TControlScrollBar::SetIncrement(int value) {
  // A value outside 1 .. 32767 throws and leaves the current increment as it was.
  if (value < 1 || value > 32767) throw EInvalidArgument("Scroll bar increment must lie between 1 and 32767");
  increment_ = value;
}

void TControlScrollBar::SetMargin(int value) {
  // A negative margin is taken as 0. The range is then worked out again, which changes nothing
  // while AutoScroll is off or the automatic range is held off.
  margin_ = std::max(value, 0);
  control_->CalcAutoRange();
}

void TControlScrollBar::SetVisible(bool value) {
  visible_ = value;
  control_->UpdateScrollBars();
}

void TControlScrollBar::SetRange(int value) {
  // The flag is cleared directly rather than through SetAutoScroll, which would zero both ranges
  // and update the bars before the given range is set.
  control_->autoScroll_ = false;
  DoSetRange(value);
}

// Stored only while AutoScroll is off, the one case in which the range was set by hand.
bool TControlScrollBar::IsRangeStored() const { return !control_->AutoScroll(); }

void TControlScrollBar::DoSetRange(int value) {
  // A negative range becomes 0, which hides the bar.
  range_ = std::max(value, 0);
  control_->UpdateScrollBars();
}

void TControlScrollBar::CalcAutoRange() {
  // With AutoScroll off the range stays as set. Where automatic scrolling is not allowed (AutoSize
  // on, in the base class), the range falls to 0 and the bar goes.
  if (!control_->autoScroll_) return;
  if (!control_->AutoScrollEnabled()) {
    DoSetRange(0);
    return;
  }
  // The range reaches to the far side of every child that keeps its place from the start
  // edge, plus what the children aligned to the far edge take.
  // Summed wide: a margin may be as large as an integer holds.
  int64_t newRange = 0, alignMargin = 0;
  // Hidden children are skipped. Position is added back because scrolling has already moved each
  // child's Left: a child at Left -30 with Position 30 and Width 100 gives a range of 30 - 30 +
  // 100 = 100.
  for (int i = 0; i < control_->ControlCount(); ++i) {
    TControl* c = control_->Controls(i);
    if (!c->Visible()) continue;
    if (kind_ == sbHorizontal) {
      // The anchors, kept to left and right, must be left alone. A child anchored to the right, or
      // to both sides, or aligned to the client or the top, adds nothing along this bar.
      if (c->Align() == alLeft || (c->Align() == alNone && (c->Anchors() * TAnchors{akLeft, akRight}) == TAnchors{akLeft}))
        newRange = std::max<int64_t>(newRange, int64_t(position_) + c->Left() + c->Width());
      else if (c->Align() == alRight)
        alignMargin += c->Width();
    } else {
      // The vertical counterpart: aligned to the top, or anchored to the top and not the bottom.
      if (c->Align() == alTop || (c->Align() == alNone && (c->Anchors() * TAnchors{akTop, akBottom}) == TAnchors{akTop}))
        newRange = std::max<int64_t>(newRange, int64_t(position_) + c->Top() + c->Height());
      else if (c->Align() == alBottom)
        alignMargin += c->Height();
    }
  }
  // Example: a furthest edge of 200, a right-aligned child 50 wide and a margin of 10 give 260.
  // Totals beyond an int are held at INT32_MAX.
  DoSetRange(int(std::min<int64_t>(newRange + alignMargin + margin_, INT32_MAX)));
}

// The client size along this bar: with controlSB the size as it is; otherwise corrected for
// the other bar shown (assumeSB) or hidden.
int TControlScrollBar::ControlSize(bool controlSB, bool assumeSB) {
  HWND wnd = control_->Handle();
  LONG_PTR style = GetWindowLongPtrA(wnd, GWL_STYLE);
  // The size of the other bar is reduced by 1 when the window has a border or a thick frame.
  int borderAdjust = (style & (WS_BORDER | WS_THICKFRAME)) ? 1 : 0;
  // Example for the vertical bar with assumeSB set and no horizontal bar shown: a 17-pixel
  // SM_CYHSCROLL and no border take 17 off the height. With the horizontal bar shown and assumeSB
  // clear, its 17 pixels are added back.
  auto adjustment = [&](LONG_PTR otherStyle, int metric) {
    if (controlSB) return 0;
    bool visible = (style & otherStyle) != 0;
    if (assumeSB && !visible) return -(GetSystemMetrics(metric) - borderAdjust);
    if (!assumeSB && visible) return GetSystemMetrics(metric) - borderAdjust;
    return 0;
  };
  TRect client = control_->ClientRect();
  // ClientRect's bottom serves as the height and its right as the width.
  if (kind_ == sbVertical) return client.bottom + adjustment(WS_HSCROLL, SM_CYHSCROLL);
  return client.right + adjustment(WS_VSCROLL, SM_CXVSCROLL);
}

// Judged against the client as if the other bar were hidden.
bool TControlScrollBar::NeedsScrollBarVisible() { return range_ > ControlSize(false, false); }

bool TControlScrollBar::IsScrollBarVisible() {
  // Without a window the bar cannot show. It counts as shown only when it is enabled and the
  // window style has it.
  if (!control_->HandleAllocated()) return false;
  LONG_PTR style = GetWindowLongPtrA(control_->WindowHandle(), GWL_STYLE);
  return visible_ && (style & (kind_ == sbVertical ? WS_VSCROLL : WS_HSCROLL)) != 0;
}

void TControlScrollBar::Update(bool controlSB, bool assumeSB) {
  // calcRange_ is the furthest position, and it is 0 for a disabled bar; then nMax is 0 and the
  // platform hides the bar.
  calcRange_ = 0;
  int code = kind_ == sbVertical ? SB_VERT : SB_HORZ;
  if (visible_) calcRange_ = std::max(range_ - ControlSize(controlSB, assumeSB), 0);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = calcRange_ > 0 ? range_ : 0;
  // Example: range 500 and client 300 give calcRange_ 200, nMax 500 and nPage 301. The platform's
  // furthest position, nMax - nPage + 1, is then 200, the same as calcRange_.
  info.nPage = static_cast<UINT>(ControlSize(controlSB, assumeSB) + 1);
  info.nPos = position_;
  info.nTrackPos = position_;
  // Showing or hiding a bar changes the client size before this returns (WM_SIZE included).
  SetScrollInfo(control_->Handle(), code, &info, TRUE);
  // Clamps the position again to the new calcRange_: when the range shrank, the children scroll
  // back, and the thumb is set to match.
  SetPosition(position_);
  // A smooth bar moves a tenth of nine tenths of a page per line.
  // Held within the increments the setter takes, so that form data reads it back.
  if (smooth_) increment_ = static_cast<int>(std::clamp<int64_t>(int64_t(ControlSize(true, false)) * 9 / 10 / 10, 1, 32767));
}

void TControlScrollBar::SetPosition(int value) {
  // While form data is read the value is kept unclamped and nothing scrolls, because the range is
  // not yet known.
  if (control_->ComponentState().Contains(csReading)) {
    position_ = value;
    return;
  }
  // Example: moving from 20 to 50 calls ScrollBy(-30, 0), which shifts the content 30 pixels left.
  value = std::clamp(value, 0, calcRange_);
  if (value != position_) {
    int old = position_;
    position_ = value;
    if (kind_ == sbHorizontal)
      control_->ScrollBy(old - value, 0);
    else
      control_->ScrollBy(0, old - value);
  }
  if (control_->HandleAllocated()) {
    int code = kind_ == sbVertical ? SB_VERT : SB_HORZ;
    // The thumb is moved only when it differs, which spares a redraw.
    if (GetScrollPos(control_->WindowHandle(), code) != position_)
      SetScrollPos(control_->WindowHandle(), code, position_, TRUE);
  }
}

void TControlScrollBar::ScrollMessage(TWMScroll& message) {
  // Positions beyond 16 bits come from the bar itself, not from the message.
  auto realPosition = [&] {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(control_->Handle(), kind_ == sbVertical ? SB_VERT : SB_HORZ, &info);
    return info.nTrackPos;
  };
  // The 16-bit thumb position from the message. It is used only while the furthest position fits
  // in 32767.
  int pos = static_cast<WORD>(HIWORD(message.WParam));
  switch (message.ScrollCode()) {
    // Lines move by Increment and pages by the client size. SetPosition clamps each step, so a
    // line up at 0 stays at 0.
    case SB_LINEUP: SetPosition(position_ - increment_); break;
    case SB_LINEDOWN: SetPosition(position_ + increment_); break;
    case SB_PAGEUP: SetPosition(position_ - ControlSize(true, false)); break;
    case SB_PAGEDOWN: SetPosition(position_ + ControlSize(true, false)); break;
    case SB_THUMBPOSITION: SetPosition(calcRange_ > 32767 ? realPosition() : pos); break;
    case SB_THUMBTRACK:
      // Dragging the thumb scrolls live only with Tracking. Otherwise the content moves on
      // SB_THUMBPOSITION, when the thumb is let go.
      if (tracking_) SetPosition(calcRange_ > 32767 ? realPosition() : pos);
      break;
    case SB_TOP: SetPosition(0); break;
    case SB_BOTTOM: SetPosition(calcRange_); break;
    default: break;
  }
}

// ---- TScrollingWinControl --------------------------------------------------------------------

TScrollingWinControl::TScrollingWinControl(TComponent* owner)
    : TWinControl(owner),
      horzScrollBar_(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      vertScrollBar_(std::make_unique<TControlScrollBar>(this, sbVertical)) {}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // Without these class styles a resize does not repaint the whole client.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TScrollingWinControl::CreateWnd() {
  TWinControl::CreateWnd();
  // UpdateScrollBars does nothing until the window exists, so the bars are set up here.
  UpdateScrollBars();
}

bool TScrollingWinControl::AutoScrollEnabled() { return !AutoSize(); }

void TScrollingWinControl::AlignControls(TControl* control, TRect& rect) {
  // The range is worked out before the children are aligned.
  CalcAutoRange();
  TWinControl::AlignControls(control, rect);
}

void TScrollingWinControl::CalcAutoRange() {
  // While DisableAutoRange calls outnumber EnableAutoRange calls, this does nothing.
  // EnableAutoRange recalculates as the count returns to 0, and with a count of 0 it does nothing
  // at all.
  if (autoRangeCount_ > 0) return;
  horzScrollBar_->CalcAutoRange();
  vertScrollBar_->CalcAutoRange();
}

void TScrollingWinControl::EnableAutoRange() {
  if (autoRangeCount_ > 0 && --autoRangeCount_ == 0) CalcAutoRange();
}

void TScrollingWinControl::SetAutoScroll(bool value) {
  // Recorded even when the value read equals the current one.
  if (ComponentState().Contains(csReading)) autoScrollRead_ = true;
  if (autoScroll_ == value) return;
  autoScroll_ = value;
  if (value) {
    CalcAutoRange();
  } else {
    // Both ranges are zeroed directly, followed by one update, so that SetRange does not switch
    // AutoScroll off.
    horzScrollBar_->range_ = 0;
    vertScrollBar_->range_ = 0;
    UpdateScrollBars();
  }
}

void TScrollingWinControl::UpdateScrollBars() {
  // SetScrollInfo changes the client size and sends WM_SIZE, which would call back in here. The
  // flag blocks that, and the scope guard clears it even when an exception is thrown.
  if (updatingScrollBars_ || !HandleAllocated()) return;
  updatingScrollBars_ = true;
  TScopeExit done([this] { updatingScrollBars_ = false; });
  // The bar that must show goes last, so that it sees the client the other one leaves.
  if (vertScrollBar_->NeedsScrollBarVisible()) {
    // The vertical bar is needed: the horizontal one is sized assuming the vertical shows, and the
    // vertical then uses the client as it is.
    horzScrollBar_->Update(false, true);
    vertScrollBar_->Update(true, false);
  } else if (horzScrollBar_->NeedsScrollBarVisible()) {
    // The mirror case, in which only the horizontal bar is needed.
    vertScrollBar_->Update(false, true);
    horzScrollBar_->Update(true, false);
  } else {
    // Neither bar is needed: the vertical bar is sized as if the horizontal were hidden.
    vertScrollBar_->Update(false, false);
    horzScrollBar_->Update(true, false);
  }
}

void TScrollingWinControl::ScrollBy(int deltaX, int deltaY) {
  HWND wnd = WindowHandle();
  bool visible = wnd && IsWindowVisible(wnd);
  // ScrollWindow with no rectangles moves the pixels and the child windows together.
  if (visible) ScrollWindow(wnd, deltaX, deltaY, nullptr, nullptr);
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    auto* win = dynamic_cast<TWinControl*>(c);
    // Children without a window are only offset in their fields. Windowed children of a hidden
    // control are moved one by one, since no ScrollWindow ran.
    if (!win || !win->HandleAllocated()) {
      c->left_ += deltaX;
      c->top_ += deltaY;
    } else if (!visible) {
      SetWindowPos(win->WindowHandle(), nullptr, c->Left() + deltaX, c->Top() + deltaY, c->Width(), c->Height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  Realign();
}

void TScrollingWinControl::ScrollInView(TControl* control) {
  // Null, or a control that is not contained, leaves the view as it is.
  if (!control || !ContainsControl(control)) return;
  TRect r = control->ClientRect();
  r.left -= horzScrollBar_->Margin();
  r.right += horzScrollBar_->Margin();
  r.top -= vertScrollBar_->Margin();
  r.bottom += vertScrollBar_->Margin();
  // Goes through screen coordinates to bring the widened rectangle into this control's client
  // coordinates.
  TPoint topLeft = ScreenToClient(control->ClientToScreen(Point(r.left, r.top)));
  TPoint bottomRight = ScreenToClient(control->ClientToScreen(Point(r.right, r.bottom)));
  r = Rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  TRect client = ClientRect();
  if (r.left < 0) {
    horzScrollBar_->SetPosition(horzScrollBar_->Position() + r.left);
  } else if (r.right > client.right) {
    // When wider than the client, the left edge wins. Example: left 40, right 400, client 300 cuts
    // right to 340, and the position grows by 40.
    if (r.right - r.left > client.right) r.right = r.left + client.right;
    horzScrollBar_->SetPosition(horzScrollBar_->Position() + r.right - client.right);
  }
  if (r.top < 0) {
    vertScrollBar_->SetPosition(vertScrollBar_->Position() + r.top);
  } else if (r.bottom > client.bottom) {
    if (r.bottom - r.top > client.bottom) r.bottom = r.top + client.bottom;
    vertScrollBar_->SetPosition(vertScrollBar_->Position() + r.bottom - client.bottom);
  }
}

void TScrollingWinControl::AutoScrollInView(TControl* control) {
  // Nothing happens while either the control or this container is still loading.
  if (control && !control->ComponentState().Contains(csLoading) && !ComponentState().Contains(csLoading))
    ScrollInView(control);
}

void TScrollingWinControl::ChangeScale(int multiplier, int divider) {
  // A divider of 0, or no change of scale, leaves the bars alone. Example: a Position of 100 going
  // from 96 to 144 dpi becomes 150.
  if (multiplier != divider && divider != 0) {
    horzScrollBar_->position_ = MulDiv(horzScrollBar_->position_, multiplier, divider);
    vertScrollBar_->position_ = MulDiv(vertScrollBar_->position_, multiplier, divider);
    // Only a hand-set range is scaled; an automatic one is worked out again from the scaled
    // children.
    if (!autoScroll_) {
      horzScrollBar_->range_ = MulDiv(horzScrollBar_->range_, multiplier, divider);
      vertScrollBar_->range_ = MulDiv(vertScrollBar_->range_, multiplier, divider);
    }
  }
  TWinControl::ChangeScale(multiplier, divider);
}

void TScrollingWinControl::WMSize(TWMSize& message) {
  // OnResize, and the children's size handlers, may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  {
    // Aligning the children during the base WMSize would recalculate the range for each of them,
    // so it is held off until the end.
    ++autoRangeCount_;
    TScopeExit rangeAgain([this, &alive] {
      // The count is touched only while the control still exists.
      if (*alive) --autoRangeCount_;
    });
    TWinControl::WMSize(message);
  }
  if (!*alive) return;
  {
    // The flag silences the UpdateScrollBars that each DoSetRange makes, so that a single update
    // follows.
    updatingScrollBars_ = true;
    TScopeExit done([this] { updatingScrollBars_ = false; });
    CalcAutoRange();
  }
  if (horzScrollBar_->Visible() || vertScrollBar_->Visible()) UpdateScrollBars();
}

void TScrollingWinControl::WMHScroll(TWMScroll& message) {
  // Only the window's own bar (no scroll bar control) is handled here, and only while it is
  // enabled. Messages from scroll bar controls are passed on to WMReflected.
  if (message.ScrollBar() == nullptr && horzScrollBar_->Visible())
    horzScrollBar_->ScrollMessage(message);
  else
    WMReflected(message);
}

void TScrollingWinControl::WMVScroll(TWMScroll& message) {
  if (message.ScrollBar() == nullptr && vertScrollBar_->Visible())
    vertScrollBar_->ScrollMessage(message);
  else
    WMReflected(message);
}

bool TScrollingWinControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  if (TWinControl::DoMouseWheel(shift, wheelDelta, mousePos)) return true;
  // Without a handler the wheel scrolls the content a line per notch.
  TControlScrollBar* bar = shift.Contains(ssShift) ? horzScrollBar_.get() : vertScrollBar_.get();
  if (!bar->IsScrollBarVisible()) return false;
  // Example: a notch of 120 forward with Increment 8 scrolls 8 pixels up. Integer division makes a
  // delta below WHEEL_DELTA move nothing.
  bar->SetPosition(bar->Position() - wheelDelta / WHEEL_DELTA * bar->Increment());
  return true;
}

void TScrollingWinControl::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_HSCROLL: CallMessageHandler<TWMScroll>(message, this, &TScrollingWinControl::WMHScroll); break;
    case WM_VSCROLL: CallMessageHandler<TWMScroll>(message, this, &TScrollingWinControl::WMVScroll); break;
    default: TWinControl::Dispatch(message); break;
  }
}

// ---- TScrollBox ------------------------------------------------------------------------------

TScrollBox::TScrollBox(TComponent* owner) : TScrollingWinControl(owner) {
  // Replaces the inherited style set as a whole, then gives the default size of 185 x 41.
  controlStyle_ = TControlStyle{csCaptureMouse, csClickEvents, csAcceptsControls, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(TBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  // The border is a window style, so the window is made anew.
  RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& params) {
  TScrollingWinControl::CreateParams(params);
  if (borderStyle_ == bsSingle) {
    // A framed box has the sunken client edge, or a plain line without 3-D look.
    if (Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
}

void TScrollBox::CMCtl3DChanged(TMessage& message) {
  // Only a framed box's style depends on the 3-D setting.
  if (borderStyle_ == bsSingle) RecreateWnd();
  TScrollingWinControl::CMCtl3DChanged(message);
}

void TScrollBox::Dispatch(TMessage& message) {
  // The box answers hit tests as a plain window: its graphic children count as client.
  if (message.Msg == WM_NCHITTEST)
    DefaultHandler(message);
  else
    TScrollingWinControl::Dispatch(message);
}

// ---- TCustomFrame ----------------------------------------------------------------------------

TCustomFrame::TCustomFrame(TComponent* owner) : TScrollingWinControl(owner) {
  controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 320, 240);
}

void TCustomFrame::AfterConstruction() {
  // These two classes have no form data of their own.
  if (ClassType() == TFrame::StaticClass() || ClassType() == TCustomFrame::StaticClass()) return;
  if (!InitInheritedComponent(this, TFrame::StaticClass()))
    throw EResNotFound("Resource " + ClassName() + " not found");
}

void TCustomFrame::GetChildren(const TGetChildProc& proc, TComponent* root) {
  TScrollingWinControl::GetChildren(proc, root);
  // A frame written as the root also lists its components that are not controls.
  if (root == this)
    for (int i = 0; i < ComponentCount(); ++i) {
      TComponent* c = Components(i);
      // Controls are already listed by the base. Components without a parent are added only when
      // the frame itself is written as the root.
      if (!c->HasParent()) proc(c);
    }
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TControlScrollBar, p) {
  // Range is written only while IsRangeStored is true. The defaults match the fields' initial
  // values.
  p.Integer("Increment", &TControlScrollBar::Increment, &TControlScrollBar::SetIncrement, 8)
      .Integer("Margin", &TControlScrollBar::Margin, &TControlScrollBar::SetMargin, 0)
      .Integer("Range", &TControlScrollBar::Range, &TControlScrollBar::SetRange, 0)
      .Stored(&TControlScrollBar::IsRangeStored)
      .Integer("Position", &TControlScrollBar::Position, &TControlScrollBar::SetPosition, 0)
      .Bool("Smooth", &TControlScrollBar::Smooth, &TControlScrollBar::SetSmooth, false)
      .Bool("Tracking", &TControlScrollBar::Tracking, &TControlScrollBar::SetTracking, false)
      .Bool("Visible", &TControlScrollBar::Visible, &TControlScrollBar::SetVisible, true);
}

VCL_PUBLISHED(TScrollingWinControl, p) {
  // The bar objects are read through setters that Assign them into the existing bars.
  p.Bool("AutoScroll", &TScrollingWinControl::AutoScroll, &TScrollingWinControl::SetAutoScroll, true)
      .Object("HorzScrollBar", &TScrollingWinControl::HorzScrollBar, &TScrollingWinControl::SetHorzScrollBar)
      .Object("VertScrollBar", &TScrollingWinControl::VertScrollBar, &TScrollingWinControl::SetVertScrollBar);
}

VCL_PUBLISHED(TScrollBox, p) {
  // The names map in order onto the enum values, with bsSingle as the default.
  p.Enum("BorderStyle", &TScrollBox::BorderStyle, &TScrollBox::SetBorderStyle, {"bsNone", "bsSingle"}, bsSingle)
      .Bool("DockSite", &TScrollBox::DockSite, &TScrollBox::SetDockSite, false)
      .Event("OnDockDrop", &TScrollBox::OnDockDrop)
      .Event("OnDockOver", &TScrollBox::OnDockOver)
      .Event("OnGetSiteInfo", &TScrollBox::OnGetSiteInfo)
      .Event("OnUnDock", &TScrollBox::OnUnDock);
}

// Neither class adds properties of its own.
VCL_PUBLISHED(TCustomFrame, p) { (void)p; }
VCL_PUBLISHED(TFrame, p) { (void)p; }

}  // namespace vcl
