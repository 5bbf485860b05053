// TsSkinProvider: the frame image (title with icon, caption and buttons, borders, menu line) is
// composed off screen into the skin link's cache, and its frame parts are copied into the
// window; the client background and the backgrounds of child controls come from it too.
#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/component_state.h"
#include "skin/engine/fast_pixels.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/hooked_forms.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/nine_slice_copy.h"
#include "skin/engine/paint/section_background.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/paint/text_routines.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/border_form.h"
#include "skin/forms/extended_border_image.h"
#include "skin/forms/form_skinning.h"
#include "skin/forms/skin_provider.h"
#include "vcl/controls/application.h"
#include "vcl/controls/ownerdraw.h"
#include "vcl/graphics/colours.h"
#include "vcl/runtime/scope_exit.h"

namespace skin {

namespace {

// Whether the platform shows the menu bar's item at the position selected (its menu open, or
// chosen with the keyboard).
bool MenuBarItemHighlighted(HMENU bar, int position) {
  const UINT state = GetMenuState(bar, UINT(position), MF_BYPOSITION);
  return state != UINT(-1) && (state & MF_HILITE) != 0;
}

// Caption and added title: one line, centred vertically, no prefix, ellipsis at the end.

// The small icon a title shows when the form has none of its own.
HICON FallbackTitleIcon(int32_t height) {
  if (vcl::Application && vcl::Application->Handle()) {
    if (auto icon = reinterpret_cast<HICON>(SendMessageA(vcl::Application->Handle(), WM_GETICON, ICON_SMALL2, 0)))
      return icon;
  }
  vcl::TIcon* programIcon = height > 16 ? AppIconLarge() : AppIconSmall();
  if (programIcon && !programIcon->Empty()) return programIcon->Handle();
  return LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
}

}  // namespace

vcl::TColor TsSkinProvider::FormColor() const {
  TsSkinManager* manager = Manager();
  if (!Skinned() || skinData_->CustomColor() || !manager) return form_ ? form_->Color() : vcl::clBtnFace;
  const TsGeneralData& section = manager->Sections[size_t(skinData_->SectionIndex)];
  return vcl::TColor(formActive_ ? section.HotColor : section.Color);
}

int32_t TsSkinProvider::GlobalMask(const char* name) const {
  TsSkinManager* manager = Manager();
  return manager ? manager->FindMaskIndexByName("GLOBALINFO", name) : -1;
}

// ---- The frame image ----

void TsSkinProvider::RenderFrameCache() {
  // Nothing is drawn while the form is still being created, and nothing is drawn without a
  // manager. The scope guard below is not set up yet on these returns, so UpdatePending keeps its
  // value.
  if (!form_ || form_->ControlState().Contains(vcl::csCreating)) return;
  TsSkinManager* manager = Manager();
  if (!manager) return;
  // The form's OnPaint, run into the image, may free the form and this provider.
  const std::shared_ptr<bool> alive = alive_;
  // UpdatePending is cleared on every return after this point, including the early one when the
  // image is not stale. This only happens while the provider still exists; `alive` is a local
  // copy, so reading it stays valid after the provider is freed.
  vcl::TScopeExit updated([this, &alive] {
    if (*alive) skinData_->UpdatePending = false;
  });

  int32_t width = FrameImageWidth();
  int32_t height = FrameImageHeight();
  // The image carries alpha while the extended border window shows it.
  const vcl::TPixelFormat depth = HasExtBorder() ? vcl::pf32bit : vcl::pf24bit;
  // A bitmap of the wrong depth is dropped and marked stale. This happens when the extended border
  // is switched on or off. The image is then rebuilt at the new depth instead of being drawn over.
  if (skinData_->CacheBitmap && skinData_->CacheBitmap->PixelFormat() != depth) {
    skinData_->CacheBitmap.reset();
    skinData_->CacheStale = true;
  }
  // A new image starts empty; SetSize below gives it its real size. The fast flag is reset, and
  // children are told to read their flags again, except while the form is loading.
  if (!skinData_->CacheBitmap) {
    skinData_->CacheBitmap = HasExtBorder() ? CreateBmp32(0, 0) : CreateBmp24(0, 0);
    skinData_->UpdateFastFlag(false);
    if (!HasComponentState(form_, vcl::csLoading)) SendFastFlagsReread(form_);
  }
  // A fresh image is kept as it is; only a stale one is composed again.
  if (!skinData_->CacheStale) return;

  vcl::TRect shadow = GetShadowMargins();
  // titleBottom is the first row below the title in image coordinates. For example, a system
  // border of 4, a caption of 24 and a top shadow of 10 give row 38.
  int32_t titleBottom = WndSysBorderWidth(false) + CaptionHeight(true) + shadow.top;
  // The frame rectangle is the image without its shadow margins, where those exist.
  vcl::TRect frame{shadow.left, shadow.top, width - shadow.right, height - shadow.bottom};
  // When the form is minimised, the frame is cut to about the height of the title, so only the
  // title is painted.
  if (Iconic()) frame.bottom = titleBottom - shadow.bottom + 1;

  // A form placed inside a parent, other than an MDI child, never uses the fast solid-colour
  // painting.
  if (form_->Parent() && form_->FormStyle() != vcl::fsMDIChild) skinData_->PaintFlags &= uint16_t(~pfFastPaint);
  // This makes the next PaintNonClient rebuild and apply the window region for the new image.
  RegionChanged = true;
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  cache->SetSize(width, height);
  // State index 1 selects a section's active look and 0 its inactive look.
  int32_t state = formActive_ ? 1 : 0;

  if (manager->IsSectionIndexValid(skinData_->SectionIndex)) {
    TsBackgroundInfo behind = EmptyBackgroundInfo;
    TsBackgroundRequest request;
    // Only a form with a parent gets its parent's background to paint its see-through frame parts
    // over. A form without a parent keeps the empty background info.
    if (form_->Parent() && RequestCtrlBackground(request, form_->Parent(), false)) BgRequestToBgInfo(request, behind);
    vcl::TPoint origin{form_->Left(), form_->Top()};
    if (skinData_->PaintFlags & pfFastPaint) {
      // The whole frame takes the form colour, so that the borders' see-through pixels and the
      // client part that children and prints copy are not left as they were.
      PaintSolidRect(cache->Canvas()->Handle(), frame, FormColor());
      TsBackgroundInfo self;
      FillBmpBgInfo(cache, 0, 0, self);
      if (manager->IsMaskIndexValid(skinData_->BorderMaskIndex))
        PaintSlicedMask(cache, frame, false, self, manager->Masks[size_t(skinData_->BorderMaskIndex)], state, false);
    } else if (HasBorder() || form_->Parent()) {
      PaintSkinDataItem(skinData_.get(), behind, true, false, cache, origin, frame, state);
    } else {
      behind.FillColor = SkinKeyColor;
      PaintSkinDataBg(skinData_.get(), behind, formActive_, cache, origin, frame);
    }
    // With a null DC, PaintGrip draws the grip straight into the frame image.
    if (GripVisible() && skinData_->CacheRequired()) {
      skinData_->CacheStale = false;
      PaintGrip(nullptr);
    }
    PaintTitleBar();
    if (MenuPresent() && MenuLineVisible() && MenuLineHeight() > 0) {
      int32_t lines = MenuLineCount();
      // The menu line spans the image width inside the shadows. It starts at titleBottom and is
      // MenuLineCount rows of MenuLineHeight each.
      vcl::TRect line{shadow.left, titleBottom, width - shadow.right, titleBottom + lines * MenuLineHeight()};
      TsBackgroundInfo self;
      FillBmpBgInfo(cache, 0, 0, self);
      // menuLineSkin_ chooses the section when it is set; otherwise "MENULINE" is used, both for
      // the lookup and for painting.
      int32_t lineSection = manager->FindSectionIndex(menuLineSkin_.empty() ? "MENULINE" : menuLineSkin_);
      PaintSectionItem(lineSection, menuLineSkin_.empty() ? "MENULINE" : menuLineSkin_, self, -1, -1, manager,
                       cache, vcl::TPoint{line.left, line.top}, line, 0, true);
      // The copy is taken after the line's background is painted but before any item is drawn on
      // it.
      SaveMenuLineBackground(line);
      PaintMenuLineItems(line);
      // An item's draw handler may have freed the form and this provider, so no member is touched
      // after that.
      if (!*alive) return;
    }
    // Only an MDI form with a link gets its MDI area painted.
    if (form_->FormStyle() == vcl::fsMDIForm && mdiLink_) PaintMdiArea(titleBottom);
    // With an extended border the caption goes in before the frame is made opaque, so that
    // its pixels keep their alpha.
    if (HasExtBorder()) {
      PaintCaptionText();
      ComposeExtendedBorder(frame);
    }
    // The title image is saved only for a one-image border mask, and again whenever the width
    // changes. With an extended border it already holds the caption text; without one it is saved
    // before the text is drawn.
    if (manager->IsMaskIndexValid(skinData_->BorderMaskIndex) &&
        manager->Masks[size_t(skinData_->BorderMaskIndex)].ImageCount == 1 &&
        (!TitleImage || TitleImage->Width() != width))
      SaveTitleImage();
    if (!HasExtBorder()) PaintCaptionText();
    // The area behind the buttons is saved before they are painted, so RestoreButtonsBackground
    // can later put the bare title back under them.
    if (CaptionHeight(true) != 0 && drawNonClientArea_) {
      SaveButtonsBackground(true);
      PaintTitleButtons();
      if (HasExtBorder()) {
        // The buttons lie on the opaque title, whatever their painting did to the alpha.
        GdiFlush();
        // The four system buttons come first, then every custom title button, then the icon. Each
        // rectangle is made fully opaque.
        for (const TitleButtonData* b : {&ButtonClose, &ButtonMax, &ButtonMin, &ButtonHelp})
          SetRectAlpha32(cache, b->Rect, 255);
        for (int i = 0; i < titleButtons_->Count(); ++i) SetRectAlpha32(cache, titleButtons_->Items(i)->Data.Rect, 255);
        SetRectAlpha32(cache, TitleIconRect(), 255);
      }
    }
    // The image counts as fresh before the form's OnPaint runs into it.
    FullRepaint = false;
    skinData_->CacheStale = false;
    // A form's own painting lands in the image, so it also shows behind see-through children.
    if (form_->OnPaint && skinData_->CacheRequired()) {
      vcl::TCanvas* canvas = form_->Canvas();
      canvas->Lock();
      HDC cacheDC = cache->Canvas()->Handle();
      int saved = SaveDC(cacheDC);
      // Shifting the origin makes the form's client coordinates land at the client's place in the
      // image. For example, with a client offset of 8, a point at x 0 is drawn at image column 8.
      SetWindowOrgEx(cacheDC, -ClientOffsetX(), -ClientOffsetY(), nullptr);
      // The form's canvas borrows the image's DC for the handler and gives it back in the guard
      // below.
      canvas->SetHandle(cacheDC);
      // The handler may free the form, and this provider, its image and the form's canvas
      // with it: the callers end their step when the provider is gone.
      vcl::TScopeExit restore([&] {
        if (!*alive) return;
        canvas->SetHandle(nullptr);
        RestoreDC(cacheDC, saved);
        canvas->Unlock();
      });
      // A false result from the watched call ends the step at once, leaving FirstPaintDone and
      // CacheStale as they are.
      if (!vcl::FireEventWatching(form_->OnPaint, {alive}, form_)) return;
    }
  }
  // This is also reached when the section index is invalid. The image then keeps only its fresh
  // size, yet counts as painted and fresh.
  FirstPaintDone = true;
  skinData_->CacheStale = false;
}

vcl::TRect TsSkinProvider::MdiAreaRect(int32_t titleBottom) {
  const vcl::TRect shadow = GetShadowMargins();
  const int32_t side = SideBorderWidth(true);
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // Visible controls aligned to each side shrink the area by their total width or height.
  // Client-aligned controls and controls without alignment are not counted.
  for (int i = 0; i < form_->ControlCount(); ++i) {
    vcl::TControl* control = form_->Controls(i);
    if (!control || !control->Visible()) continue;
    switch (control->Align()) {
      case vcl::alLeft: left += control->Width(); break;
      case vcl::alRight: right += control->Width(); break;
      case vcl::alTop: top += control->Height(); break;
      case vcl::alBottom: bottom += control->Height(); break;
      default: break;
    }
  }
  const int32_t lineHeight = MenuLineHeight();
  // The menu line's height counts only when the line is present, visible and of nonzero height.
  const int32_t lines = MenuPresent() && MenuLineVisible() && lineHeight > 0 ? MenuLineCount() * lineHeight : 0;
  const int32_t width = FrameImageWidth(), height = FrameImageHeight();
  // For example, a 4-pixel side border, no shadow and one 100-pixel left-aligned panel give a left
  // edge of 104. The top takes one more row whenever MenuLineHeight is nonzero, even if no line is
  // shown.
  return vcl::TRect{left + side + shadow.left,
                    top + lines + titleBottom + form_->BorderWidth() + (lineHeight != 0 ? 1 : 0),
                    width - right - side - shadow.right, height - bottom - side - shadow.bottom};
}

void TsSkinProvider::PaintMdiArea(int32_t titleBottom) {
  TsSkinManager* manager = Manager();
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  const int32_t section = manager ? manager->FindSectionIndex("MDIAREA") : -1;
  // Without an image or an "MDIAREA" section in the skin, the area is left as the frame painting
  // made it.
  if (!cache || section < 0) return;
  const vcl::TRect area = MdiAreaRect(titleBottom);
  // An empty or inverted rectangle paints nothing. This happens when aligned controls fill the
  // form.
  if (area.right <= area.left || area.bottom <= area.top) return;
  TsBackgroundInfo self;
  FillBmpBgInfo(cache, 0, 0, self);
  PaintSectionItem(section, "MDIAREA", self, -1, -1, manager, cache, vcl::TPoint{area.left, area.top}, area, 0, true);
}

void TsSkinProvider::ComposeExtendedBorder(const vcl::TRect& frame) {
  TsSkinManager* manager = Manager();
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!manager || !cache) return;
  // The shadow picture for the current active state is shared with the border window, which shows
  // it. The same picture is then composed into the image's shadow band.
  vcl::TBitmap* image = formActive_ ? manager->ShadowActive.get() : manager->ShadowInactive.get();
  borderForm_->BorderImage = image;
  int32_t title = TitleSkinIndex();
  // The title section's "BORDERSMASK" is passed as -1 when the title section is invalid.
  int32_t titleMask = manager->IsSectionIndexValid(title)
                          ? manager->FindMaskIndex(title, TitleSectionName(), "BORDERSMASK")
                          : -1;
  ComposeShadowBand(cache, frame, image, GetShadowMargins(), manager, titleMask, skinData_->BorderMaskIndex);
}

