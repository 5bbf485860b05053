// Painting of skinned menu items: popup items over their popup image, dividers, caption lines,
// the popup window's border strips, and the items of a main-menu bar over the provider's frame.
#include <algorithm>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_utils.h"
#include "skin/forms/adapters/menu_wnd.h"
#include "skin/forms/caption_glyphs.h"
#include "vcl/graphics/colours.h"
#include "skin/forms/skin_provider.h"
#include "skin/forms/skinned_menus.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

namespace skin {

namespace {


// The popup window that a menu item's device context paints into, or 0.
HWND PopupWindowOfDC(HDC dc) {
  // WindowFromDC gives no window for a device context that belongs to no window, such as a memory
  // bitmap's, so an item drawn off-screen gets 0 here and its size is estimated by the caller
  // instead.
  HWND wnd = WindowFromDC(dc);
  char name[16] = {};
  // The class name is read into 16 characters, and a longer name is cut short, so only a window
  // whose class name equals that one string is taken as the popup.
  if (!wnd || !GetClassNameA(wnd, name, sizeof name) || std::string(name) != "#32768") return nullptr;
  return wnd;
}

// The visible items of the popup that holds the item.
bool IsFirstVisible(vcl::TMenuItem* item) {
  // The loop ends at the first visible item of the parent, so the result is true only when that
  // item is this one; an item without a parent gives false.
  vcl::TMenuItem* parent = item->Parent();
  for (int i = 0; parent && i < parent->Count(); ++i)
    if (parent->Items(i)->Visible()) return parent->Items(i) == item;
  return false;
}

bool IsLastVisible(vcl::TMenuItem* item) {
  vcl::TMenuItem* parent = item->Parent();
  // Without a parent the loop starts at -1 and never runs; otherwise it walks back from the last
  // item, so only the last visible item gives true.
  for (int i = parent ? parent->Count() - 1 : -1; i >= 0; --i)
    if (parent->Items(i)->Visible()) return parent->Items(i) == item;
  return false;
}

vcl::TMenuItem* NextVisible(vcl::TMenuItem* item) {
  vcl::TMenuItem* parent = item->Parent();
  if (!parent) return nullptr;
  // The search starts just after the item's own position, so an item that begins the next column
  // (a Break) is still returned and the caller can see the break.
  for (int i = parent->IndexOf(item) + 1; i < parent->Count(); ++i)
    if (parent->Items(i)->Visible()) return parent->Items(i);
  return nullptr;
}

int32_t GlobalMask(TsSkinManager* manager, const char* name) {
  // Masks shared by the whole skin are looked up in the global info section, so a check or radio
  // picture comes from there rather than from the menu's sections.
  return manager->FindMaskIndex(manager->CommonIndexes.GlobalInfoIndex, "GLOBALINFO", name);
}

}  // namespace

// ---- Items whose manager has no skin ----

bool TsSkinableMenus::DrawIfUnskinned(vcl::TMenuItem* item, vcl::TCanvas* canvas, const vcl::TRect& rect,
                                      vcl::TOwnerDrawState state) {
  // When the owning skin manager is active this does nothing and returns false, so the skinned
  // path runs; otherwise it returns true and the caller must stop.
  if (OwnerSkinActive()) return false;
  // The running handler is kept alive in `running` until it has returned.
  vcl::TAdvancedMenuDrawItemEvent running = std::move(item->OnAdvancedDrawItem);
  // Both handlers are moved out, so the item can be given back the handlers that the menus' own
  // handlers replaced.
  vcl::TMenuMeasureItemEvent measuring = std::move(item->OnMeasureItem);
  // target gives null when the event holds some other callable, and then the event is put back
  // unchanged.
  const auto* draw = running.target<TsMenuDrawHandler>();
  const auto* measure = measuring.target<TsMenuMeasureHandler>();
  // Only handlers installed by this menus object are unwrapped; a handler of another menus object,
  // or the application's own, stays on the item.
  item->OnAdvancedDrawItem = draw && draw->Menus == this ? draw->Replaced : running;
  item->OnMeasureItem = measure && measure->Menus == this ? measure->Replaced : measuring;
  // The item draws itself the platform's way, as a main-bar item or as a popup item, with the
  // restored handlers.
  item->DrawItem(canvas, rect, state, IsMainBarItem(item));
  return true;
}

bool TsSkinableMenus::MeasureIfUnskinned(vcl::TMenuItem* item, vcl::TCanvas* canvas, int& width, int& height) {
  // This mirrors DrawIfUnskinned for measuring: here the measure handler is the one running, and
  // it is kept in `running` until it returns.
  if (OwnerSkinActive()) return false;
  vcl::TAdvancedMenuDrawItemEvent drawing = std::move(item->OnAdvancedDrawItem);
  vcl::TMenuMeasureItemEvent running = std::move(item->OnMeasureItem);
  const auto* draw = drawing.target<TsMenuDrawHandler>();
  const auto* measure = running.target<TsMenuMeasureHandler>();
  item->OnAdvancedDrawItem = draw && draw->Menus == this ? draw->Replaced : drawing;
  item->OnMeasureItem = measure && measure->Menus == this ? measure->Replaced : running;
  item->MeasureItem(canvas, width, height);
  return true;
}

// ---- The popup window's border ----

void TsSkinableMenus::PaintPopupBorder(HWND window, vcl::TMenuItem* item, const vcl::TRect& rect,
                                       const PopupImageRecord& popup, vcl::TPoint imageOffset) {
  // The window's device context covers the non-client area too, which matches the popup image,
  // since that image spans the whole window.
  HDC dc = GetWindowDC(window);
  if (!dc) return;
  vcl::TBitmap* image = popup.Image.get();
  HDC source = image->Canvas()->Handle();
  const int32_t w = image->Width(), h = image->Height();
  // The top and bottom strips are copied only while the first or last visible item is drawn, so
  // each is painted once for each pass over the items.
  if (IsFirstVisible(item)) BitBlt(dc, 0, 0, w, BorderWidth, source, 0, 0, SRCCOPY);
  if (IsLastVisible(item)) BitBlt(dc, 0, h - BorderWidth, w, BorderWidth, source, 0, h - BorderWidth, SRCCOPY);
  // The item's top in window coordinates: its client top plus the client area's offset in the
  // window.
  const int32_t top = rect.top + imageOffset.y, height = rect.bottom - rect.top;
  // The left strip covers the extra line (first column only) plus the wider of the skin's border
  // and BorderWidth; for example, an extra line of 20 with borders 3 and 2 gives 23.
  const int32_t left = VisibleExtraLineWidth(popup) * (InFirstColumn(item) ? 1 : 0) +
                       std::max(GetSkinBorderWidth(), BorderWidth);
  // Only the strips outside the item: the item paints its own rows.
  const int32_t leftStrip = std::min(left, int32_t(rect.left + imageOffset.x));
  // Continuing that example, an item at client left 0 with offset 2 limits the strip to min(23, 2)
  // = 2 pixels, so the strip never paints over the item's own area.
  BitBlt(dc, 0, top, leftStrip, height, source, 0, top, SRCCOPY);
  // The right strip is BorderWidth pixels wide, taken from the same rows of the image.
  BitBlt(dc, w - BorderWidth, top, BorderWidth, height, source, w - BorderWidth, top, SRCCOPY);
  // Each GetWindowDC is matched by this release; the early return above happens only when no
  // context was obtained.
  ReleaseDC(window, dc);
}

// ---- Popup items ----

void TsSkinableMenus::DrawItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, vcl::TRect ARect,
                               vcl::TOwnerDrawState State) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  // A sender that is not a menu item, a missing canvas, or a manager without an active skin (drawn
  // the platform's way) ends the skinned drawing.
  if (!item || !ACanvas || DrawIfUnskinned(item, ACanvas, ARect, State)) return;
  MenuDrawing = true;
  HDC dc = ACanvas->Handle();
  // A null window means the canvas does not belong to a popup window, so the sizes below are
  // computed rather than measured.
  HWND window = PopupWindowOfDC(dc);
  int32_t width = 0, height = 0;
  // Where the client area lies in the window: items are in client coordinates, the popup
  // image covers the whole window.
  vcl::TPoint offset{BorderWidth, BorderWidth};
  // With a window, the image size is the whole window and the offset is where the client origin
  // lies inside it, both read from the window's actual placement.
  if (window) {
    RECT box{};
    GetWindowRect(window, &box);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    width = box.right - box.left;
    height = box.bottom - box.top;
    offset = {origin.x - box.left, origin.y - box.top};
  } else {
    // Without a window, the size is the popup's contents plus one BorderWidth on each side, and
    // the offset keeps its default of BorderWidth in each direction.
    width = PopupWidth(ACanvas, item) + 2 * BorderWidth;
    height = PopupHeight(ACanvas, item) + 2 * BorderWidth;
  }
  PopupImageRecord popup;
  // Building the popup's image asks the extra line's handler, which may free the menus or the
  // item drawn: the drawing ends then.
  const std::shared_ptr<bool> alive = alive_;
  LookupPopupImage(item, true, popup, window, width, height);
  // The local copy of alive_ outlives the menus object; its flag turns false when that object is
  // freed, and MenuItemFromData tells whether the item still exists.
  if (!*alive || !vcl::MenuItemFromData(ULONG_PTR(item))) return;
  if (window && popup.Image) PaintPopupBorder(window, item, ARect, popup, offset);
  // While no popup window has been found, a request naming the item is posted to the application
  // window, but only when no message in that range is already queued, so requests do not pile up.
  if (!window && vcl::Application) {
    HWND app = vcl::Application->Handle();
    MSG queued{};
    if (!PeekMessageA(&queued, app, kFindPopupWindow, kPreparePopupWindow, PM_NOREMOVE))
      PostMessageA(app, kFindPopupWindow, 0, LPARAM(item));
  }
  // Dividers and caption items are painted by their own routines, and these also cope with a
  // missing popup image.
  if (item->IsLine()) {
    PaintDivider(item, ACanvas, ARect, popup, offset);
    return;
  }
  if (IsCaptionItem(item)) {
    PaintCaptionItem(item, ACanvas, ARect, popup, offset);
    return;
  }
  vcl::TBitmap* image = popup.Image.get();
  // Without a popup image a normal item is left as it is.
  if (!image) return;

  const bool first = InFirstColumn(item);
  // The extra line sits only beside the first column, so items in later columns use their full
  // width.
  const int32_t extra = VisibleExtraLineWidth(popup) * (first ? 1 : 0);
  // The width is clamped at 0 so that a rect narrower than the extra line yields an empty image
  // rather than a negative size.
  const int32_t itemWidth = std::max<int32_t>(ARect.right - ARect.left - extra, 0);
  const int32_t itemHeight = ARect.bottom - ARect.top;
  // An item counts as enabled only if both the item and the owner-draw state say so; any disabled
  // or grayed flag turns it off.
  const bool enabled = item->Enabled() && !State.Contains(vcl::odDisabled) && !State.Contains(vcl::odGrayed);
  const bool selected = State.Contains(vcl::odSelected);
  vcl::TMenu* menu = item->GetParentMenu();
  auto* ownerForm = menu ? dynamic_cast<vcl::TCustomForm*>(menu->Owner()) : nullptr;
  // Right-to-left layout follows the form that owns the menu; a menu without such an owner is
  // drawn left to right.
  const bool rtl = ownerForm && ownerForm->UseRightToLeftAlignment();

  // a. The area below the last item of a column keeps the popup's background.
  vcl::TMenuItem* next = NextVisible(item);
  // The client height, taken as the image height less the offset twice, which assumes equal
  // borders at the top and the bottom.
  const int32_t bottomLimit = image->Height() - 2 * offset.y;
  // The gap below an item is filled from the popup image when the next visible item starts a new
  // column, or when no item follows and this one ends above the client bottom.
  if ((next && next->Break() != vcl::mbNone) || (!next && ARect.bottom < bottomLimit)) {
    BitBlt(dc, ARect.left, ARect.bottom, ARect.right - ARect.left, bottomLimit - ARect.bottom,
           image->Canvas()->Handle(), ARect.left + offset.x, ARect.bottom + offset.y, SRCCOPY);
  }
  // An item that starts a column also repaints the 4-pixel gap to its left, from its top down to
  // the client bottom.
  if (item->Break() != vcl::mbNone)
    BitBlt(dc, ARect.left - 4, ARect.top, 4, bottomLimit - ARect.top, image->Canvas()->Handle(),
           ARect.left - 4 + offset.x, ARect.top + offset.y, SRCCOPY);

  // b, c. The item image over the popup image.
  auto itemImage = CreateBmp24(itemWidth, itemHeight);
  // The item's image begins as a copy of the popup image under the item, so the section and glyphs
  // are painted over the real background.
  vcl::TCanvas* canvas = itemImage->Canvas();
  const vcl::TPoint place{ARect.left + extra + offset.x, ARect.top + offset.y};
  BitBlt(canvas->Handle(), 0, 0, itemWidth, itemHeight, image->Canvas()->Handle(), place.x, place.y, SRCCOPY);
  // MENUITEM is painted in state 1 only when the item is both selected and enabled, otherwise in
  // state 0; the background info describes the whole popup image.
  const int32_t section = Owner->FindSectionIndex("MENUITEM");
  TsBackgroundInfo background;
  FillBmpBgInfo(image, 0, 0, background);
  PaintSectionItem(section, "MENUITEM", background, -1, -1, Owner, itemImage.get(), place,
                   {0, 0, itemWidth, itemHeight}, enabled && selected ? 1 : 0, true);
  TsBackgroundInfo self;
  // This info describes the item's own image, so glyphs and text blend with what was just painted
  // into it.
  FillBmpBgInfo(itemImage.get(), 0, 0, self);

  PaintItemGlyph(item, itemImage.get(), self, State, enabled, selected, rtl, section);
  PaintItemCaption(item, canvas, itemWidth, itemHeight, State, enabled, selected, rtl, section);

  // i. The application's own touch. It may free the menus or the item (clearing the menu): the
  // drawing of the item ends, the popup keeps what it shows.
  if (OnDrawItem) {
    // The application's handler paints onto the item's image, in coordinates that begin at 0,0,
    // before the fade and the copy to the screen.
    vcl::FireEvent(OnDrawItem, item, canvas, vcl::TRect{0, 0, itemWidth, itemHeight}, State, mitNormal);
    if (!*alive || !vcl::MenuItemFromData(ULONG_PTR(item))) return;
  }

  // j. A disabled item fades into the popup's background.
  if (!enabled)
    BlendBmpByFactor(itemImage.get(), 0, 0, SkinKeyColor, 0.4,
                     {place.x, place.y, place.x + itemWidth - 1, place.y + itemHeight - 1}, image);

  // k. Onto the popup.
  BitBlt(dc, ARect.left + extra, ARect.top, itemWidth, itemHeight, canvas->Handle(), 0, 0, SRCCOPY);

  // l. The extra line beside the first column.
  if (extra > 0 && item->Parent() && item->Parent()->Count() > 0 && item->Parent()->Items(0) == item)
    BitBlt(dc, BorderWidth - offset.x, BorderWidth - offset.y, extra, image->Height() - 2 * BorderWidth,
           image->Canvas()->Handle(), BorderWidth, BorderWidth, SRCCOPY);
}

