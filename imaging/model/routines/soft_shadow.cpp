/*
 * Casts a soft shadow from the opaque part of an image onto its transparent part, using the alpha
 * channel as the shadow's shape. Both entry points copy the alpha into a local bitmap, blur the
 * alpha channel in place, shift it by the offset and pass both to Combine, which writes the shadow
 * colour and the final alpha. The copy has to be taken before the blur, because Combine uses the
 * unblurred alpha to tell opaque, partly transparent and transparent pixels apart.
 * SoftShadowMargin sizes the grown canvas in the whole-image case and the blur and combine
 * rectangles in the rectangle case.
 */
#include "imaging/model/routines/soft_shadow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/convolution3x3.h"
#include "imaging/model/routines/filter_presets.h"
#include "imaging/model/routines/gaussian_blur.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// Corners are inclusive: Combine's loops run up to and including x2 and y2.
struct TRect32 {
  int32_t x1, y1, x2, y2;
};

// The rectangle grown by `by` on every side and clipped to the bitmap; empty when x2 < x1.
TRect32 GrownAndClipped(TIEBitmap* bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t by) {
  // The corners are ordered first so that subtracting `by` always grows the left and top edges.
  OrderRectCorners(x1, y1, x2, y2);
  // Clamping is done in 64 bits so that x1 - by cannot overflow; with width 100 and by 10, x1 5
  // clips to 0 and x2 95 clips to 99.
  auto clip = [](int64_t v, int32_t size) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, size - 1)); };
  return {clip(x1 - by, bitmap->Width()), clip(y1 - by, bitmap->Height()), clip(x2 + by, bitmap->Width()),
          clip(y2 + by, bitmap->Height())};
}

// The shadow alpha q over the pixel P, with o the alpha before the blur (per pixel, in the
// rectangle): opaque pixels keep their colour and alpha, transparent ones under the shadow take
// the shadow colour and q / divisor, partly transparent ones mix the shadow behind them.
void Combine(TIEBitmap* bitmap, TIEBitmap* before, TIEBitmap* shadow, const TRect32& area, double divisor,
             bool divideOneBit, TRGB shadowColor) {
  const TIEPixelFormat format = bitmap->PixelFormat();
  // Other formats return here, so only their alpha stays blurred and moved.
  if (format != ie24RGB && format != ie1g) return;
  if (area.x2 < area.x1 || area.y2 < area.y1) return;
  const uint8_t colour[3] = {shadowColor.b, shadowColor.g, shadowColor.r};
  for (int32_t y = area.y1; y <= area.y2; ++y) {
    const uint8_t* o = static_cast<const uint8_t*>(before->LockScanline(y));
    uint8_t* q = static_cast<uint8_t*>(shadow->LockScanline(y));
    uint8_t* pixels = static_cast<uint8_t*>(bitmap->LockScanline(y));
    for (int32_t x = area.x1; x <= area.x2; ++x) {
      // Only pixels that were fully transparent and received some shadow reach the else branch;
      // transparent pixels with q 0 keep their colour and alpha 0.
      if (o[x] != 0 || o[x] == q[x]) {
        if (format == ie1g || o[x] == 255 || o[x] == 0) {
          q[x] = o[x];
          continue;
        }
        // 0 < o < 255 on a 24-bit image.
        const double c = o[x] / 255.0, v = q[x] / 255.0;
        uint8_t* p = pixels + 3 * x;
        for (int32_t k = 0; k < 3; ++k) {
          // This is source-over compositing of the pixel (coverage c) over the tinted shadow; with
          // colour 0, p 200 and v = c = 0.5: tinted = 100, p = trunc(100 + 50) = 150.
          const double tinted = std::trunc(colour[k] * v + p[k] * (1 - v));
          p[k] = static_cast<uint8_t>(std::trunc(p[k] * c + tinted * (1 - c)));
        }
        // The combined alpha for the same numbers is trunc((0.5 + 0.25) * 255) = 191.
        q[x] = static_cast<uint8_t>(std::trunc((c + v * (1 - c)) * 255));
      } else {
        // A transparent pixel under the shadow.
        if (format == ie24RGB)
          std::copy_n(colour, 3, pixels + 3 * x);
        else
          pixels[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
        // A divisor of 1 (intensity 100) leaves q unchanged; intensity 50 gives 2, so q 200
        // becomes 100. 1-bit images are divided only when divideOneBit is set.
        if (divisor != 1 && (format == ie24RGB || divideOneBit))
          q[x] = static_cast<uint8_t>(std::trunc(q[x] / divisor));
      }
    }
    bitmap->UnlockScanline(y);
    shadow->UnlockScanline(y);
    before->UnlockScanline(y);
  }
}

// Intensity is clamped first: -5 gives 3 (the faintest shadow) and 150 gives 1.
double IntensityDivisor(int32_t intensity) { return 3 - 2 * ClampInt(intensity, 0, 100) / 100.0; }

}  // namespace

