// What the view sizes to each new picture, had ahead: a command that replaces the picture it
// shows makes sure of this memory before it changes anything, so that attaching the picture
// cannot fail half-way with the command's slots already changed.
#include <cstdint>
#include <memory>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/view/image_view.h"

namespace imaging {

namespace {
// The depth Update gives the view's mask: a 1-bit selection unless it holds coverages.
int32_t ViewMaskDepth(const TIEMask& mask) { return mask.BitsPerPixel() == 8 ? 8 : 1; }
}  // namespace

void TImageView::ReservePictureMemory(int32_t width, int32_t height) {
  std::unique_ptr<TIEBitmap> alpha;
  if (AlphaChannelResized(width, height))
    alpha = TIEBitmap::CreateAlphaChannel(width, height, ieBitmap_->GetAlphaChannel()->Location());
  if (mask_->Width() != width || mask_->Height() != height)
    mask_->ReserveBits(width, height, ViewMaskDepth(*mask_));
  else
    mask_->DropReservedBits();
  reservedAlpha_ = std::move(alpha);
}

bool TImageView::AlphaChannelResized(int32_t width, int32_t height) {
  if (!ieBitmap_ || !ieBitmap_->HasAlphaChannel() || width <= 0 || height <= 0) return false;
  TIEBitmap* alpha = ieBitmap_->GetAlphaChannel();
  return alpha->Width() != width || alpha->Height() != height;
}

uint64_t TImageView::PictureMemoryBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  uint64_t bytes = 0;
  if (mask_->Width() != width || mask_->Height() != height)
    bytes += (uint64_t(width) * uint64_t(ViewMaskDepth(*mask_)) + 31) / 32 * 4 * uint64_t(height);
  if (AlphaChannelResized(width, height)) bytes += (uint64_t(width) + 3) / 4 * 4 * uint64_t(height);
  return bytes;
}

void TImageView::DropPictureReservation() {
  mask_->DropReservedBits();
  reservedAlpha_.reset();
}

void TImageView::SizeAlphaChannel(int32_t width, int32_t height) {
  TIEBitmap* alpha = ieBitmap_->GetAlphaChannel();
  if (alpha->Width() == width && alpha->Height() == height) return;
  if (reservedAlpha_ && reservedAlpha_->Width() == width && reservedAlpha_->Height() == height) {
    ieBitmap_->AttachAlphaChannel(std::move(reservedAlpha_));
    return;
  }
  alpha->Allocate(width, height, ie8g);
  alpha->Fill(255);
}

}  // namespace imaging
