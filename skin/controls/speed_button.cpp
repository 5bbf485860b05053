/*
 * A speed button that, while skinned, is shown from a composed image. PrepareCache paints the
 * parent's background, the section's look, the caption, the glyph, the border mask and the
 * drop-down arrow part, adds the disabled look, then fires OnPaint. Paint and UpdateView copy
 * either that cache or the fade timer's current frame. The snapshots taken after each composition
 * (lastState_, lastDown_, lastEnabled_, glyph count, spacing) let Paint detect when the cache no
 * longer matches the button. Press and hover changes go through RepaintWithAnimation, which starts
 * a fade from the old cache or repaints at once. A drop-down press runs the menu inside MouseDown
 * under file-wide flags that allow one open menu at a time. Any step that can run OnPaint or a
 * menu click checks AliveFlag afterwards, because the button may have been freed.
 */
#include "skin/controls/speed_button.h"

#include <algorithm>

#include "skin/controls/skin_commands.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"

namespace skin {

namespace {
// At most one speed button's menu is open in the whole program.
bool menuOpen = false;
// Set by a press that opens a menu; cleared when that menu closes, on the button's release, and
// when the button is destroyed, so it never names a freed button.
TsSpeedButton* currentMenuButton = nullptr;
}  // namespace

TsSpeedButton::TsSpeedButton(vcl::TComponent* owner) : vcl::TSpeedButton(owner) {
  skinData_ = std::make_unique<TsCommonData>(this, true);
  skinData_->ControlCode = ccSpeedButton;
}

TsSpeedButton::~TsSpeedButton() {
  // The fade timer is stopped and freed first, and the shared menu pointer is cleared if it names
  // this button.
  StopAnimation();
  if (currentMenuButton == this) currentMenuButton = nullptr;
}

void TsSpeedButton::AfterConstruction() {
  vcl::TSpeedButton::AfterConstruction();
  skinData_->Loaded();
  // Skinned, the cached image covers the whole rectangle, so the button is marked opaque.
  if (skinData_->IsSkinned()) SetControlStyle(ControlStyle().Include(vcl::csOpaque));
}

void TsSpeedButton::Loaded() {
  vcl::TSpeedButton::Loaded();
  skinData_->Loaded();
  if (skinData_->IsSkinned()) SetControlStyle(ControlStyle().Include(vcl::csOpaque));
  // GlyphWidth prefers a non-empty Glyph, so a glyph loaded from form data is cleared when a list
  // image is usable; otherwise it would hide the list image.
  if (HasListImage() && Glyph()) Glyph()->Assign(nullptr);
}

void TsSpeedButton::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TSpeedButton::Notification(component, operation);
  if (operation != vcl::opRemove) return;
  // Drops the references when the image list or the menu is freed, so neither is used afterwards.
  if (component == images_) images_ = nullptr;
  if (component == dropdownMenu_) dropdownMenu_ = nullptr;
}

void TsSpeedButton::Invalidate() {
  // A new layout, or any change the base class shows by invalidating (state, glyph, caption),
  // is composed again at the next paint.
  if (skinData_) skinData_->CacheStale = true;
  lastLayout_ = Layout();
  vcl::TSpeedButton::Invalidate();
}

// ---- Properties ----

void TsSpeedButton::Refresh(bool respectUpdateLock) {
  // With respectUpdateLock, nothing happens while an update is announced; a hidden button at run
  // time is also left for its next paint.
  if (respectUpdateLock && (skinData_->PaintFlags & pfUpdateAnnounced)) return;
  if (!Visible() && !IsDesigning(this)) return;
  skinData_->CacheStale = true;
  UpdateView();
}

void TsSpeedButton::SetDisabledKind(TsDisabledKind value) {
  if (disabledKind_ == value) return;
  disabledKind_ = value;
  Refresh(false);
}

void TsSpeedButton::SetDisabledGlyphKind(TsDisabledGlyphKind value) {
  if (disabledGlyphKind_ == value) return;
  disabledGlyphKind_ = value;
  Refresh(false);
}

void TsSpeedButton::SetGrayed(bool value) {
  if (grayed_ == value) return;
  grayed_ = value;
  Refresh(true);
}

void TsSpeedButton::SetBlend(int32_t value) {
  // Example: 150 becomes 100 and -5 becomes 0; a value that clamps to the current one changes
  // nothing.
  value = std::clamp(value, 0, 100);
  if (blend_ == value) return;
  blend_ = value;
  Refresh(true);
}

void TsSpeedButton::SetTextOffset(int32_t value) {
  if (textOffset_ == value) return;
  textOffset_ = value;
  Refresh(false);
}

void TsSpeedButton::SetImageIndex(int32_t value) {
  if (imageIndex_ == value) return;
  imageIndex_ = value;
  Refresh(true);
}

void TsSpeedButton::SetImages(vcl::TCustomImageList* value) {
  if (images_ == value) return;
  // The free notification moves from the old list to the new one, so Notification hears only about
  // the list in use.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = value;
  if (images_) images_->FreeNotification(this);
  Refresh(true);
}

void TsSpeedButton::SetShowCaption(bool value) {
  if (showCaption_ == value) return;
  showCaption_ = value;
  // Form data holds the caption the button had with this setting (it is read first), a hidden
  // one too: reading leaves it as read.
  if (!ComponentState().Contains(vcl::csReading)) ApplyShowCaption();
  Refresh(false);
}

