// TacDialogWnd: the frame image (section background and borders, title strip with icon and
// caption, title buttons) is composed off screen into the skin link's cache, which has the
// window's size; the frame strips are copied into the non-client area and the client part
// behind the children.
#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/fast_pixels.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/glowing_text.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_background.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/border_form.h"
#include "skin/forms/extended_border_image.h"
#include "skin/forms/form_skinning.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

namespace {

// The caption: one line, centred vertically, no prefix, ellipsis at the end.
constexpr int kInactiveGlyph = 2;

// Compares the class name without regard to case, so "Static" and "STATIC" both match; each char
// goes through uint8_t first because std::tolower takes only values an unsigned char can hold (or
// EOF).
bool IsLowerStatic(HWND wnd) {
  std::string name = GetWndClassName(wnd);
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(std::tolower(uint8_t(c))); });
  return name == "static";
}

}  // namespace

// Looks the name up in the skin's "GLOBALINFO" section. Without a manager the result is -1, so
// callers test it with IsMaskIndexValid before using it as an index.
int32_t TacDialogWnd::GlobalMask(const char* name) const {
  return Manager ? Manager->FindMaskIndexByName("GLOBALINFO", name) : -1;
}

// Returns the mask that the maximise button shows while the window is zoomed and the minimise
// button shows while it is iconic.
int32_t TacDialogWnd::RestoreMask() const {
  int32_t mask = GlobalMask("BICONNORM");
  // The skin-wide mask comes first. Only when it is missing is the dialog's own section searched,
  // so a skin without a global restore glyph can still give the section one.
  if (Manager && !Manager->IsMaskIndexValid(mask) && SkinLink)
    mask = Manager->FindMaskIndex(SkinLink->SectionIndex, SkinLink->SkinSection(), "BICONNORM");
  return mask;
}

// ---- Title buttons ----

void TacDialogWnd::InitTitleButtons() {
  // Without "GLOBALINFO" nothing is changed, so the buttons keep the hit codes and masks they had
  // before.
  if (!Manager || Manager->FindSectionIndex("GLOBALINFO") < 0) return;
  MinButton.HitCode = kHitMinButton;
  MaxButton.HitCode = kHitMaxButton;
  CloseButton.HitCode = kHitClose;
  // Small masks are tried first. Help falls back to the big help mask; if the small close mask is
  // valid, the function stops here with every button marked small.
  if (SmallButtons()) {
    CloseButton.MaskIndex = GlobalMask("SICONCLOSE");
    MinButton.MaskIndex = GlobalMask("SICONMIN");
    MaxButton.MaskIndex = GlobalMask("SICONMAX");
    HelpButton.MaskIndex = GlobalMask("SICONHELP");
    if (!Manager->IsMaskIndexValid(HelpButton.MaskIndex)) HelpButton.MaskIndex = GlobalMask("BICONHELP");
    for (TitleButtonData* b : {&MinButton, &MaxButton, &CloseButton, &HelpButton}) b->BigIcon = false;
    // A skin without a small close glyph falls through, and all four buttons are reassigned the
    // big masks and marked big.
    if (Manager->IsMaskIndexValid(CloseButton.MaskIndex)) return;
  }
  const int32_t alone = GlobalMask("BICLOSEALONE");
  // The separate close glyph is used only for a lone close button, that is, with neither a
  // maximise nor a minimise box, and only when the skin has it.
  CloseButton.MaskIndex = !(Style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX)) && Manager->IsMaskIndexValid(alone)
                              ? alone
                              : GlobalMask("BICONCLOSE");
  MinButton.MaskIndex = GlobalMask("BICONMIN");
  MaxButton.MaskIndex = GlobalMask("BICONMAX");
  HelpButton.MaskIndex = GlobalMask("BICONHELP");
  for (TitleButtonData* b : {&MinButton, &MaxButton, &CloseButton, &HelpButton}) b->BigIcon = true;
}

// A bitmap mask holds its states side by side, so one state is Width / ImageCount; for example, 84
// pixels with 4 states gives 21. An invalid mask or a zero count falls back to 21, so that layout
// still leaves room.
int32_t TacDialogWnd::ButtonWidth(const TitleButtonData& button) const {
  if (!Manager || !Manager->IsMaskIndexValid(button.MaskIndex)) return 21;
  const TsMaskData& mask = Manager->Masks[size_t(button.MaskIndex)];
  if (mask.Image) return mask.ImageCount > 0 ? mask.Image->Width() / mask.ImageCount : 21;
  return MaskFrameWidth(mask);
}

