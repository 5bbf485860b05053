/*
 * A skinned radio button. While skinned, WndProc answers painting, keyboard and mouse itself. Each
 * paint composes the whole image in the link's cache bitmap: the parent's background, the section
 * item, the caption, the mark and the disabled blend. The image is then copied to the screen.
 * Without a skin the platform's button paints, and FilterUnskinnedMessage only blocks changes
 * while ReadOnly is on. CanAutoSize, PaintText and PaintGlyph all take the mark's place from
 * GlyphRect, so the three stay in agreement. pressed_ is set on a press and cleared on release or
 * mouse leave; it picks the mark's frame and gates the check on release.
 */
#include "skin/controls/radio_button.h"

#include <algorithm>

#include "skin/controls/control_support.h"
#include "skin/controls/skin_commands.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/keyed_copies.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

TsRadioButton::TsRadioButton(vcl::TComponent* owner)
    : vcl::TRadioButton(owner),
      glyphUnChecked_(std::make_unique<vcl::TBitmap>()),
      glyphChecked_(std::make_unique<vcl::TBitmap>()) {
  skinData_ = std::make_unique<TsCommonData>(this, false);
  skinData_->ControlCode = ccRadioButton;
  skinData_->LinkedControl = this;
  // This call goes through the override, so wrapping is off before sizing starts.
  SetAutoSize(true);
}

// The fade is stopped here, while the link it works on still exists; skinData_ is destroyed only
// after this body.
TsRadioButton::~TsRadioButton() { StopFadeTimer(fadeTimer_, skinData_.get()); }

void TsRadioButton::AfterConstruction() {
  vcl::TRadioButton::AfterConstruction();
  // The link loads here for a button made in code, and again in Loaded for one read from form
  // data.
  skinData_->Loaded();
}

void TsRadioButton::Loaded() {
  vcl::TRadioButton::Loaded();
  skinData_->Loaded();
  // CanAutoSize refuses while loading, so the size is fixed here once the properties are in.
  AdjustSize();
}

// Right-to-left swaps the two justifications, so MarkAtLeft mirrors too. For example,
// taLeftJustify under right-to-left reads as taRightJustify and puts the mark at the left.
vcl::TAlignment TsRadioButton::GetControlsAlignment() {
  if (!UseRightToLeftAlignment()) return Alignment();
  return Alignment() == vcl::taRightJustify ? vcl::taLeftJustify : vcl::taRightJustify;
}

void TsRadioButton::Invalidate() {
  vcl::TRadioButton::Invalidate();
  // The base setter is used here, not SetWordWrap, so AutoSize stays on and no Repaint follows.
  if (AutoSize() && WordWrap()) vcl::TRadioButton::SetWordWrap(false);
}

void TsRadioButton::SetWordWrap(bool value) {
  if (WordWrap() == value) return;
  vcl::TRadioButton::SetWordWrap(value);
  skinData_->CacheStale = true;
  // AutoSize goes off for either value. Left on, the next Invalidate would undo the wrapping just
  // set.
  if (AutoSize()) SetAutoSize(false);
  Repaint();
}

// The button that sizes itself keeps its caption on one line (Invalidate ends wrapping while
// both are on); ended at once, the button holds the state its form data reads back as.
void TsRadioButton::SetAutoSize(bool value) {
  if (value && WordWrap()) vcl::TRadioButton::SetWordWrap(false);
  vcl::TRadioButton::SetAutoSize(value);
}

void TsRadioButton::SetDisabledKind(TsDisabledKind value) {
  if (disabledKind_ == value) return;
  disabledKind_ = value;
  skinData_->Invalidate();
}

void TsRadioButton::SetGlyphChecked(vcl::TBitmap* value) {
  glyphChecked_->Assign(value);
  if (AutoSize()) AdjustSize();
  // AdjustSize runs for either glyph. Only a change to the glyph of the current state needs a
  // repaint, since only that glyph shows.
  if (Checked()) skinData_->Invalidate();
}