void TsSkinProvider::PaintTitleBar() {
  // No caption, or a frame the provider does not draw, leaves the title unpainted.
  if (CaptionHeight(true) == 0 || !drawNonClientArea_) return;
  TsSkinManager* manager = Manager();
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!manager || !cache) return;
  vcl::TRect shadow = GetShadowMargins();
  int32_t titleBottom = WndSysBorderWidth(false) + CaptionHeight(true) + shadow.top;
  int32_t title = TitleSkinIndex();
  if (manager->IsSectionIndexValid(title)) {
    vcl::TRect rect{shadow.left, shadow.top, cache->Width() - shadow.right, titleBottom};
    // When minimised, the title section fills the whole frame height.
    if (Iconic()) rect.bottom = cache->Height() - shadow.bottom;
    TsBackgroundInfo self;
    FillBmpBgInfo(cache, 0, 0, self);
    PaintSectionItem(title, TitleSectionName(), self, -1, -1, manager, cache, vcl::TPoint{rect.left, rect.top}, rect,
                     formActive_ ? 1 : 0, true);
  }
  PaintTitleIcon();
  int32_t bar = manager->FindMaskIndex(skinData_->SectionIndex, skinData_->SkinSection(), "TITLEBAR");
  // The "TITLEBAR" mask of the form's own section goes under the system buttons. It is drawn only
  // when at least one button is shown.
  if (SystemButtonCount() > 0 && manager->IsMaskIndexValid(bar)) {
    const TsMaskData& mask = manager->Masks[size_t(bar)];
    // The mask adds its end slices to the width of the buttons. With a mask image this is two
    // ninths of its width, so 90 gives 90/9*2 = 20. Without one it is two thirds of the frame
    // width, so 30 gives 20.
    int32_t frameWidth = mask.Image ? mask.Image->Width() / 9 * 2 : 2 * MaskFrameWidth(mask) / 3;
    int32_t itemWidth = ButtonsAreaWidth() + frameWidth;
    TsBackgroundInfo self;
    FillBmpBgInfo(cache, 0, 0, self);
    // The rectangle runs from that width before the right edge of the image to the image's right
    // edge, and from row 0 to the bottom of the title. Here, unlike the sections above, state 0 is
    // used for the active form and 1 for the inactive one.
    PaintSlicedMask(cache,
                    vcl::TRect{FrameImageWidth() - itemWidth, 0, cache->Width(),
                               CaptionHeight(true) + WndSysBorderWidth(false)},
                    true, self, mask, formActive_ ? 0 : 1, false);
  }
}