// A non-empty caption is saved before hiding. Example: "Save" hidden stores "Save" and empties the
// caption; shown again, the empty caption is not stored and "Save" comes back.
void TsSpeedButton::ApplyShowCaption() {
  std::string caption = Caption();
  if (!caption.empty()) storedCaption_ = caption;
  SetCaption(showCaption_ ? storedCaption_ : std::string());
}

void TsSpeedButton::SetAlignment(vcl::TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  Refresh(false);
}

void TsSpeedButton::SetButtonStyle(vcl::TToolButtonStyle value) {
  if (buttonStyle_ == value) return;
  // Example: a 60-pixel button becomes 76 wide as a drop-down and 60 again when it changes back;
  // while loading, the stored width already includes the arrow part.
  if (!IsLoading(this)) {
    // The arrow part is added beside the button, not taken from it.
    if (value == vcl::tbsDropDown)
      SetWidth(Width() + 16);
    else if (buttonStyle_ == vcl::tbsDropDown)
      SetWidth(Width() - 16);
  }
  buttonStyle_ = value;
  Refresh(false);
}

void TsSpeedButton::SetDropdownMenu(vcl::TPopupMenu* value) {
  if (dropdownMenu_ == value) return;
  if (dropdownMenu_) dropdownMenu_->RemoveFreeNotification(this);
  dropdownMenu_ = value;
  if (dropdownMenu_) dropdownMenu_->FreeNotification(this);
}

void TsSpeedButton::SetDrawOverBorder(bool value) {
  if (drawOverBorder_ == value) return;
  drawOverBorder_ = value;
  Refresh(false);
}

void TsSpeedButton::SetTextAlignment(vcl::TAlignment value) {
  if (textAlignment_ == value) return;
  textAlignment_ = value;
  // Unlike most setters, this one recomposes through Repaint, that is through Paint, rather than
  // through UpdateView.
  skinData_->CacheStale = true;
  Repaint();
}

void TsSpeedButton::SetReflected(bool value) {
  if (reflected_ == value) return;
  reflected_ = value;
  skinData_->CacheStale = true;
  UpdateView();
}

// ---- Geometry ----

bool TsSpeedButton::HasListImage() { return images_ && imageIndex_ >= 0 && imageIndex_ < ImageCount(images_); }

// The glyph bitmap holds NumGlyphs images side by side. Example: a 64-pixel strip of 4 gives 16;
// the max(1) guards against a count of zero.
int32_t TsSpeedButton::GlyphWidth() {
  const int32_t n = std::max(1, NumGlyphs());
  if (Glyph() && !Glyph()->Empty()) return Glyph()->Width() / n;
  return HasListImage() ? images_->Width() / n : 0;
}

int32_t TsSpeedButton::GlyphHeight() {
  if (Glyph() && Glyph()->Height() > 0) return Glyph()->Height();
  return HasListImage() ? images_->Height() : 0;
}

// 2 when pressed or exclusive, 1 when hot, otherwise 0; used both as the skin state index and to
// detect state changes in Paint.
int32_t TsSpeedButton::CurrentState() {
  if (state_ == vcl::bsDown || state_ == vcl::bsExclusive) return 2;
  return skinData_->InHotState() ? 1 : 0;
}

// Example: Width 100, Margin 4, no arrow part and a left glyph 16 wide with Spacing 4 leave 100 -
// 8 - 20 = 72. The result is 0 when the caption is hidden or empty.
int32_t TsSpeedButton::TextAreaWidth() {
  if (!showCaption_ || Caption().empty()) return 0;
  int32_t w = Width() - 2 * Margin() - ArrowWidth();
  if ((Layout() == vcl::blGlyphLeft || Layout() == vcl::blGlyphRight) && GlyphWidth() != 0) w -= GlyphWidth() + Spacing();
  return w;
}

vcl::TPoint TsSpeedButton::GetTextSize() {
  std::string caption = Caption();
  if (caption.empty()) return vcl::TPoint{0, 0};
  // DrawText needs a DC to measure with, so the cache bitmap is initialised and its canvas is
  // used.
  skinData_->InitCacheBmp24();
  vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
  canvas->SetFont(Font());
  RECT r{0, 0, TextAreaWidth(), 0};
  // DT_CALCRECT only measures: the text wraps at TextAreaWidth, and the rectangle returned gives
  // the width and height used for layout.
  DrawTextA(canvas->Handle(), caption.c_str(), int(caption.size()), &r, DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK);
  return vcl::TPoint{r.right - r.left, r.bottom - r.top};
}