void TsRadioButton::SetGlyphUnChecked(vcl::TBitmap* value) {
  glyphUnChecked_->Assign(value);
  if (AutoSize()) AdjustSize();
  if (!Checked()) skinData_->Invalidate();
}

void TsRadioButton::SetTextIndent(int32_t value) {
  if (textIndent_ == value) return;
  textIndent_ = value;
  if (AutoSize()) AdjustSize();
  Invalidate();
}

void TsRadioButton::SetMargin(int32_t value) {
  if (margin_ == value) return;
  margin_ = value;
  if (AutoSize()) AdjustSize();
  Invalidate();
}

void TsRadioButton::SetShowFocus(bool value) {
  if (showFocus_ == value) return;
  showFocus_ = value;
  Invalidate();
}

// ---- Geometry ----

vcl::TBitmap* TsRadioButton::CustomGlyph() {
  vcl::TBitmap* glyph = Checked() ? glyphChecked_.get() : glyphUnChecked_.get();
  // An empty glyph counts as none, and the caller falls back to the skin's mask.
  return glyph->Empty() ? nullptr : glyph;
}

int TsRadioButton::CheckMaskIndex(bool checked) {
  TsSkinManager* m = skinData_->GetSkinManager();
  // -1 means no mask; callers check it with IsMaskIndexValid.
  if (!m) return -1;
  return m->FindMaskIndex(m->CommonIndexes.GlobalInfoIndex, "GLOBALINFO", checked ? "RADIOCHECKED" : "RADIOUNCHECKED");
}

vcl::TRect TsRadioButton::GlyphRect() {
  int32_t w = 0, h = 0;
  if (vcl::TBitmap* glyph = CustomGlyph()) {
    h = glyph->Height();
    w = glyph->Width();
    // A strip of square frames shows one frame per state; any other picture is one frame.
    if (h > 0 && w % h == 0) w = h;
  } else {
    TsSkinManager* m = skinData_->GetSkinManager();
    // An unskinned button asks for no mask, so it gets the 16×16 default below.
    int mask = skinData_->IsSkinned() ? CheckMaskIndex(Checked()) : -1;
    if (!m || !m->IsMaskIndexValid(mask)) return vcl::TRect{0, 0, 16, 16};
    w = MaskFrameWidth(m->Masks[size_t(mask)]);
    h = MaskFrameHeight(m->Masks[size_t(mask)]);
  }
  // For example, Width 100, w 16 and margin 2 put a right-side mark at x = 82. Height 20 and h 16
  // give y = 2.
  int32_t x = MarkAtLeft() ? margin_ : Width() - w - margin_;
  int32_t y = (Height() - h) / 2;
  return vcl::TRect{x, y, x + w, y + h};
}

int32_t TsRadioButton::MarkState() {
  if (pressed_) return 2;
  // Pressed outranks hot. A read-only button never shows its hot frame.
  return skinData_->InHotState() && !GetReadOnly() ? 1 : 0;
}

bool TsRadioButton::CanAutoSize(int& newWidth, int& newHeight) {
  vcl::TSize extent{0, 0};
  std::string caption = Caption();
  // An empty caption leaves extent at 0, and no text width, indent or 8 px gap is added below.
  if (!caption.empty()) extent = vcl::ScreenTextExtent(Font(), caption);
  if (skinData_->IsSkinned()) {
    // While loading, or with AutoSize off, false keeps the current size.
    if (IsLoading(this) || !AutoSize()) return false;
    vcl::TRect g = GlyphRect();
    const int32_t gw = g.right - g.left, gh = g.bottom - g.top;
    // For example, a 16×16 mark, margin 2, a 50×13 caption and indent 0 give a width of 16 + 4 +
    // 50 + 0 + 8 = 78 and a height of max(16, 13 + 4) + 2 = 19.
    newWidth = gw + 2 * margin_ + (caption.empty() ? 0 : extent.cx + textIndent_ + 8);
    newHeight = std::max(gh, (caption.empty() ? 0 : extent.cy) + 2 * margin_) + 2;
    return true;
  }
  if (AutoSize()) {
    // The platform's mark and its gap before the caption: 20 px at 96 dpi, growing with the
    // screen's dpi as the platform draws the mark larger, so that the caption stays whole.
    newWidth = extent.cx + MulDiv(20, vcl::Screen ? vcl::Screen->PixelsPerInch() : 96, 96);
    // The height is the text height plus 4, and never less than 20. At 144 dpi the width adds
    // MulDiv(20, 144, 96) = 30.
    newHeight = std::max(int(extent.cy) + 4, 20);
    return false;
  }
  return vcl::TRadioButton::CanAutoSize(newWidth, newHeight);
}

