/*
 * A skinned scroll box whose background and border come either from a cache bitmap, filled from
 * the parent's skin and handed to OnPaint, or, without a cache, straight from its skin section.
 * The scroll bars are drawn by a scroll-window adapter, made when the own manager's skin is set or
 * refreshed and freed when it is removed. WndProc first answers skin commands, then the background
 * requests of children, then WM_PAINT, WM_ERASEBKGND, WM_NCPAINT and WM_PRINT, and hands the rest
 * to the base box before it refreshes the adapter's scroll info. Many handlers it runs may free
 * the box, so an AliveFlag is read after each one. With AutoMouseWheel a wheel turn goes first to
 * the form's active control.
 */
#include "skin/controls/scroll_box.h"

#include "skin/controls/skin_commands.h"
#include "skin/controls/cache_painting.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/graphics/skinned_borders.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/scroll_support.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/colours.h"

namespace skin {

namespace {
// Set while a wheel turn is handed to the focused control, so that it does not come back.
bool forwardingWheel = false;
// The scroll position before the step that is under way.
int savedScrollPos = 0;
}  // namespace

// Builds the key flags of a WM_MOUSEWHEEL wParam from a shift set; only Shift, Ctrl and the three
// mouse buttons have a bit, so any other member is dropped. For example {ssShift, ssLeft} gives
// MK_SHIFT | MK_LBUTTON.
WORD ShiftStateToKeys(vcl::TShiftState shift) {
  WORD keys = 0;
  if (shift.Contains(vcl::ssShift)) keys |= MK_SHIFT;
  if (shift.Contains(vcl::ssCtrl)) keys |= MK_CONTROL;
  if (shift.Contains(vcl::ssLeft)) keys |= MK_LBUTTON;
  if (shift.Contains(vcl::ssRight)) keys |= MK_RBUTTON;
  if (shift.Contains(vcl::ssMiddle)) keys |= MK_MBUTTON;
  return keys;
}

// The box owns its skin data and a canvas bound to itself; csAcceptsControls is added so that
// controls can be placed inside it.
TsScrollBox::TsScrollBox(vcl::TComponent* owner) : vcl::TScrollBox(owner), canvas_(std::make_unique<vcl::TControlCanvas>()) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccScrollBox;
  canvas_->SetControl(this);
  vcl::TControlStyle style = ControlStyle();
  SetControlStyle(style.Include(vcl::csAcceptsControls));
}

TsScrollBox::~TsScrollBox() {
  // Marked on its way out before the adapter goes, whose leaving repaints the frame: the box's
  // paint handler is not run for a box being freed.
  Destroying();
  FreeScrollAdapter();
}

// Called when the own manager's skin is set or refreshed and when the box's showing changes.
void TsScrollBox::UpdateScrollAdapter() {
  // Skinned, the adapter takes over the bars' room and paints them (and their corner) from the
  // skin; the box itself paints only its border into the non-client area.
  UpdateScrollWndAdapter(skinData_.get(), scrollAdapter_);
}

// The member is cleared before RemoveAdapter runs, so a nested call finds no adapter and returns
// at once.
void TsScrollBox::FreeScrollAdapter() {
  if (!scrollAdapter_) return;
  TacMainWnd* adapter = scrollAdapter_;
  scrollAdapter_ = nullptr;
  // A window handle is passed only while the window exists and the box is not being destroyed;
  // otherwise RemoveAdapter gets a null handle.
  const bool live = HandleAllocated() && !IsDestroying(this);
  RemoveAdapter(live ? Handle() : nullptr, true, live, adapter);
  // Without the skin the platform's own bars come back.
  if (live && ScrollSupport().InitializeFlatSB) ScrollSupport().InitializeFlatSB(Handle());
}