vcl::TRect TsSpeedButton::CaptionRect() {
  const int32_t G = GlyphWidth(), H = GlyphHeight(), A = ArrowWidth(), M = GlyphMargin(), S = Spacing();
  const int32_t W = Width(), BH = Height();
  const vcl::TPoint text = GetTextSize();
  const int32_t tw = text.x, th = text.y;
  const bool hasCaption = !Caption().empty();
  vcl::TRect r{};
  switch (Layout()) {
    case vcl::blGlyphLeft:
    case vcl::blGlyphRight: {
      const int32_t s = G >= 1 && hasCaption ? S : 0;
      // Half of the horizontal space left over, less the margin. Example: W 100, A 0, G 16, S 4,
      // tw 40, M 2 gives free = (100 - 16 - 4 - 40) / 2 - 2 = 18.
      const int32_t free = (W - A - G - s - tw) / 2 - M;
      const int32_t gap = G > 0 ? S : 0;
      r.top = (BH - th) / 2;
      r.bottom = BH - r.top;
      if (Layout() == vcl::blGlyphLeft) {
        switch (alignment_) {
          case vcl::taLeftJustify:
            r.left = G + Margin() + gap;
            r.right = W - A - M - 2 * free;
            break;
          case vcl::taRightJustify:
            r.left = M + 2 * free + G + gap;
            r.right = W - A - M;
            break;
          default:
            // With the example numbers above, a centred caption runs from 16 + 2 + 18 + 4 = 40 to
            // 100 - 2 - 18 = 80.
            r.left = G + M + free + gap;
            r.right = W - A - M - free;
            break;
        }
      } else {
        // With the glyph on the right, the caption starts from the left margin and is exactly as
        // wide as the measured text.
        r.left = alignment_ == vcl::taLeftJustify ? M : alignment_ == vcl::taRightJustify ? M + 2 * free : M + free;
        r.right = r.left + tw;
      }
      break;
    }
    default: {
      const int32_t s = H >= 1 && hasCaption ? S : 0;
      // The same split as for a side glyph, but vertical: half of the leftover height, less the
      // margin.
      const int32_t vfree = (BH - H - s - th) / 2 - M;
      r.left = (W - tw - A) / 2;
      r.right = W - r.left - A;
      if (Layout() == vcl::blGlyphTop) {
        r.top = M + vfree + H + s;
        r.bottom = BH - vfree - M;
      } else {
        r.top = M + vfree;
        r.bottom = BH - vfree - M - H - s;
      }
      break;
    }
  }
  // The rect is widened by 1 pixel on the left and 2 on the right and moved by TextOffset; a
  // pressed button shifts it by (1, 1) so the caption moves with the pressed look.
  r = vcl::TRect{r.left + textOffset_ - 1, r.top, r.right + textOffset_ + 2, r.bottom};
  if (CurrentState() == 2) OffsetRect(&r, 1, 1);
  return r;
}

vcl::TRect TsSpeedButton::GlyphRect() {
  const int32_t G = GlyphWidth(), H = GlyphHeight(), A = ArrowWidth(), M = GlyphMargin(), S = Spacing();
  const int32_t W = Width(), BH = Height();
  const vcl::TPoint text = GetTextSize();
  const int32_t tw = text.x, th = text.y;
  const int32_t s = showCaption_ && G > 0 && !Caption().empty() ? S : 0;
  // These match CaptionRect's split. With its example numbers hfree is 18, so a centred left glyph
  // sits at x = 2 + 18 = 20, and 20 + 16 + 4 = 40 is where the caption starts.
  const int32_t hfree = (W - A - G - s - tw) / 2 - M;
  const int32_t vfree = (BH - H - s - th) / 2 - M;
  const int32_t mid = (BH - H) / 2;
  int32_t x = 0, y = mid;
  switch (Layout()) {
    case vcl::blGlyphLeft:
      x = alignment_ == vcl::taLeftJustify ? M : alignment_ == vcl::taRightJustify ? M + 2 * hfree : M + hfree;
      break;
    case vcl::blGlyphRight:
      x = alignment_ == vcl::taLeftJustify    ? W - A - M - 2 * hfree - s - G
          : alignment_ == vcl::taRightJustify ? W - A - G - M
                                              : (W + s + tw - A - G) / 2;
      break;
    case vcl::blGlyphTop:
      x = (W - A - G) / 2 + 1;
      y = vfree + M;
      break;
    case vcl::blGlyphBottom:
      x = (W - A - G) / 2 + 1;
      y = BH - M - vfree - H;
      break;
  }
  if (CurrentState() == 2) {
    ++x;
    ++y;
  }
  vcl::TRect r{x, y, x + G, y + H};
  // A reflected glyph is raised by a sixth of its height; example: H 24 moves it up by 4 pixels.
  if (reflected_) OffsetRect(&r, 0, -(H / 6));
  return r;
}

// ---- Composition ----

TButtonGlyphSource TsSpeedButton::GlyphSource(bool intoCache) {
  TButtonGlyphSource s = ButtonGlyphSource(*this);
  s.Down = Down();
  // Composition into the cache uses the hot state as well; painting straight onto a canvas (the
  // unskinned path) uses only pressed (2) or normal (0).
  s.State = intoCache ? CurrentState() : (state_ == vcl::bsDown || state_ == vcl::bsExclusive ? 2 : 0);
  return s;
}

void TsSpeedButton::PaintCaption() {
  if (!showCaption_ || Caption().empty()) return;
  vcl::TCanvas* canvas = skinData_->CacheBitmap->Canvas();
  canvas->SetFont(Font());
  canvas->Brush()->SetStyle(vcl::bsClear);
  // Single-line is removed so the caption wraps the same way GetTextSize measured it, with
  // DT_WORDBREAK.
  uint32_t flags = (uint32_t(AlignToDrawTextFlags(this, textAlignment_)) | DT_WORDBREAK | DT_EXPANDTABS) &
                   ~uint32_t(DT_SINGLELINE);
  WriteSkinDataText(canvas, Caption(), true, CurrentState() != 0, skinData_.get(), flags, CaptionRect());
}

// A null canvas means the glyph goes into the cache, with the cache's state rules.
void TsSpeedButton::PaintGlyph(vcl::TCanvas* canvas) { DrawButtonGlyph(GlyphSource(canvas == nullptr), canvas); }

void TsSpeedButton::PaintPart(const vcl::TRect& rect, int32_t state, vcl::TPoint position, const TsBackgroundInfo& bg) {
  TsCommonData* link = skinData_.get();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  TsSkinManager* m = link->GetSkinManager();
  // Drawing over the border paints the section's full item in one call; otherwise only the
  // background is painted here, and the border mask is laid over the caption and glyph afterwards.
  if (drawOverBorder_) {
    PaintSkinDataItem(link, bg, true, false, cache, position, rect, state);
  } else {
    PaintSkinDataBg(link, bg, state != 0, cache, position, rect);
  }
  (void)m;
}