// The check mark of an item without a picture, or the item's glyph (framed as a pressed button
// when the item is checked), into the item's image.
void TsSkinableMenus::PaintItemGlyph(vcl::TMenuItem* item, vcl::TBitmap* itemImage, const TsBackgroundInfo& self,
                                     vcl::TOwnerDrawState State, bool enabled, bool selected, bool rtl,
                                     int32_t section) {
  // Everything below paints into the item image, whose size is read back from the bitmap rather
  // than passed in.
  vcl::TCanvas* canvas = itemImage->Canvas();
  const int32_t itemWidth = itemImage->Width(), itemHeight = itemImage->Height();
  // d. The check mark of an item without a picture.
  vcl::TCustomImageList* images = item->GetImageList();
  // An image index counts only when it lies within the list, so -1 or a stale index falls through
  // to the bitmap or the check mark.
  const bool hasImage = images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count();
  const bool hasBitmap = item->Bitmap() && !item->Bitmap()->Empty();
  // A check mark is drawn only for a checked item that has neither an image nor a bitmap; items
  // with a picture get a pressed frame instead.
  if (State.Contains(vcl::odChecked) && !hasBitmap && !hasImage) {
    // Radio items look for RADIOCHECKED and other items for CHECK; when that mask is missing,
    // BOXCHECKED is tried, and with no valid mask no mark is drawn.
    int32_t mask = GlobalMask(Owner, item->RadioItem() ? "RADIOCHECKED" : "CHECK");
    if (!Owner->IsMaskIndexValid(mask)) mask = GlobalMask(Owner, "BOXCHECKED");
    if (Owner->IsMaskIndexValid(mask)) {
      const TsMaskData& data = Owner->Masks[size_t(mask)];
      // The mark sits Margin in from the leading edge: the left one, or the right one for
      // right-to-left layout.
      const int32_t x = rtl ? itemWidth - Margin - MaskFrameWidth(data) : Margin;
      PaintMaskGlyph(itemImage, {x, (itemHeight - MaskFrameHeight(data)) / 2}, selected && enabled ? 1 : 0,
                     self, data, kGlyphNormal);
    }
  }

  // e. The glyph, framed as a pressed button when the item is checked.
  auto frameChecked = [&](const vcl::TRect& glyph) {
    // The frame is one pixel larger than the glyph on every side and uses state 2 of the small
    // speed-button section.
    if (!State.Contains(vcl::odChecked)) return;
    vcl::TRect frame{glyph.left - 1, glyph.top - 1, glyph.right + 1, glyph.bottom + 1};
    PaintSectionItem(Owner->FindSectionIndex("SPEEDBUTTON_SMALL"), "SPEEDBUTTON_SMALL", self, -1, -1, Owner,
                     itemImage, {frame.left, frame.top}, frame, 2, true);
  };
  if (hasImage) {
    // The vertical gap also serves as the horizontal inset; for a 24-pixel item with 16-pixel
    // images, at = 4, so x is 4, or itemWidth - 20 in right-to-left layout.
    const int32_t at = (itemHeight - images->Height()) / 2;
    const int32_t x = rtl ? itemWidth - at - images->Width() : at;
    frameChecked({x, at, x + images->Width(), at + images->Height()});
    images->Draw(canvas, x, at, item->ImageIndex(), enabled);
  } else if (item->GetParentMenu() && item->GetParentMenu()->Name() == "SysMenu" && !hasBitmap) {
    const int command = int(item->Tag());
    const int32_t x = rtl ? itemWidth - 4 - 16 : 4;
    const vcl::TRect cell{x, 0, x + 16, itemHeight};
    // The symbol font is used when a glyph exists for the command and the font is usable;
    // otherwise the glyph is drawn as pictures.
    if (char glyph = CaptionCommandGlyph(command); glyph && CaptionGlyphFontUsable()) {
      LOGFONTA font{};
      // The height is 10 points turned into pixels for the canvas's vertical DPI, negative so that
      // it sets the character height; at 96 DPI, MulDiv gives 13.
      font.lfHeight = -MulDiv(10, GetDeviceCaps(canvas->Handle(), LOGPIXELSY), 72);
      font.lfCharSet = SYMBOL_CHARSET;
      lstrcpyA(font.lfFaceName, "Webdings");
      canvas->Font()->SetHandle(CreateFontIndirectA(&font));
      char text[2] = {glyph, 0};
      WriteSectionText(canvas, text, enabled, Owner, enabled && selected, section, DT_SINGLELINE | DT_VCENTER, cell);
    } else if (glyph && Owner->IsSectionIndexValid(section)) {
      // The font is missing here (or lacks a glyph): the same pictures are drawn, in the colour
      // the text would have.
      const TsGeneralData& colours = Owner->Sections[size_t(section)];
      // A disabled glyph blends the font colour with the section's colour at 0.4; an enabled one
      // takes the hot or normal font colour.
      const vcl::TColor colour =
          !enabled ? BlendColors(colours.FontColor[0], colours.Color, 0.4)
                   : vcl::TColor(selected ? colours.HotFontColor[0] : colours.FontColor[0]);
      DrawCaptionGlyph(canvas->Handle(), command, cell, COLORREF(vcl::ColorToRGB(colour)));
    }
  } else if (hasBitmap) {
    // A bitmap is centred in the same way as an image-list glyph and framed when checked.
    vcl::TBitmap* bitmap = item->Bitmap();
    const int32_t at = (itemHeight - bitmap->Height()) / 2;
    const int32_t x = rtl ? itemWidth - at - bitmap->Width() : at;
    frameChecked({x, at, x + bitmap->Width(), at + bitmap->Height()});
    // 32-bit bitmaps are alpha-blended using their per-pixel alpha; other formats are drawn as
    // they are.
    if (bitmap->PixelFormat() == vcl::pf32bit) {
      BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
      GdiAlphaBlend(canvas->Handle(), x, at, bitmap->Width(), bitmap->Height(), bitmap->Canvas()->Handle(), 0, 0,
                    bitmap->Width(), bitmap->Height(), blend);
    } else {
      canvas->Draw(x, at, bitmap);
    }
  }
}