// Runs after the base box has handled the message; a missing or detached adapter is left alone.
void TsScrollBox::RefreshScrollInfoAfter(const vcl::TMessage& message) {
  if (!scrollAdapter_ || scrollAdapter_->Detached) return;
  bool refresh = false;
  switch (message.Msg) {
    case WM_WINDOWPOSCHANGING:
      // The bars are painted with the frame once the window has its new place and size.
      if (AutoScroll() && !skinData_->UpdatePending) scrollAdapter_->UpdateScrollInfo(false);
      return;
    case WM_MOUSEWHEEL:
    case vcl::CM_CONTROLLISTCHANGE:
    case vcl::CM_CONTROLCHANGE:
      refresh = AutoScroll() && !skinData_->UpdatePending;
      break;
    case WM_PARENTNOTIFY:
      // Only the creation or destruction of a child window changes the scrolled content; other
      // parent notifications, such as clicks on children, refresh nothing.
      refresh = AutoScroll() && (LOWORD(message.WParam) == WM_CREATE || LOWORD(message.WParam) == WM_DESTROY);
      break;
    // A focus change refreshes the bars even when AutoScroll is off.
    case vcl::CM_FOCUSCHANGED:
      refresh = true;
      break;
    default:
      break;
  }
  if (refresh) scrollAdapter_->UpdateScrollInfo(true);
}

// The skin data is told the box is loaded at the end of construction, after streaming and on each
// reparenting outside of loading; while loading, SetParent skips it because Loaded follows.
void TsScrollBox::AfterConstruction() {
  vcl::TScrollBox::AfterConstruction();
  skinData_->Loaded();
}

void TsScrollBox::Loaded() {
  vcl::TScrollBox::Loaded();
  skinData_->Loaded();
}

void TsScrollBox::SetParent(vcl::TWinControl* parent) {
  vcl::TScrollBox::SetParent(parent);
  if (parent && !IsLoading(this)) skinData_->Loaded();
}

// A single border adds two pixels to BorderWidth: BorderWidth 3 with bsSingle gives 5, and bsNone
// gives 3.
int32_t TsScrollBox::BorderSize() const {
  return BorderStyle() == vcl::bsSingle ? BorderWidth() + 2 : BorderWidth();
}

// Any assigned OnPaint forces the cache, so the handler has a bitmap to draw into even when the
// box has a custom colour.
bool TsScrollBox::UsesCache() const { return (skinData_->CacheRequired() && !skinData_->CustomColor()) || OnPaint; }

// Fills the whole box's cache as a 24-bit bitmap from the parent's skin at the box's place and
// marks it fresh before OnPaint may draw over it.
void TsScrollBox::PrepareCache() {
  TsCommonData* link = skinData_.get();
  link->InitCacheBmp24();
  PaintSkinDataItemFromParent(link, Parent(), true, false, link->CacheBitmap.get(), vcl::TPoint{Left(), Top()},
                              vcl::TRect{0, 0, Width(), Height()}, 0);
  link->CacheStale = false;
  // A box on its way out (freed by this very handler, its window going) tells nothing more.
  if (ComponentState().Contains(vcl::csDestroying)) return;
  // The handler may free the box, and its cache with it; the callers end with it.
  vcl::FireEvent(OnPaint, link->CacheBitmap.get());
}