int32_t SoftShadowMargin(int32_t offsetX, int32_t offsetY, double radius) {
  // Absolute values are taken in 64 bits so that INT32_MIN cannot overflow; offset (3, -7) with
  // radius 2.5 gives 14 + 12 = 26.
  const double margin = 2.0 * std::max(std::abs(int64_t(offsetX)), std::abs(int64_t(offsetY))) + std::trunc(radius * 5);
  // The negated comparison also rejects a NaN margin.
  if (!(margin < std::numeric_limits<int32_t>::max())) throw vcl::EInvalidArgument("The shadow is too large");
  // A zero offset with a radius below 0.2 gives 0, raised to 1.
  return std::max(static_cast<int32_t>(margin), 1);
}

void ApplySoftShadow(TIEBitmap* bitmap, int32_t offsetX, int32_t offsetY, double radius, int32_t intensity,
                     bool enlarge, TRGB shadowColor, TProgressSink* progress) {
  if (!bitmap) throw vcl::EInvalidArgument("The shadow needs a bitmap");
  if (bitmap->IsEmpty()) return;
  bitmap->GetAlphaChannel()->SetFull(false);
  if (enlarge) {
    const int64_t margin = SoftShadowMargin(offsetX, offsetY, radius);
    // The sums are 64-bit so that the next check can catch sizes past int32.
    const int64_t width = bitmap->Width() + margin, height = bitmap->Height() + margin;
    if (width > std::numeric_limits<int32_t>::max() || height > std::numeric_limits<int32_t>::max())
      throw vcl::EInvalidArgument("The shadow is too large");
    bitmap->Resize(static_cast<int32_t>(width), static_cast<int32_t>(height), 0, 0, 1, 1);
  }
  TIEBitmap* shadow = bitmap->GetAlphaChannel();
  TIEBitmap before;
  // The unblurred alpha has to be copied before the blur changes it.
  before.Assign(shadow);
  GaussianBlurBitmap(shadow, progress, radius);
  // When the progress sink reports the picture changed during the blur, the image is left without
  // moving or combining.
  if (progress && !progress->PictureUnchanged()) return;
  const int32_t w = shadow->Width(), h = shadow->Height();
  if (offsetX != 0 || offsetY != 0) shadow->MoveRect(0, 0, w - 1, h - 1, offsetX, offsetY, 0, true);
  // The whole bitmap is combined, and 1-bit shadows are divided as well.
  Combine(bitmap, &before, shadow, {0, 0, w - 1, h - 1}, IntensityDivisor(intensity), true, shadowColor);
}

int32_t ApplySoftShadowRect(TIEBitmap* bitmap, int32_t offsetX, int32_t offsetY, double radius, int32_t intensity,
                            TRGB shadowColor, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!bitmap) throw vcl::EInvalidArgument("The shadow needs a bitmap");
  const bool boxBlur = radius == 0;
  // A zero radius uses the box blur and counts as radius 2, so the margin is 2 * offset + 10.
  const int32_t margin = SoftShadowMargin(offsetX, offsetY, boxBlur ? 2 : radius);
  // The margin is returned even for an empty bitmap, so the caller still learns the room needed.
  if (bitmap->IsEmpty()) return margin;
  // The blur covers half the margin around the rectangle; margin 26 grows it by 13.
  const TRect32 blur = GrownAndClipped(bitmap, x1, y1, x2, y2, margin / 2);
  TIEBitmap* shadow = bitmap->GetAlphaChannel();
  shadow->SetFull(false);
  TIEBitmap before;
  before.Assign(shadow);
  if (boxBlur)
    Convolve3x3Gray8Rect(shadow, BlurFilterPreset(), blur.x1, blur.y1, blur.x2 + 1, blur.y2 + 1);
  else
    GaussianBlurGray8Rect(shadow, blur.x1, blur.y1, blur.x2, blur.y2, radius);
  if (offsetX != 0 || offsetY != 0)
    shadow->MoveRect(blur.x1, blur.y1, blur.x2, blur.y2, blur.x1 + offsetX, blur.y1 + offsetY, 0, true);
  // The combine area is grown by the full margin, so shifted shadow outside the blurred rectangle
  // is still composited; 1-bit shadows keep their alpha.
  Combine(bitmap, &before, shadow, GrownAndClipped(bitmap, x1, y1, x2, y2, margin), IntensityDivisor(intensity), false,
          shadowColor);
  return margin;
}

}  // namespace imaging