// The bitmap holds two rows of glyphs, so a 42-pixel image gives a 21-pixel button. Masks without
// a bitmap measure their frame instead.
int32_t TacDialogWnd::ButtonHeight(int32_t maskIndex) const {
  if (!Manager || !Manager->IsMaskIndexValid(maskIndex)) return 21;
  const TsMaskData& mask = Manager->Masks[size_t(maskIndex)];
  if (mask.Image) return mask.Image->Height() / 2;
  return MaskFrameHeight(mask);
}

// Sums the button widths without the skin's gaps, so it can be smaller than the span that
// LayoutTitleButtons uses.
int32_t TacDialogWnd::ButtonsAreaWidth() const {
  if (!HasSysMenu()) return 0;
  int32_t width = ButtonWidth(CloseButton);
  if (HasMaxBox()) width += ButtonWidth(MaxButton);
  if (HasMinBox()) width += ButtonWidth(MinButton);
  if (HasHelpButton()) width += ButtonWidth(HelpButton);
  return width;
}

// Buttons are told apart by address, so only this dialog's own member buttons are ever swapped to
// the restore glyph.
int32_t TacDialogWnd::ShownMask(const TitleButtonData& button) const {
  if (&button == &MaxButton && IsZoomed(Wnd)) return RestoreMask();
  if (&button == &MinButton && IsIconic(Wnd)) return RestoreMask();
  return button.MaskIndex;
}

// The help button has no enabled state of its own and always counts as enabled.
bool TacDialogWnd::ButtonEnabled(const TitleButtonData& button) const {
  if (&button == &CloseButton) return CloseEnabled();
  if (&button == &MaxButton) return IsZoomed(Wnd) ? RestoreEnabled() : MaxEnabled();
  if (&button == &MinButton) return IsIconic(Wnd) ? RestoreEnabled() : MinEnabled();
  return true;
}

// Right-aligns the button at `right`. Its height comes from the mask actually shown, which can be
// the restore mask rather than the button's own.
void TacDialogWnd::LayoutTitleButton(TitleButtonData& button, int32_t maskIndex, int32_t right) {
  const TsSkinData* data = Manager ? Manager->SkinData() : nullptr;
  const int32_t height = ButtonHeight(maskIndex);
  const vcl::TRect m = GetShadowMargins();
  const bool zoomedInBorder = BorderForm && IsZoomed(Wnd);
  button.Rect.right = right;
  button.Rect.left = right - ButtonWidth(button);
  // With BiVAlign 1, big buttons hang from the top of the title strip, moved 3 pixels down when a
  // zoomed window has the border window.
  if (button.BigIcon && data && data->BiVAlign == 1) {
    button.Rect.top = m.top + (zoomedInBorder ? 3 : 0);
  } else {
    // Otherwise the button is centred in the band made of the system border and the caption; for
    // example, a border of 4, a caption of 24 and a height of 20 give (28 - 20) / 2 = 4, plus the
    // top shadow margin.
    button.Rect.top = (WndSysBorderWidth(true) + CaptionHeight(true) - height) / 2 + m.top;
    if (zoomedInBorder) button.Rect.top += WndBorderWidth(false) / 2;
    if (CenterMode() && data) button.Rect.top += data->CenterOffset;
  }
  button.Rect.bottom = button.Rect.top + height;
}

int32_t TacDialogWnd::LayoutTitleButtons() {
  const TsSkinData* data = Manager ? Manager->SkinData() : nullptr;
  // Gaps apply to big buttons, and to small ones that fell back to the big close mask.
  const bool gapped = !SmallButtons() || (Manager && CloseButton.MaskIndex == GlobalMask("BICONCLOSE"));
  const int32_t gap = gapped && data ? data->BiSpace : 0;
  // The cache width is used when a cache exists, because with the border window the cache is wider
  // than the window by the extended border and the shadow.
  const int32_t width = SkinLink && SkinLink->CacheBitmap ? SkinLink->CacheBitmap->Width() : Width;
  int32_t x = width - (data ? data->BiRight : 0) - GetShadowMargins().right - WndBorderWidth(true);
  // Every rect is cleared first, so a button that is not placed keeps an empty rect;
  // PaintButtonState skips empty rects, and hit tests find no such button.
  for (TitleButtonData* b : {&MinButton, &MaxButton, &CloseButton, &HelpButton}) b->Rect = vcl::TRect{};
  // Without a system menu, the returned right limit for the caption is the inner right edge
  // itself.
  if (!HasSysMenu()) return x;
  // Buttons with an invalid mask keep their place (21 pixels) and stay unpainted.
  auto place = [&](TitleButtonData& button) {
    LayoutTitleButton(button, ShownMask(button), x);
    x = button.Rect.left - gap;
  };
  place(CloseButton);
  if (HasMaxBox()) place(MaxButton);
  if (HasMinBox()) place(MinButton);
  if (HasHelpButton()) place(HelpButton);
  // Adding the gap back undoes the last step, so the result is the left edge of the leftmost
  // button. For example, width 400, BiRight 2, border 4: close spans 373..394, and the result is
  // 373.
  return x + gap;
}

