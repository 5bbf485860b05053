// Whole-bitmap pixel filters. Each sizes Dst like Src and writes it pixel by pixel from Src;
// Dst may be Src itself, which filters in place. A nil Src raises "The source is nil", then a
// nil Dst "Destination is nil"; Dst signals a change at the end (also when empty).
#pragma once

#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/blend_rows.h"

namespace bitmap {

// Dst[i] := Colours[i]'s colour with the alpha of Mask[i]'s intensity, for count pixels. Dst may
// be Colours or Mask (whole runs only, not shifted against them).
void IntensityAsAlphaRun(TColor32* dst, const TColor32* colours, const TColor32* mask, size_t count);
// The builds of IntensityAsAlphaRun, for tests that compare them: the widest one the set's
// instructions allow, or nil where this processor lacks them.
using TIntensityAlphaRun = void (*)(TColor32* dst, const TColor32* colours, const TColor32* mask, size_t count);
TIntensityAlphaRun IntensityAsAlphaRunOf(TKernelSet set);
// Dst's own colours with the alpha of Src's intensity.
void IntensityToAlpha(TBitmap32* dst, TBitmap32* src);
// Dst := Src's colours with the alpha of Mask's intensity at the same place: a copy of Src
// followed by IntensityToAlpha(Dst, Mask), in one pass over the pixels. Mask has Src's size
// (EInvalidArgument otherwise); Dst is neither of them. Only the pixels are copied.
void CopyWithIntensityAsAlpha(TBitmap32* dst, TBitmap32* src, TBitmap32* mask);
// Red, green and blue inverted, alpha kept.
void InvertRGB(TBitmap32* dst, TBitmap32* src);
// Opaque grey of the intensity.
void ToGrayscale(TBitmap32* dst, TBitmap32* src);

namespace detail {
// Defined by the AVX2 build.
void IntensityAsAlphaRunAvx2(TColor32* dst, const TColor32* colours, const TColor32* mask, size_t count);
}  // namespace detail

}  // namespace bitmap