void TsSkinProvider::PaintTitleIcon() {
  if (!ShowsTitleIcon()) return;
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!cache) return;
  vcl::TRect r = TitleIconRect();
  HDC dc = cache->Canvas()->Handle();
  vcl::TBitmap* glyph = titleIcon_->Glyph();
  // Without a glyph, the form's own icon is used, then the fallback chain, drawn at the title
  // icon's width and height.
  if (!glyph || glyph->Empty()) {
    HICON icon = form_->Icon() && !form_->Icon()->Empty() ? form_->Icon()->Handle() : nullptr;
    if (!icon) icon = FallbackTitleIcon(TitleIconHeight());
    if (icon) DrawIconEx(dc, r.left, r.top, icon, TitleIconWidth(), TitleIconHeight(), 0, nullptr, DI_NORMAL);
    return;
  }
  HDC source = glyph->Canvas()->Handle();
  // A 32-bit glyph is blended through its per-pixel alpha at its natural size, which AlphaBlend
  // expects to be premultiplied.
  if (glyph->PixelFormat() == vcl::pf32bit) {
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, r.left, r.top, glyph->Width(), glyph->Height(), source, 0, 0, glyph->Width(), glyph->Height(),
               blend);
    return;
  }
  // Any other glyph is stretched to the size set on titleIcon_. A zero size falls back to one
  // derived from the top frame's height. Pixels of the given key colour are left out.
  int32_t fallback = IconSizeForCaption(TopFrameHeight() - 2);
  int32_t w = titleIcon_->Width() != 0 ? titleIcon_->Width() : fallback;
  int32_t h = titleIcon_->Height() != 0 ? titleIcon_->Height() : fallback;
  TransparentBlt(dc, r.left, r.top, w, h, source, 0, 0, glyph->Width(), glyph->Height(), RGB(0xFF, 0x00, 0xFF));
}

