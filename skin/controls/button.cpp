/*
 * Draws the platform's push button from its skin by making the window owner-drawn while a skin
 * manager is active. The style is set in CreateParams when the window is created and through
 * SetOwnerDrawn after loading and on skin changes. WM_PAINT, WM_PRINT and CN_DRAWITEM all lead to
 * PaintHandler. PaintHandler decides whether the cache bitmap is stale (its own flag, the parent's
 * answer on being partly hidden, a stale region) and recomposes it through PrepareCache and
 * ComposeCache. It then copies the cache to the DC and applies the window region. Focus messages
 * go through PassFocusMessage, which sets platformMovesFocus_ so that CN_DRAWITEM ignores the
 * platform's focus-only draws.
 */
#include "skin/controls/button.h"

#include <algorithm>

#include "skin/controls/control_support.h"
#include "skin/controls/push_button_messages.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/skinned_borders.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

namespace {
// Focus changes are handled with redrawing off; the platform's own focus drawing must never
// reach the screen, and one change must not start another inside it.
bool inFocusChange = false;
}  // namespace

TsButton::TsButton(vcl::TComponent* owner) : vcl::TButton(owner) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccButton;
  // Word wrap is switched on through the base setter directly, so the skin data is not invalidated
  // from the constructor.
  vcl::TButton::SetWordWrap(true);
  vcl::TControlStyle style = ControlStyle();
  // Without csDoubleClicks a quick second click arrives as a separate press instead of a
  // double-click.
  style.Exclude(vcl::csOpaque).Exclude(vcl::csDoubleClicks);
  SetControlStyle(style);
}

TsButton::~TsButton() { StopFadeTimer(fadeTimer_, skinData_.get()); }

void TsButton::AfterConstruction() {
  vcl::TButton::AfterConstruction();
  skinData_->Loaded();
}

void TsButton::Loaded() {
  vcl::TButton::Loaded();
  skinData_->Loaded();
  // Once loaded, the window's style is brought in line with the skin: owner-drawn when skinned,
  // plain otherwise.
  if (HandleAllocated()) SetOwnerDrawn(ShouldBeOwnerDrawn());
}

bool TsButton::Skinned() const { return skinData_ && skinData_->IsSkinned(); }

bool TsButton::ShouldBeOwnerDrawn() const {
  TsSkinManager* m = skinData_ ? skinData_->GetSkinManager() : nullptr;
  // Owner drawing needs an active manager with a named, active skin, but never at design time for
  // a button inside a frame.
  return m && m->Active() && !m->SkinName().empty() && m->SkinData()->Active &&
         !(IsDesigning(this) && GetOwnerFrame(const_cast<TsButton*>(this)));
}

void TsButton::CreateParams(vcl::TCreateParams& params) {
  vcl::TButton::CreateParams(params);
  // The low four style bits hold the button type; they are replaced by BS_OWNERDRAW, so a
  // BS_DEFPUSHBUTTON window becomes owner-drawn.
  if (ShouldBeOwnerDrawn()) params.Style = (params.Style & ~DWORD(0x0F)) | BS_OWNERDRAW;
}

void TsButton::SetOwnerDrawn(bool value) {
  if (!HandleAllocated()) return;
  LONG style = GetWindowLongA(Handle(), GWL_STYLE);
  // Going back to plain drawing, the type is BS_DEFPUSHBUTTON for a Default button and 0 (plain
  // push button) otherwise. BM_SETSTYLE, with redraw on, is sent only when the style differs.
  LONG wanted = value ? (style & ~0x0F) | BS_OWNERDRAW : (style & ~0x0F) | (Default() ? BS_DEFPUSHBUTTON : 0);
  if (wanted != style) SendMessageA(Handle(), BM_SETSTYLE, wanted & 0xFFFF, 1);
}