// Paints the client background. Cached: nothing is drawn while the skin data is updating;
// otherwise the cache is rebuilt if needed and its inner part is copied. Uncached: the border and
// a bitmap or solid fill are drawn directly. Children are then told to repaint.
void TsScrollBox::PaintBorder(HDC dc) {
  // OnPaint, run by the cache, may free the box: the paint ends with it, its DC given back
  // through locals.
  const HWND wnd = Handle();
  const std::shared_ptr<const bool> alive = AliveFlag();
  HDC own = nullptr;
  // A DC of our own is taken only when none is given, and it is released on every way out.
  if (!dc) dc = own = GetDC(wnd);
  TsCommonData* link = skinData_.get();
  const int32_t bw = BorderSize();
  if (UsesCache()) {
    link->UpdatePending = link->IsUpdating();
    if (!link->UpdatePending) {
      const bool redo = CacheNeedsRedraw(link, dc, Width(), Height());
      if (redo) PrepareCache();
      if (!*alive) {
        if (own) ReleaseDC(wnd, own);
        return;
      }
      PaintTransparentCorners(link, 0);
      // The cache covers the whole window while the DC is the client's, so the border is cut off:
      // with Width 200 and bw 2 the source 2..198 lands at 0..196.
      CopyCacheExceptChildren(this, link, vcl::TRect{bw, bw, Width() - bw, Height() - bw},
                              vcl::TRect{0, 0, Width() - 2 * bw, Height() - 2 * bw}, dc, false, 0, 0);
      PaintGraphicControlsToDC(dc, this, vcl::TPoint{0, 0});
    }
  } else {
    link->UpdatePending = false;
    TsSkinManager* m = link->GetSkinManager();
    const TsGeneralData& s = m->Sections[size_t(link->SectionIndex)];
    const int32_t b = link->GetBorderWidth();
    int saved = SaveDC(dc);
    ExcludeGraphicControls(dc, this, 0, 0);
    // The origin is moved by bw so that the window-sized drawing below lands with its border
    // outside the client area.
    SetWindowOrgEx(dc, bw, bw, nullptr);
    const vcl::TRect whole{0, 0, Width(), Height()};
    TsBackgroundRequest request;
    if (link->CustomColor()) {
      request.Kind = bkColor;
      request.Color = vcl::ColorToRGB(Color());
    } else {
      RequestCtrlBackground(request, Parent(), false);
    }
    vcl::TRect inner = whole;
    // A fully transparent section shows the parent's bitmap through; with a skinned border the
    // copy starts b pixels in on both sides.
    if (s.Transparency == 100 && request.Kind == bkBitmap && request.Bitmap) {
      HDC source = request.Bitmap->Canvas()->Handle();
      // The box's place in the parent's bitmap is the request's offset plus the box's position.
      const int32_t x = request.OffsetX + Left(), y = request.OffsetY + Top();
      if (b > 0) {
        PaintSkinnedBorder(dc, whole, b, 0, link, inner);
        BitBlt(dc, b, b, Width() - 2 * b, Height() - 2 * b, source, x + b, y + b, SRCCOPY);
      } else {
        BitBlt(dc, 0, 0, Width(), Height(), source, x, y, SRCCOPY);
      }
    } else {
      vcl::TColor fill = vcl::TColor(link->CustomColor() ? vcl::ColorToRGB(Color()) : link->BgColorForState(0));
      if (b > 0) {
        PaintSkinnedBorder(dc, whole, b, 0, link, inner);
        PaintSolidRect(dc, inner, fill);
      } else {
        PaintSolidRect(dc, whole, fill);
      }
    }
    RestoreDC(dc, saved);
    PaintGraphicControlsToDC(dc, this, vcl::TPoint{0, 0});
    // This path does not use the cache, so its bitmap is shrunk to nothing.
    if (link->CacheBitmap) link->CacheBitmap->SetSize(0, 0);
  }
  SendRepaintToChildren(this);
  if (own) ReleaseDC(wnd, own);
}

// A DC passed with WM_PAINT is painted into, but BeginPaint and EndPaint still run so the update
// region is validated.
void TsScrollBox::PaintSkinnedClient(HDC messageDC) {
  // The border's paint may free the box (OnPaint), in the erase BeginPaint sends as much as
  // after it: the paint ends through locals.
  const HWND wnd = Handle();
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (UsesCache()) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(wnd, &ps);
    if (*alive) PaintBorder(messageDC ? messageDC : dc);
    EndPaint(wnd, &ps);
    return;
  }
  // Uncached, the whole client is invalidated with erase, so BeginPaint sends WM_ERASEBKGND, whose
  // handler paints the background; only graphic controls are painted here.
  InvalidateRect(wnd, nullptr, TRUE);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(wnd, &ps);
  if (*alive) PaintGraphicControlsToDC(dc, this, vcl::TPoint{0, 0});
  EndPaint(wnd, &ps);
}

// Prints the border strips from a freshly built cache, then the client inside them, clipped to the
// client's size.
void TsScrollBox::PrintSkinned(HDC dc) {
  TsCommonData* link = skinData_.get();
  link->UpdatePending = false;
  const int32_t bw = BorderSize();
  // OnPaint may free the box: the print ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  PrepareCache();
  if (!*alive) return;
  PaintTransparentCorners(link, 0);
  if (bw > 0) CopyBorderStrips(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, bw);
  POINT old{};
  // Drawing at 0,0 now lands at bw,bw; the old origin is kept because RestoreDC below only undoes
  // what came after SaveDC.
  OffsetWindowOrgEx(dc, -bw, -bw, &old);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, Width() - 2 * bw, Height() - 2 * bw);
  link->PartlyHidden = false;
  PaintBorder(dc);
  RestoreDC(dc, saved);
  SetWindowOrgEx(dc, old.x, old.y, nullptr);
}