void TsSpeedButton::PrepareCache() {
  TsCommonData* link = skinData_.get();
  link->InitCacheBmp24();
  vcl::TBitmap* cache = link->CacheBitmap.get();
  cache->Canvas()->SetFont(Font());
  TsBackgroundRequest request;
  RequestCtrlBackground(request, Parent(), false);
  TsBackgroundInfo bg;
  BgRequestToBgInfo(request, bg);
  // A ready background whose bitmap is empty cannot be copied: composition stops and CacheStale
  // stays set.
  if (bg.Ready && bg.Bitmap && bg.Bitmap->Width() == 0) return;
  TsSkinManager* m = link->GetSkinManager();
  const int32_t W = Width(), H = Height();
  HDC cacheDC = cache->Canvas()->Handle();
  // The parent's image is copied from the button's own position within it; without one, the
  // background's fill colour is used.
  auto copyBackground = [&] {
    if (bg.Ready && bg.Bitmap)
      BitBlt(cacheDC, 0, 0, W, H, bg.Bitmap->Canvas()->Handle(), bg.X + Left(), bg.Y + Top(), SRCCOPY);
    else
      PaintSolidRect(cacheDC, vcl::TRect{0, 0, W, H}, vcl::TColor(bg.FillColor));
  };
  if (buttonStyle_ == vcl::tbsSeparator) {
    copyBackground();
  } else if (buttonStyle_ == vcl::tbsDivider) {
    copyBackground();
    int divider = m->FindSectionIndex("DIVIDER");
    int mask = m->IsSectionIndexValid(divider) ? m->Sections[size_t(divider)].BorderIndex : -1;
    if (m->IsMaskIndexValid(mask)) {
      int32_t fw = 0, fh = 0;
      m->MaskFrameSize(mask, fw, fh);
      TsBackgroundInfo self;
      FillBmpBgInfo(cache, 0, 0, self);
      // The divider's mask is centred across the button. Example: W 10 and fw 2 give the strip
      // from x 4 to 6.
      PaintSlicedMask(cache, vcl::TRect{(W - fw) / 2, 0, (W + fw) / 2, H}, false, self, m->Masks[size_t(mask)], 0,
                      false);
    }
  } else {
    const int32_t state = CurrentState();
    const vcl::TRect main{0, 0, W - ArrowWidth(), H};
    PaintPart(main, state, vcl::TPoint{Left(), Top()}, bg);
    if (drawOverBorder_) PaintTransparentCorners(link, state);
    PaintCaption();
    PaintGlyph(nullptr);
    if (!drawOverBorder_ && m->IsMaskIndexValid(link->BorderMaskIndex)) {
      TsBackgroundInfo self;
      FillBmpBgInfo(cache, 0, 0, self);
      PaintSlicedMask(cache, main, false, self, m->Masks[size_t(link->BorderMaskIndex)], state, false);
    }
    if (buttonStyle_ == vcl::tbsDropDown) {
      // The arrow part looks pressed while its menu is shown or the button is down, hot while
      // hovered, and normal otherwise.
      const int32_t a = (menuShown_ && dropdownMenu_) || Down() || state_ == vcl::bsDown || state_ == vcl::bsExclusive
                            ? 2
                        : link->InHotState() ? 1
                                             : 0;
      // The arrow part is the rightmost 16 pixels, the same width SetButtonStyle adds.
      const vcl::TRect arrowPart{W - 16, 0, W, H};
      PaintPart(arrowPart, a, vcl::TPoint{Left() + W - 16, Top()}, bg);
      if (!drawOverBorder_ && m->IsMaskIndexValid(link->BorderMaskIndex)) {
        TsBackgroundInfo self;
        FillBmpBgInfo(cache, 0, 0, self);
        PaintSlicedMask(cache, arrowPart, false, self, m->Masks[size_t(link->BorderMaskIndex)], a, false);
      }
      int glyphMask = m->CommonIndexes.ScrollBtnGlyphMasks[1];
      if (m->IsMaskIndexValid(glyphMask)) {
        const TsMaskData& mask = m->Masks[size_t(glyphMask)];
        const int32_t fw = MaskFrameWidth(mask), fh = MaskFrameHeight(mask);
        TsBackgroundInfo self;
        FillBmpBgInfo(cache, 0, 0, self);
        // The arrow glyph is centred within the 16-pixel part, one pixel to the right, in the
        // part's own state.
        PaintMaskGlyph(cache, vcl::TPoint{(16 - fw) / 2 + W - 16 + 1, (H - fh) / 2}, a, self, mask, kGlyphNormal);
      }
    }
  }
  if (!Enabled()) {
    TsBackgroundInfo parent;
    link->GetParentBgInfo(parent);
    ApplyDisabledKind(cache, disabledKind_, Parent(), vcl::TPoint{Left(), Top()}, parent);
  }
  // The handler may free the button, and its cache with it: the callers end with it.
  if (!vcl::FireEventWatching(OnPaint, {AliveFlag()}, this, cache)) return;
  // Only a completed composition clears CacheStale and records the snapshots that Paint compares
  // against.
  link->CacheStale = false;
  lastState_ = CurrentState();
  lastEnabled_ = Enabled();
}