void TacDialogWnd::PaintButtonState(TitleButtonData& button, int32_t maskIndex, bool enabled) {
  vcl::TBitmap* cache = SkinLink ? SkinLink->CacheBitmap.get() : nullptr;
  // Nothing is drawn with no cache, an invalid mask, or an empty rect (a button that was not laid
  // out).
  if (!Manager || !cache || !Manager->IsMaskIndexValid(maskIndex) || IsRectEmpty(&button.Rect)) return;
  // A negative state is stored back as 0, so the button is in its normal state from here on.
  if (button.State < 0) button.State = 0;
  // A disabled button, or a normal-state button of an inactive window, shows glyph 0 in the
  // inactive variant; hot and pressed looks still show on an inactive window.
  const bool inactive = !enabled || (button.State < 1 && !Active);
  TsBackgroundInfo self;
  // The cache itself is the background info, so the glyph blends over the title already painted
  // there.
  FillBmpBgInfo(cache, 0, 0, self);
  PaintMaskGlyph(cache, vcl::TPoint{button.Rect.left, button.Rect.top}, inactive ? 0 : button.State, self,
                 Manager->Masks[size_t(maskIndex)], inactive ? kInactiveGlyph : kGlyphNormal);
}

void TacDialogWnd::PaintTitleButtons() {
  // Laying out first keeps the rects in step with the current cache width before anything is
  // drawn.
  LayoutTitleButtons();
  if (!HasSysMenu()) return;
  // Close always paints its own mask, not ShownMask; only maximise and minimise swap to the
  // restore glyph.
  PaintButtonState(CloseButton, CloseButton.MaskIndex, CloseEnabled());
  if (HasMaxBox()) PaintButtonState(MaxButton, ShownMask(MaxButton), ButtonEnabled(MaxButton));
  if (HasMinBox()) PaintButtonState(MinButton, ShownMask(MinButton), ButtonEnabled(MinButton));
  if (HasHelpButton()) PaintButtonState(HelpButton, HelpButton.MaskIndex, true);
}

// Builds a button-sized image in `target` at its origin, such as a fade window uses, from a
// background plus the glyph for `state`.
void TacDialogWnd::PaintButtonImage(TitleButtonData& button, int32_t state, vcl::TBitmap* target) {
  vcl::TBitmap* cache = SkinLink ? SkinLink->CacheBitmap.get() : nullptr;
  if (!target || !cache || !Manager) return;
  const vcl::TRect& r = button.Rect;
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // The title without the button where it was saved, else the frame image, then the button's
  // mask in the state over it.
  HDC dc = target->Canvas()->Handle();
  // The saved title is used only while it is as wide as the cache. After a resize it would be out
  // of place, so the live frame image is copied instead, buttons included.
  if (TitleImage && TitleImage->Width() == cache->Width())
    BitBlt(dc, 0, 0, w, h, TitleImage->Canvas()->Handle(), r.left, r.top, SRCCOPY);
  else
    BitBlt(dc, 0, 0, w, h, cache->Canvas()->Handle(), r.left, r.top, SRCCOPY);
  const int32_t mask = ShownMask(button);
  // With no valid mask, the target keeps just the background.
  if (!Manager->IsMaskIndexValid(mask)) return;
  const bool inactive = !ButtonEnabled(button) || (state < 1 && !Active);
  TsBackgroundInfo self;
  FillBmpBgInfo(target, 0, 0, self);
  PaintMaskGlyph(target, vcl::TPoint{0, 0}, inactive ? 0 : state, self, Manager->Masks[size_t(mask)],
                 inactive ? kInactiveGlyph : kGlyphNormal);
}