void TsSkinProvider::PaintCaptionText() {
  if (CaptionHeight(true) == 0 || !drawNonClientArea_) return;
  TsSkinManager* manager = Manager();
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!manager || !cache) return;
  const TsSkinData* data = manager->SkinData();
  vcl::TRect shadow = GetShadowMargins();
  bool hasCaptionSection = manager->IsSectionIndexValid(captionIndex_);
  vcl::TRect r{};
  // The text starts after the left border, the icon if shown, the skin's BiLeft, the left shadow
  // and 4 pixels. Two more pixels are added when a caption section frames the text.
  r.left = WndBorderWidth(true) + (ShowsTitleIcon() ? TitleIconWidth() : 0) + data->BiLeft + shadow.left +
           (hasCaptionSection ? 2 : 0) + 4;
  r.right = cache->Width() - shadow.right - ButtonsAreaWidth() - shadow.right - 12;
  r.bottom = WndSysBorderWidth(false) + CaptionHeight(true) + shadow.top;
  // A maximised form starts the text half a border lower; otherwise it starts 2 rows below the
  // shadow.
  r.top = Zoomed() ? WndBorderWidth(false) / 2 + shadow.top + 1 : shadow.top + 2;
  // When there is no room between the icon and the buttons, nothing is written.
  if (r.right <= r.left || r.bottom <= r.top) return;

  vcl::TCanvas* canvas = cache->Canvas();
  std::string added = addedTitle_->Text();
  vcl::TSize addedSize{0, 0};
  // The added title is measured in its own font; q is its width, and 0 when it has no text.
  if (!added.empty()) GetFontTextExtent(addedTitle_->Font()->Handle(), added, addedSize);
  int32_t q = addedSize.cx;
  if (HFONT font = CreateCaptionFont()) canvas->Font()->SetHandle(font);
  std::string caption = form_->Caption();
  vcl::TSize size{0, 0};
  GetTextExtentOf(canvas, caption, size);
  // The band is narrowed to the text's height around its middle. For example, a band from 2 to 30
  // and a text 16 high give rows 8 to 24.
  int32_t middle = (r.top + r.bottom) / 2;
  r.top = middle - size.cy / 2;
  r.bottom = r.top + size.cy;
  switch (captionAlignment_) {
    case vcl::taRightJustify:
      // Right alignment applies only when the caption, the added title and a 4-pixel gap fit.
      // Otherwise the text stays at the left.
      if (r.right - r.left > size.cx + q + 4) r.left = r.right - size.cx - q - 4;
      break;
    case vcl::taCenter:
      // The left edge moves right by half the free room, but never left of its start. For example,
      // a band from 30 to 230 with a caption 100 wide and no added title gives a left edge of 78
      // and a right edge of min(230, 178) = 178.
      r.left = std::max<LONG>(r.left, r.left + (r.right - r.left - size.cx - q - 4) / 2);
      r.right = std::min<LONG>(r.right, r.left + size.cx);
      break;
    default:
      break;
  }
  canvas->Brush()->SetStyle(vcl::bsClear);
  int32_t textSection = hasCaptionSection ? captionIndex_ : TitleSkinIndex();
  if (hasCaptionSection) {
    vcl::TRect box = r;
    // DT_CALCRECT only measures: the box takes the text's real extent. That box, grown by 4 across
    // and 2 down, receives the caption section.
    DrawTextA(canvas->Handle(), caption.c_str(), int(caption.size()), &box, kCaptionTextFlags | DT_CALCRECT);
    InflateRect(&box, 4, 2);
    TsBackgroundInfo self;
    FillBmpBgInfo(cache, 0, 0, self);
    PaintSectionItem(captionIndex_, "CAPTION", self, -1, -1, manager, cache, vcl::TPoint{box.left, box.top}, box,
                     formActive_ ? 1 : 0, true);
  }
  // The caption's colours come from the caption section when it exists, otherwise from the title
  // section.
  WriteSectionText(canvas, caption, form_->Enabled(), manager, formActive_, textSection, kCaptionTextFlags, r);
  // The added title is placed after the caption, clamped so it never moves past the right edge.
  r.left += std::min<LONG>(size.cx, r.right - r.left);

  if (!added.empty()) {
    r.left += 4;
    r.right = r.left + q + 4;
    // The added title is drawn only when it is wider than 4 pixels and the title section is valid.
    if (q > 4 && manager->IsSectionIndexValid(TitleSkinIndex())) {
      const TsGeneralData& title = manager->Sections[size_t(TitleSkinIndex())];
      canvas->Font()->Assign(addedTitle_->Font());
      vcl::TColor colour = addedTitle_->Font()->Color();
      // A default colour follows the title section's font colour, or its hot colour when the form
      // is active. An inactive form's own colour is mixed half and half with the section's colour.
      if (colour == vcl::clNone || colour == vcl::clWindowText)
        colour = vcl::TColor(formActive_ ? title.HotFontColor[0] : title.FontColor[0]);
      else if (!formActive_)
        colour = BlendColors(vcl::ColorToRGB(colour), vcl::TColor(title.FontColor[0]), 0.5);
      canvas->Font()->SetColor(colour);
      DrawCanvasText(canvas, added, r, kCaptionTextFlags);
    }
  }
}

