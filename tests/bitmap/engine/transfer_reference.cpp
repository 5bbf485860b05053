/*
 * Reference versions of drawing a rectangle of one bitmap into a clipped rectangle of another,
 * slow and direct, to compare the engine's paths against. TransferRect clips the destination,
 * settles the mode, then picks a path: a row-by-row block when the sizes match, otherwise the
 * nearest stretch, the bilinear stretch or the kernel resample. Every path hands each finished
 * pixel or row to Put or PutRow, which write it by mode. The block and nearest paths first gather
 * a source row into a vector of their own, so a combiner only ever sees that copy.
 */
#include "tests/bitmap/engine/transfer_reference.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bitmap/engine/blend.h"

namespace bitmap::reference {

namespace {

// One destination pixel in the given mode; the pixel blend for dmBlend.
void Put(TDrawMode mode, const TPixelCombineEvent& combiner, uint32_t master, TColor32 pixel,
         TColor32& target) {
  // Opaque replaces the target, blend mixes in with the master alpha, and custom passes the pixel,
  // the target and the master (as a colour) to the combiner. Any other mode leaves the target as
  // it was.
  switch (mode) {
    case dmOpaque: target = pixel; break;
    case dmBlend: BlendPixelMaster(pixel, target, master); break;
    case dmCustom: vcl::FireEvent(combiner, pixel, target, TColor32(master)); break;
  }
}

// A row in the given mode; the row blends for dmBlend.
void PutRow(TDrawMode mode, const TPixelCombineEvent& combiner, uint32_t master,
            const TColor32* row, TColor32* target, int32_t count) {
  // At full master (255 or more) the plain row blend is used, with no master scaling.
  if (mode == dmBlend) {
    if (master >= 255)
      BlendRow(row, target, count);
    else
      BlendRowMaster(row, target, count, master);
    return;
  }
  // Opaque and custom go one pixel at a time through Put.
  for (int32_t i = 0; i < count; ++i) Put(mode, combiner, master, row[i], target[i]);
}

// Weight out of 256 goes to the source pixel at Position; the rest goes to Position + 1.
struct TEntry {
  int32_t Position, Weight;
};

// Maps each clipped destination coordinate to a source pixel centre. For example, source 0..2 in a
// bitmap of 2, destination 0..4: scale is 0.5. x = 1 gives u = 0.25 and so {0, 192}. x = 3 gives u
// = 1.25, clamped to 1, which is {1, 256} and then turns into {0, 0} by the last-pixel rule.
std::vector<TEntry> BilinearMap(int32_t srcLo, int32_t srcHi, int32_t bitmapSize, int32_t dstLo,
                                int32_t dstHi, int32_t clipLo, int32_t clipHi) {
  const float scale = float(srcHi - srcLo) / float(dstHi - dstLo);
  std::vector<TEntry> map;
  for (int32_t x = clipLo; x < clipHi; ++x) {
    const int32_t v = x - dstLo;
    float u = scale * (float(v) + 0.5f) + float(srcLo) - 0.5f;
    // The clamp is to the whole bitmap, not to srcRect.
    if (u < 0) u = 0;
    if (u > float(bitmapSize - 1)) u = float(bitmapSize - 1);
    const int32_t position = int32_t(std::floor(u));
    // u is never negative here, so trunc and floor agree.
    const float frac = u - std::trunc(u);
    // A fraction of 0 gives the full weight of 256 to Position.
    map.push_back(TEntry{position, 256 - int32_t(std::nearbyint(frac * 256.0f))});
  }
  // The whole span's last pixel takes exactly the source span's last pixel.
  if (clipHi == dstHi && map.back().Position + 1 == srcHi)
    map.back() = TEntry{map.back().Position - 1, 0};
  return map;
}

}  // namespace

// The clip is narrowed to both the destination bitmap and dstRect before anything is drawn.
void TransferRect(TBitmap32* dst, TRect dstRect, TRect dstClip, TBitmap32* src, TRect srcRect,
                  TStretchFilter filter, TDrawMode mode, const TPixelCombineEvent& combiner) {
  if (RectIsEmpty(srcRect)) return;
  IntersectRects(dstClip, dstClip, dst->BoundsRect());
  IntersectRects(dstClip, dstClip, dstRect);
  if (RectIsEmpty(dstClip)) return;
  // A custom draw with no combiner assigned is drawn opaque.
  if (mode == dmCustom && !combiner.Assigned()) mode = dmOpaque;
  const uint32_t master = src->MasterAlpha();
  // Blending at master 0 would change nothing, so nothing is drawn.
  if (mode == dmBlend && master == 0) return;
  const int32_t srcW = srcRect.Right - srcRect.Left, srcH = srcRect.Bottom - srcRect.Top;
  const int32_t dstW = dstRect.Right - dstRect.Left, dstH = dstRect.Bottom - dstRect.Top;
  if (srcW == dstW && srcH == dstH) {
    const int32_t w = dstClip.Right - dstClip.Left;
    for (int32_t y = dstClip.Top; y < dstClip.Bottom; ++y) {
      // Copies the source span under the clipped columns of row y; the destination is written from
      // this copy, not from the source.
      std::vector<TColor32> row(src->PixelPtr(srcRect.Left + dstClip.Left - dstRect.Left,
                                              srcRect.Top + y - dstRect.Top),
                                src->PixelPtr(srcRect.Left + dstClip.Right - dstRect.Left,
                                              srcRect.Top + y - dstRect.Top));
      PutRow(mode, combiner, master, row.data(), dst->PixelPtr(dstClip.Left, y), w);
    }
    return;
  }
  // Linear goes bilinear only when both axes grow. A linear shrink and every other filter go to
  // the kernel resample.
  if (filter == sfNearest)
    StretchNearest(dst, dstRect, dstClip, src, srcRect, mode, combiner);
  else if (filter == sfLinear && dstW > srcW && dstH > srcH)
    StretchBilinear(dst, dstRect, dstClip, src, srcRect, mode, combiner);
  else
    Resample(dst, dstRect, dstClip, src, srcRect, filter, mode, combiner);
}

void StretchNearest(TBitmap32* dst, const TRect& dstRect, const TRect& dstClip, TBitmap32* src,
                    const TRect& srcRect, TDrawMode mode, const TPixelCombineEvent& combiner) {
  const int32_t srcW = srcRect.Right - srcRect.Left, srcH = srcRect.Bottom - srcRect.Top;
  const int32_t dstW = dstRect.Right - dstRect.Left, dstH = dstRect.Bottom - dstRect.Top;
  std::vector<int32_t> columns;
  for (int32_t x = dstClip.Left; x < dstClip.Right; ++x) {
    // A one-pixel-wide destination takes the middle source column, for example (0 + 5 - 1) / 2 = 2
    // for columns 0..5.
    if (dstW <= 1) {
      columns.push_back((srcRect.Left + srcRect.Right - 1) / 2);
    } else {
      const float scale = float(srcW) / float(dstW);
      // For 16 source columns into 40, x = 39 maps to trunc(39 × 0.4) = 15.
      columns.push_back(int32_t(std::trunc(float(srcRect.Left) + float(x - dstRect.Left) * scale)));
    }
  }
  std::vector<TColor32> row(columns.size());
  for (int32_t y = dstClip.Top; y < dstClip.Bottom; ++y) {
    // The row is scaled by an integer product and one float division.
    const int32_t sourceRow =
        dstH <= 1 ? (srcRect.Top + srcRect.Bottom - 1) / 2
                  : int32_t(std::trunc(float(srcRect.Top) +
                                       float((y - dstRect.Top) * srcH) / float(dstH)));
    for (size_t i = 0; i < columns.size(); ++i) row[i] = *src->PixelPtr(columns[i], sourceRow);
    // The master alpha is read again for every row.
    PutRow(mode, combiner, src->MasterAlpha(), row.data(), dst->PixelPtr(dstClip.Left, y),
           int32_t(row.size()));
  }
}

void StretchBilinear(TBitmap32* dst, const TRect& dstRect, const TRect& dstClip, TBitmap32* src,
                     const TRect& srcRect, TDrawMode mode, const TPixelCombineEvent& combiner) {
  // Rows and columns are mapped separately and paired per pixel.
  const std::vector<TEntry> columns = BilinearMap(srcRect.Left, srcRect.Right, src->Width(),
                                                  dstRect.Left, dstRect.Right, dstClip.Left, dstClip.Right);
  const std::vector<TEntry> rows = BilinearMap(srcRect.Top, srcRect.Bottom, src->Height(),
                                               dstRect.Top, dstRect.Bottom, dstClip.Top, dstClip.Bottom);
  // A pixel outside the bitmap has weight 0 and is never needed: 0 stands in for it.
  auto at = [&](int32_t x, int32_t y) -> TColor32 {
    const bool inside = x >= 0 && x < src->Width() && y >= 0 && y < src->Height();
    return inside ? *src->PixelPtr(x, y) : 0;
  };
  for (size_t j = 0; j < rows.size(); ++j) {
    const int32_t y = rows[j].Position;
    const uint32_t wy = uint32_t(rows[j].Weight);
    for (size_t i = 0; i < columns.size(); ++i) {
      const int32_t x = columns[i].Position;
      const uint32_t wx = uint32_t(columns[i].Weight);
      const TColor32 p00 = at(x, y), p10 = at(x + 1, y), p01 = at(x, y + 1), p11 = at(x + 1, y + 1);
      // Red and blue share one word, as do alpha and green, so two channels are mixed at once. wy
      // weights row y against row y + 1.
      const uint32_t rbL = (((p00 & 0x00FF00FFu) * wy + (p01 & 0x00FF00FFu) * (256 - wy)) >> 8) & 0x00FF00FFu;
      const uint32_t agL = ((((p00 >> 8) & 0x00FF00FFu) * wy + ((p01 >> 8) & 0x00FF00FFu) * (256 - wy)) >> 8) & 0x00FF00FFu;
      const uint32_t rbR = (((p10 & 0x00FF00FFu) * wy + (p11 & 0x00FF00FFu) * (256 - wy)) >> 8) & 0x00FF00FFu;
      const uint32_t agR = ((((p10 >> 8) & 0x00FF00FFu) * wy + ((p11 >> 8) & 0x00FF00FFu) * (256 - wy)) >> 8) & 0x00FF00FFu;
      // The alpha-green sum is left unshifted so its bytes land in the top half of each 16-bit
      // lane, which the mask keeps.
      const TColor32 result = ((wx * agL + (256 - wx) * agR) & 0xFF00FF00u) |
                              (((wx * rbL + (256 - wx) * rbR) >> 8) & 0x00FF00FFu);
      Put(mode, combiner, src->MasterAlpha(), result,
          *dst->PixelPtr(dstClip.Left + int32_t(i), dstClip.Top + int32_t(j)));
    }
  }
}

// Repeats the mode checks from TransferRect because it may also be called directly.
void Resample(TBitmap32* dst, const TRect& dstRect, const TRect& dstClip, TBitmap32* src,
              const TRect& srcRect, TStretchFilter filter, TDrawMode mode,
              const TPixelCombineEvent& combiner, std::vector<int32_t>* unclamped) {
  if (mode == dmCustom && !combiner.Assigned()) mode = dmOpaque;
  if (mode == dmBlend && src->MasterAlpha() == 0) return;
  const TMappingTable mapX = BuildKernelMap(dstRect.Left, dstRect.Right, dstClip.Left,
                                            dstClip.Right, srcRect.Left, srcRect.Right, filter);
  const TMappingTable mapY = BuildKernelMap(dstRect.Top, dstRect.Bottom, dstClip.Top,
                                            dstClip.Bottom, srcRect.Top, srcRect.Bottom, filter);
  // No clipped columns or rows means there is nothing to draw.
  if (mapX.empty() || mapY.empty()) return;
  // lo..hi spans every source column any output column reads, which sizes the buffer.
  int32_t lo = mapX[0][0].Position, hi = lo;
  for (const TCluster& c : mapX)
    for (const TClusterEntry& e : c) {
      lo = std::min(lo, e.Position);
      hi = std::max(hi, e.Position);
    }
  // Sums wrap as 32-bit integers do.
  std::vector<uint32_t> buffer(size_t(hi - lo + 1) * 4);
  for (size_t j = 0; j < mapY.size(); ++j) {
    // Vertical pass: the four channel sums of each column are taken for output row j.
    for (int32_t x = lo; x <= hi; ++x)
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (const TClusterEntry& e : mapY[j])
          sum += uint32_t(e.Weight) * ((*src->PixelPtr(x, e.Position) >> (8 * c)) & 0xFF);
        buffer[size_t(x - lo) * 4 + c] = sum;
      }
    // Horizontal pass over the buffered column sums gives each output pixel.
    for (size_t i = 0; i < mapX.size(); ++i) {
      int32_t channel[4];
      for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (const TClusterEntry& e : mapX[i])
          sum += uint32_t(e.Weight) * buffer[size_t(e.Position - lo) * 4 + c];
        channel[c] = int32_t(sum);
        // When asked for, the raw sums are kept, four per pixel in channel order 0 to 3.
        if (unclamped) unclamped->push_back(channel[c]);
      }
      // Kernels with negative lobes are clamped; the others only masked.
      auto pack = [&](int32_t v) -> uint32_t {
        if (FilterHasNegativeLobes(filter)) {
          if (v > 0xFF0000) return 0xFF0000;
          if (v < 0) return 0;
        }
        // The channel sits in bits 16 to 23 of the sum, so 0xFF0000 is its largest value.
        return uint32_t(v) & 0xFF0000u;
      };
      // Moves each channel from bits 16 to 23 into its own byte: 3 to the top, 2 kept, 1 down 8, 0
      // down 16.
      const TColor32 pixel = (pack(channel[3]) << 8) | pack(channel[2]) | (pack(channel[1]) >> 8) |
                             (pack(channel[0]) >> 16);
      Put(mode, combiner, src->MasterAlpha(), pixel,
          *dst->PixelPtr(dstClip.Left + int32_t(i), dstClip.Top + int32_t(j)));
    }
  }
}

}  // namespace bitmap::reference