void TacDialogWnd::RepaintTitleButton(int32_t code) {
  TitleButtonData* button = ButtonByCode(code);
  // A button with State -1 is skipped, as is any call before a skin link and manager exist or
  // after detaching.
  if (!button || button->State == -1 || !SkinLink || !Manager || Detached) return;
  // Fading needs a fresh cache to read from. With a stale or missing cache this branch is not
  // taken, and the frame is rebuilt below instead.
  if (Manager->GetAllowGlowing() && IsWindowVisible(Wnd) && !SkinLink->CacheStale && SkinLink->CacheBitmap) {
    // A fade window over the frame blends the new look in (or the hot one out); the frame image
    // keeps the button's normal look below it.
    if (button->State == 1)
      AnimateTitleButton(this, *button, 1, 10, true);
    else if (button->State == 2)
      AnimateTitleButton(this, *button, 2, 1, true);
    else
      AnimateTitleButton(this, *button, button->State, 10, false);
    return;
  }
  // A full render paints every button from its current State, which includes this one.
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap) {
    // The whole image is made again with every button in its present state.
    RenderFrameCache();
  } else {
    // A button lying over the icon area at the left is not repainted, neither into the cache nor
    // on screen.
    if (button->Rect.left <= WndBorderWidth(true) + GetSystemMetrics(SM_CXSMICON)) return;
    vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
    const int32_t w = button->Rect.right - button->Rect.left, h = button->Rect.bottom - button->Rect.top;
    // The source x is aligned by the right edge, because buttons are anchored to the right. For
    // example, a 500-wide title image, a 480-wide cache and a button at 400 read from x = 420.
    if (TitleImage)
      BitBlt(cache->Canvas()->Handle(), button->Rect.left, button->Rect.top, w, h, TitleImage->Canvas()->Handle(),
             TitleImage->Width() + button->Rect.left - cache->Width(), button->Rect.top, SRCCOPY);
    int32_t mask = ShownMask(*button);
    bool enabled = ButtonEnabled(*button);
    // While iconic, the maximise button shows the maximise glyph rather than restore, enabled by
    // MaxEnabled, because the minimise button is the one that restores.
    if (button == &MaxButton && IsIconic(Wnd)) {
      mask = GlobalMask("BICONMAX");
      if (!Manager->IsMaskIndexValid(mask)) mask = Manager->FindMaskIndex(SkinLink->SectionIndex, SkinLink->SkinSection(), "BICONMAX");
      enabled = MaxEnabled();
    }
    PaintButtonState(*button, mask, enabled);
  }
  // A hidden window has only its cache updated; the screen is left alone.
  if (!IsWindowVisible(Wnd)) return;
  // With the border window the frame is on the layered window, so copying to the dialog's window
  // DC would draw into a region that only holds the client area.
  if (BorderForm) {
    // The border window shows the frame: it shows the image again.
    BorderForm->UpdateLayeredBorder(true, 255);
    return;
  }
  // Without the border window the cache has the window's size, so window-DC coordinates equal
  // cache coordinates and the button rect is used unchanged on both sides.
  HDC dc = GetWindowDC(Wnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  const vcl::TRect& r = button->Rect;
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, SkinLink->CacheBitmap->Canvas()->Handle(), r.left,
         r.top, SRCCOPY);
  RestoreDC(dc, saved);
  ReleaseDC(Wnd, dc);
}

// Computed from system metrics and skin offsets, not from the icon, so the rect is the same with
// or without an icon; callers check IconHandle themselves.
vcl::TRect TacDialogWnd::TitleIconRect() const {
  const TsSkinData* data = Manager ? Manager->SkinData() : nullptr;
  const int32_t cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  vcl::TRect r{};
  const vcl::TRect m = GetShadowMargins();
  r.left = WndBorderWidth(true) + (data ? data->BiLeft : 0) + m.left;
  r.right = r.left + cx;
  r.top = (WndSysBorderWidth(true) + CaptionHeight(true) - cy) / 2 + m.top;
  if (CenterMode() && data) r.top += data->CenterOffset;
  r.bottom = r.top + cy;
  return r;
}

// ---- The frame image ----