// Paints only the border strips into the window DC; a box without border or window has nothing to
// paint.
void TsScrollBox::PaintNonClient() {
  TsCommonData* link = skinData_.get();
  const int32_t bw = BorderSize();
  if (bw <= 0 || !HandleAllocated()) return;
  // The cache's OnPaint may free the box: the DC is given back through locals.
  const HWND wnd = Handle();
  HDC dc = GetWindowDC(wnd);
  if (UsesCache()) {
    link->UpdatePending = link->IsUpdating();
    if (!link->UpdatePending && ControlReadyToPaint(this)) {
      // The cache is rebuilt when it is stale, missing or of another width than the box.
      if (link->CacheStale || !link->CacheBitmap || link->CacheBitmap->Width() != Width()) {
        const std::shared_ptr<const bool> alive = AliveFlag();
        PrepareCache();
        if (!*alive) {
          ReleaseDC(wnd, dc);
          return;
        }
      }
      PaintTransparentCorners(link, 0);
      CopyBorderStrips(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, bw);
    }
  } else {
    vcl::TRect inner{};
    PaintSkinnedBorder(dc, vcl::TRect{0, 0, Width(), Height()}, bw, 0, link, inner);
    if (link->CacheBitmap) link->CacheBitmap->SetSize(0, 0);
  }
  ReleaseDC(wnd, dc);
}

// Without AutoMouseWheel the base handles the wheel. Otherwise the turn is sent to the form's
// active control, and if that returns 0 the vertical bar moves by whole notches times its
// Increment: delta 240 with Increment 8 moves the position up by 16, while a delta under 120 moves
// nothing.
bool TsScrollBox::DoMouseWheel(vcl::TShiftState shift, int wheelDelta, vcl::TPoint mousePos) {
  if (!autoMouseWheel_) return vcl::TScrollBox::DoMouseWheel(shift, wheelDelta, mousePos);
  // A turn the active control passes back up while we forward it is refused, which ends the loop.
  if (forwardingWheel) return false;
  vcl::TCustomForm* form = vcl::GetParentForm(this);
  vcl::TWinControl* active = form ? form->ActiveControl() : nullptr;
  LRESULT handled = 0;
  if (active && active != this && active->HandleAllocated()) {
    // The receiver reads the platform's key flags in the low word, not our shift set.
    WPARAM wParam = WPARAM(ShiftStateToKeys(shift)) | WPARAM(WORD(short(wheelDelta))) << 16;
    LPARAM lParam = LPARAM(WORD(short(mousePos.x))) | LPARAM(WORD(short(mousePos.y))) << 16;
    forwardingWheel = true;
    try {
      handled = SendMessageA(active->Handle(), WM_MOUSEWHEEL, wParam, lParam);
    } catch (...) {
      forwardingWheel = false;
      throw;
    }
    forwardingWheel = false;
  }
  if (handled == 0) {
    vcl::TControlScrollBar* bar = VertScrollBar();
    bar->SetPosition(bar->Position() - (wheelDelta / WHEEL_DELTA) * bar->Increment());
  }
  return true;
}

