#include "imaging/model/routines/nearest_rotation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/quarter_turns.h"
#include "imaging/model/routines/rotation_rows_avx2.h"
#include "imaging/model/routines/rotation_tiles.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/small_routines.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// Trunc(v * 10000) / 10000.
double CutToFourDecimals(double v) { return std::trunc(v * 10000) / 10000; }

// RoundToInt32 inline for the per-pixel coordinates: adding and taking away 1.5 * 2^52 rounds
// a double below 2^51 to the nearest whole number, ties to even, as nearbyint does in the
// default rounding mode (which nothing in the program changes).
inline int32_t RoundPixelCoordinate(double v) {
  constexpr double kShifter = 6755399441055744.0;  // 1.5 * 2^52
  if (!(std::fabs(v) < 1073741824.0)) return RoundToInt32(v);
  return static_cast<int32_t>((v + kShifter) - kShifter);
}

// The exact turn for a whole multiple of 90 (false for any other angle); `angle` is taken
// without reduction when `literal` is set (only 90, -90, 270, 180, -180 and multiples of 360
// count), else by Trunc(angle) mod 360.
bool ExactTurn(double angle, bool literal, bool& identity, TQuarterTurn& turn) {
  identity = false;
  if (literal) {
    if (angle == 90) turn = TQuarterTurn::CounterClockwise;
    else if (angle == -90 || angle == 270) turn = TQuarterTurn::Clockwise;
    else if (angle == 180 || angle == -180) turn = TQuarterTurn::Half;
    else if (std::isfinite(angle) && std::fmod(angle, 360) == 0) identity = true;
    else return false;
    return true;
  }
  if (!IsMultipleOf90(angle)) return false;
  switch (static_cast<int64_t>(std::fmod(std::trunc(angle), 360))) {
    case 90: case -270: turn = TQuarterTurn::CounterClockwise; break;
    case 270: case -90: turn = TQuarterTurn::Clockwise; break;
    case 180: case -180: turn = TQuarterTurn::Half; break;
    default: identity = true; break;
  }
  return true;
}

// The in-place nearest rotation of 1-bit and 8-bit bitmaps by the cut sine and cosine.
void RotateInPlaceCut(TIEBitmap* bitmap, bool oneBit, uint8_t background, TProgressSink* progress,
                      double angle) {
  bool identity;
  TQuarterTurn turn;
  if (ExactTurn(angle, true, identity, turn)) {
    if (identity) return;
    TIEBitmap turned;
    turned.SetLocation(ieMemory);
    TurnBitmap(bitmap, &turned, turn);
    TakeOverPixels(bitmap, &turned);
    return;
  }
  if (!std::isfinite(angle) || bitmap->IsEmpty()) return;
  // The alpha channel is turned by the same mapping, transparent where the background shows.
  std::unique_ptr<TIEBitmap> alpha = TurnedAlphaChannel(
      bitmap, [&](TIEBitmap* channel) { RotateInPlaceCut(channel, false, 0, nullptr, angle); });
  const int32_t w = bitmap->Width(), h = bitmap->Height();
  const double c = CutToFourDecimals(std::cos(-angle * kDegree));
  const double s = CutToFourDecimals(std::sin(-angle * kDegree));
  const TRotatedSize size = CutRotatedSize(w, h, angle);
  TIEBitmap result;
  result.SetLocation(ieMemory);
  AllocateOrRaise(&result, std::max(size.width, 1), std::max(size.height, 1), bitmap->PixelFormat());
  if (bitmap->PixelFormat() == ie8p) bitmap->CopyPaletteTo(&result);
  const int32_t dw = result.Width(), dh = result.Height();
  const TLockedRows from(bitmap, progress), to(&result);
  const double sourceCentreX = w / 2.0 - 0.5, sourceCentreY = h / 2.0 - 0.5;
  TBandProgress rowProgress(progress, [dh](int32_t y) { return static_cast<int32_t>(y * 100.0 / dh); });
  // Every destination row is computed alone from the source: bands run on the worker threads.
  RunRowBands(dh, RowsShareable(bitmap, &result), &rowProgress, [&](int32_t first, int32_t end) {
  for (int32_t y = first; y < end; ++y) {
    if (rowProgress.Stopped()) return;
    uint8_t* out = to[y];
    if (oneBit) std::memset(out, 0, result.RowLen());
    const double u = y - (dh / 2.0 - 0.5);
    for (int32_t x = 0; x < dw; ++x) {
      const double v = x - (dw / 2.0 - 0.5);
      // One rounded expression per coordinate: truncating the two terms apart would double
      // the middle column and drop the last one even for a turn by 0.
      const int32_t sx = RoundPixelCoordinate(sourceCentreX + s * u + c * v);
      const int32_t sy = RoundPixelCoordinate(sourceCentreY + c * u - s * v);
      const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
      if (oneBit) {
        if (inside ? GetBitAt(from[sy], sx) : background != 0) SetBitAt(out, x, true);
      } else {
        out[x] = inside ? from[sy][sx] : background;
      }
    }
    rowProgress.StepDone();
  }
  });
  // The sender has gone: the caller's picture stays as it was.
  if (rowProgress.Stopped()) return;
  if (alpha) result.AttachAlphaChannel(std::move(alpha));
  TakeOverPixels(bitmap, &result);
}

}  // namespace

