/*
 * Hands the picture a reader made to the run's memory bound, then draws all of it, shrunk, into a
 * 32-by-32 bitmap as a view would.
 */
#include "tests/support/fuzz_drawing.h"

#include <algorithm>

#include "imaging/model/ie_bitmap.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"

namespace fuzz {

void NoteAndDraw(imaging::TIEBitmap& picture) {
  if (picture.IsEmpty()) return;
  // The product is taken in 64 bits, so a lied 65535-by-65535 size gives about 17 GB instead of
  // wrapping.
  NotePictureBytes(uint64_t(picture.Width()) * uint64_t(picture.Height()) * 4);
  vcl::TBitmap target;
  target.SetPixelFormat(vcl::pf24bit);
  target.SetSize(32, 32);
  picture.RenderToVclBitmap(&target, 0, 0, 32, 32, 0, 0, picture.Width(), picture.Height(), 0, imaging::rfNone, 0);
}

void NoteAndDraw(vcl::TGraphic& graphic) {
  // Clamping at 0 keeps a negative size from turning into a huge unsigned count.
  NotePictureBytes(uint64_t(std::max(0, graphic.Width())) * uint64_t(std::max(0, graphic.Height())) * 4);
  vcl::TBitmap target;
  target.SetSize(32, 32);
  target.Canvas()->Draw(-1, -1, &graphic);
}

}  // namespace fuzz