void TsSpeedButton::PaintUnskinned() {
  if (buttonStyle_ == vcl::tbsSeparator) return;
  if (buttonStyle_ == vcl::tbsDivider) {
    // A divider is drawn as a sunken line two pixels wide in the middle of the button.
    RECT r{Width() / 2 - 1, 0, Width() / 2 + 1, Height()};
    DrawEdge(Canvas()->Handle(), &r, BDR_SUNKENOUTER, BF_RECT);
    return;
  }
  if (HasListImage() && (!Glyph() || Glyph()->Empty())) {
    // The base class knows only its own glyph: frame and caption come from it, the list's
    // image is laid on top.
    vcl::TSpeedButton::Paint();
    PaintGlyph(Canvas());
  } else {
    vcl::TSpeedButton::Paint();
  }
  if (buttonStyle_ == vcl::tbsDropDown) {
    RECT part{Width() - 16, 0, Width(), Height()};
    const bool pressed = menuShown_ || Down() || state_ == vcl::bsDown || state_ == vcl::bsExclusive;
    HDC dc = Canvas()->Handle();
    // A flat button shows the arrow part's edge only when pressed or hovered; otherwise a
    // push-button frame is always drawn.
    if (Flat()) {
      if (pressed || MouseInControl()) DrawEdge(dc, &part, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    } else {
      DrawFrameControl(dc, &part, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    }
    // A 5-pixel triangle centred in the arrow part, shifted by one pixel when pressed. Example:
    // Width 76, Height 22 gives x = 65 and y = 8.
    const int32_t x = (16 - 5) / 2 + Width() - 16 + (pressed ? 1 : 0);
    const int32_t y = (Height() - 5) / 2 + (pressed ? 1 : 0);
    POINT arrow[3] = {{x, y}, {x + 5, y}, {x + 2, y + 5}};
    Canvas()->Brush()->SetColor(vcl::clBtnText);
    Canvas()->Pen()->SetColor(vcl::clBtnText);
    Polygon(dc, arrow, 3);
  }
}

void TsSpeedButton::Paint() {
  TsCommonData* link = skinData_.get();
  TsSkinManager* m = link->GetSkinManager();
  // A non-positive section index while the manager is active means the indexes have not been
  // resolved yet, so they are resolved before the skinned check.
  if (m && m->SkinData()->Active && link->SectionIndex <= 0) link->ResolveSkinIndexes();
  if (!link->IsSkinned()) {
    PaintUnskinned();
    return;
  }
  if (Width() <= 0 || Height() <= 0) return;
  vcl::TBitmap* source = nullptr;
  // While a fade runs, its current frame is shown, provided it was made for the present width.
  if (animTimer_ && animTimer_->Enabled() && animTimer_->AnimFrame && animTimer_->AnimFrame->Width() == Width()) {
    source = animTimer_->AnimFrame.get();
  } else {
    // Recomposition is forced by a change of Down, state or Enabled, by a partly hidden button, or
    // by a missing or mis-sized cache.
    link->CacheStale = link->CacheStale || Down() != lastDown_ || link->PartlyHidden ||
                       CurrentState() != lastState_ || Enabled() != lastEnabled_ || !link->CacheBitmap ||
                       link->CacheBitmap->Width() != Width() || link->CacheBitmap->Height() != Height();
    lastDown_ = Down();
    link->PartlyHidden = link->ShowsParentImage();
    if (link->CacheStale) {
      lastGlyphCount_ = NumGlyphs();
      lastSpacing_ = Spacing();
    } else if (NumGlyphs() != lastGlyphCount_ || Spacing() != lastSpacing_) {
      lastGlyphCount_ = NumGlyphs();
      lastSpacing_ = Spacing();
      link->CacheStale = true;
    }
    // With ParentImageForced the cache is copied as it stands, without being composed again.
    if (link->CacheStale && !link->ParentImageForced) {
      const std::shared_ptr<const bool> alive = AliveFlag();
      PrepareCache();
      if (!*alive) return;
    }
    source = link->CacheBitmap.get();
  }
  BitBlt(Canvas()->Handle(), 0, 0, Width(), Height(), source->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsSpeedButton::UpdateView() {
  // No drawing while creating, loading or being destroyed, nor without a visible button on a
  // parent that has a window.
  if (ControlState().Contains(vcl::csCreating) || IsLoading(this) || IsDestroying(this) || !Parent() || !Visible() ||
      !Parent()->HandleAllocated())
    return;
  TsCommonData* link = skinData_.get();
  // Unskinned or at design time, drawing goes through Repaint and so through Paint.
  if (!link->IsSkinned() || IsDesigning(this)) {
    Repaint();
    return;
  }
  if (link->CacheStale || !link->CacheBitmap || link->CacheBitmap->Width() != Width()) {
    // OnPaint may free the button: the view is then shown no more.
    const std::shared_ptr<const bool> alive = AliveFlag();
    PrepareCache();
    if (!*alive) return;
  }
  vcl::TBitmap* source = animTimer_ && animTimer_->Enabled() && animTimer_->AnimFrame &&
                                 animTimer_->AnimFrame->Width() == Width()
                             ? animTimer_->AnimFrame.get()
                             : link->CacheBitmap.get();
  HDC dc = Canvas()->Handle();
  if (ControlState().Contains(vcl::csPaintCopy)) {
    // A paint-copy request (set while a neighbour paints this button into its own image) gets only
    // the button's own picture.
    BitBlt(dc, 0, 0, Width(), Height(), source->Canvas()->Handle(), 0, 0, SRCCOPY);
  } else {
    // The siblings go onto a copy of the image, not into the cache: the cache stays the
    // button's own picture (a label that moves or changes leaves nothing behind in it), and the
    // screen shows what a full repaint of the parent shows, in one copy without flicker.
    auto shown = CreateBmp24(Width(), Height());
    BitBlt(shown->Canvas()->Handle(), 0, 0, Width(), Height(), source->Canvas()->Handle(), 0, 0, SRCCOPY);
    PaintOverlappingSiblings(shown->Canvas());
    BitBlt(dc, 0, 0, Width(), Height(), shown->Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  GdiFlush();
}

void TsSpeedButton::PaintOverlappingSiblings(vcl::TCanvas* canvas) {
  vcl::TWinControl* parent = Parent();
  if (!parent || !canvas) return;
  // Only the windowless controls above the button in the parent's order: those the parent
  // paints after it (windowed ones show through their own windows).
  bool above = false;
  const vcl::TRect own = BoundsRect();
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* sibling = parent->Controls(i);
    if (sibling == this) {
      above = true;
      continue;
    }
    if (!above || !sibling->Visible() || dynamic_cast<vcl::TWinControl*>(sibling)) continue;
    const vcl::TRect r = sibling->BoundsRect();
    RECT overlap{};
    if (!IntersectRect(&overlap, &own, &r)) continue;
    HDC dc = canvas->Handle();
    const int saved = SaveDC(dc);
    // The canvas is locked while the sibling paints into its DC.
    canvas->Lock();
    {
      // The sibling is in the paint-copy state only for this block.
      vcl::TControlStateScope copy(sibling, vcl::csPaintCopy);
      // Moves the origin so the sibling's own (0, 0) lands at its place in the button's image.
      // Example: button at (10, 10) and sibling at (30, 12) give an offset of (-20, -2), so (0, 0)
      // is drawn at (20, 2).
      OffsetWindowOrgEx(dc, Left() - r.left, Top() - r.top, nullptr);
      // Clipped to the sibling's own size, in its coordinates.
      IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
      sibling->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    }
    canvas->Unlock();
    RestoreDC(dc, saved);
  }
}

// ---- Animation ----

void TsSpeedButton::RepaintWithAnimation(bool halve, TacAnimatEvent event) {
  TsCommonData* link = skinData_.get();
  TsSkinManager* m = link->GetSkinManager();
  const bool animate = IsAnimEventEnabled(event, animatEvents_, m);
  const bool fading = link->IsSkinned() && m->Sections[size_t(link->SectionIndex)].FadingEnabled;
  // The cache still holds what the screen shows: it is the animation's first image.
  const bool cacheShown = link->CacheBitmap && link->CacheBitmap->Width() == Width() && Width() > 0;
  // Both ways compose the cache, whose OnPaint may free the button.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (animate && !GlobalSkinChanging && fading && !NoFading && cacheShown) {
    link->CacheStale = true;
    StartAnimation(halve);
  } else {
    link->CacheStale = true;
    StopAnimation();
    UpdateView();
  }
  // The glow is updated only if composing did not free the button.
  if (*alive) link->UpdateGlowEffect(false, nullptr);
}

void TsSpeedButton::StartAnimation(bool halve) {
  if (IsDesigning(this)) return;
  TsCommonData* link = skinData_.get();
  // An interrupted fade carries its unfinished steps over. Example: 10 steps stopped at step 7
  // leaves 3, and the new timer starts at step 3, or at its own step count if that is lower.
  int32_t remaining = 1;
  if (animTimer_) {
    remaining = std::max(1, animTimer_->AnimSteps - animTimer_->AnimStepNo);
    StopAnimation();
  }
  TsSkinManager* m = link->GetSkinManager();
  if (!m || !m->IsSectionIndexValid(link->SectionIndex) || !m->Sections[size_t(link->SectionIndex)].FadingEnabled ||
      NoFading)
    return;
  animTimer_ = new TsAnimTimer(nullptr);
  animTimer_->SetEnabled(false);
  animTimer_->BindSkinData(link);
  // A halved animation (press and release) runs with half the steps.
  if (halve) animTimer_->AnimSteps /= 2;
  animTimer_->AnimStepNo = std::min(remaining, std::max(1, animTimer_->AnimSteps));
  // The old picture is copied out before PrepareCache overwrites the cache with the new state; the
  // fade runs from this copy to the cache.
  animTimer_->AnimFrom = CreateBmp24(Width(), Height());
  BitBlt(animTimer_->AnimFrom->Canvas()->Handle(), 0, 0, Width(), Height(), link->CacheBitmap->Canvas()->Handle(), 0,
         0, SRCCOPY);
  const std::shared_ptr<const bool> alive = AliveFlag();
  PrepareCache();
  if (!*alive) return;
  PaintTransparentCorners(link, 1);
  animTimer_->SetEnabled(true);
  // The first step runs at once, so the change starts without waiting for the first timer tick.
  animTimer_->AnimStep();
}

void TsSpeedButton::StopAnimation() {
  if (!animTimer_) return;
  TsAnimTimer* timer = animTimer_;
  // The pointer is cleared before the timer is freed, so any call made meanwhile sees no
  // animation.
  animTimer_ = nullptr;
  timer->SetEnabled(false);
  const bool midway = timer->AnimStepNo != 0;
  delete timer;
  // A fade stopped midway leaves an in-between frame on screen, so the cache is composed again and
  // the button repainted.
  if (midway && !IsDestroying(this) && skinData_) {
    skinData_->CacheStale = true;
    if (Parent() && Parent()->HandleAllocated()) Repaint();
  }
}

// ---- Mouse ----

void TsSpeedButton::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  const bool hintsWereSuspended = HintsSuspended();
  SuspendHints();
  // Example: on a 76-pixel button a press at x 61 to 75 hits the arrow part; without OnClick, a
  // press anywhere opens the menu.
  const bool menuPath = button == vcl::mbLeft && Enabled() && buttonStyle_ == vcl::tbsDropDown && dropdownMenu_ &&
                        (x > Width() - 16 || !OnClick);
  if (!menuPath) {
    vcl::TSpeedButton::MouseDown(button, shift, x, y);
    return;
  }
  currentMenuButton = this;
  StopAnimation();
  if (menuOpen) {
    // Another button's menu holds the mouse, so no release comes here: a suppression this
    // press made is undone now.
    if (!hintsWereSuspended) RestoreHints();
    return;
  }
  menuOpen = true;
  menuShown_ = true;
  skinData_->CacheStale = true;
  // Without OnClick the whole button looks pressed while its menu is open.
  if (!OnClick) state_ = vcl::bsDown;
  // The button's OnPaint, or a click in its menu, may free it: the press then ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // Always resets the file-wide flags and the hints; menuShown_ is touched only if the button
  // still exists.
  auto menuClosed = [&] {
    menuOpen = false;
    currentMenuButton = nullptr;
    RestoreHints();
    if (*alive) menuShown_ = false;
  };
  UpdateView();
  if (!*alive) {
    menuClosed();
    return;
  }
  dropdownMenu_->SetPopupComponent(this);
  // The menu opens one pixel below the button's bottom-left corner.
  vcl::TPoint at = ClientToScreen(vcl::TPoint{0, Height() + 1});
  try {
    dropdownMenu_->Popup(at.x, at.y);
  } catch (...) {
    // The shared flags are reset even if the popup throws, so later presses can still open menus.
    menuClosed();
    throw;
  }
  // The menu's own loop took the release: hints come back here.
  menuClosed();
  if (!*alive) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  vcl::TPoint topLeft = ClientToScreen(vcl::TPoint{0, 0});
  RECT screen{topLeft.x, topLeft.y, topLeft.x + Width(), topLeft.y + Height()};
  // The menu's loop took the mouse, so a leave is sent here if the cursor is now outside the
  // button.
  if (!PtInRect(&screen, cursor)) Perform(vcl::CM_MOUSELEAVE, 0, 0);
  if (!*alive) return;
  if (!OnClick) state_ = vcl::bsUp;
  skinData_->CacheStale = true;
  UpdateView();
}

void TsSpeedButton::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // Hints come back on every release, not only on drop-down presses.
  RestoreHints();
  if (button == vcl::mbLeft && Enabled() && buttonStyle_ == vcl::tbsDropDown) {
    menuShown_ = false;
    if (currentMenuButton == this) currentMenuButton = nullptr;
  }
  vcl::TSpeedButton::MouseUp(button, shift, x, y);
}

// ---- Messages ----

void TsSpeedButton::WndProc(vcl::TMessage& message) {
  TsCommonData* link = skinData_.get();
  if (IsCommonSkinCommand(message) &&
      AnswerSkinCommand(this, message, link,
                        {.SkinSet = {.After =
                                         [&](bool) {
                                           if (link->IsSkinned()) SetControlStyle(ControlStyle().Include(vcl::csOpaque));
                                           Invalidate();
                                           return true;
                                         }},
                         .SkinRemoved = {.After =
                                             [this](bool) {
                                               SetControlStyle(ControlStyle().Exclude(vcl::csOpaque));
                                               if (Visible()) Repaint();
                                               return false;
                                             },
                                         .WhileDestroying = false},
                         .SkinRefresh = {.After = [this](bool) {
                           if (Visible()) Repaint();
                           return true;
                         }}}))
    return;
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      case cmdRepaint:
        // While an update is held, cmdRepaint releases it and ends here; otherwise it goes on to
        // the shared handling.
        if (link->IsUpdating()) {
          link->UpdatePending = false;
          UpdateView();
          return;
        }
        break;
      case cmdUpdateImage: {
        link->UpdatePending = false;
        link->CacheStale = true;
        // Composing the image runs OnPaint, which may free the button.
        const std::shared_ptr<const bool> alive = AliveFlag();
        UpdateView();
        if (!*alive) return;
        break;
      }
    }
  }
  // Unskinned or not ready to paint: the hover flag and the enter and leave events are still kept,
  // then the base class handles the message.
  if (!ControlReadyToPaint(this) || !link->IsSkinned(false)) {
    if (message.Msg == vcl::CM_MOUSEENTER && Enabled() && !IsDesigning(this)) {
      link->MouseOver = true;
      // The handler may free the button: the message ends with it.
      if (!vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)) return;
    } else if (message.Msg == vcl::CM_MOUSELEAVE && Enabled() && !IsDesigning(this)) {
      link->MouseOver = false;
      // The handler may free the button: the message ends with it.
      if (!vcl::FireEventWatching(OnMouseLeave, {AliveFlag()}, this)) return;
      // A button pressed but not held down springs back up when the mouse leaves.
      if (state_ == vcl::bsDown && !Down()) state_ = vcl::bsUp;
    }
    vcl::TSpeedButton::WndProc(message);
    return;
  }
  if (message.Msg == SM_ALPHACMD) {
    switch (AlphaCommand(message)) {
      case cmdGetStale:
        message.Result = link->UpdatePending ? 1 : 0;
        return;
      case cmdResetSection:
        UpdateView();
        return;
      case cmdStopFade:
        StopAnimation();
        return;
    }
  }
  switch (message.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
      if (Visible()) link->CacheStale = true;
      break;
    case WM_ERASEBKGND:
      // Erasing is swallowed: the opaque cache covers the whole rectangle.
      return;
    case WM_LBUTTONUP:
      // A release during a fade ends it at once and shows the final picture.
      if (!IsDesigning(this) && animTimer_ && animTimer_->Enabled()) {
        StopAnimation();
        const std::shared_ptr<const bool> alive = AliveFlag();
        PrepareCache();
        if (!*alive) return;
        UpdateView();
        if (!*alive) return;
      }
      break;
    case vcl::CM_TEXTCHANGED:
      // With the caption shown, new text is recomposed and shown here without the base handling; a
      // hidden caption goes on to it.
      if (showCaption_) {
        link->CacheStale = true;
        UpdateView();
        return;
      }
      break;
    case vcl::CM_MOUSEENTER:
      // OnMouseEnter fires before the hover state changes; the base class gets the message only
      // when the button was not already hot.
      if (Enabled() && !MouseInControl() && !IsDesigning(this)) {
        // The handler may free the button: the message ends with it.
        if (!vcl::FireEventWatching(OnMouseEnter, {AliveFlag()}, this)) return;
        if (!link->MouseOver) {
          link->MouseOver = true;
          vcl::TSpeedButton::WndProc(message);
          RepaintWithAnimation(false, aeMouseEnter);
          return;
        }
      }
      break;
    case vcl::CM_MOUSELEAVE:
      // Mirrors the enter case; a hidden button only marks its cache stale, to be recomposed when
      // it is next shown.
      if (Enabled() && link->MouseOver) {
        // The handler may free the button: the message ends with it.
        if (!vcl::FireEventWatching(OnMouseLeave, {AliveFlag()}, this)) return;
        link->MouseOver = false;
        if (state_ == vcl::bsDown && !Down()) state_ = vcl::bsUp;
        vcl::TSpeedButton::WndProc(message);
        if (Visible())
          RepaintWithAnimation(false, aeMouseLeave);
        else
          link->CacheStale = true;
        return;
      }
      break;
  }
  PreprocessControlMessage(message, link);
  // The message may reach OnClick, OnMouseUp or a paint handler, which may free the button.
  const std::shared_ptr<const bool> alive = AliveFlag();
  vcl::TSpeedButton::WndProc(message);
  if (!*alive) return;
  switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Press and release use the halved fade.
      if (!IsDesigning(this) && !IsDestroying(this)) RepaintWithAnimation(true, aeMouseDown);
      break;
    case WM_LBUTTONUP:
      if (!IsDesigning(this) && !IsDestroying(this)) RepaintWithAnimation(true, aeMouseUp);
      break;
    case WM_CANCELMODE:
      // Cancel-mode ends a press without a release, so hints are restored here.
      RestoreHints();
      break;
    case vcl::CM_VISIBLECHANGED:
      link->MouseOver = false;
      break;
    case vcl::CM_ENABLEDCHANGED:
      if (Visible() || IsDesigning(this)) {
        link->CacheStale = true;
        // While loading, only the stale flag is set; the picture is composed when the button is
        // first shown.
        if (!IsLoading(this)) UpdateView();
      }
      break;
    case vcl::CM_BUTTONPRESSED:
      link->CacheStale = true;
      UpdateView();
      break;
  }
}