// ---- Composition ----

void TsRadioButton::PaintText() {
  std::string caption = Caption();
  if (caption.empty()) return;
  vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
  vcl::TRect g = GlyphRect();
  // The caption's width is what is left beside the mark. For example, Width 100, mark 16, indent 0
  // and margin 2 leave 100 − 16 − 0 − 4 − 2 = 78.
  const int32_t aw = Width() - (g.right - g.left) - textIndent_ - 2 * margin_ - 2;
  RECT calc{0, 0, aw, 0};
  // DT_CALCRECT only measures. With wrapping, the height counts every line broken at aw.
  DrawTextA(canvas->Handle(), caption.c_str(), int(caption.size()), &calc,
            DT_CALCRECT | (WordWrap() ? DT_WORDBREAK : DT_SINGLELINE));
  const int32_t tw = calc.right - calc.left, th = calc.bottom - calc.top;
  vcl::TRect r;
  // The text is centred vertically but never starts above the margin. For example, Height 20 and
  // th 13 give top = max(3, 2) = 3.
  r.top = std::max((Height() - th) / 2, margin_);
  r.bottom = r.top + th;
  if (MarkAtLeft()) {
    // With the mark at the left, the text takes the right part. With the numbers above, left = 100
    // − 78 − 2 + 2 = 22 and right = 98.
    r.left = Width() - aw - margin_ + 2;
    r.right = Width() - margin_;
  } else {
    r.left = margin_;
    r.right = aw + margin_;
  }
  OffsetRect(&r, WordWrap() ? -1 : 0, -1);
  WriteSkinDataText(canvas, caption, true, skinData_->InHotState() && !GetReadOnly(), skinData_.get(),
                    WordWrap() ? DT_WORDBREAK | DT_CENTER : DT_SINGLELINE, r);
  // The focus frame needs a window handle and focus. It spans the measured text width tw, not the
  // whole r, grown by 1 on each side.
  if (HandleAllocated() && Focused() && showFocus_) {
    vcl::TRect f = r;
    f.top += 1;
    if (!WordWrap()) f.bottom -= 1;
    f.right = f.left + tw;
    InflateRect(&f, 1, 1);
    DrawDottedFocusRect(canvas, f);
  }
}

void TsRadioButton::PaintGlyph() {
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  // A zero-width cache means nothing has been composed, so there is nothing to draw into.
  if (cache->Width() == 0) return;
  vcl::TRect r = GlyphRect();
  if (vcl::TBitmap* glyph = CustomGlyph()) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // frames is the number of frames in the strip, for example 48 / 16 = 3. The min() calls keep a
    // glyph with fewer frames on its last one; a single frame is shown in every state.
    const int32_t frames = w > 0 ? glyph->Width() / w : 1;
    int32_t frame = pressed_ ? std::min(2, frames - 1)
                    : skinData_->InHotState() && !GetReadOnly() ? std::min(1, frames - 1)
                                                                : 0;
    // The user's bitmap is converted in place, so the stored glyph itself changes its handle type
    // or pixel format.
    if (glyph->HandleType() != vcl::bmDIB) glyph->SetHandleType(vcl::bmDIB);
    if (glyph->PixelFormat() != vcl::pf32bit && glyph->PixelFormat() != vcl::pf24bit)
      glyph->SetPixelFormat(vcl::pf24bit);
    TsBackgroundInfo info;
    FillBmpBgInfo(cache, 0, 0, info);
    // The source rectangle's right and bottom are inclusive. For example, frame 1 of a 16 px strip
    // spans columns 16 to 31.
    CopyKeyedRect(cache, glyph, r.left, false, info, vcl::TColor(SkinKeyColor),
                  vcl::TRect{frame * w, 0, w * (frame + 1) - 1, h - 1}, r.top);
    return;
  }
  TsSkinManager* m = skinData_->GetSkinManager();
  int mask = CheckMaskIndex(Checked());
  if (!m || !m->IsMaskIndexValid(mask)) return;
  TsBackgroundInfo info;
  FillBmpBgInfo(cache, 0, 0, info);
  // The mask's frame follows MarkState: 2 pressed, 1 hot, 0 normal.
  PaintMaskGlyph(cache, vcl::TPoint{r.left, r.top}, MarkState(), info, m->Masks[size_t(mask)], kGlyphNormal);
}