void TacDialogWnd::PaintCaptionText() {
  const int32_t caption = CaptionHeight(true);
  vcl::TBitmap* cache = SkinLink ? SkinLink->CacheBitmap.get() : nullptr;
  // A window without a caption, and not iconic, gets no title strip, icon or text.
  if (caption == 0 || !Manager || !cache) return;
  const TsSkinData* data = Manager->SkinData();
  const vcl::TRect m = GetShadowMargins();
  // The text band uses the platform border rather than the skin's, plus the caption and the top
  // shadow margin.
  const int32_t titleBottom = WndSysBorderWidth(false) + caption + m.top;
  const int32_t title = Manager->FindSectionIndex("FORMTITLE");
  // A centred title lies over the border image, which draws the whole title strip.
  if (Manager->IsSectionIndexValid(title) && !CenterMode()) {
    // An iconic window is its title only, so the strip runs down to the bottom margin of the
    // cache.
    const vcl::TRect strip{m.left, m.top, cache->Width() - m.right,
                           IsIconic(Wnd) ? cache->Height() - m.bottom : titleBottom};
    TsBackgroundInfo self;
    FillBmpBgInfo(cache, 0, 0, self);
    PaintSectionItem(title, "FORMTITLE", self, -1, -1, Manager, cache, vcl::TPoint{strip.left, strip.top}, strip,
                     Active ? 1 : 0, true);
  }
  HDC dc = cache->Canvas()->Handle();
  const vcl::TRect icon = TitleIconRect();
  if (IconHandle) {
    const int32_t cx = icon.right - icon.left, cy = icon.bottom - icon.top;
    // LR_COPYFROMRESOURCE picks the resource image nearest the small size. If that fails, a plain
    // stretched copy is made; if both fail, the shared application icon is drawn.
    auto* copy = static_cast<HICON>(CopyImage(IconHandle, IMAGE_ICON, cx, cy, LR_COPYFROMRESOURCE));
    if (!copy) copy = static_cast<HICON>(CopyImage(IconHandle, IMAGE_ICON, cx, cy, 0));
    HICON shown = copy ? copy : LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    DrawIconEx(dc, icon.left, icon.top, shown, cx, cy, 0, nullptr, DI_NORMAL);
    // Only the copy is destroyed; the icon from LoadIcon is shared and stays.
    if (copy) DestroyIcon(copy);
  }

  vcl::TCanvas* canvas = cache->Canvas();
  // When no caption font is made, the canvas keeps the font it had.
  if (HFONT font = CreateCaptionFont()) canvas->Font()->SetHandle(font);
  // The caption ends before the leftmost title button, gaps and right margin included.
  vcl::TRect r{};
  // The text starts after the border, the icon (when there is one), BiLeft, the left margin and 4
  // pixels; for example, 4 + 16 + 2 + 0 + 4 = 26.
  r.left = WndBorderWidth(true) + (IconHandle ? icon.right - icon.left : 0) + (data ? data->BiLeft : 0) + m.left + 4;
  r.top = m.top + 2;
  // This also lays the buttons out again, so their rects match the strip being drawn.
  r.right = LayoutTitleButtons() - 6;
  r.bottom = titleBottom;
  if (CenterMode() && data) OffsetRect(&r, 0, data->CenterOffset);
  // A title too narrow for any text, squeezed by the buttons, is left without text.
  if (r.right <= r.left || r.bottom <= r.top) return;
  const bool hasCaptionSection = Manager->IsSectionIndexValid(CaptionIndex);
  // Text needs a section for its colours: the caption section, or else the title section.
  if (!hasCaptionSection && !Manager->IsSectionIndexValid(title)) return;
  const std::u16string text = GetWindowTextWide(Wnd);
  vcl::TSize size{0, 0};
  GetTextExtentOf(canvas, text, size);
  // Centres one line of text in the band; for example, top 2, bottom 30 and a text height of 16
  // give 8..24.
  r.top += (r.bottom - r.top - size.cy) / 2;
  r.bottom = r.top + size.cy;
  // A clear brush stops text output from filling its box over the painted title.
  canvas->Brush()->SetStyle(vcl::bsClear);
  // Without a caption section, the title section supplies a glow, sized and coloured by the active
  // or inactive values; a size of 0 draws no glow.
  if (!hasCaptionSection) {
    const TsGeneralData& section = Manager->Sections[size_t(title)];
    const int32_t glow = Active ? section.HotGlowSize : section.GlowSize;
    if (glow != 0) {
      std::unique_ptr<vcl::TBitmap> glowMask;
      DrawGlowingText(cache, text, r, glowMask, vcl::TColor(Active ? section.HotGlowColor : section.GlowColor),
                      glow, 0, kCaptionTextFlags);
    }
  } else {
    vcl::TRect box = r;
    // DT_CALCRECT only measures. The box is then grown by 4 and 2 pixels so that the caption
    // section's plate frames the text.
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), int(text.size()), &box, kCaptionTextFlags | DT_CALCRECT);
    InflateRect(&box, 4, 2);
    TsBackgroundInfo self;
    FillBmpBgInfo(cache, 0, 0, self);
    PaintSectionItem(CaptionIndex, "CAPTION", self, -1, -1, Manager, cache, vcl::TPoint{box.left, box.top}, box,
                     Active ? 1 : 0, true);
  }
  // The same section that painted the plate, or gave the glow, gives the text colours.
  WriteSectionText(canvas, text, true, Manager, Active, hasCaptionSection ? CaptionIndex : title, kCaptionTextFlags, r);
}