// The caption and the shortcut of an item, in the menu font, into the item's image.
void TsSkinableMenus::PaintItemCaption(vcl::TMenuItem* item, vcl::TCanvas* canvas, int32_t itemWidth,
                                       int32_t itemHeight, vcl::TOwnerDrawState State, bool enabled, bool selected,
                                       bool rtl, int32_t section) {
  // f, g. The caption.
  SelectMenuFont(canvas, item, State.Contains(vcl::odDefault));
  // The text starts past the glyph column; for example, a 16-pixel glyph with Margin 4 and Spacing
  // 6 puts it at 30, or ends it at that distance from the right in right-to-left layout.
  const int32_t glyphWidth = GlyphSize(item).cx;
  vcl::TRect textRect{0, 0, itemWidth, itemHeight};
  if (rtl)
    textRect.right -= glyphWidth + 2 * Margin + Spacing;
  else
    textRect.left += glyphWidth + 2 * Margin + Spacing;
  std::u16string caption = item->WideCaption();
  uint32_t format = DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_NOCLIP;
  // A caption that starts with a backspace is drawn right-aligned without that character, and six
  // spaces added after it keep it off the right edge.
  if (!caption.empty() && caption[0] == u'\b') {
    caption = caption.substr(1) + u"      ";
    format |= DT_RIGHT;
  } else {
    // Other captions follow alignment_; DT_LEFT is the case for any value other than right or
    // centre.
    format |= alignment_ == vcl::taRightJustify ? DT_RIGHT : alignment_ == vcl::taCenter ? DT_CENTER : DT_LEFT;
  }
  // Right-to-left layout adds DT_RIGHT to whichever alignment was chosen above.
  if (rtl) format |= DT_RIGHT;
  if (State.Contains(vcl::odNoAccel)) format |= DT_HIDEPREFIX;
  // Hot text needs an enabled item that is either selected or hot-lit.
  const bool hot = enabled && (selected || State.Contains(vcl::odHotLight));
  // A clear brush leaves the painted item background showing behind the text.
  canvas->Brush()->SetStyle(vcl::bsClear);
  WriteSectionText(canvas, caption, enabled, Owner, hot, section, format, textRect);

  // h. The shortcut, right-aligned.
  const std::string shortCut = vcl::ShortCutToText(item->ShortCut());
  // Items without a shortcut skip this; the shortcut is kept 8 pixels from the right edge, or 6
  // from the left in right-to-left layout.
  if (!shortCut.empty()) {
    vcl::TRect shortCutRect = rtl ? vcl::TRect{6, 0, itemWidth, itemHeight} : vcl::TRect{0, 0, itemWidth - 8, itemHeight};
    WriteSectionText(canvas, shortCut, enabled, Owner, hot, section,
                     DT_SINGLELINE | DT_VCENTER | (rtl ? DT_LEFT : DT_RIGHT), shortCutRect);
  }
}

