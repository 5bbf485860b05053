/*
 * Paints the platform's bitmap button from its skin section, or, without a skin, leaves the
 * drawing to the platform except when the glyph comes from an image list or has 32 bits per pixel.
 * Skinned drawing goes from DrawItem to PrepareCache, which composes the whole face into the skin
 * data's cache bitmap: background, border, caption, glyph, the disabled effect, then OnPaint.
 * DrawItem then applies the window region and copies the cache to the item's DC. CurrentState
 * gives 0 for normal, 1 for hot or default and 2 for pressed, and both placement rectangles move
 * by one pixel in state 2. WndProc and the mouse handlers mark region_ and the cache stale and
 * start fades through the shared push-button helpers. Wherever a user handler runs, an alive flag
 * is checked afterwards because the handler may free the button.
 */
#include "skin/controls/bit_button.h"

#include <algorithm>

#include "skin/controls/push_button_messages.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/skinned_borders.h"
#include "skin/engine/paint/glyph_text_layout.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

TsBitBtn::TsBitBtn(vcl::TComponent* owner) : vcl::TBitBtn(owner) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccBitButton;
  // Dropping csOpaque means the control is not taken to cover its whole client area, so the
  // parent's background can show at the skinned face's corners.
  SetControlStyle(ControlStyle().Exclude(vcl::csOpaque));
  // A skinned bit button wraps its caption unless told otherwise (its registered default).
  SetWordWrap(true);
}

// Stops any running fade while skinData_, which the timer is given, still exists.
TsBitBtn::~TsBitBtn() { StopFadeTimer(fadeTimer_, skinData_.get()); }

void TsBitBtn::AfterConstruction() {
  vcl::TBitBtn::AfterConstruction();
  // The skin data gets its Loaded call both here, for buttons created in code, and in Loaded, for
  // buttons streamed from a form.
  skinData_->Loaded();
}

void TsBitBtn::Loaded() {
  vcl::TBitBtn::Loaded();
  skinData_->Loaded();
  // The image list wins over a stored glyph.
  if (HasListImage() && Glyph()) Glyph()->Assign(nullptr);
}

void TsBitBtn::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TBitBtn::Notification(component, operation);
  // Clears the pointer when the list is freed, so HasListImage never reads a freed list; SetImages
  // registers for this notification.
  if (operation == vcl::opRemove && component == images_) images_ = nullptr;
}

void TsBitBtn::SetImages(vcl::TCustomImageList* value) {
  if (images_ == value) return;
  // Unregisters from the old list and registers with the new one, so Notification can clear
  // images_ when that list goes away.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (images_) images_->FreeNotification(this);
  skinData_->Invalidate();
}

// Values outside 0..100 are clamped, so 150 is stored as 100 and -5 as 0.
void TsBitBtn::SetBlend(int32_t value) { SetAndInvalidate(blend_, std::clamp(value, 0, 100)); }

void TsBitBtn::SetDown(bool value) {
  if (down_ == value) return;
  down_ = value;
  // A down button is drawn in state 2, so the region and the cache are both rebuilt, and Repaint
  // draws at once instead of waiting for an invalidation.
  region_.Stale = true;
  skinData_->CacheStale = true;
  Repaint();
}

void TsBitBtn::SetButtonStyle(bool isDefault) {
  // The base always gets the call; the skin is invalidated only when the default flag actually
  // changes.
  vcl::TBitBtn::SetButtonStyle(isDefault);
  if (defaultFlag_ == isDefault) return;
  defaultFlag_ = isDefault;
  skinData_->Invalidate();
}

// ---- State and geometry ----