void TacDialogWnd::SaveTitleImage() {
  vcl::TBitmap* cache = SkinLink ? SkinLink->CacheBitmap.get() : nullptr;
  if (!cache) return;
  // The whole title strip, the shadow above it included, so that a button's background comes
  // back from it; with the border window it keeps the alpha the layered window shows.
  const int32_t rows =
      std::min(cache->Height(), WndSysBorderWidth(true) + CaptionHeight(true) + GetShadowMargins().top);
  const vcl::TPixelFormat format = BorderForm ? vcl::pf32bit : vcl::pf24bit;
  // The bitmap is made again only when its width, height or pixel format no longer matches;
  // otherwise it is reused.
  if (!TitleImage || TitleImage->Width() != cache->Width() || TitleImage->Height() != rows ||
      TitleImage->PixelFormat() != format)
    TitleImage = BorderForm ? CreateBmp32(cache->Width(), rows) : CreateBmp24(cache->Width(), rows);
  BitBlt(TitleImage->Canvas()->Handle(), 0, 0, cache->Width(), rows, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TacDialogWnd::ComposeBorderImage(const vcl::TRect& frame) {
  // Called only from RenderFrameCache with the border window set, after the skin link and manager
  // were checked there.
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  vcl::TBitmap* image = Active ? Manager->ShadowActive.get() : Manager->ShadowInactive.get();
  BorderForm->BorderImage = image;
  // Outside centre mode, or without a shadow image, the frame is finished by composing the shadow
  // band around it.
  if (!CenterMode() || !image || image->Empty()) {
    const int32_t title = Manager->FindSectionIndex("FORMTITLE");
    // The title's corners come from the title section only where it painted the title.
    const int32_t titleMask = Manager->IsSectionIndexValid(title) && CaptionHeight(true) != 0
                                  ? Manager->FindMaskIndex(title, "FORMTITLE", "BORDERSMASK")
                                  : -1;
    ComposeShadowBand(cache, frame, image, GetShadowMargins(), Manager, titleMask, SkinLink->BorderMaskIndex);
    return;
  }
  // GDI batches drawing, so it is flushed before pixels are written directly.
  GdiFlush();
  // The frame area is made fully opaque before the border image is composed over it.
  SetRectAlpha32(cache, frame, 255);
  ComposeCentredBorder(cache, image, Manager);
  // The caption is written over the border image; the pixels it changes keep the image's alpha,
  // so that the text shows through the layered window as the title below it does.
  const int32_t stripHeight =
      std::min(cache->Height(), WndSysBorderWidth(false) + CaptionHeight(true) + GetShadowMargins().top);
  if (stripHeight <= 0) return;
  // A snapshot of the strip before the caption is drawn keeps the alpha that the border image gave
  // it.
  auto strip = CreateBmp32(cache->Width(), stripHeight);
  BitBlt(strip->Canvas()->Handle(), 0, 0, cache->Width(), stripHeight, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
  PaintCaptionText();
  // The caption drawing is flushed before its pixels are compared by scan line.
  GdiFlush();
  // A pixel the text changed keeps its new colour but takes the snapshot's alpha; for example,
  // 0x80102030 drawn to 0x00FFFFFF becomes 0x80FFFFFF. Unchanged pixels are left alone.
  for (int32_t y = 0; y < stripHeight; ++y) {
    auto* out = static_cast<uint32_t*>(cache->ScanLine(y));
    const auto* in = static_cast<const uint32_t*>(strip->ScanLine(y));
    for (int32_t x = 0; x < cache->Width(); ++x)
      if (out[x] != in[x]) out[x] = (out[x] & 0x00FFFFFF) | (in[x] & 0xFF000000);
  }
}

void TacDialogWnd::RenderFrameCache() {
  // Does nothing after detaching, and nothing without a skin link or manager.
  if (!SkinLink || !Manager || Detached) return;
  RefreshGeometry();
  const vcl::TRect m = GetShadowMargins();
  const bool iconic = IsIconic(Wnd) != FALSE;
  int32_t w = std::max<int32_t>(Width, 0), h = std::max<int32_t>(Height, 0);
  if (BorderForm) {
    // The frame image holds the wide frame and the shadow around the window.
    h += ExtTitleExcess() + ExtBorderExcess() + m.top + m.bottom;
    if (!iconic) w += 2 * ExtBorderExcess() + m.left + m.right;
    w = std::max<int32_t>(w, 0);
    h = std::max<int32_t>(h, 0);
  }
  if (!SkinLink->CacheBitmap) {
    SkinLink->CacheBitmap = BorderForm ? CreateBmp32(w, h) : CreateBmp24(w, h);
    // A new bitmap has no image yet, so it must be painted even if it was never marked stale.
    SkinLink->CacheStale = true;
  }
  // A fresh cache is kept as it is; size changes reach it only through a handler that marks it
  // stale.
  if (!SkinLink->CacheStale) return;
  // Every rebuild also asks PaintNonClient to work out the window region again.
  RegionChanged = true;
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  const vcl::TPixelFormat format = BorderForm ? vcl::pf32bit : vcl::pf24bit;
  if (cache->PixelFormat() != format) cache->SetPixelFormat(format);
  cache->SetSize(w, h);
  vcl::TRect background{m.left, m.top, w - m.right, h - m.bottom};
  // An iconic window is its title only.
  if (iconic)
    background.bottom = std::min(h, WndSysBorderWidth(false) + CaptionHeight(true) + m.top - m.bottom + 1);
  // With an invalid section or an empty size nothing is painted, yet the cache is still marked
  // fresh below.
  if (Manager->IsSectionIndexValid(SkinLink->SectionIndex) && w > 0 && h > 0) {
    if (BorderForm) {
      // The shadow around the frame starts see-through.
      GdiFlush();
      // Everything starts with alpha 0, so only what is painted later, or made opaque by the
      // border composing, shows on the layered window.
      SetRectAlpha32(cache, vcl::TRect{0, 0, w, h}, 0);
    }
    TsBackgroundInfo behind = EmptyBackgroundInfo;
    behind.FillColor = vcl::ColorToRGB(vcl::clBtnFace);
    if (CenterMode()) {
      // Only the section's background: the border image draws the frame over it.
      TsBackgroundInfo keyed;
      // In centre mode the background is laid on the skin's key colour.
      keyed.FillColor = SkinKeyColor;
      keyed.Ready = true;
      PaintSectionBg(SkinLink->SectionIndex, SkinLink->SkinSection(), keyed, NoCustomColor, -1, -1, Manager, cache,
                     vcl::TPoint{0, 0}, background, Active);
    } else {
      // Paints the whole skin item, frame included, and then the title items over it.
      PaintSkinDataItem(SkinLink, behind, true, false, cache, vcl::TPoint{background.left, background.top}, background,
                        Active ? 1 : 0);
      PaintCaptionText();
    }
    if (BorderForm) ComposeBorderImage(background);
    // The title without buttons, for repainting one button over its own background; it is
    // taken at every render, so that it follows the active and inactive looks.
    SaveTitleImage();
    if (CaptionHeight(true) != 0) PaintTitleButtons();
  }
  SkinLink->CacheStale = false;
}

// ---- Copies to the window ----

void TacDialogWnd::PaintFrameToDC(HDC dc) {
  if (!SkinLink) return;
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap) RenderFrameCache();
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  if (!cache || cache->Empty()) return;
  HDC source = cache->Canvas()->Handle();
  const int32_t b = WndBorderWidth(true), c = CaptionHeight(true);
  // Rows below the title; an iconic window starts one row lower.
  const int32_t y = b + c + (IsIconic(Wnd) ? 1 : 0);
  // Copies four strips: the top frame, the left edge, the bottom edge, and the right edge read
  // from the cache's own right side, whose width may differ from Width.
  BitBlt(dc, 0, 0, Width, TopFrameHeight(), source, 0, 0, SRCCOPY);
  BitBlt(dc, 0, y, b, Height, source, 0, y, SRCCOPY);
  BitBlt(dc, b, Height - b, Width - b, b, source, b, Height - b, SRCCOPY);
  BitBlt(dc, Width - b, y, b, Height, source, cache->Width() - b, y, SRCCOPY);
}

void TacDialogWnd::PaintNonClient() {
  RefreshGeometry();
  // The caption text is read on every frame paint.
  CachedText = GetWindowTextWide(Wnd);
  AdaptNewChildren();
  if (Detached) return;
  if (BorderForm) {
    // The border window shows the frame; the window keeps only its client area.
    HWND border = BorderForm->Handle();
    // A border window that is gone or hidden, outside a show animation, gets the region first,
    // without a redraw, and is then shown again.
    if ((!border || !IsWindowVisible(border)) && !AnimationInProgress) {
      // The border shows anew, but the focus stays where it is: a dialog shown without
      // activation, or shown again later, would take the keyboard focus from the user's window.
      SetWindowRegion(false);
      BorderForm->UpdateLayeredBorder(true, 255);
    } else if (regionSize_.cx != Width || regionSize_.cy != Height) {
      SetWindowRegion(true);
    }
    RegionChanged = false;
    SkinLink->UpdatePending = false;
    regionUpdating_ = false;
    // The scroll bars are repainted unless a notification is in progress.
    if (!Notifying) PaintScrollBars(nullptr, -1);
    return;
  }
  // Only non-popup frames, or popups with a sizing border, get a region, and only once per change;
  // regionUpdating_ blocks re-entry while a region is being set.
  if (!regionUpdating_ && RegionChanged && (FrameKind != kFramePopup || (Style & WS_THICKFRAME))) {
    BuildRegionCutouts();
    RegionChanged = false;
    // Setting a region lays the frame out again: only a region that differs is set.
    const bool same = regionSize_.cx == Width && regionSize_.cy == Height && regionCutouts_.size() == RegionCutouts.size() &&
                      std::equal(RegionCutouts.begin(), RegionCutouts.end(), regionCutouts_.begin(),
                                 [](const vcl::TRect& a, const vcl::TRect& b) { return EqualRect(&a, &b) != FALSE; });
    if (!same) {
      regionCutouts_ = RegionCutouts;
      SetWindowRegion(true);
    }
  }
  HDC dc = GetWindowDC(Wnd);
  if (dc) {
    const int saved = SaveDC(dc);
    PaintFrameToDC(dc);
    RestoreDC(dc, saved);
    ReleaseDC(Wnd, dc);
  }
  SkinLink->UpdatePending = false;
  regionUpdating_ = false;
  if (!Notifying) PaintScrollBars(nullptr, -1);
}

void TacDialogWnd::ExcludeChildWindows(HDC dc) {
  // Walks the direct children in z-order; GetParent filters out windows that are listed but belong
  // to another parent.
  for (HWND child = GetTopWindow(Wnd); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetParent(child) != Wnd) continue;
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (!(style & WS_VISIBLE)) continue;
    // Group boxes and see-through statics show the dialog's background.
    if ((style & 7) == 7 || ((style & 0x10000) && IsLowerStatic(child))) continue;
    RECT r{};
    GetWindowRect(child, &r);
    // Maps screen coordinates to the dialog's client coordinates, those of the client DC being
    // clipped.
    MapWindowPoints(nullptr, Wnd, reinterpret_cast<POINT*>(&r), 2);
    ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
  }
}

void TacDialogWnd::PaintClientBg(HDC dc) {
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap) RenderFrameCache();
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  RECT client{};
  GetClientRect(Wnd, &client);
  if (cache && !cache->Empty())
    BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), ClientOffsetX(), ClientOffsetY(), SRCCOPY);
  // Every child window is sent the repaint command, including ones whose area was excluded above.
  for (HWND child = GetTopWindow(Wnd); child; child = GetWindow(child, GW_HWNDNEXT))
    if (GetWindowLongA(child, GWL_STYLE) & WS_CHILD) SendMessageA(child, SM_ALPHACMD, MAKEWPARAM(0, cmdRepaint), 0);
}