// An item drawn again in the menu mode goes on this copy, not on the frame image, which holds
// the item's caption as last painted: a caption drawn over itself darkens its anti-aliased
// edges, and the line would show otherwise than a repaint draws it. The copy takes the whole
// width and a few rows more than the line, where an item's rectangle may reach.
void TsSkinProvider::SaveMenuLineBackground(const vcl::TRect& line) {
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!cache || !MenuLineBackground) return;
  // The copy runs from 4 rows above the line to 4 rows below it, clamped to the image. For
  // example, a line from 38 to 58 in a 400-row image gives rows 34 to 62.
  const int32_t top = std::max<int32_t>(line.top - 4, 0), bottom = std::min<int32_t>(line.bottom + 4, cache->Height());
  const int32_t w = cache->Width(), h = bottom - top;
  if (w <= 0 || h <= 0) return;
  // The copy is resized only when the size differs, so a repaint of the same size reuses the
  // bitmap.
  if (MenuLineBackground->Width() != w || MenuLineBackground->Height() != h) MenuLineBackground->SetSize(w, h);
  BitBlt(MenuLineBackground->Canvas()->Handle(), 0, 0, w, h, cache->Canvas()->Handle(), 0, top, SRCCOPY);
  // This records the image row at which the copy starts, so it can be matched back to the frame.
  MenuLineBackgroundAt = {0, top};
}

void TsSkinProvider::PaintMenuLineItems(const vcl::TRect& line) {
  HWND wnd = FormHandle();
  HMENU bar = wnd ? GetMenu(wnd) : nullptr;
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!bar || !cache) return;
  vcl::TPoint origin = FrameOrigin();
  vcl::TRect shadow = GetShadowMargins();
  // The offset skips the menu positions that come before the form's own items, such as a maximised
  // child's system menu item.
  const int offset = MdiMenuItemOffset();
  // The flag is reset on each repaint. It is set again only when an item, or the child icon, is
  // drawn selected.
  menuLineShowsSelection_ = false;
  if (offset && ChildButtonsShown()) PaintChildIcon(line);
  // A draw handler may change the menu's items, free them, or free the form with this provider:
  // the line ends then (a changed menu has its line painted again), and nothing held is touched.
  const std::shared_ptr<bool> alive = alive_;
  // The items are taken as a snapshot. Each step after the first checks that the provider still
  // exists and that the list is unchanged.
  const std::vector<vcl::TMenuItem*> items = MenuBarItems();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) {
      if (!*alive || MenuBarItems() != items) return;
      // The handler may have made the frame image, or the window with its menu, anew.
      wnd = FormHandle();
      bar = wnd ? GetMenu(wnd) : nullptr;
      cache = skinData_->CacheBitmap.get();
      if (!bar || !cache) return;
    }
    vcl::TMenuItem* item = items[i];
    const int index = offset + int(i);
    // Only items with both measure and advanced draw handlers are drawn by this loop; the others
    // keep the line's background.
    if (!item->OnAdvancedDrawItem || !item->OnMeasureItem) continue;
    vcl::TRect r{};
    if (!GetMenuItemRect(wnd, bar, UINT(index), &r)) continue;
    // GetMenuItemRect gives screen coordinates. Taking away the frame's origin and adding the
    // shadow and extended-border excess moves the rectangle into image coordinates.
    OffsetRect(&r, ExtBorderExcess() + shadow.left - origin.x, ExtTitleExcess() + shadow.top - origin.y);
    // An item whose rectangle starts above the line is skipped.
    if (r.top < line.top) continue;
    vcl::TOwnerDrawState drawState;
    drawState.Include(vcl::odNoAccel);
    drawState.Include(vcl::odReserved1);
    // An item whose menu is open keeps its highlight through a repaint of the frame: the
    // platform drew it selected and draws it again only when the selection moves. Outside the
    // menu mode a highlight the platform kept is no selection.
    if (MenuModeOn && MenuBarItemHighlighted(bar, index)) {
      drawState.Include(vcl::odSelected);
      menuLineShowsSelection_ = true;
    }
    vcl::FireEvent(item->OnAdvancedDrawItem, item, cache->Canvas(), r, drawState);
  }
}