void TsSkinableMenus::PaintDivider(vcl::TMenuItem* item, vcl::TCanvas* canvas, const vcl::TRect& rect,
                                   const PopupImageRecord& popup, vcl::TPoint imageOffset) {
  (void)item;
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  // The divider's picture is the BORDERSMASK of the DIVIDERV section.
  const int32_t mask = Owner->FindMaskIndex(Owner->FindSectionIndex("DIVIDERV"), "DIVIDERV", "BORDERSMASK");
  // Without that mask, or without a popup image, two one-pixel lines are drawn: for top 10 and
  // height 8, y = 13, grey at row 13 and white at row 14.
  if (!Owner->IsMaskIndexValid(mask) || !popup.Image) {
    // A plain engraved line.
    HDC dc = canvas->Handle();
    const int32_t y = rect.top + h / 2 - 1;
    PaintSolidRect(dc, {rect.left, y, rect.right, y + 1}, 0x808080);
    PaintSolidRect(dc, {rect.left, y + 1, rect.right, y + 2}, 0xFFFFFF);
    return;
  }
  // Unlike a normal item, a divider leaves room for the extra line whatever column it is in.
  const int32_t extra = VisibleExtraLineWidth(popup);
  auto image = CreateBmp24(w, h);
  BitBlt(image->Canvas()->Handle(), 0, 0, w, h, popup.Image->Canvas()->Handle(), rect.left + imageOffset.x,
         rect.top + imageOffset.y, SRCCOPY);
  // The line starts past the icon line; when extra + Margin + Spacing falls short of it, the start
  // becomes IconLineWidth + extra + 2.
  int32_t left = extra + Margin + Spacing;
  if (left < IconLineWidth + extra) left = IconLineWidth + extra + 2;
  TsBackgroundInfo self;
  FillBmpBgInfo(image.get(), 0, 0, self);
  // The line of a divider mask is its centre, which a border mask may leave unpainted.
  TsMaskData line = Owner->Masks[size_t(mask)];
  line.StretchMode |= 4;
  // The mask is painted only when some width remains between that start and Margin from the right.
  if (w - Margin > left) PaintSlicedMask(image.get(), {left, 0, w - Margin, h}, true, self, line, 0, false);
  BitBlt(canvas->Handle(), rect.left, rect.top, w, h, image->Canvas()->Handle(), 0, 0, SRCCOPY);
}

