/*
 * Draws a tool bar button's image into the button's picture, in a normal, hot or pressed look
 * taken from the custom-draw state. The state chooses the image list and a one-pixel shift for
 * pressed buttons, and the position follows the bar's own layout. The image is drawn over a bitmap
 * filled with the key colour and then copied with the key colour left out.
 */
#include "skin/engine/paint/tool_button_glyph.h"

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/keyed_copies.h"
#include "skin/engine/skin_types.h"
#include "vcl/graphics/colours.h"
#include "vcl/graphics/imagelist.h"

namespace skin {

int32_t ToolButtonGlyphState(vcl::TCustomDrawState state) {
  vcl::TCustomDrawState onlyDisabled;
  onlyDisabled.Include(vcl::cdsDisabled);
  // A disabled button that is nothing else is drawn plainly: never from the hot list.
  if (state == vcl::TCustomDrawState{} || state == onlyDisabled) return 0;
  // Selected or checked gives 2 even together with disabled. Any other mix, such as hot or
  // disabled with another flag, gives 1.
  if (state.Contains(vcl::cdsSelected) || state.Contains(vcl::cdsChecked)) return 2;
  return 1;
}

vcl::TRect ToolButtonGlyphRect(vcl::TToolBar* bar, vcl::TToolButton* button, int32_t glyphState,
                               vcl::TBitmap* picture) {
  vcl::TCustomImageList* images = bar->Images();
  const int32_t iw = images ? images->Width() : 0, ih = images ? images->Height() : 0;
  // The button as the bar's window placed it: the picture is made to its size.
  const int32_t bw = picture->Width(), bh = picture->Height();
  vcl::TCanvas* canvas = picture->Canvas();
  int32_t left = 0, top = 0;
  if (bar->List()) {
    left = 5;
    top = (bh - ih) / 2;
  } else {
    // Example: a 23 x 22 button with 16 x 16 images and no captions gives left (23 - 16) / 2 + 1 =
    // 4 and top (22 - 16) / 2 = 3. A drop-down button moves 8 pixels further left.
    left = (bw - iw) / 2 - (button->Style() == vcl::tbsDropDown ? 8 : 0) + 1;
    const int32_t captionRoom = bar->ShowCaptions() ? canvas->TextHeight("A") + 3 : 0;
    top = (bh - ih - captionRoom) / 2;
  }
  vcl::TRect r{left, top, left + iw, top + ih};
  if (glyphState == 2) r = vcl::TRect{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
  return r;
}

void DrawToolButtonGlyph(vcl::TToolBar* bar, vcl::TToolButton* button, vcl::TCustomDrawState state,
                         vcl::TBitmap* target) {
  vcl::TCustomImageList* images = bar ? bar->Images() : nullptr;
  if (!images || !button || !target) return;
  const int32_t index = button->ImageIndex();
  // The index is checked against Images. The hot list is used only when it also holds that index.
  if (index < 0 || index >= images->Count()) return;
  const int32_t glyphState = ToolButtonGlyphState(state);
  const vcl::TRect at = ToolButtonGlyphRect(bar, button, glyphState, target);
  vcl::TCustomImageList* hot = bar->HotImages();
  vcl::TCustomImageList* list = glyphState != 0 && hot && index < hot->Count() ? hot : images;
  if (list->Width() <= 0 || list->Height() <= 0) return;
  // The key colour comes from the bar's Images, whichever list gives the picture.
  vcl::TColor key = images->BkColor() == vcl::clNone ? vcl::TColor(SkinKeyColor) : images->BkColor();
  key = vcl::TColor(vcl::ColorToRGB(key));
  auto copy = CreateBmp24(list->Width(), list->Height());
  // Filling the copy with the key first means that pixels the list does not paint keep the key,
  // and CopyWithKeyColor skips them.
  PaintSolidRect(copy->Canvas()->Handle(), vcl::TRect{0, 0, list->Width(), list->Height()}, key);
  list->Draw(copy->Canvas(), 0, 0, index, true);
  CopyWithKeyColor(target, copy.get(), at.left, key, at.top);
}

}  // namespace skin