int32_t TsBitBtn::CurrentState() {
  // Reports 2 when Down, or when the window is pushed (or ForcePressed) and either the mouse is
  // over it or the left button is not held. A press dragged off the button therefore shows it
  // raised. Reports 1 for default, hot, or Default at design time, and 0 otherwise.
  const bool pushed = HandleAllocated() && (SendMessageA(Handle(), BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
  if (down_ || ((pushed || ForcePressed) && (skinData_->MouseOver || !ControlState().Contains(vcl::csLButtonDown))))
    return 2;
  if (defaultFlag_ || skinData_->InHotState() || (IsDesigning(this) && Default())) return 1;
  return 0;
}

// The index must fall inside the list's count; the default of -1 means no list image.
bool TsBitBtn::HasListImage() const { return images_ && imageIndex_ >= 0 && imageIndex_ < ImageCount(images_); }

int32_t TsBitBtn::GlyphWidth() const {
  // Glyph cells sit side by side in one strip, so the width is divided by NumGlyphs (at least 1);
  // for example, a 64-pixel strip with 4 glyphs gives 16. The height is not divided.
  const int32_t n = std::max(1, NumGlyphs());
  if (HasListImage()) return images_->Width() / n;
  return Glyph() && Glyph()->Width() > 0 ? Glyph()->Width() / n : 0;
}

int32_t TsBitBtn::GlyphHeight() const {
  if (HasListImage()) return images_->Height();
  return Glyph() && Glyph()->Height() > 0 ? Glyph()->Height() : 0;
}

void TsBitBtn::PlaceGlyphAndText(vcl::TPoint& glyphPos, vcl::TRect& textRect) {
  std::string caption = showCaption_ ? Caption() : std::string();
  vcl::TPoint textSize{0, 0};
  if (!caption.empty()) {
    // The cache bitmap is created first because its canvas, set to the button's font, is used to
    // measure the caption.
    skinData_->InitCacheBmp24();
    vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
    canvas->SetFont(Font());
    // Room for the text is the width less both margins (a negative margin counts as 0), and less
    // the glyph and spacing when the glyph sits beside the text. For example, Width 100, Margin 4,
    // glyph 16 and Spacing 4 with blGlyphLeft give 72, kept at least 1 for DrawTextA.
    int32_t area = Width() - 2 * std::max(0, Margin());
    if ((Layout() == vcl::blGlyphLeft || Layout() == vcl::blGlyphRight) && GlyphWidth() != 0)
      area -= GlyphWidth() + Spacing();
    RECT r{0, 0, std::max(area, 1), 0};
    DrawTextA(canvas->Handle(), caption.c_str(), int(caption.size()), &r,
              uint32_t(AlignToDrawTextFlags(this, textAlignment_)) | DT_CALCRECT | DT_EXPANDTABS |
                  (WordWrap() ? DT_WORDBREAK : 0));
    textSize = vcl::TPoint{r.right - r.left, r.bottom - r.top};
  }
  // Both places come back through the out parameters, with the text size measured above (0 by 0
  // for a hidden or empty caption).
  CalcGlyphTextLayout(vcl::TRect{0, 0, Width(), Height()}, vcl::TPoint{GlyphWidth(), GlyphHeight()}, textSize,
                      int32_t(Layout()), int32_t(alignment_), Margin(), Spacing(), glyphPos, textRect, 0);
}

vcl::TRect TsBitBtn::CaptionRect() {
  vcl::TPoint glyph;
  vcl::TRect text;
  PlaceGlyphAndText(glyph, text);
  // In the pressed state the caption moves one pixel right and down.
  if (CurrentState() == 2) OffsetRect(&text, 1, 1);
  return text;
}

vcl::TRect TsBitBtn::GlyphRect() {
  vcl::TPoint glyph;
  vcl::TRect text;
  PlaceGlyphAndText(glyph, text);
  vcl::TRect r{glyph.x, glyph.y, glyph.x + GlyphWidth(), glyph.y + GlyphHeight()};
  if (CurrentState() == 2) OffsetRect(&r, 1, 1);
  // A reflection below the glyph needs room: the glyph moves up by a sixth of its height
  // (of its height, not its width, so that a wide strip stays on the button).
  if (reflected_) OffsetRect(&r, 0, -(GlyphHeight() / 6));
  return r;
}

// ---- Composition ----

TButtonGlyphSource TsBitBtn::GlyphSource(bool intoCache) {
  TButtonGlyphSource s = ButtonGlyphSource(*this);
  s.Down = down_;
  // When composing the cache the live state is used; for unskinned drawing the state is 2 only
  // when Down and 0 otherwise.
  s.State = intoCache ? CurrentState() : (down_ ? 2 : 0);
  return s;
}

void TsBitBtn::PaintCaption(vcl::TCanvas* canvas, bool skinned) {
  // Draws nothing when the caption is hidden or empty.
  if (!showCaption_ || Caption().empty()) return;
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(vcl::bsClear);
  vcl::TRect r = CaptionRect();
  const uint32_t flags = uint32_t(AlignToDrawTextFlags(this, textAlignment_)) | DT_EXPANDTABS |
                         (WordWrap() ? DT_WORDBREAK : 0);
  if (skinned) {
    // The skinned text uses the section's hot colours when the state is not 0. The dotted focus
    // rectangle, grown by focusMargin_, appears only when the button is enabled and focused, the
    // section shows focus, and ShowFocus is set.
    WriteSkinDataText(canvas, Caption(), true, CurrentState() != 0, skinData_.get(), flags, r);
    TsSkinManager* m = skinData_->GetSkinManager();
    const bool sectionFocus = m && m->IsSectionIndexValid(skinData_->SectionIndex) &&
                              m->Sections[size_t(skinData_->SectionIndex)].ShowFocus;
    if (Enabled() && HandleAllocated() && Focused() && sectionFocus && showFocus_) {
      InflateRect(&r, focusMargin_, focusMargin_);
      DrawDottedFocusRect(canvas, r);
    }
  } else if (Enabled()) {
    canvas->Font()->SetColor(Font()->Color());
    DrawCanvasText(canvas, Caption(), r, flags);
  } else {
    // Disabled unskinned text is embossed: a highlight copy one pixel right and down, then the
    // shadow copy in place over it.
    vcl::TRect moved = r;
    OffsetRect(&moved, 1, 1);
    canvas->Font()->SetColor(vcl::clBtnHighlight);
    DrawCanvasText(canvas, Caption(), moved, flags);
    canvas->Font()->SetColor(vcl::clBtnShadow);
    DrawCanvasText(canvas, Caption(), r, flags);
  }
}

void TsBitBtn::PaintBorder(int32_t state) {
  TsSkinManager* m = skinData_->GetSkinManager();
  if (!m || !m->IsMaskIndexValid(skinData_->BorderMaskIndex)) return;
  const TsMaskData& mask = m->Masks[size_t(skinData_->BorderMaskIndex)];
  // A mask with StretchMode bit 2 set gets no border in the normal state. Border pixels go into
  // the cache, and region_.Pending() collects the region's shape.
  if (state != 0 || !(mask.StretchMode & 2))
    PaintMaskBorderRgn(skinData_->CacheBitmap.get(), region_.Pending(), false, state, mask);
}

void TsBitBtn::PrepareCache() {
  TsCommonData* link = skinData_.get();
  TsBackgroundInfo bg;
  link->GetParentBgInfo(bg);
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  const int32_t state = CurrentState();
  PaintSkinDataBg(link, bg, state != 0, cache, vcl::TPoint{Left(), Top()}, vcl::TRect{0, 0, Width(), Height()});
  // The region starts collecting here, before the border that shapes it is painted.
  region_.Begin(Width(), Height());
  // With DrawOverBorder the border goes down first and the caption and glyph cover it; otherwise
  // the border is painted over them.
  if (drawOverBorder_) PaintBorder(state);
  PaintCaption(cache->Canvas(), true);
  DrawButtonGlyph(GlyphSource(true), nullptr);
  if (!drawOverBorder_) PaintBorder(state);
  if (!Enabled()) ApplyDisabledKind(cache, disabledKind_, Parent(), vcl::TPoint{Left(), Top()}, bg);
  // The handler may free the button, and its cache with it.
  if (!vcl::FireEventWatching(OnPaint, {AliveFlag()}, this, cache)) return;
  // CacheStale is cleared only when the button outlives OnPaint.
  link->CacheStale = false;
}

void TsBitBtn::OwnerDrawUnskinned(const DRAWITEMSTRUCT& item) {
  vcl::TCanvas canvas;
  canvas.SetHandle(item.hDC);
  // The temporary canvas is detached from the item's DC on every exit, so it no longer holds that
  // DC when it goes out of scope.
  vcl::TScopeExit detach([&] { canvas.SetHandle(nullptr); });
  HDC dc = item.hDC;
  vcl::TRect rect = ClientRect();
  const bool selected = item.itemState & ODS_SELECTED;
  const bool focused = item.itemState & ODS_FOCUS;
  UINT flags = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT | (selected ? DFCS_PUSHED : 0) |
               (item.itemState & ODS_DISABLED ? DFCS_INACTIVE : 0);
  // A default or focused button gets a one-pixel frame in the window-frame colour, and the face is
  // drawn one pixel inside it. Each pen is deselected before it is deleted.
  if (defaultFlag_ || focused) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    InflateRect(&rect, -1, -1);
  }
  // A pressed face is a flat button-face rectangle with a shadow outline; any other face is drawn
  // by DrawFrameControl.
  if (selected) {
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
  } else {
    DrawFrameControl(dc, &rect, DFC_BUTTON, flags);
  }
  // The focus rectangle, four pixels inside the client area, is drawn only when the button is both
  // default and focused.
  if (defaultFlag_ && focused) {
    RECT focus = ClientRect();
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
  PaintCaption(&canvas, false);
  DrawButtonGlyph(GlyphSource(false), &canvas);
}

void TsBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
  TsCommonData* link = skinData_.get();
  if (!Skinned()) {
    // The platform's drawing serves every glyph but one with per-pixel alpha.
    if (!HasListImage() && !(Glyph() && Glyph()->PixelFormat() == vcl::pf32bit))
      vcl::TBitBtn::DrawItem(item);
    else
      OwnerDrawUnskinned(item);
    return;
  }
  // UpdatePending records whether the skin data is updating, and nothing is drawn then or while a
  // fade shows its own frames.
  link->UpdatePending = link->IsUpdating();
  if (link->UpdatePending || (fadeTimer_ && fadeTimer_->Enabled())) return;
  // Every look is composed anew: the state, the spacing and the layout may all have changed.
  // An OnPaint that frees the button ends the drawing.
  const std::shared_ptr<const bool> alive = AliveFlag();
  PrepareCache();
  if (!*alive) return;
  PaintTransparentCorners(link, CurrentState());
  // The window region is not set while alignment is pending or at design time; the collected
  // region is dropped either way.
  if (!ControlState().Contains(vcl::csAlignmentNeeded) && !IsDesigning(this)) {
    TsBackgroundInfo bg;
    link->GetParentBgInfo(bg);
    region_.Apply(this, link, bg.Ready);
  }
  region_.Drop();
  // The whole cache is copied to the item's DC at the client origin.
  BitBlt(item.hDC, 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// ---- Mouse ----

void TsBitBtn::FadeTo(TacAnimatEvent event, bool halve) {
  FadeOnEvent(fadeTimer_, skinData_.get(), animatEvents_, event, halve);
}

void TsBitBtn::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (Skinned() && Enabled() && !IsDesigning(this)) {
    // Only a skinned, enabled button at run time does this; hints stay off only for the duration
    // of the press handling.
    skinData_->UpdatePending = false;
    if (button == vcl::mbLeft) SuspendHints();
    pressed_ = true;
    // A left press on a button that is not Down starts the mouse-down fade at half length (halve
    // is true). The base MouseDown always runs.
    if (button == vcl::mbLeft && !down_) {
      region_.Stale = true;
      skinData_->CacheStale = false;
      FadeTo(aeMouseDown, true);
    }
    RestoreHints();
  }
  vcl::TBitBtn::MouseDown(button, shift, x, y);
}

void TsBitBtn::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  if (!Skinned() || !Enabled() || IsDesigning(this)) {
    vcl::TBitBtn::MouseUp(button, shift, x, y);
    return;
  }
  if (button == vcl::mbLeft) RestoreHints();
  // An up with no recorded press, or one during destruction, is not a release: the fade is stopped
  // and only the base handles it.
  if (!pressed_ || IsDestroying(this)) {
    StopFadeTimer(fadeTimer_, skinData_.get());
    vcl::TBitBtn::MouseUp(button, shift, x, y);
    return;
  }
  pressed_ = false;
  if (button == vcl::mbLeft) {
    // The left release is handled by the shared push-button routine, with the fade timer and the
    // region.
    PushButtonReleased(this, fadeTimer_, skinData_.get(), region_, animatEvents_);
  }
  vcl::TBitBtn::MouseUp(button, shift, x, y);
}

// ---- Messages ----

void TsBitBtn::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  // Focus loss during destruction is dropped.
  if (message.Msg == WM_KILLFOCUS && IsDestroying(this)) return;
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      case cmdSkinSet:
        // A skin command meant for another manager falls through to the shared handling below.
        if (!ForOwnManager(message, link)) break;
        region_.Stale = true;
        StopFadeTimer(fadeTimer_, link);
        PreprocessControlMessage(message, link);
        Invalidate();
        return;
      case cmdSkinRemoved:
        // On skin removal the window region is removed and the button repainted, except during
        // destruction.
        if (!ForOwnManager(message, link) || IsDestroying(this)) break;
        StopFadeTimer(fadeTimer_, link);
        PreprocessControlMessage(message, link);
        region_.Remove(this);
        Repaint();
        return;
    }
    // Composing the cache runs OnPaint, which may free the button.
    const std::shared_ptr<const bool> alive = AliveFlag();
    if (PushButtonCommand(this, message, fadeTimer_, link, region_, [this] { PrepareCache(); }) || !*alive) return;
  }
  // Until the button can paint with a skin, only the hover flag and the enter and leave events are
  // kept up; everything else goes to the base.
  if (!ControlReadyToPaint(this) || !Skinned()) {
    if ((message.Msg == vcl::CM_MOUSEENTER || message.Msg == vcl::CM_MOUSELEAVE) && Enabled() && !IsDesigning(this)) {
      link->MouseOver = message.Msg == vcl::CM_MOUSEENTER;
      // The handler may free the button: the message ends with it.
      const vcl::TLiving living = link->MouseOver ? vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)
                                                  : vcl::FireEventWatching(OnMouseLeave, {AliveFlag()}, this);
      if (!living) return;
    }
    vcl::TBitBtn::WndProc(message);
    return;
  }
  switch (message.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGING:
      // A size or position change means the window region must be rebuilt, and after the move the
      // cache must be rebuilt as well.
      region_.Stale = true;
      break;
    case WM_WINDOWPOSCHANGED:
      region_.Stale = true;
      link->CacheStale = true;
      break;
    case WM_KILLFOCUS:
    case vcl::CM_EXIT:
      if (!IsDesigning(this) && Visible() && Enabled()) {
        StopFadeTimer(fadeTimer_, link);
        // OnExit may free the button.
        const std::shared_ptr<const bool> alive = AliveFlag();
        // The base runs first, so HasFocus is cleared only after OnExit has run and the button has
        // survived it.
        vcl::TBitBtn::WndProc(message);
        if (!*alive) return;
        link->HasFocus = false;
        link->Invalidate();
        return;
      }
      break;
    case WM_SETTEXT:
      if (Showing()) {
        StopFadeTimer(fadeTimer_, link);
        // Redrawing is turned off while the base sets the text, so the platform's own text drawing
        // never shows; the scope guard turns it back on on every exit.
        Perform(WM_SETREDRAW, 0, 0);
        {
          vcl::TScopeExit redraw([&] { Perform(WM_SETREDRAW, 1, 0); });
          vcl::TBitBtn::WndProc(message);
        }
        link->Invalidate();
        return;
      }
      break;
    case WM_KEYUP:
      vcl::TBitBtn::WndProc(message);
      // Releasing Space ends a keyboard press, so the face is recomposed and drawn at once.
      if (message.WParam == VK_SPACE) {
        region_.Stale = true;
        link->CacheStale = true;
        Repaint();
      }
      return;
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE: {
      const bool entered = message.Msg == vcl::CM_MOUSEENTER;
      // A false result from the hover helper means the message has been handled or the button
      // freed.
      if (!PushButtonHover(this, link, entered, entered ? OnMouseEnter : OnMouseLeave, fadeTimer_, animatEvents_))
        return;
      break;
    }
    case vcl::CM_TEXTCHANGED:
      if ((Visible() || IsDesigning(this)) && !IsDestroying(this)) link->Invalidate();
      return;
  }
  // A repaint command arriving while the skin data is updating clears the pending flag and draws
  // now.
  if (IsAlphaCmd(message, cmdRepaint) && link->IsUpdating()) {
    link->UpdatePending = false;
    Repaint();
    return;
  }
  // Messages the skin preprocessing consumes do not reach the base.
  if (PreprocessControlMessage(message, link)) return;
  vcl::TBitBtn::WndProc(message);
  if (message.Msg == vcl::CM_ENABLEDCHANGED && (Visible() || IsDesigning(this)) && !IsDestroying(this)) {
    // As for the push button: a running fade would swallow the repaint of the disabled face.
    StopFadeTimer(fadeTimer_, link);
    link->UpdatePending = false;
    link->Invalidate();
  }
}

