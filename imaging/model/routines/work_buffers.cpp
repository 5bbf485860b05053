/*
 * Provides work memory and bitmap preparation for the image routines: padded scratch rows in one
 * block, a table of every locked scanline of a bitmap that unlocks them when it goes, and helpers
 * that allocate or reformat a destination, move a result's content into it, or copy and turn an
 * alpha channel.
 */
#include "imaging/model/routines/work_buffers.h"

#include <cstdint>
#include <new>

#include "imaging/model/routines/resample_rows.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {
[[noreturn]] void RaiseOutOfMemory() { throw vcl::EOutOfMemory("Out of memory"); }
}  // namespace

TWorkRows::TWorkRows(int64_t rowBytes, int32_t rows) {
  if (rowBytes < 0) rowBytes = 0;
  if (rows < 1) rows = 1;
  // The stride is rowBytes plus kResampleRowSlack, rounded up to a multiple of 16; a negative
  // rowBytes counts as 0, and fewer than one row counts as one.
  stride_ = (rowBytes + kResampleRowSlack + 15) / 16 * 16;
  // The product is checked in 64 bits before the block is requested.
  if (static_cast<uint64_t>(stride_) * static_cast<uint64_t>(rows) > SIZE_MAX) RaiseOutOfMemory();
  data_ = std::make_unique<TScratchBlock>(static_cast<size_t>(stride_ * rows));
}

TLockedRows::TLockedRows(TIEBitmap* bitmap, const TProgressSink* progress) : bitmap_(bitmap), progress_(progress) {
  const int32_t height = bitmap->Height();
  rows_.reserve(height);
  try {
    for (int32_t y = 0; y < height; ++y) rows_.push_back(static_cast<uint8_t*>(bitmap->LockScanline(y)));
  } catch (...) {
    for (int32_t y = 0; y < static_cast<int32_t>(rows_.size()); ++y) bitmap->UnlockScanline(y);
    throw;
  }
}

TLockedRows::~TLockedRows() {
  // When the progress sink says the picture is no longer live, its rows are left untouched.
  if (progress_ && !progress_->PictureLive()) return;
  for (int32_t y = 0; y < static_cast<int32_t>(rows_.size()); ++y) {
    try {
      bitmap_->UnlockScanline(y);
    } catch (...) {
      // Writing a row view back may fail; the other rows are released all the same.
    }
  }
}

void AllocateOrRaise(TIEBitmap* bitmap, int32_t width, int32_t height, TIEPixelFormat format) {
  // A failed allocation raises only for a positive size; a zero width or height is accepted.
  if (!bitmap->Allocate(width, height, format) && width > 0 && height > 0) RaiseOutOfMemory();
}

void EnsurePixelFormat(TIEBitmap* bitmap, TIEPixelFormat format) {
  if (bitmap->PixelFormat() != format) AllocateOrRaise(bitmap, bitmap->Width(), bitmap->Height(), format);
}

// The content moves from result into bitmap.
void TakeOverPixels(TIEBitmap* bitmap, TIEBitmap* result) { result->MoveContentTo(bitmap); }

std::unique_ptr<TIEBitmap> TurnedAlphaChannel(TIEBitmap* bitmap, const std::function<void(TIEBitmap*)>& turn) {
  if (!bitmap->HasAlphaChannel()) return nullptr;
  auto alpha = std::make_unique<TIEBitmap>();
  alpha->Assign(bitmap->GetAlphaChannel());
  // An empty alpha channel yields null, as a missing one does; any other format is converted to
  // ie8g before turn runs.
  if (alpha->IsEmpty()) return nullptr;
  if (alpha->PixelFormat() != ie8g) alpha->ConvertTo(ie8g);
  turn(alpha.get());
  return alpha;
}

}  // namespace imaging