void TsSkinableMenus::PaintCaptionItem(vcl::TMenuItem* item, vcl::TCanvas* canvas, const vcl::TRect& rect,
                                       const PopupImageRecord& popup, vcl::TPoint imageOffset) {
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
  auto image = CreateBmp24(w, h);
  // Without a popup image the caption's bitmap keeps whatever CreateBmp24 gave it.
  if (popup.Image)
    BitBlt(image->Canvas()->Handle(), 0, 0, w, h, popup.Image->Canvas()->Handle(), rect.left + imageOffset.x,
           rect.top + imageOffset.y, SRCCOPY);
  const int32_t extra = VisibleExtraLineWidth(popup);
  const int32_t section = Owner->FindSectionIndex("TOOLBAR");
  TsBackgroundInfo self;
  FillBmpBgInfo(image.get(), 0, 0, self);
  // The TOOLBAR section is inset 1 pixel on each side and starts after the extra line, and it is
  // skipped when the item is too small for that inset.
  if (w - 1 > extra + 1 && h > 2)
    PaintSectionItem(section, "TOOLBAR", self, -1, -1, Owner, image.get(), {extra + 1, 1}, {extra + 1, 1, w - 1, h - 1},
                     0, true);
  // The first word between the dashes.
  const std::u16string& caption = item->WideCaption();
  // For "--Tools--" the word starts at 2 and the next dash is at 7, giving "Tools"; with no
  // closing dash, npos makes substr run to the end, and an all-dash caption gives an empty word.
  size_t start = caption.find_first_not_of(u'-');
  std::u16string word =
      start == std::u16string::npos ? std::u16string() : caption.substr(start, caption.find(u'-', start) - start);
  vcl::TCanvas* target = image->Canvas();
  target->Font()->Assign(CaptionFont());
  target->Brush()->SetStyle(vcl::bsClear);
  // The word is always drawn as enabled and not hot, centred, with any accelerator prefix hidden.
  WriteSectionText(target, word, true, Owner, false, section, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX,
                   {extra + 1, 0, w, h});
  BitBlt(canvas->Handle(), rect.left, rect.top, w, h, target->Handle(), 0, 0, SRCCOPY);
}