TRotatedSize NearestRotatedSize(int32_t width, int32_t height, double angle) {
  const double a = angle * kDegree;
  return {RoundToInt32(std::fabs(std::sin(a) * height) + std::fabs(std::cos(a) * width)),
          RoundToInt32(std::fabs(std::sin(a) * width) + std::fabs(std::cos(a) * height))};
}

TRotatedSize CutRotatedSize(int32_t width, int32_t height, double angle) {
  const double c = CutToFourDecimals(std::cos(-angle * kDegree));
  const double s = CutToFourDecimals(std::sin(-angle * kDegree));
  return {static_cast<int32_t>(std::fabs(width * c) + std::fabs(height * s)),
          static_cast<int32_t>(std::fabs(width * s) + std::fabs(height * c))};
}

void RotateBitmap1Bit(TIEBitmap* bitmap, bool backgroundBit, TProgressSink* progress, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  if (bitmap->PixelFormat() != ie1g) return;
  RotateInPlaceCut(bitmap, true, backgroundBit ? 1 : 0, progress, angle);
}

void RotateGray8Nearest(TIEBitmap* bitmap, uint8_t background, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  if (bitmap->PixelFormat() != ie8g && bitmap->PixelFormat() != ie8p) return;
  RotateInPlaceCut(bitmap, false, background, nullptr, angle);
}

