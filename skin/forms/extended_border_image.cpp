/*
 * Builds the shadow for the extended border window's frame picture in one of two ways.
 * ComposeShadowBand keeps the frame rectangle opaque, copies a nine-part stretched copy of the
 * shadow image into every pixel outside it, and then fills the frame's key-coloured corner pieces
 * from that same stretched copy. ComposeCentredBorder instead blends the stretched image over
 * every pixel of the picture. Both get their stretched copy from StretchedOverCache, which makes a
 * fresh 32-bit bitmap the size of the target picture.
 */
#include "skin/forms/extended_border_image.h"

#include <algorithm>
#include <memory>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/fast_pixels.h"
#include "skin/engine/graphics/mask_painting.h"
#include "skin/engine/paint/nine_slice_copy.h"
#include "skin/engine/skin_manager.h"

namespace skin {

namespace {

const vcl::TRect kStretchEverywhere{nsStretch, nsStretch, nsStretch, nsStretch};

// The border image stretched in nine parts, its margins `parts`, over a picture the size of `cache`.
std::unique_ptr<vcl::TBitmap> StretchedOverCache(vcl::TBitmap* image, vcl::TBitmap* cache, const vcl::TRect& parts) {
  const vcl::TRect whole{0, 0, cache->Width(), cache->Height()};
  const vcl::TRect source{0, 0, image->Width(), image->Height()};
  auto stretched = CreateBmp32(cache->Width(), cache->Height());
  CopyBmp9Slice(stretched.get(), image, whole, true, nsStretch, kStretchEverywhere, parts, parts, source);
  // Queued GDI drawing is flushed so the stretched pixels are in the bitmap's bits before callers
  // read them through ScanLine.
  GdiFlush();
  return stretched;
}

}  // namespace

void ComposeShadowBand(vcl::TBitmap* cache, const vcl::TRect& frame, vcl::TBitmap* shadowImage,
                       const vcl::TRect& m, TsSkinManager* manager, int32_t titleMask, int32_t formMask) {
  if (!manager || !cache) return;
  // Queued GDI drawing into the cache is flushed first, so the alpha written straight into the
  // pixels is not overwritten afterwards.
  GdiFlush();
  // The frame is made fully opaque before the shadow check, so even without a shadow image the
  // picture leaves with an opaque frame.
  SetRectAlpha32(cache, frame, 255);
  if (!shadowImage || shadowImage->Empty()) return;
  // The shadow is the border image stretched in nine parts over the whole picture; only the
  // band outside the frame takes it.
  const int32_t offset = manager->SkinData()->FormOffset;
  // Example: shadow margins of 10 on each side with a FormOffset of 2 give nine-part margins of 12
  // on each side of the image.
  const vcl::TRect parts{m.left + offset, m.top + offset, m.right + offset, m.bottom + offset};
  auto shadow = StretchedOverCache(shadowImage, cache, parts);
  for (int32_t y = 0; y < cache->Height(); ++y) {
    auto* out = static_cast<uint32_t*>(cache->ScanLine(y));
    const auto* in = static_cast<const uint32_t*>(shadow->ScanLine(y));
    // Whole rows above or below the frame belong to the band; inside the frame's rows only pixels
    // left or right of it are replaced, so the frame's own pixels and alpha stay.
    const bool band = y < frame.top || y >= frame.bottom;
    for (int32_t x = 0; x < cache->Width(); ++x)
      if (band || x < frame.left || x >= frame.right) out[x] = in[x];
  }
  // The see-through corners of the frame show the shadow, not the key colour.
  auto corner = [&](int32_t mask, int32_t code, int32_t width, int32_t height) {
    // A corner is skipped when its mask is invalid or its size is zero or negative.
    if (!manager->IsMaskIndexValid(mask) || width <= 0 || height <= 0) return;
    const bool right = code == kCornerTopRight || code == kCornerBottomRight;
    const bool bottom = code == kCornerBottomLeft || code == kCornerBottomRight;
    // Example: a 6-pixel-wide top-right corner on a frame whose right edge is 300 covers x 294 to
    // 299.
    const int32_t x = right ? frame.right - width : frame.left;
    const int32_t y = bottom ? frame.bottom - height : frame.top;
    FillKeyColorFromBg(cache, shadow.get(), vcl::TRect{x, y, x + width, y + height}, vcl::TPoint{x, y}, mask,
                       manager, code);
  };
  if (manager->IsMaskIndexValid(titleMask)) {
    corner(titleMask, kCornerTopLeft, manager->MaskMarginLeft(titleMask), manager->MaskMarginTop(titleMask));
    corner(titleMask, kCornerTopRight, manager->MaskMarginRight(titleMask), manager->MaskMarginTop(titleMask));
  } else if (manager->IsMaskIndexValid(formMask)) {
    // Without a title mask the form mask's top corner pieces stand in, each side capped at 8
    // pixels: a top margin of 20 fills only 8 rows.
    const int32_t top = std::min(manager->MaskMarginTop(formMask), 8);
    corner(formMask, kCornerTopLeft, std::min(manager->MaskMarginLeft(formMask), 8), top);
    corner(formMask, kCornerTopRight, std::min(manager->MaskMarginRight(formMask), 8), top);
  }
  // The bottom corners always come from the form mask at its full margins, whichever branch
  // handled the top.
  if (manager->IsMaskIndexValid(formMask)) {
    const int32_t bottom = manager->MaskMarginBottom(formMask);
    corner(formMask, kCornerBottomLeft, manager->MaskMarginLeft(formMask), bottom);
    corner(formMask, kCornerBottomRight, manager->MaskMarginRight(formMask), bottom);
  }
}

void ComposeCentredBorder(vcl::TBitmap* cache, vcl::TBitmap* shadowImage, TsSkinManager* manager) {
  if (!manager || !cache || !shadowImage || shadowImage->Empty()) return;
  const int32_t index = manager->CommonIndexes.ExBorderMask;
  // Skins without a valid extended-border mask are left untouched; the mask's WL, WT, WR and WB
  // margins size the nine parts.
  if (!manager->IsMaskIndexValid(index)) return;
  const TsMaskData& mask = manager->Masks[size_t(index)];
  auto border = StretchedOverCache(shadowImage, cache, vcl::TRect{mask.WL, mask.WT, mask.WR, mask.WB});
  // Laid over the frame (premultiplied "over"): where the image is see-through, as over the
  // client area, the section's background stays.
  for (int32_t y = 0; y < cache->Height(); ++y) {
    auto* out = static_cast<uint32_t*>(cache->ScanLine(y));
    const auto* in = static_cast<const uint32_t*>(border->ScanLine(y));
    for (int32_t x = 0; x < cache->Width(); ++x) {
      // Premultiplied over: each channel, alpha included, is the source plus the destination
      // scaled by the source's transparency. Example: source alpha 128 and red 100 over
      // destination red 200 gives 100 + 200*127/255 = 199.
      const uint32_t keep = 255 - (in[x] >> 24);
      uint32_t result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t channel = ((in[x] >> shift) & 0xFF) + ((out[x] >> shift) & 0xFF) * keep / 255;
        // Each channel is clamped to 255 so a sum cannot spill into the next byte.
        result |= std::min<uint32_t>(channel, 255) << shift;
      }
      out[x] = result;
    }
  }
}

}  // namespace skin
