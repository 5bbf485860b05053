// The upright picture of a sensor whose photosites lie on a grid turned by 45 degrees: the
// decoder delivers such a picture as a diamond on a black ground, and these routines turn it
// into a rectangle twice as wide as the diamond's half-width, filling each gap between two
// photosites with the mean of its four neighbours.
#pragma once

namespace imaging {

class TIEBitmap;

// Rotate an ieRGB48 (FujiRotate48) or ie24RGB (FujiRotate24) bitmap in place. A bitmap of
// another format, one whose first row has too few lit pixels to place the diamond, or one whose
// diamond would give a picture out of proportion to it is left as it is.
void FujiRotate48(TIEBitmap* Bitmap);
void FujiRotate24(TIEBitmap* Bitmap);

}  // namespace imaging