void RotateBitmapInto(TIEBitmap* source, TIEBitmap* dest, double background, TProgressSink* progress, double angle) {
  if (!source || !dest || source == dest) throw vcl::EInvalidArgument("Rotation needs a source and another destination");
  if (!std::isfinite(angle)) throw vcl::EInvalidArgument("The rotation angle is not a number");
  bool identity;
  TQuarterTurn turn;
  if (ExactTurn(angle, false, identity, turn)) {
    // Both carry the alpha channel along.
    if (identity)
      dest->Assign(source);
    else
      TurnBitmap(source, dest, turn);
    return;
  }
  if (source->IsEmpty()) return;
  // The alpha channel is turned by the same mapping, transparent where nothing lands.
  std::unique_ptr<TIEBitmap> alpha;
  if (source->HasAlphaChannel()) {
    alpha = std::make_unique<TIEBitmap>();
    RotateBitmapInto(source->GetAlphaChannel(), alpha.get(), 0, nullptr, angle);
  }
  const TIEPixelFormat format = source->PixelFormat();
  const int32_t w = source->Width(), h = source->Height();
  const TRotatedSize size = NearestRotatedSize(w, h, angle);
  // The fill below writes every byte of the pixels, but for the fourth byte of ie32RGB pixels,
  // which it keeps: those are cleared first, as an allocation promises no contents (the
  // background's fourth byte was whatever the memory held before).
  if (!dest->AllocateToOverwrite(std::max(size.width, 1), std::max(size.height, 1), format))
    throw vcl::EOutOfMemory("Out of memory");
  if (format == ie32RGB) {
    const TLockedRows cleared(dest);
    for (int32_t y = 0; y < dest->Height(); ++y) std::memset(cleared[y], 0, size_t(dest->RowLen()));
  }
  if (format == ie8p) source->CopyPaletteTo(dest);
  dest->Fill(format == ie1g ? 0 : background);
  const int32_t dw = dest->Width(), dh = dest->Height();
  const int32_t bytes = IEBytesPerPixel(format);
  const double cosA = std::cos(angle * kDegree), sinA = std::sin(angle * kDegree);
  const double csx = (w - 1) / 2.0, csy = (h - 1) / 2.0, cdx = (dw - 1) / 2.0, cdy = (dh - 1) / 2.0;
  const TLockedRows from(source, progress), to(dest);
  TBandProgress steps(progress, [dh](int32_t y) { return static_cast<int32_t>(y * 100.0 / dh); });
  // copyPixel(out, x, sx, sy) for every destination pixel (x, y) whose source lies inside.
  auto rows = [&](int32_t first, int32_t end, auto copyPixel) {
    for (int32_t y = first; y < end; ++y) {
      if (steps.Stopped()) return;
      uint8_t* out = to[y];
      for (int32_t x = 0; x < dw; ++x) {
        const int32_t sx = RoundPixelCoordinate((x - cdx) * cosA - (y - cdy) * sinA + csx);
        const int32_t sy = RoundPixelCoordinate((x - cdx) * sinA + (y - cdy) * cosA + csy);
        if (sx < 0 || sx >= w || sy < 0 || sy >= h) continue;
        copyPixel(out, x, sx, sy);
      }
      steps.StepDone();
    }
  };
  // One and three bytes per pixel on AVX2: four columns' positions at a time, by the same
  // arithmetic, and wide three-byte copies.
  const bool wide = (bytes == 1 || bytes == 3) && format != ie1g && RotationRowsAvx2Available();
  std::vector<const uint8_t*> sourceRows;
  // The filled background's first byte, which a wide copy writes back into the next pixel
  // (read before any row is written).
  const uint8_t firstByte = to[0][0];
  if (wide) {
    sourceRows.resize(h);
    for (int32_t y = 0; y < h; ++y) sourceRows[y] = from[y];
  }
  // Every destination row is computed alone from the source: bands run on the worker threads.
  RunRowBands(dh, RowsShareable(source, dest), &steps, [&](int32_t first, int32_t end) {
    if (wide)
      ForEachRotationTile(first, end, dw, [&](int32_t y, int32_t left, int32_t right) {
        if (steps.Stopped()) return;
        const TRotationRow span{sourceRows.data(), w, h, 0, cosA, sinA, cdx, csx, csy,
                                (y - cdy) * sinA, (y - cdy) * cosA, 0, to[y], dw, left, right};
        NearestRowAvx2(span, bytes, firstByte);
      }, [&](int32_t firstRow, int32_t endRow) {
        for (int32_t y = firstRow; y < endRow; ++y) steps.StepDone();
      });
    else if (format == ie1g)
      rows(first, end, [&](uint8_t* out, int32_t x, int32_t sx, int32_t sy) {
        if (GetBitAt(from[sy], sx)) SetBitAt(out, x, true);
      });
    else if (bytes == 3)
      rows(first, end, [&](uint8_t* out, int32_t x, int32_t sx, int32_t sy) {
        const uint8_t* in = from[sy] + size_t(sx) * 3;
        out[size_t(x) * 3] = in[0], out[size_t(x) * 3 + 1] = in[1], out[size_t(x) * 3 + 2] = in[2];
      });
    else if (bytes == 1)
      rows(first, end, [&](uint8_t* out, int32_t x, int32_t sx, int32_t sy) { out[x] = from[sy][sx]; });
    else
      rows(first, end, [&](uint8_t* out, int32_t x, int32_t sx, int32_t sy) {
        std::memcpy(out + size_t(x) * bytes, from[sy] + size_t(sx) * bytes, bytes);
      });
  });
  // The sender has gone: the destination is the caller's to drop.
  if (steps.Stopped()) return;
  // A destination that kept an alpha channel of its own (an allocation of an unchanged
  // geometry keeps it) loses it when the source has none.
  if (alpha)
    dest->AttachAlphaChannel(std::move(alpha));
  else
    dest->RemoveAlphaChannel(false, 0);
}

void RotateBitmapInPlace(TIEBitmap* bitmap, double background, TProgressSink* progress, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  bool identity;
  TQuarterTurn turn;
  if (ExactTurn(angle, false, identity, turn) && identity) return;
  TIEBitmap turned;
  turned.SetLocation(bitmap->Location() == ieFile ? ieFile : ieMemory);
  RotateBitmapInto(bitmap, &turned, background, progress, angle);
  // An empty turn did nothing; a sender gone leaves the picture as it was.
  if (turned.IsEmpty() || (progress && !progress->Live())) return;
  TakeOverPixels(bitmap, &turned);
}

}  // namespace imaging