// ---- Main-menu bar items ----

void TsSkinableMenus::PaintItem(vcl::TObject* Sender, vcl::TCanvas* ACanvas, vcl::TRect ARect,
                                vcl::TOwnerDrawState State) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (!item || !ACanvas || DrawIfUnskinned(item, ACanvas, ARect, State)) return;
  vcl::TMenu* menu = item->GetParentMenu();
  // The MDI form's provider is used only while its form really is an MDI parent; otherwise the
  // provider of the form that owns the menu is used, and without one nothing is drawn.
  TsSkinProvider* provider = MdiFormProvider;
  if (!provider || !provider->Form() || provider->Form()->FormStyle() != vcl::fsMDIForm) {
    auto* form = menu ? dynamic_cast<vcl::TCustomForm*>(menu->Owner()) : nullptr;
    provider = form ? TsSkinProvider::FromForm(form) : nullptr;
  }
  // Bar items are composed over the provider's cached frame image, so without a non-empty one the
  // item is left alone.
  vcl::TBitmap* frame = provider && provider->SkinData() ? provider->SkinData()->CacheBitmap.get() : nullptr;
  if (!frame || frame->Width() == 0) return;
  const int32_t w = ARect.right - ARect.left, h = ARect.bottom - ARect.top;
  if (w <= 0 || h <= 0) return;

  // Where the item lies in the provider's frame image.
  vcl::TPoint place{ARect.left, ARect.top};
  // When the item is drawn on a canvas other than the frame image's, its place in the frame image
  // is worked out from its screen rectangle, moved by the frame's origin, border and title excess
  // and shadow margins.
  if (ACanvas->Handle() != frame->Canvas()->Handle()) {
    HWND wnd = provider->Form()->HandleAllocated() ? provider->Form()->Handle() : nullptr;
    HMENU bar = wnd ? GetMenu(wnd) : nullptr;
    const int32_t position = provider->MenuBarPosition(item);
    RECT r{};
    // An item that cannot be located on the form's menu bar is not drawn.
    if (!bar || position < 0 || !GetMenuItemRect(wnd, bar, UINT(position), &r)) return;
    const vcl::TPoint origin = provider->FrameOrigin();
    const vcl::TRect shadow = provider->GetShadowMargins();
    place = {r.left + provider->ExtBorderExcess() + shadow.left - origin.x,
             r.top + provider->ExtTitleExcess() + shadow.top - origin.y};
  }

  // The ground is the menu line without its items where the provider keeps it (the frame image
  // holds this item's caption as last painted), the frame image elsewhere.
  vcl::TBitmap* ground = frame;
  vcl::TPoint groundAt{0, 0};
  if (vcl::TBitmap* line = provider->MenuLineBackground.get(); line && line->Width() > 0) {
    const vcl::TPoint at = provider->MenuLineBackgroundAt;
    // The menu-line background is used only when the whole item rectangle lies inside it;
    // otherwise the frame image is the ground.
    if (place.x >= at.x && place.y >= at.y && place.x + w <= at.x + line->Width() && place.y + h <= at.y + line->Height()) {
      ground = line;
      groundAt = at;
    }
  }
  auto image = CreateBmp24(w, h);
  vcl::TCanvas* canvas = image->Canvas();
  BitBlt(canvas->Handle(), 0, 0, w, h, ground->Canvas()->Handle(), place.x - groundAt.x, place.y - groundAt.y, SRCCOPY);
  const bool enabled = item->Enabled() && !State.Contains(vcl::odDisabled) && !State.Contains(vcl::odGrayed);
  // A hot-lit item counts as hot even when it is disabled, while selection counts only for an
  // enabled item.
  const bool hot = (enabled && State.Contains(vcl::odSelected)) || State.Contains(vcl::odHotLight);
  TsBackgroundInfo background;
  // The negative offsets tell the painter where the ground bitmap lies, so that its pixels line up
  // with the frame's coordinates.
  FillBmpBgInfo(ground, -groundAt.x, -groundAt.y, background);
  PaintSectionItem(Owner->FindSectionIndex("MENUITEM"), "MENUITEM", background, -1, -1, Owner, image.get(), place,
                   {0, 0, w, h}, hot ? 1 : 0, true);

  int32_t glyphWidth = 0;
  vcl::TCustomImageList* images = menu ? menu->Images() : nullptr;
  // The item's bitmap, when it has one, wins over the menu's image list; either is drawn 3 pixels
  // from the left and centred vertically.
  if (item->Bitmap() && !item->Bitmap()->Empty()) {
    vcl::TBitmap* bitmap = item->Bitmap();
    glyphWidth = bitmap->Width();
    canvas->Draw(3, (h - bitmap->Height()) / 2, bitmap);
  } else if (images && item->ImageIndex() >= 0 && item->ImageIndex() < images->Count()) {
    glyphWidth = images->Width();
    images->Draw(canvas, 3, (h - images->Height()) / 2, item->ImageIndex(), enabled);
  }
  SelectMenuFont(canvas, item, State.Contains(vcl::odDefault));
  // The text rectangle is inset by Margin, and also by the glyph's width plus 2 when there is a
  // glyph.
  vcl::TRect textRect{Margin + (glyphWidth ? glyphWidth + 2 : 0), Margin, w - Margin, h - Margin};
  uint32_t format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOCLIP;
  if (State.Contains(vcl::odNoAccel)) format |= DT_HIDEPREFIX;
  canvas->Brush()->SetStyle(vcl::bsClear);
  // The caption takes its colours from the MENULINE section rather than from MENUITEM.
  WriteSectionText(canvas, item->WideCaption(), enabled, Owner, hot, Owner->FindSectionIndex("MENULINE"), format,
                   textRect);
  if (OnDrawItem) {
    // The handler may free the menus or the item (clearing the bar): the drawing ends then.
    const vcl::TLiving living =
        vcl::FireEventWatching(OnDrawItem, {alive_}, item, canvas, vcl::TRect{0, 0, w, h}, State, mitMainItem);
    // A false result means the menus object was freed during the handler; the item is also
    // checked, since the handler may have cleared the bar.
    if (!living || !vcl::MenuItemFromData(ULONG_PTR(item))) return;
  }
  // A disabled item is mixed with the ground from the same place, so it fades toward the bar
  // behind it.
  if (!enabled)
    MixBitmapRect(image.get(), ground, 102, {0, 0},
                  {place.x - groundAt.x, place.y - groundAt.y, place.x - groundAt.x + w, place.y - groundAt.y + h});
  // The composed image goes to the target canvas at the item's own rectangle, whichever way
  // `place` was found.
  BitBlt(ACanvas->Handle(), ARect.left, ARect.top, w, h, canvas->Handle(), 0, 0, SRCCOPY);
}

}  // namespace skin