void TacDialogWnd::EraseBackground(HDC dc) {
  // A null DC means WM_ERASEBKGND came without one, so a client DC is taken here and released at
  // the end.
  const bool own = !dc;
  if (own) dc = GetDC(Wnd);
  if (!dc) return;
  const int saved = SaveDC(dc);
  // Clearing the flag set by the constructor lets children that wait for the dialog's image paint
  // from now on.
  SkinLink->UpdatePending = false;
  // Children are clipped out first, so the background copy does not paint over them.
  ExcludeChildWindows(dc);
  PaintClientBg(dc);
  RestoreDC(dc, saved);
  if (own) ReleaseDC(Wnd, dc);
}

void TacDialogWnd::PrintChildren(HDC dc) { PrintChildWindows(Wnd, dc); }

void TacDialogWnd::Print(HDC dc, LPARAM flags) {
  if (!dc) return;
  // With PRF_CHECKVISIBLE, a hidden window prints nothing.
  if ((flags & PRF_CHECKVISIBLE) && !IsWindowVisible(Wnd)) return;
  if (SkinLink->CacheStale || !SkinLink->CacheBitmap) RenderFrameCache();
  vcl::TBitmap* cache = SkinLink->CacheBitmap.get();
  if (!cache || cache->Empty()) return;
  const int saved = SaveDC(dc);
  // Restores the DC on every return below, including after the origin and clip changes.
  vcl::TScopeExit restore([&] { RestoreDC(dc, saved); });
  const int32_t x = ClientOffsetX(), y = ClientOffsetY();
  RECT client{};
  GetClientRect(Wnd, &client);
  // With PRF_NONCLIENT the whole cache is copied, and the origin is then moved so children print
  // in client coordinates; for example, client offsets of 8 and 31 make logical (0,0) land on
  // device (8,31).
  if (flags & PRF_NONCLIENT) {
    // The whole window image: frame and the client background in one copy.
    BitBlt(dc, 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    POINT origin{};
    GetWindowOrgEx(dc, &origin);
    SetWindowOrgEx(dc, origin.x - x, origin.y - y, nullptr);
    // Child output is clipped to the client area, so it cannot draw over the copied frame.
    IntersectClipRect(dc, 0, 0, client.right, client.bottom);
  } else if (flags & (PRF_ERASEBKGND | PRF_CLIENT)) {
    BitBlt(dc, 0, 0, client.right, client.bottom, cache->Canvas()->Handle(), x, y, SRCCOPY);
  }
  // Children are printed after the background, so they appear on top of it.
  if (flags & PRF_CHILDREN) PrintChildren(dc);
}

}  // namespace skin