void TsRadioButton::PrepareCache() {
  TsCommonData* link = skinData_.get();
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  // The cache canvas takes the button's font, so PaintText measures with the font it draws in.
  cache->Canvas()->SetFont(Font());
  const vcl::TRect whole{0, 0, Width(), Height()};
  // The parent paints what lies behind the button straight into the cache.
  TsBackgroundRequest request;
  request.DrawIntoDC = true;
  request.DC = cache->Canvas()->Handle();
  // The offsets are the button's place in the parent, so the parent's background lines up with the
  // button.
  request.OffsetX = Left();
  request.OffsetY = Top();
  request.Rect = whole;
  cache->Canvas()->Lock();
  RequestCtrlBackground(request, Parent(), true);
  cache->Canvas()->Unlock();
  TsBackgroundInfo info;
  FillBmpBgInfo(cache, 0, 0, info);
  // The section item is painted over the parent's background in its hot or normal state, with the
  // same read-only rule as the mark.
  PaintSkinDataItem(link, info, true, false, cache, vcl::TPoint{0, 0}, whole,
                    link->InHotState() && !GetReadOnly() ? 1 : 0);
  PaintText();
  PaintGlyph();
  // The disabled effect goes on last, so it covers the text and the mark too.
  if (!Enabled()) {
    TsBackgroundInfo parent;
    link->GetParentBgInfo(parent);
    ApplyDisabledKind(cache, disabledKind_, Parent(), vcl::TPoint{Left(), Top()}, parent);
  }
  // The cache now matches the button's state until something marks it stale.
  link->CacheStale = false;
}

void TsRadioButton::PaintToDC(HDC dc) {
  // Asking the parent to paint what lies behind may come back here: one paint at a time.
  if (painting_ || skinData_->IsUpdating() || (fadeTimer_ && fadeTimer_->Enabled())) return;
  painting_ = true;
  vcl::TScopeExit done([this] { painting_ = false; });
  // PartlyHidden is set when the button extends beyond its parent. HandleSkinnedMessage uses it to
  // repaint at once on cmdRepaint.
  skinData_->PartlyHidden = !LiesInsideParent(this);
  PrepareCache();
  PaintTransparentCorners(skinData_.get(), 0);
  BitBlt(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsRadioButton::PaintHandler(HDC dc) {
  PAINTSTRUCT ps{};
  // WM_PAINT and WM_PRINT may supply a DC in WParam. BeginPaint and EndPaint are used only when
  // they do not.
  const bool own = dc == nullptr;
  if (own) dc = BeginPaint(Handle(), &ps);
  // SaveDC and RestoreDC return the DC to the caller in the state it was given.
  int saved = SaveDC(dc);
  if (skinData_->IsUpdating())
    skinData_->UpdatePending = true;
  else
    PaintToDC(dc);
  RestoreDC(dc, saved);
  if (own) EndPaint(Handle(), &ps);
}

// ---- Input ----

void TsRadioButton::FadeTo(TacAnimatEvent event, bool halve) {
  FadeOnEvent(fadeTimer_, skinData_.get(), animatEvents_, event, halve);
}

void TsRadioButton::FocusWithoutClick() {
  if (Focused() || !CanFocus()) return;
  // Clicks are disabled around SetFocus, so that gaining focus alone does not check the button.
  // The check comes only from the release handlers.
  SetClicksDisabled(true);
  SetFocus();
  SetClicksDisabled(false);
}

void TsRadioButton::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  // Skin commands are answered first, even before the button is ready to paint.
  if (AnswerRadioSkinCommand(message)) return;
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      case cmdStopFade:
        StopFadeTimer(fadeTimer_, link);
        return;
      case cmdPaintToCache:
        // The cache is composed, and the message still goes on to the handling below.
        PrepareCache();
        break;
    }
  }
  const bool skinned = link->IsSkinned();
  // Focus and hover are handled before the readiness check, so the link's flags stay current.
  if (skinned && HandleSkinnedFocusAndHover(message)) return;
  if (!ControlReadyToPaint(this)) {
    vcl::TRadioButton::WndProc(message);
    return;
  }
  // A message PreprocessControlMessage answers goes no further.
  if (PreprocessControlMessage(message, link)) return;
  if (skinned ? HandleSkinnedMessage(message) : FilterUnskinnedMessage(message)) return;
  vcl::TRadioButton::WndProc(message);
}