VCL_PUBLISHED(TsSpeedButton, p) {
  using C = TsSpeedButton;
  // Defaults listed here (DrawOverBorder true, ShowCaption true, ImageIndex -1, centred alignment)
  // are the values that are not stored in form data.
  p.Set("AnimatEvents", &C::AnimatEvents, &C::SetAnimatEvents, AnimatEventNames, DefaultAnimatEvents)
      .Enum("Alignment", &C::Alignment, &C::SetAlignment, AlignmentNames, vcl::taCenter)
      .Integer("Blend", &C::Blend, &C::SetBlend, 0)
      .Enum("ButtonStyle", &C::ButtonStyle, &C::SetButtonStyle,
            {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"}, vcl::tbsButton)
      .Set("DisabledGlyphKind", &C::DisabledGlyphKind, &C::SetDisabledGlyphKind, {"dgBlended", "dgGrayed"},
           TsDisabledGlyphKind{dgBlended})
      .Set("DisabledKind", &C::DisabledKind, &C::SetDisabledKind, DisabledKindNames, TsDisabledKind{dkBlended})
      .Component("DropdownMenu", &C::DropdownMenu, &C::SetDropdownMenu)
      .Bool("DrawOverBorder", &C::DrawOverBorder, &C::SetDrawOverBorder, true)
      .Bool("Grayed", &C::Grayed, &C::SetGrayed, false)
      .Integer("ImageIndex", &C::ImageIndex, &C::SetImageIndex, -1)
      .Component("Images", &C::Images, &C::SetImages)
      .Bool("Reflected", &C::Reflected, &C::SetReflected, false)
      .Bool("ShowCaption", &C::ShowCaption, &C::SetShowCaption, true)
      .Object("SkinData", &C::SkinData)
      .Enum("TextAlignment", &C::TextAlignment, &C::SetTextAlignment, AlignmentNames, vcl::taCenter)
      .Integer("TextOffset", &C::TextOffset, &C::SetTextOffset, 0)
      .Event("OnMouseEnter", &C::OnMouseEnter)
      .Event("OnMouseLeave", &C::OnMouseLeave)
      .Event("OnPaint", &C::OnPaint);
}

}  // namespace skin