// Runs OnBeforeScroll, lets the base box scroll, repaints, then runs OnAfterScroll. A cached box
// stops drawing while the thumb is dragged and is redrawn whole; an uncached skinned box redraws
// only the strip the move uncovered.
void TsScrollBox::ScrollStep(vcl::TWMScroll& message, bool vertical) {
  TsCommonData* link = skinData_.get();
  const bool skinned = link->IsSkinned() && HandleAllocated();
  vcl::TControlScrollBar* bar = vertical ? VertScrollBar() : HorzScrollBar();
  const bool tracking = message.ScrollCode() == SB_THUMBTRACK;
  const bool cached = skinned && UsesCache();
  // The handler may free the box, and its scroll bars with it: the step ends with it.
  if (!vcl::FireEventWatching(OnBeforeScroll, {AliveFlag()}, this)) return;
  // The position is kept in a file-wide value, shared by every scroll box.
  savedScrollPos = bar->Position();
  // While the thumb is dragged a cached box stops drawing until the step is done.
  if (cached && tracking) SendMessageA(Handle(), WM_SETREDRAW, 0, 0);
  if (vertical)
    vcl::TScrollBox::WMVScroll(message);
  else
    vcl::TScrollBox::WMHScroll(message);
  if (cached) {
    if (tracking) SendMessageA(Handle(), WM_SETREDRAW, 1, 0);
    RedrawWindow(Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | (tracking ? RDW_ALLCHILDREN | RDW_FRAME : 0));
  } else if (skinned && tracking) {
    // Moving from 100 to 130 vertically gives d = -30, so the bottom 30 pixels, Height-30..Height,
    // are redrawn; moving back gives the top strip 0..30.
    const int32_t d = savedScrollPos - bar->Position();
    RECT strip;
    if (vertical)
      strip = d < 0 ? RECT{0, Height() + d, Width(), Height()} : RECT{0, 0, Width(), d};
    else
      strip = d < 0 ? RECT{Width() + d, 0, Width(), Height()} : RECT{0, 0, d, Height()};
    RedrawWindow(Handle(), &strip, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  vcl::FireEvent(OnAfterScroll, this);
}

void TsScrollBox::WMHScroll(vcl::TWMScroll& message) { ScrollStep(message, false); }
void TsScrollBox::WMVScroll(vcl::TWMScroll& message) { ScrollStep(message, true); }

// Skin commands come first and end the message; then repaint requests, the mouse enter and leave
// events, skinned painting, and last the base box with the work that follows it.
void TsScrollBox::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (IsCommonSkinCommand(message)) {
    auto redrawAll = [this] {
      if (HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    };
    // The children hear every manager's news: before the box when a skin is set, after it
    // otherwise.
    AnswerSkinCommand(this, message, link,
                      {.SkinSet = {.Before = [&](bool) { PassMessageToChildControls(this, message); },
                                   .After =
                                       [&](bool own) {
                                         // Only the own manager's skin gets an adapter, but the
                                         // box is redrawn for every manager's news.
                                         if (own) UpdateScrollAdapter();
                                         redrawAll();
                                         return true;
                                       },
                                   .EveryManager = true},
                       .SkinRemoved = {.After =
                                           [&](bool own) {
                                             if (own) FreeScrollAdapter();
                                             if (own && !IsDestroying(this)) {
                                               link->SectionIndex = link->BorderMaskIndex = -1;
                                               SetControlStyle(ControlStyle().Exclude(vcl::csOpaque));
                                               redrawAll();
                                             }
                                             PassMessageToChildControls(this, message);
                                             return true;
                                           },
                                       .EveryManager = true},
                       .SkinRefresh = {.After =
                                           [&](bool own) {
                                             if (own) {
                                               // While the skin data is updating or an animation
                                               // runs the redraw is not done at once; the
                                               // cmdRepaint below does it later and clears the
                                               // flag.
                                               link->UpdatePending = link->IsUpdating();
                                               if (HandleAllocated())
                                                 RedrawWindow(Handle(), nullptr, nullptr,
                                                              RDW_INVALIDATE | RDW_ERASE | RDW_FRAME |
                                                                  (!link->UpdatePending && !AnimationInProgress
                                                                       ? RDW_UPDATENOW
                                                                       : 0));
                                               UpdateScrollAdapter();
                                             }
                                             PassMessageToChildControls(this, message);
                                             return true;
                                           },
                                       .EveryManager = true}});
    return;
  }
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      case cmdRepaint:
        // A repaint with an update pending redraws and ends here; without one the message goes on.
        if (link->UpdatePending) {
          if (HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
          link->UpdatePending = false;
          return;
        }
        break;
      case cmdUpdateImage:
        if (HandleAllocated())
          RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        break;
    }
  }
  if (message.Msg == vcl::CM_MOUSEENTER) {
    // The handler may free the scroll box: the message ends with it.
    if (!vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)) return;
  }
  if (message.Msg == vcl::CM_MOUSELEAVE) {
    // The handler may free the scroll box: the message ends with it.
    if (!vcl::FireEventWatching(OnMouseLeave, {AliveFlag()}, this)) return;
  }
  // A box not ready to paint gets only the base box's handling, with no skinned painting.
  if (!ControlReadyToPaint(this)) {
    vcl::TScrollBox::WndProc(message);
    return;
  }
  if (link->IsSkinned()) {
    if (message.Msg == SM_ALPHACMD) {
      switch (AlphaCommand(message)) {
        case cmdGetStale:
          // Answers 1 only for a cached box whose update is pending.
          message.Result = UsesCache() && link->UpdatePending ? 1 : 0;
          return;
        case cmdGetBackground: {
          // The request comes through LParam; without one the message is dropped unanswered.
          auto* request = reinterpret_cast<TsBackgroundRequest*>(message.LParam);
          if (!request) return;
          if (UsesCache() && (link->CacheStale || !link->CacheBitmap || link->CacheBitmap->Width() != Width())) {
            // OnPaint may free the box: no background is given then.
            const std::shared_ptr<const bool> alive = AliveFlag();
            PrepareCache();
            if (!*alive) return;
          }
          link->ProvideBgInfo(*request, 0, Handle());
          // Children lie inside the border.
          if (request->Kind == bkBitmap && !request->DrawIntoDC) {
            request->OffsetX += BorderSize();
            request->OffsetY += BorderSize();
          }
          message.Result = 1;
          return;
        }
        default:
          // Every other skin command is answered by the common handler and goes no further.
          ProcessAlphaCmd(message, link);
          return;
      }
    }
    switch (message.Msg) {
      case WM_PAINT:
        PaintSkinnedClient(reinterpret_cast<HDC>(message.WParam));
        message.Result = 0;
        return;
      case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        const TsGeneralData& s = link->GetSkinManager()->Sections[size_t(link->SectionIndex)];
        const bool parentFast =
            Parent() && (SendAlphaCmdCtrl(Parent(), cmdFastFlags, 0) & pfFastPaint) != 0;
        // The background is painted on erase only for an opaque section or when the parent paints
        // fast; Result is 1 either way, so the base erase is not run.
        if (dc && (s.Transparency == 0 || parentFast)) PaintBorder(dc);
        message.Result = 1;
        return;
      }
      case WM_NCPAINT:
        // The skinned border replaces the platform's only for a visible, bordered box with no
        // animation running; otherwise the base paints the frame.
        if (BorderStyle() != vcl::bsNone && Visible() && !AnimationInProgress) {
          PaintNonClient();
          return;
        }
        break;
      case WM_PRINT:
        // A WM_PRINT without a DC does nothing and goes no further.
        if (message.WParam) PrintSkinned(reinterpret_cast<HDC>(message.WParam));
        return;
      case vcl::CM_VISIBLECHANGED:
        // Showing or hiding makes the cache stale; the base box still handles the message.
        link->CacheStale = true;
        break;
    }
  }
  PreprocessControlMessage(message, link);
  // A handler the message runs (OnBeforeScroll, OnAfterScroll) may free the box.
  const std::shared_ptr<const bool> alive = AliveFlag();
  vcl::TScrollBox::WndProc(message);
  // Nothing after the base runs for a freed, unskinned or windowless box.
  if (!*alive || !link->IsSkinned() || !HandleAllocated()) return;
  // After a resize the whole box, frame included, is redrawn, since the cache and the border
  // depend on its size.
  if (message.Msg == WM_SIZE) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
  if (message.Msg == vcl::CM_SHOWINGCHANGED) UpdateScrollAdapter();
  RefreshScrollInfoAfter(message);
}

VCL_PUBLISHED(TsScrollBox, p) {
  using C = TsScrollBox;
  // AutoMouseWheel is off by default, which keeps the base box's wheel handling.
  p.Bool("AutoMouseWheel", &C::AutoMouseWheel, &C::SetAutoMouseWheel, false)
      .Object("SkinData", &C::SkinData)
      .Event("OnPaint", &C::OnPaint)
      .Event("OnBeforeScroll", &C::OnBeforeScroll)
      .Event("OnAfterScroll", &C::OnAfterScroll)
      .Event("OnMouseEnter", &C::OnMouseEnter)
      .Event("OnMouseLeave", &C::OnMouseLeave)
      // Read-only and a run-time object: nothing of it is stored.
      .Object("Canvas", &C::Canvas)
      .Stored(false);
}

}  // namespace skin