VCL_PUBLISHED(TsBitBtn, p) {
  using C = TsBitBtn;
  // The published defaults match the field initializers, for example ImageIndex -1, FocusMargin 1
  // and WordWrap true.
  p.Set("AnimatEvents", &C::AnimatEvents, &C::SetAnimatEvents, AnimatEventNames, DefaultAnimatEvents)
      .Enum("Alignment", &C::Alignment, &C::SetAlignment, AlignmentNames, vcl::taCenter)
      .Integer("Blend", &C::Blend, &C::SetBlend, 0)
      .Set("DisabledGlyphKind", &C::DisabledGlyphKind, &C::SetDisabledGlyphKind, {"dgBlended", "dgGrayed"},
           TsDisabledGlyphKind{dgBlended})
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, DisabledKindNames, TsDisabledKind{dkBlended})
      .Bool("Down", &C::Down, &C::SetDown, false)
      .Bool("DrawOverBorder", &C::DrawOverBorder, &C::SetDrawOverBorder, true)
      .Integer("FocusMargin", &C::FocusMargin, &C::SetFocusMargin, 1)
      .Bool("Grayed", &C::Grayed, &C::SetGrayed, false)
      .Integer("ImageIndex", &C::ImageIndex, &C::SetImageIndex, -1)
      .Component("Images", &C::Images, &C::SetImages)
      .Bool("Reflected", &C::Reflected, &C::SetReflected, false)
      .Bool("ShowCaption", &C::ShowCaption, &C::SetShowCaption, true)
      .Bool("ShowFocus", &C::ShowFocus, &C::SetShowFocus, true)
      .Object("SkinData", &C::SkinData)
      .Enum("TextAlignment", &C::TextAlignment, &C::SetTextAlignment, AlignmentNames, vcl::taCenter)
      .Integer("TextOffset", &C::TextOffset, &C::SetTextOffset, 0)
      .Bool("WordWrap", &C::WordWrap, &C::SetWordWrap, true)
      .Event("OnMouseEnter", &C::OnMouseEnter)
      .Event("OnMouseLeave", &C::OnMouseLeave)
      .Event("OnPaint", &C::OnPaint);
}

}  // namespace skin