void TsButton::SetButtonStyle(bool isDefault) {
  // The window keeps its owner-drawn style while skinned; the default look is painted.
  if (!Skinned()) vcl::TButton::SetButtonStyle(isDefault);
  if (defaultFlag_ == isDefault) return;
  defaultFlag_ = isDefault;
  skinData_->Invalidate();
}

void TsButton::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  region_.Stale = true;
  // The region is marked stale even while loading; only the invalidation waits until loading ends.
  if (!IsLoading(this)) skinData_->Invalidate();
}

void TsButton::SetDisabledKind(TsDisabledKind value) {
  if (disabledKind_ == value) return;
  disabledKind_ = value;
  if (!IsLoading(this)) skinData_->Invalidate();
}

void TsButton::SetShowFocus(bool value) {
  if (showFocus_ == value) return;
  showFocus_ = value;
  skinData_->Invalidate();
}

void TsButton::SetWordWrap(bool value) {
  if (WordWrap() == value) return;
  vcl::TButton::SetWordWrap(value);
  if (!IsLoading(this)) skinData_->Invalidate();
}

// ---- State ----

int32_t TsButton::CurrentState() {
  bool pushed = HandleAllocated() && (SendMessageA(Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  if (down_ || ((pushed || ForcePressed) &&
                (skinData_->MouseOver || !ControlState().Contains(vcl::csLButtonDown))))
    return 2;
  // Besides the flag from SetButtonStyle, a window still styled BS_DEFPUSHBUTTON counts as default
  // for state 1.
  bool defStyle = HandleAllocated() && (GetWindowLongA(Handle(), GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
  if (defaultFlag_ || defStyle || skinData_->InHotState() || (IsDesigning(this) && Default())) return 1;
  return 0;
}

// ---- Composition ----

vcl::TPoint TsButton::GetTextSize() {
  std::string caption = Caption();
  // The caption is measured centred in the width less 2, on one line unless WordWrap is set. An
  // empty caption gives 0 by 0 without calling DrawTextA. The cache canvas must already exist.
  int32_t areaWidth = caption.empty() ? 0 : Width() - 2;
  vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
  canvas->SetFont(Font());
  RECT r{0, 0, areaWidth, 0};
  UINT flags = DT_CALCRECT | DT_EXPANDTABS | DT_CENTER | (WordWrap() ? DT_WORDBREAK : DT_SINGLELINE);
  if (!caption.empty()) DrawTextA(canvas->Handle(), caption.c_str(), int(caption.size()), &r, flags);
  return vcl::TPoint{r.right - r.left, r.bottom - r.top};
}

vcl::TRect TsButton::CaptionRect() {
  vcl::TPoint size = GetTextSize();
  // Centres the measured text. For example, Width 75, Height 25 and text 40 by 13 give dx 17 and
  // dy 6, and so the rectangle {16, 6, 60, 19}.
  int32_t dx = (Width() - size.x) / 2, dy = (Height() - size.y) / 2;
  vcl::TRect r{dx - 1, dy, Width() - dx + 2, Height() - dy};
  if (CurrentState() == 2) OffsetRect(&r, 1, 1);
  return r;
}

void TsButton::DrawCaption(const vcl::TRect& rect, uint32_t flags) {
  WriteSkinDataText(skinData_->CacheBitmap->Canvas(), Caption(), true, CurrentState() != 0, skinData_.get(), flags,
                    rect);
}

void TsButton::PaintCaption() {
  vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(vcl::bsClear);
  vcl::TRect rect = CaptionRect();
  DrawCaption(rect, DT_EXPANDTABS | DT_CENTER | (WordWrap() ? DT_WORDBREAK : 0));
  TsSkinManager* m = skinData_->GetSkinManager();
  bool sectionFocus = m && m->IsSectionIndexValid(skinData_->SectionIndex) &&
                      m->Sections[size_t(skinData_->SectionIndex)].ShowFocus;
  // The focus rectangle also needs a non-empty caption, since it surrounds the caption's
  // rectangle.
  if (Enabled() && HandleAllocated() && Focused() && !Caption().empty() && sectionFocus && showFocus_) {
    InflateRect(&rect, focusMargin_, focusMargin_);
    DrawDottedFocusRect(canvas, rect);
  }
}

bool TsButton::PrepareCache() {
  // A false result means no cache was composed, and PaintHandler then skips the draw.
  return cacheShortage_.Compose(this, [this] { ComposeCache(); });
}

void TsButton::ComposeCache() {
  TsBackgroundInfo bg;
  skinData_->GetParentBgInfo(bg);
  skinData_->InitCacheBmp24();
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  const int32_t state = CurrentState();
  const vcl::TRect whole{0, 0, Width(), Height()};
  PaintSkinDataBg(skinData_.get(), bg, state != 0, cache, vcl::TPoint{Left(), Top()}, whole);
  region_.Begin(Width(), Height());
  TsSkinManager* m = skinData_->GetSkinManager();
  if (m && m->IsMaskIndexValid(skinData_->BorderMaskIndex)) {
    const TsMaskData& mask = m->Masks[size_t(skinData_->BorderMaskIndex)];
    // Some masks draw their borders only in the hot and pressed states.
    if (state != 0 || !(mask.StretchMode & 2)) PaintMaskBorderRgn(cache, region_.Pending(), false, state, mask);
  }
  PaintCaption();
  if (!Enabled()) ApplyDisabledKind(cache, disabledKind_, Parent(), vcl::TPoint{Left(), Top()}, bg);
  // Composition order matters: the background, then the region's start and the mask border, then
  // the caption, and the disabled effect last over all of it.
  skinData_->CacheStale = false;
}

void TsButton::PaintHandler(HDC dc, bool printing) {
  PAINTSTRUCT ps{};
  const bool own = dc == nullptr;
  // With no DC passed in, the handler takes one from BeginPaint and ends the paint on every exit.
  if (own) dc = BeginPaint(Handle(), &ps);
  vcl::TScopeExit end([&] {
    if (own) EndPaint(Handle(), &ps);
  });
  TsCommonData* link = skinData_.get();
  link->UpdatePending = link->IsUpdating();
  // A running fade shows its own frames; a print asks for the look itself.
  if (!printing && (link->UpdatePending || (fadeTimer_ && fadeTimer_->Enabled()))) return;
  // A fresh cache is still recomposed when the parent reports that the button is partly hidden. A
  // button already partly hidden last time is always recomposed, and PartlyHidden is updated for
  // the next paint.
  if (!link->CacheStale && !link->PartlyHidden && Parent() && Parent()->HandleAllocated())
    link->CacheStale = SendAlphaCmdWnd(Parent()->Handle(), cmdGetPartlyHidden, 0) != 0;
  link->CacheStale = link->CacheStale || link->PartlyHidden;
  link->PartlyHidden = !LiesInsideParent(this);
  // A stale region forces recomposition, because the region is collected while the cache is
  // composed.
  if (region_.Stale) link->CacheStale = true;
  if (link->CacheStale && !PrepareCache()) return;
  if (region_.Stale) PaintTransparentCorners(link, CurrentState());
  // The DC's state is saved and restored around the copy, since the DC may belong to the caller.
  int saved = SaveDC(dc);
  BitBlt(dc, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
  RestoreDC(dc, saved);
  // The region follows the face: a face just shown whole on the window already shows the
  // parent's background in the corners the region leaves out.
  if (region_.Stale && !ControlState().Contains(vcl::csAlignmentNeeded) && !IsDesigning(this)) {
    RECT shown{};
    // The face counts as shown whole only when the DC's clip box covers the whole control; a print
    // never does.
    const bool whole = !printing && GetClipBox(dc, &shown) != ERROR && shown.left <= 0 && shown.top <= 0 &&
                       shown.right >= Width() && shown.bottom >= Height();
    TsBackgroundInfo bg;
    link->GetParentBgInfo(bg);
    region_.Apply(this, link, bg.Ready, whole);
  }
  // Whatever was collected is dropped, whether or not it was applied.
  region_.Drop();
}

// ---- Mouse ----

void TsButton::FadeTo(TacAnimatEvent event, bool halve) {
  FadeOnEvent(fadeTimer_, skinData_.get(), animatEvents_, event, halve);
}

void TsButton::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (Skinned() && Enabled() && !IsDesigning(this)) {
    skinData_->UpdatePending = false;
    if (button == vcl::mbLeft) SuspendHints();
    pressed_ = true;
    if (button == vcl::mbLeft && !down_) {
      region_.Stale = true;
      // UpdatePending records an ongoing update before the fade starts.
      skinData_->UpdatePending = skinData_->IsUpdating();
      skinData_->CacheStale = false;
      FadeTo(aeMouseDown, true);
    }
    // A push button keeps hints off only while it handles the press.
    RestoreHints();
  }
  vcl::TButton::MouseDown(button, shift, x, y);
}

void TsButton::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!Skinned() || !Enabled() || IsDesigning(this)) {
    vcl::TButton::MouseUp(button, shift, x, y);
    return;
  }
  if (button == vcl::mbLeft) RestoreHints();
  // Without a recorded press, or during destruction, the base MouseUp is not called either.
  if (!pressed_ || IsDestroying(this)) return;
  pressed_ = false;
  // The left release is handled by the shared push-button routine, with the fade timer and the
  // region.
  if (button == vcl::mbLeft && Enabled()) {
    PushButtonReleased(this, fadeTimer_, skinData_.get(), region_, animatEvents_);
  }
  vcl::TButton::MouseUp(button, shift, x, y);
}

// ---- Messages ----

void TsButton::PassFocusMessage(vcl::TMessage& message) {
  // The flag is set only for the platform's own focus messages, not for CM_ENTER or CM_EXIT. The
  // previous value is restored afterwards, so nested calls unwind correctly, unless the button has
  // been freed.
  const bool wasMoving = platformMovesFocus_;
  platformMovesFocus_ = message.Msg == WM_SETFOCUS || message.Msg == WM_KILLFOCUS;
  // OnEnter and OnExit may free the button.
  const std::shared_ptr<const bool> alive = AliveFlag();
  vcl::TScopeExit done([&] {
    if (*alive) platformMovesFocus_ = wasMoving;
  });
  // The shared focus routine is given the base WndProc as the step that actually passes the
  // message on.
  HandleFocusMessage(this, message.Msg, [&] { vcl::TButton::WndProc(message); });
}

void TsButton::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (message.Msg == WM_KILLFOCUS && IsDestroying(this)) return;
  if (message.Msg == SM_ALPHACMD) {
    TSkinNewsSteps skinSet{.Before =
                               [&](bool) {
                                 region_.Stale = true;
                                 StopFadeTimer(fadeTimer_, link);
                               },
                           .After = [this](bool) {
                             SetOwnerDrawn(ShouldBeOwnerDrawn());
                             Invalidate();
                             return true;
                           }};
    TSkinNewsSteps skinRemoved{.Before = [&](bool) { StopFadeTimer(fadeTimer_, link); },
                               .After =
                                   [this](bool) {
                                     SetOwnerDrawn(false);
                                     region_.Remove(this);
                                     Repaint();
                                     return true;
                                   },
                               .WhileDestroying = false};
    // A true result means the shared routine consumed the command.
    if (PushButtonCommand(this, message, fadeTimer_, link, region_, [this] { PrepareCache(); }, std::move(skinSet),
                          std::move(skinRemoved)))
      return;
  }
  if (!ControlReadyToPaint(this) || !Skinned()) {
    if ((message.Msg == vcl::CM_MOUSEENTER || message.Msg == vcl::CM_MOUSELEAVE) && Enabled() && !IsDesigning(this)) {
      // The handler may free the button: the message ends with it.
      const vcl::TLiving living = message.Msg == vcl::CM_MOUSEENTER
                                      ? vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)
                                      : vcl::FireEventWatching(OnMouseLeave, {AliveFlag()}, this);
      if (!living) return;
    }
    if (message.Msg == WM_PAINT && !Parent() && HandleAllocated()) {
      // Parented by handle only: nothing to paint, but the update region must be validated.
      ValidateRect(Handle(), nullptr);
      return;
    }
    vcl::TButton::WndProc(message);
    return;
  }
  switch (message.Msg) {
    case WM_MOVE: {
      // A transparent section, or a hot-transparent one while hot, shows the parent behind it, so
      // a move needs a new cache.
      const TsGeneralData& s = link->GetSkinManager()->Sections[size_t(link->SectionIndex)];
      if (s.Transparency > 0 || (s.HotTransparency > 0 && link->InHotState())) {
        link->CacheStale = true;
        Repaint();
      }
      break;
    }
    case WM_SIZE:
      region_.Stale = true;
      break;
    case WM_SETFOCUS:
    case vcl::CM_ENTER:
      if (IsDesigning(this) || !Visible()) break;
      // The guard keeps a focus change from starting another inside it. With a fade running, the
      // next fade step is drawn instead of an invalidation.
      if (Enabled() && !IsDestroying(this) && !inFocusChange) {
        // OnEnter may free the button.
        const std::shared_ptr<const bool> alive = AliveFlag();
        {
          inFocusChange = true;
          vcl::TScopeExit done([] { inFocusChange = false; });
          PassFocusMessage(message);
        }
        if (!*alive) return;
        if (fadeTimer_)
          fadeTimer_->FadeStep();
        else
          link->Invalidate();
        return;
      }
      // A disabled or destroying button, or a nested focus change, is left to the base.
      vcl::TButton::WndProc(message);
      return;
    case WM_KILLFOCUS:
    case vcl::CM_EXIT:
      if (IsDesigning(this) || !Visible()) break;
      if (Enabled() && !IsDestroying(this)) {
        // The fade is stopped before OnExit runs, so no hot frame is left showing after focus
        // leaves.
        StopFadeTimer(fadeTimer_, link);
        // OnExit may free the button.
        const std::shared_ptr<const bool> alive = AliveFlag();
        PassFocusMessage(message);
        if (!*alive) return;
        if (Skinned()) {
          link->HasFocus = false;
          region_.Stale = true;
          link->Invalidate();
        }
        return;
      }
      vcl::TButton::WndProc(message);
      return;
    case WM_ENABLE:
      // Swallowed; the repaint for an enabled change happens after CM_ENABLEDCHANGED below.
      return;
    case WM_PAINT:
      if (!Visible() && !IsDesigning(this)) break;
      // The message's WParam may carry a DC; a null one makes PaintHandler call BeginPaint. At
      // design time the base also runs.
      PaintHandler(reinterpret_cast<HDC>(message.WParam));
      message.Result = 0;
      if (IsDesigning(this)) break;
      return;
    case WM_ERASEBKGND:
    case WM_UPDATEUISTATE:
      if (Visible() || IsDesigning(this)) {
        // Background erasing and UI-state changes are answered as handled, with no drawing, while
        // the button is visible or designed.
        message.Result = 1;
        return;
      }
      break;
    case WM_WINDOWPOSCHANGING:
      region_.Stale = true;
      break;
    case WM_WINDOWPOSCHANGED:
      region_.Stale = true;
      link->CacheStale = true;
      break;
    case WM_PRINT:
      region_.Stale = true;
      link->UpdatePending = false;
      // A print always composes and draws, even during an update or a running fade.
      PaintHandler(reinterpret_cast<HDC>(message.WParam), true);
      return;
    case WM_KEYUP:
      vcl::TButton::WndProc(message);
      if (message.WParam == VK_SPACE && Skinned()) {
        region_.Stale = true;
        link->CacheStale = true;
        Repaint();
      }
      return;
    case vcl::CM_TEXTCHANGED:
      if (!IsDestroying(this)) link->Invalidate();
      return;
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE: {
      const bool entered = message.Msg == vcl::CM_MOUSEENTER;
      if (!PushButtonHover(this, link, entered, entered ? OnMouseEnter : OnMouseLeave, fadeTimer_, animatEvents_))
        return;
      break;
    }
    case vcl::CN_DRAWITEM: {
      // The platform asks for a new look on press and release (also from the keyboard).
      auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
      // The focus the platform draws as it moves is left out: the face is repainted after the
      // move, with the focus as it then is.
      const bool focusMoving = platformMovesFocus_ && item && item->itemAction == ODA_FOCUS;
      // The face is redrawn only for a DC and while no fade is running; the result reports the
      // item as drawn either way.
      if (item && item->hDC && !focusMoving && !(fadeTimer_ && fadeTimer_->Enabled())) {
        link->CacheStale = true;
        PaintHandler(item->hDC);
      }
      message.Result = 1;
      return;
    }
    case vcl::CN_MEASUREITEM:
      if (auto* item = reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)) {
        // The owner-drawn item measures as the control's own size.
        item->itemWidth = UINT(Width());
        item->itemHeight = UINT(Height());
      }
      return;
  }
  // A repaint command arriving while the skin data is updating clears the pending flag and draws
  // now.
  if (message.Msg == SM_ALPHACMD && AlphaCommand(message) == cmdRepaint && link->IsUpdating()) {
    link->UpdatePending = false;
    Repaint();
    return;
  }
  if (PreprocessControlMessage(message, link)) return;
  vcl::TButton::WndProc(message);
  switch (message.Msg) {
    case WM_SETFONT:
      if (Visible() || IsDesigning(this)) {
        // After the base applies the new font, the face is recomposed with it.
        link->UpdatePending = false;
        link->Invalidate();
      }
      break;
    case vcl::CM_VISIBLECHANGED:
      if (!IsDestroying(this)) {
        // A visibility change always forces a new cache; the repaint happens only when the button
        // is visible or designed.
        link->CacheStale = true;
        link->UpdatePending = false;
        if (Visible() || IsDesigning(this)) Repaint();
      }
      break;
    case vcl::CM_ENABLEDCHANGED:
      if ((Visible() || IsDesigning(this)) && !IsDestroying(this)) {
        // A fade still running (a click that disables its own button) would swallow this
        // repaint and leave its last hot or pressed frame on the screen.
        StopFadeTimer(fadeTimer_, link);
        link->UpdatePending = false;
        link->Invalidate();
      }
      break;
  }
}

VCL_PUBLISHED(TsButton, p) {
  using C = TsButton;
  // The published defaults match the field initializers, for example FocusMargin 1, ShowFocus true
  // and WordWrap true.
  p.Set("AnimatEvents", &C::AnimatEvents, &C::SetAnimatEvents, AnimatEventNames, DefaultAnimatEvents)
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, DisabledKindNames, TsDisabledKind{dkBlended})
      .Bool("Down", &C::Down, &C::SetDown, false)
      .Integer("FocusMargin", &C::FocusMargin, &C::SetFocusMargin, 1)
      .Bool("ShowFocus", &C::ShowFocus, &C::SetShowFocus, true)
      .Object("SkinData", &C::SkinData)
      .Bool("WordWrap", &C::WordWrap, &C::SetWordWrap, true)
      .Event("OnMouseEnter", &C::OnMouseEnter)
      .Event("OnMouseLeave", &C::OnMouseLeave);
}

}  // namespace skin
