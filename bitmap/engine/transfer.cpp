#include "bitmap/engine/transfer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "bitmap/engine/blend.h"
#include "bitmap/engine/filters.h"
#include "bitmap/engine/parallel_rows.h"
#include "bitmap/engine/transfer_rows.h"
#include "vcl/runtime/streamed_copy.h"

namespace bitmap {

namespace {
// A picture this large no longer fits the processors' caches.
constexpr size_t kPictureBeyondCachesBytes = size_t(32) << 20;
}  // namespace

void TransferVerifyBitmaps(TBitmap32* dst, TBitmap32* src) {
  if (!dst || dst->IsEmpty()) throw ETransformError("Destination bitmap is nil or empty");
}

void TransferVerifySourceRect(TBitmap32* src, const TRect& srcRect) {
  if (srcRect.Left < 0 || srcRect.Top < 0 || srcRect.Right > src->Width() ||
      srcRect.Bottom > src->Height())
    throw ETransformError("Source rectangle is invalid");
}

void TransferBlock(TBitmap32* dst, const TRect& dstClip, TBitmap32* src, int32_t srcX,
                   int32_t srcY, TDrawMode mode, const TPixelCombineEvent& combiner) {
  const uint32_t master = src->MasterAlpha();
  if (!ResolveDrawMode(mode, combiner, master)) return;
  const TTransferRowWriter writer(mode, combiner, master, TBlendBy::Rows, {src, dst});
  const int32_t w = dstClip.Right - dstClip.Left, h = dstClip.Bottom - dstClip.Top;
  dst->OwnStorage();  // here, not on the first worker to write
  auto band = [&](int32_t first, int32_t end) {
    for (int32_t r = first; r < end && writer.Intact(); ++r)
      writer.Write(src->ReadPixel(srcX, srcY + r), dst->PixelPtr(dstClip.Left, dstClip.Top + r), w);
    // A band on a worker leaves the processor as it found it.
    ResetProcessorState();
  };
  // Large blocks are worth the workers, copies too: one thread reaches only part of the
  // memory's bandwidth. Rows are independent (src is never dst here), so the bands give the
  // same bits.
  if (src != dst && writer.ThreadSafe() && int64_t(w) * h > kParallelBlockPixels)
    ParallelRows(h, band);
  else
    band(0, h);
}

namespace {
// The pass of TransferBlockOver over `count` rows: the i-th is rows[i], or i without a list.
// Rows are independent of each other, so any selection of them gives the bits the whole pass
// gives there.
// Checked before dst's storage is touched.
void CheckBlockOver(const TBitmap32* dst, const TBitmap32* under, const TBitmap32* src, const TBitmap32* alphaFrom) {
  const int32_t w = dst->Width(), h = dst->Height();
  vcl::Assert(under != dst && src != dst && under->Width() == w && under->Height() == h && src->Width() == w &&
                  src->Height() == h,
              "TransferBlockOver takes three distinct bitmaps of one size");
  vcl::Assert(!alphaFrom || (alphaFrom != dst && alphaFrom->Width() == w && alphaFrom->Height() == h),
              "TransferBlockOver takes an alpha of the source's size");
}

void BlockOverRows(TBitmap32* dst, TBitmap32* under, TBitmap32* src, TDrawMode mode, const TPixelCombineEvent& combiner,
                   TRowTarget alsoTo, const TBitmap32* alphaFrom, const int32_t* rows, int32_t count) {
  const int32_t w = dst->Width(), h = dst->Height();
  auto rowAt = [rows](int32_t i) { return rows ? rows[i] : i; };
  GdiFlush();  // platform drawing into either source must have reached its pixels
  const uint32_t master = src->MasterAlpha();
  const bool draws = ResolveDrawMode(mode, combiner, master);
  const TTransferRowWriter writer(mode, combiner, master, TBlendBy::Rows,
                                  {dst, under, src, const_cast<TBitmap32*>(alphaFrom)});
  // Where no code of the application runs per pixel (each pixel's result is its own), a row is
  // made a piece at a time in a scratch that stays in the first cache: the base, the source and
  // its alpha are each read once. A picture beyond the caches is written past them, so that the
  // result's lines are not read from the memory before they are written.
  const bool inPieces = writer.ThreadSafe();
  const bool streamed = size_t(w) * size_t(h) * sizeof(TColor32) > kPictureBeyondCachesBytes;
  auto bandInPieces = [&](int32_t first, int32_t end) {
    constexpr int32_t kPiece = 1024;
    TColor32 piece[kPiece], withAlpha[kPiece];
    for (int32_t i = first; i < end; ++i) {
      const int32_t r = rowAt(i);
      const TColor32 *base = under->ReadLine(r), *over = src->ReadLine(r);
      const TColor32* alpha = alphaFrom && draws ? alphaFrom->ReadLine(r) : nullptr;
      TColor32* out = dst->ScanLine(r);
      for (int32_t x = 0; x < w; x += kPiece) {
        const size_t n = size_t(std::min(kPiece, w - x));
        std::memcpy(piece, base + x, sizeof(TColor32) * n);
        const TColor32* from = over + x;
        if (alpha) {
          IntensityAsAlphaRun(withAlpha, from, alpha + x, n);
          from = withAlpha;
        }
        if (draws) writer.Write(from, piece, int32_t(n));
        if (streamed)
          vcl::StreamedCopy(out + x, piece, sizeof(TColor32) * n);
        else
          std::memcpy(out + x, piece, sizeof(TColor32) * n);
        if (alsoTo.top)
          std::memcpy(reinterpret_cast<TColor32*>(alsoTo.top + alsoTo.step * r) + x, piece, sizeof(TColor32) * n);
      }
    }
    if (streamed) vcl::EndStreamedCopies();
    ResetProcessorState();
  };
  auto band = [&](int32_t first, int32_t end) {
    if (inPieces) {
      bandInPieces(first, end);
      return;
    }
    // The source's row with its alpha laid on, made while the row is in the cache.
    std::vector<TColor32> withAlpha(alphaFrom && draws ? size_t(w) : 0);
    for (int32_t i = first; i < end && writer.Intact(); ++i) {
      const int32_t r = rowAt(i);
      std::memcpy(dst->ScanLine(r), under->ReadLine(r), sizeof(TColor32) * size_t(w));
      const TColor32* from = src->ReadLine(r);
      if (!withAlpha.empty()) {
        IntensityAsAlphaRun(withAlpha.data(), from, alphaFrom->ReadLine(r), size_t(w));
        from = withAlpha.data();
      }
      if (draws) writer.Write(from, dst->ScanLine(r), w);
      if (alsoTo.top) std::memcpy(alsoTo.top + alsoTo.step * r, dst->ScanLine(r), sizeof(TColor32) * size_t(w));
    }
    ResetProcessorState();
  };
  if (writer.ThreadSafe() && int64_t(w) * count > kParallelBlockPixels)
    ParallelRows(count, band);
  else
    band(0, count);
}
}  // namespace

void TransferBlockOver(TBitmap32* dst, TBitmap32* under, TBitmap32* src, TDrawMode mode,
                       const TPixelCombineEvent& combiner, TRowTarget alsoTo, const TBitmap32* alphaFrom) {
  if (dst->Width() <= 0 || dst->Height() <= 0) return;
  CheckBlockOver(dst, under, src, alphaFrom);
  dst->BitsToOverwrite();  // every row is written
  BlockOverRows(dst, under, src, mode, combiner, alsoTo, alphaFrom, nullptr, dst->Height());
}

void TransferBlockOverRows(TBitmap32* dst, TBitmap32* under, TBitmap32* src, TDrawMode mode,
                           const TPixelCombineEvent& combiner, const std::vector<int32_t>& rows,
                           TOtherRows otherRows, const TBitmap32* alphaFrom) {
  if (dst->Width() <= 0 || dst->Height() <= 0 || rows.empty()) return;
  CheckBlockOver(dst, under, src, alphaFrom);
  for (const int32_t r : rows) vcl::Assert(r >= 0 && r < dst->Height(), "TransferBlockOverRows takes rows of dst");
  // Storage of its own before the workers write (a copy where the other rows are kept).
  if (otherRows == TOtherRows::Kept)
    dst->OwnStorage();
  else
    dst->BitsToOverwrite();
  BlockOverRows(dst, under, src, mode, combiner, {}, alphaFrom, rows.data(), int32_t(rows.size()));
}

void TransferRect(TBitmap32* dst, TRect dstRect, TRect dstClip, TBitmap32* src, TRect srcRect,
                  TStretchFilter filter, TDrawMode mode, const TPixelCombineEvent& combiner) {
  if (!src) throw ETransformError("Source bitmap is nil or empty");
  if (src->IsEmpty()) return;
  TransferVerifyBitmaps(dst, src);
  if (RectIsEmpty(srcRect)) return;
  TransferVerifySourceRect(src, srcRect);

  IntersectRects(dstClip, dstClip, dst->BoundsRect());
  IntersectRects(dstClip, dstClip, dstRect);
  if (RectIsEmpty(dstClip)) return;

  if (!ResolveDrawMode(mode, combiner, src->MasterAlpha())) return;

  // A bitmap drawn into itself would read pixels it has already written: it is drawn from a
  // copy, as if the source had been read first.
  std::optional<TBitmap32> snapshot;
  if (src == dst) {
    snapshot.emplace();
    snapshot->Assign(src);
    src = &*snapshot;
  }
  dst->OwnStorage();  // here, not on the first worker to write

  const int64_t srcW = int64_t(srcRect.Right) - srcRect.Left;
  const int64_t srcH = int64_t(srcRect.Bottom) - srcRect.Top;
  const int64_t dstW = int64_t(dstRect.Right) - dstRect.Left;
  const int64_t dstH = int64_t(dstRect.Bottom) - dstRect.Top;
  struct ResetOnExit {
    ~ResetOnExit() { ResetProcessorState(); }
  } reset;
  if (dstW == srcW && dstH == srcH) {
    TransferBlock(dst, dstClip, src, srcRect.Left + dstClip.Left - dstRect.Left,
                  srcRect.Top + dstClip.Top - dstRect.Top, mode, combiner);
    return;
  }
  switch (filter) {
    case sfNearest:
      StretchNearestNeighbour(dst, dstRect, dstClip, src, srcRect, mode, combiner);
      break;
    case sfLinear:
      // Interpolation only when enlarging both ways; otherwise the tent kernel also averages
      // the pixels a shrinking side skips.
      if (dstW > srcW && dstH > srcH)
        StretchBilinearUp(dst, dstRect, dstClip, src, srcRect, mode, combiner);
      else
        ResampleKernel(dst, dstRect, dstClip, src, srcRect, sfLinear, mode, combiner);
      break;
    default:
      ResampleKernel(dst, dstRect, dstClip, src, srcRect, filter, mode, combiner);
      break;
  }
}

}  // namespace bitmap