// The skin commands every skinned control answers, with a radio button's own steps around them.
bool TsRadioButton::AnswerRadioSkinCommand(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (IsCommonSkinCommand(message)) {
    auto stopFade = [&](bool) { StopFadeTimer(fadeTimer_, link); };
    if (AnswerSkinCommand(this, message, link,
                          {.SkinSet = {.Before = stopFade,
                                       .After =
                                           [this](bool) {
                                             // A new skin can bring masks of another size, so the
                                             // size is refigured.
                                             if (AutoSize()) AdjustSize();
                                             Invalidate();
                                             return true;
                                           }},
                           .SkinRemoved = {.Before = stopFade,
                                           .After =
                                               [this](bool) {
                                                 if (HandleAllocated()) {
                                                   // After removal, the check state is sent to the
                                                   // window again, so the platform's button shows
                                                   // Checked. Outside the designer, the window's theme
                                                   // is reset to the default with null names.
                                                   SendMessageA(Handle(), BM_SETCHECK,
                                                                Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
                                                   if (!IsDesigning(this) && SetWindowThemeFunc)
                                                     SetWindowThemeFunc(Handle(), nullptr, nullptr);
                                                 }
                                                 Repaint();
                                                 return true;
                                               }},
                           .SkinRefresh = {.Before = stopFade, .After = [this](bool) {
                             if (AutoSize()) AdjustSize();
                             Repaint();
                             return true;
                           }}}))
      return true;
  }
  return false;
}

// Focus and the mouse over a skinned button fade it in and out, before it is ready to paint.
bool TsRadioButton::HandleSkinnedFocusAndHover(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  switch (message.Msg) {
    case WM_SETFOCUS:
    case vcl::CM_ENTER:
      // In the designer these messages go on to normal handling. A disabled button swallows them.
      if (IsDesigning(this)) return false;
      if (!Enabled()) return true;
      {
        // OnEnter may free the button.
        const std::shared_ptr<const bool> alive = AliveFlag();
        vcl::TRadioButton::WndProc(message);
        if (!*alive) return true;
      }
      // During a fade the cache is marked stale and the fade steps on; otherwise the link
      // repaints.
      if (fadeTimer_) {
        link->CacheStale = true;
        fadeTimer_->FadeStep();
      } else {
        link->Invalidate();
      }
      return true;
    case WM_KILLFOCUS:
    case vcl::CM_EXIT:
      // The fade stops before the base handles the exit, so no frame of the focused look is drawn
      // afterwards.
      if (IsDesigning(this) || !Enabled()) return false;
      StopFadeTimer(fadeTimer_, link);
      {
        // OnExit may free the button.
        const std::shared_ptr<const bool> alive = AliveFlag();
        HandleFocusMessage(this, message.Msg, [&] { vcl::TRadioButton::WndProc(message); });
        if (!*alive) return true;
      }
      link->HasFocus = false;
      // Losing focus also clears the hover, so the button repaints in its normal state.
      link->MouseOver = false;
      link->Invalidate();
      return true;
    case vcl::CM_MOUSEENTER:
      if (Enabled() && !IsDesigning(this) && !link->MouseOver) {
        link->MouseOver = true;
        FadeTo(aeMouseEnter, false);
      }
      // Enter and leave return false, so the base still handles them.
      return false;
    case vcl::CM_MOUSELEAVE:
      if (Enabled() && !IsDesigning(this)) {
        link->MouseOver = false;
        // Leaving the button cancels a press. A release outside it then finds pressed_ false and
        // does not check it.
        pressed_ = false;
        FadeTo(aeMouseLeave, false);
      }
      return false;
  }
  return false;
}

// A skinned button paints itself and follows the keyboard and the mouse; true when answered.
bool TsRadioButton::HandleSkinnedMessage(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  const bool active = !IsDesigning(this) && Enabled();
  switch (message.Msg) {
    // These messages are swallowed, so only the skin draws the button's state and frame.
    case WM_ENABLE:
    case WM_NCPAINT:
    case BM_SETSTATE:
      return true;
    case WM_PAINT:
      PaintHandler(reinterpret_cast<HDC>(message.WParam));
      // In the designer the base also handles the paint.
      if (IsDesigning(this)) return false;
      return true;
    case WM_ERASEBKGND:
      // Result 1 reports the background as erased. The cache covers the whole client area.
      message.Result = 1;
      return true;
    case BM_SETCHECK:
      vcl::TRadioButton::WndProc(message);
      link->CacheStale = true;
      // A fade still in progress is stopped and the button repainted before the new state fades
      // in.
      if (fadeTimer_ && fadeTimer_->FadeStepNo < fadeTimer_->FadeSteps) {
        fadeTimer_->SetEnabled(false);
        Repaint();
      }
      // The WParam state becomes Checked through SetChecked; other values leave Checked unchanged.
      if (message.WParam == BST_UNCHECKED) SetChecked(false);
      if (message.WParam == BST_CHECKED) SetChecked(true);
      if (IsDesigning(this))
        link->Invalidate();
      else
        FadeTo(aeMouseUp, true);
      return true;
    case WM_KEYDOWN:
      // Only the space key presses the button. A read-only button swallows the key and does
      // nothing.
      if (message.WParam != VK_SPACE || !active) return false;
      if (GetReadOnly()) return true;
      pressed_ = true;
      FocusWithoutClick();
      Repaint();
      // The message does not reach the base, so OnKeyDown is fired here with a copy of the key.
      if (OnKeyDown) {
        WORD key = WORD(message.WParam);
        vcl::FireEvent(OnKeyDown, this, key, vcl::KeyDataToShiftState(message.LParam));
      }
      return true;
    case WM_KEYUP: {
      if (!active) return false;
      if (GetReadOnly()) return true;
      // The consent and the check's click run handlers that may free this button (a group
      // whose items they replace): the release ends once it is gone.
      const std::shared_ptr<const bool> alive = AliveFlag();
      if (pressed_) {
        pressed_ = false;
        // The press becomes a check only if it began on this button and CanModify agrees.
        if (CanModify() && *alive) SetChecked(true);
        if (!*alive) return true;
      }
      Repaint();
      if (OnKeyUp) {
        WORD key = WORD(message.WParam);
        vcl::FireEvent(OnKeyUp, this, key, vcl::KeyDataToShiftState(message.LParam));
      }
      return true;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // With automatic dragging the base takes the press.
      if (!active || DragMode() != vcl::dmManual) return false;
      if (GetReadOnly()) return true;
      pressed_ = true;
      FadeTo(aeMouseDown, true);
      FocusWithoutClick();
      if (message.Msg == WM_LBUTTONDBLCLK) {
        vcl::FireEvent(OnDblClick, this);
      } else {
        // The coordinates are cast to short, so negative positions keep their sign.
        vcl::FireEvent(OnMouseDown, this, vcl::mbLeft, vcl::KeysToShiftState(WORD(message.WParam)),
                       short(LOWORD(message.LParam)), short(HIWORD(message.LParam)));
      }
      return true;
    case WM_LBUTTONUP: {
      if (!active) return false;
      // As the key's release: the release ends once a handler freed this button.
      const std::shared_ptr<const bool> alive = AliveFlag();
      // The button is checked only when a press began here and it is not read-only.
      if (!GetReadOnly() && CanModify() && *alive && pressed_) SetChecked(true);
      if (!*alive) return true;
      pressed_ = false;
      link->Invalidate();
      vcl::FireEvent(OnMouseUp, this, vcl::mbLeft, vcl::KeysToShiftState(WORD(message.WParam)),
                     short(LOWORD(message.LParam)), short(HIWORD(message.LParam)));
      return true;
    }
    case WM_PRINT:
      link->UpdatePending = false;
      // The button paints into the supplied DC, and false lets the base handle WM_PRINT too.
      PaintHandler(reinterpret_cast<HDC>(message.WParam));
      return false;
    case vcl::CM_ENABLEDCHANGED:
      vcl::TRadioButton::WndProc(message);
      Repaint();
      return true;
    case vcl::CM_TEXTCHANGED:
      if (AutoSize()) AdjustSize();
      Repaint();
      return true;
  }
  // A repaint asked for during an update, or while partly hidden, is done at once into a DC of the
  // button's own.
  if (message.Msg == SM_ALPHACMD && AlphaCommand(message) == cmdRepaint && (link->IsUpdating() || link->PartlyHidden)) {
    link->UpdatePending = false;
    PaintHandler(nullptr);
    return true;
  }
  return false;
}

// Without a skin the platform's button does the work; a read-only one refuses changes.
bool TsRadioButton::FilterUnskinnedMessage(vcl::TMessage& message) {
  switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      // pressed_ follows the user's press even without a skin, so that the check below can tell a
      // user change from one made in code.
      pressed_ = true;
      return false;
    case WM_KEYUP:
    case WM_LBUTTONUP:
      pressed_ = false;
      return false;
    case BM_SETCHECK:
    case BM_SETSTATE:
      // While read-only, a check or state change is refused during a user press. It is let through
      // while the window is being created, or when no press is under way.
      if (!ControlState().Contains(vcl::csCreating) && pressed_ && GetReadOnly()) return true;
      return false;
    case WM_LBUTTONDBLCLK:
      if (GetReadOnly()) return true;
      return false;
    case vcl::CN_COMMAND:
      // The platform's click while read-only changes nothing.
      if (GetReadOnly() || !CanModify()) return true;
      return false;
  }
  return false;
}

VCL_PUBLISHED(TsRadioButton, p) {
  using C = TsRadioButton;
  // Each property's last argument is its default. AutoSize's default of true matches the
  // constructor's SetAutoSize(true), and the other defaults match the field initializers.
  p.Bool("AutoSize", &C::AutoSize, &C::SetAutoSize, true)
      .Integer("Margin", &C::Margin, &C::SetMargin, 2)
      .Set("AnimatEvents", &C::AnimatEvents, &C::SetAnimatEvents, AnimatEventNames, DefaultAnimatEvents)
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, DisabledKindNames, TsDisabledKind{dkBlended})
      .Object("GlyphChecked", &C::GlyphChecked, &C::SetGlyphChecked)
      .Object("GlyphUnChecked", &C::GlyphUnChecked, &C::SetGlyphUnChecked)
      .Bool("ReadOnly", &C::ReadOnly, &C::SetReadOnly, false)
      .Bool("ShowFocus", &C::ShowFocus, &C::SetShowFocus, true)
      .Object("SkinData", &C::SkinData)
      .Integer("TextIndent", &C::TextIndent, &C::SetTextIndent, 0)
      .Bool("WordWrap", &C::WordWrap, &C::SetWordWrap, false);
}

}  // namespace skin