// The maximised child's icon at the start of the MDI form's menu line (its system menu).
void TsSkinProvider::PaintChildIcon(const vcl::TRect& line) {
  vcl::TCustomForm* child = form_->ActiveMDIChild();
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  // The icon is two pixels smaller than the line, so a 20-pixel line gives an 18-pixel icon. A
  // line of 2 pixels or less shows none.
  const int32_t size = MenuLineHeight() - 2;
  if (!child || !cache || size <= 0) return;
  HICON icon = child->Icon() && !child->Icon()->Empty() ? child->Icon()->Handle() : FallbackTitleIcon(size);
  if (!icon) return;
  // Its system menu open, the icon stands on the look of a selected menu line item.
  HWND wnd = FormHandle();
  HMENU bar = wnd ? GetMenu(wnd) : nullptr;
  RECT place{};
  TsSkinManager* manager = Manager();
  // Position 0 is the child's system menu item. It is highlighted only in the menu mode, and only
  // when its rectangle can be found.
  if (manager && bar && MenuModeOn && MenuBarItemHighlighted(bar, 0) && GetMenuItemRect(wnd, bar, 0, &place)) {
    menuLineShowsSelection_ = true;
    const vcl::TPoint origin = FrameOrigin();
    const vcl::TRect shadow = GetShadowMargins();
    OffsetRect(&place, ExtBorderExcess() + shadow.left - origin.x, ExtTitleExcess() + shadow.top - origin.y);
    const int w = place.right - place.left, h = place.bottom - place.top;
    if (w > 0 && h > 0) {
      // The item's patch is copied out of the image and the "MENUITEM" section is painted on it in
      // state 1. The result is copied back, so the icon is drawn over the selected look.
      auto item = CreateBmp24(w, h);
      BitBlt(item->Canvas()->Handle(), 0, 0, w, h, cache->Canvas()->Handle(), place.left, place.top, SRCCOPY);
      TsBackgroundInfo background;
      FillBmpBgInfo(cache, 0, 0, background);
      PaintSectionItem(manager->FindSectionIndex("MENUITEM"), "MENUITEM", background, -1, -1, manager, item.get(),
                       vcl::TPoint{place.left, place.top}, vcl::TRect{0, 0, w, h}, 1, true);
      BitBlt(cache->Canvas()->Handle(), place.left, place.top, w, h, item->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
  }
  // The icon sits 1 pixel inside the border and 1 row below the line's top.
  const int32_t x = line.left + WndBorderWidth(true) + 1;
  DrawIconEx(cache->Canvas()->Handle(), x, line.top + 1, icon, size, size, 0, nullptr, DI_NORMAL);
}

void TsSkinProvider::PaintGrip(HDC dc) {
  TsSkinManager* manager = Manager();
  int32_t mask = GlobalMask("GRIPIMAGE");
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!manager || !manager->IsMaskIndexValid(mask) || !cache) return;
  const TsMaskData& grip = manager->Masks[size_t(mask)];
  vcl::TPoint at = GripPosition();
  TsBackgroundInfo self;
  FillBmpBgInfo(cache, 0, 0, self);
  // With no DC, the grip goes into the frame image itself.
  if (!dc) {
    PaintMaskGlyph(cache, at, 0, self, grip, kGlyphNormal);
    return;
  }
  int32_t w = MaskFrameWidth(grip), h = MaskFrameHeight(grip);
  // With a DC, the grip is composed on a copy of its patch of the image and copied to the DC,
  // which uses client coordinates. The frame image itself is left unchanged.
  auto work = CreateBmp24(w, h);
  BitBlt(work->Canvas()->Handle(), 0, 0, w, h, cache->Canvas()->Handle(), at.x, at.y, SRCCOPY);
  TsBackgroundInfo workBg;
  FillBmpBgInfo(work.get(), 0, 0, workBg);
  PaintMaskGlyph(work.get(), vcl::TPoint{0, 0}, 0, workBg, grip, kGlyphNormal);
  BitBlt(dc, at.x - ClientOffsetX(), at.y - ClientOffsetY(), w, h, work->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// ---- Saved images ----

void TsSkinProvider::SaveButtonsBackground(bool full) {
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!cache || !ButtonsBackground) return;
  vcl::TRect shadow = GetShadowMargins();
  // The saved block reaches from the right edge over the buttons, the right border, the right
  // shadow and 10 more pixels. It covers the title, the border and one menu line's height, clamped
  // to the image.
  int32_t width = WndBorderWidth(true) + ButtonsAreaWidth() + shadow.right + 10;
  int32_t height = WndSysBorderWidth(true) + CaptionHeight(true) + WndBorderWidth(false) + MenuLineHeight() + shadow.top;
  width = std::min(width, cache->Width());
  height = std::min(height, cache->Height());
  ButtonsBackground->SetPixelFormat(cache->PixelFormat());
  ButtonsBackground->SetSize(width, height);
  // A partial save copies only the title rows; the block's other rows are not copied from the
  // image.
  int32_t rows = full ? height : std::min(height, WndSysBorderWidth(true) + CaptionHeight(true));
  BitBlt(ButtonsBackground->Canvas()->Handle(), 0, 0, width, rows, cache->Canvas()->Handle(),
         cache->Width() - width, 0, SRCCOPY);
}

void TsSkinProvider::RestoreButtonsBackground() {
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!cache || !ButtonsBackground || ButtonsBackground->Empty()) return;
  // The block goes back to the image's top-right corner. This lines up with where it came from
  // only if the image's width has not changed since.
  BitBlt(cache->Canvas()->Handle(), cache->Width() - ButtonsBackground->Width(), 0, ButtonsBackground->Width(),
         ButtonsBackground->Height(), ButtonsBackground->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsSkinProvider::SaveTitleImage() {
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!cache) return;
  // The title image takes the rows down to the bottom of the title, clamped to the image height.
  // It is always 32-bit and made anew on each save.
  int32_t rows = std::min(cache->Height(), WndSysBorderWidth(true) + CaptionHeight(true) + GetShadowMargins().top);
  TitleImage = CreateBmp32(cache->Width(), rows);
  BitBlt(TitleImage->Canvas()->Handle(), 0, 0, cache->Width(), rows, cache->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// ---- Copies to the window ----

void TsSkinProvider::PaintFrameToDC(HDC dc) {
  // The image is rebuilt first when it is stale, not needed at all, or missing.
  if (skinData_->CacheStale || !skinData_->CacheRequired() || !skinData_->CacheBitmap) {
    // Children are asked to repaint after the first paint, after a full repaint, or for a
    // borderless form.
    RedrawChildren = !FirstPaintDone || FullRepaint || !HasBorder();
    skinData_->CacheStale = true;
    const std::shared_ptr<bool> alive = alive_;
    RenderFrameCache();
    // Rebuilding runs the form's OnPaint, which may have freed this provider.
    if (!*alive) return;
    skinData_->CacheStale = false;
    skinData_->UpdatePending = false;
  }
  vcl::TBitmap* cache = skinData_->CacheBitmap.get();
  if (!cache || cache->Empty()) return;
  HDC source = cache->Canvas()->Handle();
  int32_t bw = FormBorderWidthProp();
  // y0 is the image row where the client area begins. It comes below the system border, the
  // caption, the menu lines plus one row, and the form's border width, with one more row when
  // minimised.
  int32_t y0 = (Iconic() ? 1 : 0) + WndSysBorderWidth(true) + CaptionHeight(true) +
               (MenuLineVisible() ? MenuLineCount() * MenuLineHeight() + 1 : 0) + bw;
  int32_t width = FrameImageWidth();
  int32_t height = cache->Height();
  int32_t top = TopFrameHeight();
  int32_t side = SideBorderWidth(true);
  int32_t bottom = BottomBorderHeight(true);
  int32_t right = WndBorderWidth(true) + bw;
  // The top band is copied as it is. The two side strips are read from row y0 of the image but
  // written from row `top` of the window. The bottom band is copied from the same rows in both.
  BitBlt(dc, 0, 0, width, top, source, 0, 0, SRCCOPY);
  BitBlt(dc, 0, top, side, height - top, source, 0, y0, SRCCOPY);
  BitBlt(dc, side, height - bottom, width - side, bottom, source, side, height - bottom, SRCCOPY);
  BitBlt(dc, width - right, top, right, height - top - bottom, source, width - right, y0, SRCCOPY);
}

void TsSkinProvider::PaintNonClient() {
  HWND wnd = FormHandle();
  if (!drawNonClientArea_ || !wnd) return;
  // A child being made over a maximised one, or lying under one, shows no frame of its own.
  if ((ChildOverMaximized && form_->FormStyle() == vcl::fsMDIChild) || HiddenBehindMaximizedChild()) return;
  // The menu is refreshed only once, on the first frame paint.
  if (!MenuRefreshed) {
    MenuRefreshed = true;
    RefreshMenu();
  }
  if (!RegionUpdating && RegionChanged) {
    if (HasBorder() || HasThickFrame() || Iconic()) {
      BuildRegionCutouts();
      RegionChanged = false;
      // A window that is not shown yet, placed by the system or maximised takes its region with
      // a redraw, which brings the next WM_NCPAINT.
      if (!FormShowing() || form_->Position() == vcl::poDefault || Zoomed()) {
        SetWindowRegion(true);
        return;
      }
      SetWindowRegion(false);
    }
  }
  skinData_->UpdatePending = false;
  // A missing or empty image is marked stale, so the branches below rebuild it.
  if (!skinData_->CacheBitmap || skinData_->CacheBitmap->Empty()) skinData_->CacheStale = true;
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  int saved = SaveDC(dc);
  // The frame image runs the form's OnPaint, which may free the form and this provider.
  const std::shared_ptr<bool> alive = alive_;
  // The DC is restored and released on every return, even after the provider is freed.
  // RegionUpdating is cleared only while the provider exists.
  vcl::TScopeExit release([&] {
    RestoreDC(dc, saved);
    ReleaseDC(wnd, dc);
    if (*alive) RegionUpdating = false;
  });
  if (HasExtBorder()) {
    // The border window shows the frame; the form's own window shows only the menu line
    // between its title and its client area.
    if (skinData_->CacheStale) RenderFrameCache();
    if (!*alive) return;
    vcl::TBitmap* cache = skinData_->CacheBitmap.get();
    if (!cache) return;
    vcl::TRect shadow = GetShadowMargins();
    int32_t bw = FormBorderWidthProp();
    // The strip is the menu lines plus one row when a menu is present, plus the form's border
    // width. It is read from just above the client area in the image.
    int32_t menu = MenuLineCount() * MenuLineHeight() + (MenuPresent() ? 1 : 0) + bw;
    // The strip is written four rows higher when ShortTitle is set.
    int32_t y = CaptionHeight(false) + WndBorderWidth(false) - (ShortTitle ? 4 : 0);
    BitBlt(dc, WndBorderWidth(false), y, cache->Width() - shadow.left - shadow.right, menu, cache->Canvas()->Handle(),
           WndBorderWidth(true) + shadow.left, ClientOffsetY() - menu, SRCCOPY);
  } else if (HasBorder() || !HasThickFrame()) {
    PaintFrameToDC(dc);
  } else if (!Iconic()) {
    if (skinData_->CacheStale) RenderFrameCache();
    if (!*alive) return;
    if (vcl::TBitmap* cache = skinData_->CacheBitmap.get())
      CopyBorderStrips(dc, 0, 0, FrameImageWidth(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
                       SideBorderWidth(true) + 3);
  }
}

void TsSkinProvider::RepaintFrame() {
  HWND wnd = FormHandle();
  // Nothing is painted during an animation, or for a hidden, handle-less or closing form, or a
  // form whose frame is not drawn.
  if (AnimationInProgress || !wnd || !IsWindowVisible(wnd) || !drawNonClientArea_ || FormDestroying()) return;
  // A maximised child's title is its MDI form's: that form's frame is painted instead.
  if (form_->FormStyle() == vcl::fsMDIChild && Zoomed()) {
    TsSkinProvider* mdi = MdiFormProvider;
    // The MDI form's provider is used only when it is another provider that is not being destroyed
    // and has a window.
    HWND mdiWnd = mdi && mdi != this && !mdi->FormDestroying() ? mdi->FormHandle() : nullptr;
    if (!mdiWnd) return;
    mdi->InvalidateMenuLine();
    if (mdi->HasExtBorder()) {
      mdi->RepaintBorderForm(true);
    } else if (HDC dc = GetWindowDC(mdiWnd)) {
      const int saved = SaveDC(dc);
      mdi->PaintFrameToDC(dc);
      RestoreDC(dc, saved);
      ReleaseDC(mdiWnd, dc);
    }
    return;
  }
  // The image is marked stale, so the copy below, or the border window, composes it again first.
  skinData_->CacheStale = true;
  if (HasExtBorder()) {
    RepaintBorderForm(true);
    return;
  }
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  int saved = SaveDC(dc);
  PaintFrameToDC(dc);
  RestoreDC(dc, saved);
  ReleaseDC(wnd, dc);
}

// ---- Client area ----

void TsSkinProvider::PaintClientBg(HDC dc, bool redrawChildren) {
  vcl::TRect client{0, 0, ClientWidth(), ClientHeight()};
  // Fast painting fills the client area with the form colour and never touches the frame image.
  if (skinData_->PaintFlags & pfFastPaint) {
    PaintSolidRect(dc, client, FormColor());
  } else {
    const std::shared_ptr<bool> alive = alive_;
    // A forced parent image skips rebuilding here, and the current image is used as it is.
    if (!skinData_->ParentImageForced) RenderFrameCache();
    if (!*alive) return;
    // An MDI form gets nothing copied into its client area.
    if (form_->FormStyle() != vcl::fsMDIForm && skinData_->CacheBitmap) {
      int32_t x = ClientOffsetX(), y = ClientOffsetY();
      vcl::TRect source{x, y, x + client.right, y + client.bottom};
      // The client part of the image is copied at its client offset, leaving out the areas of
      // child controls. Graphic controls are then drawn on top.
      CopyCacheExceptChildren(form_, skinData_.get(), source, client, dc, false, 0, 0);
      PaintGraphicControlsToDC(dc, form_, vcl::TPoint{0, 0});
    }
  }
  if (redrawChildren) SendRepaintToChildren(form_);
  // This is not reached when the rebuild freed the provider.
  RedrawChildren = false;
}

void TsSkinProvider::PaintClient(vcl::TMessage& message) {
  HWND wnd = FormHandle();
  PAINTSTRUCT ps{};
  // A DC passed in WParam is painted as it is; otherwise BeginPaint supplies one and EndPaint is
  // always paired with it.
  HDC dc = reinterpret_cast<HDC>(message.WParam);
  bool own = !dc;
  // The erase BeginPaint may ask for runs the form's OnPaint, which may free the form.
  const std::shared_ptr<bool> alive = alive_;
  if (own) dc = BeginPaint(wnd, &ps);
  vcl::TScopeExit done([&] {
    if (own) EndPaint(wnd, &ps);
  });
  // The check comes after BeginPaint, because its erase may already have freed the form.
  if (!*alive) return;
  skinData_->UpdatePending = false;
  if (!FormDestroying() && !HiddenBehindMaximizedChild()) PaintClientBg(dc, true);
}

void TsSkinProvider::PaintFormBg(HDC dc) {
  HWND wnd = FormHandle();
  bool own = !dc;
  if (own) dc = GetDC(wnd);
  if (!dc) return;
  vcl::TScopeExit release([&] {
    if (own) ReleaseDC(wnd, dc);
  });
  if (FormDestroying() || HiddenBehindMaximizedChild()) return;
  int saved = SaveDC(dc);
  // Graphic controls are clipped out so the background does not cover them. After the DC is
  // restored they are drawn again over the fresh background.
  ExcludeGraphicControls(dc, form_, 0, 0);
  const std::shared_ptr<bool> alive = alive_;
  PaintClientBg(dc, true);
  if (!*alive) {
    RestoreDC(dc, saved);
    return;
  }
  // The grip goes straight to this DC, at client coordinates.
  if (GripVisible()) PaintGrip(dc);
  RestoreDC(dc, saved);
  PaintGraphicControlsToDC(dc, form_, vcl::TPoint{0, 0});
}

}  // namespace skin
