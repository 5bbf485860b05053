#include "imaging/model/routines/resample_fast.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/model/routines/resample_fast_avx2.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

constexpr double kFractionOne = 131072;  // 17-bit fractions

// How one axis is resampled.
enum class TFastMode {
  Copy,         // scale exactly 1
  Interpolate,  // a + floor((b - a) * fraction / 2^17) between a position and the next
  Mean,         // integer mean of the positions first .. last
};

struct TFastPosition {
  int32_t first;     // Trunc(position)
  int32_t fraction;  // 17-bit fraction of the position
  int32_t last;      // end of the box (Mean) or the next position (Interpolate)
};

// Boxes up to this many values divide through a multiplication.
constexpr int32_t kReciprocalMaxCount = 4096;

// sum div count for a sum of at most 255 * count values, without a division: (sum + 1/2) /
// count in single precision truncates to the same quotient while count is at most 4096 (its
// error stays under half of 1 / count, the least distance of a quotient plus that half from
// the integers; checked for every sum and count).
struct TMeanDivisor {
  int32_t count;
  float reciprocal, half;  // 1 / count, 0.5 / count
  explicit TMeanDivisor(int32_t n) : count(n), reciprocal(1.0f / float(n)), half(0.5f / float(n)) {}
  uint8_t Mean(int32_t sum) const {
    if (count > kReciprocalMaxCount) return static_cast<uint8_t>(sum / count);
    return static_cast<uint8_t>(static_cast<int32_t>(float(sum) * reciprocal + half));
  }
};

// The positions along one axis. The column tables add 1e-10 to the box end, the rows do not.
std::vector<TFastPosition> FastPositions(int32_t srcSize, int32_t dstSize, double scale, TFastMode mode,
                                         double boxEpsilon) {
  std::vector<TFastPosition> positions(dstSize);
  for (int32_t j = 0; j < dstSize; ++j) {
    TFastPosition& p = positions[j];
    const double pos = j / scale;
    p.first = std::min(static_cast<int32_t>(pos), srcSize - 1);
    p.fraction = static_cast<int32_t>((pos - p.first) * kFractionOne);
    if (mode == TFastMode::Mean) {
      p.last = static_cast<int32_t>(std::min(j + 1, dstSize - 1) / scale + boxEpsilon);
      p.last = std::clamp(p.last, p.first, srcSize - 1);
    } else {
      p.last = std::min(p.first + 1, srcSize - 1);
    }
  }
  return positions;
}

TFastMode ModeFor(double scale, bool alwaysInterpolate) {
  // An axis that keeps its size is copied: interpolating pixel j with j + 1 there would blur it
  // and shift the picture half a pixel while only the other axis changes.
  if (scale == 1) return TFastMode::Copy;
  return scale > 1 || alwaysInterpolate ? TFastMode::Interpolate : TFastMode::Mean;
}

inline uint8_t Interpolate17(int32_t a, int32_t b, int32_t fraction) {
  return static_cast<uint8_t>(a + (((b - a) * fraction) >> 17));  // the shift floors negatives
}

// The integer mean of source[first .. last] of every channel, added in one walk over the box,
// for the columns from `from` on.
template <int32_t kChannels>
void MeanRow(const uint8_t* source, uint8_t* dest, const std::vector<TFastPosition>& columns, int32_t from = 0) {
  const int32_t n = static_cast<int32_t>(columns.size());
  for (int32_t j = from; j < n; ++j) {
    const TFastPosition& p = columns[j];
    int32_t sums[kChannels] = {};
    for (const uint8_t* in = source + p.first * kChannels; in <= source + p.last * kChannels; in += kChannels)
      for (int32_t c = 0; c < kChannels; ++c) sums[c] += in[c];
    const TMeanDivisor divisor(p.last - p.first + 1);
    for (int32_t c = 0; c < kChannels; ++c) dest[j * kChannels + c] = divisor.Mean(sums[c]);
  }
}

// Asked once, at start-up.
const bool g_resampleFastAvx2 = ResampleFastAvx2Available();

// The leading columns of a 3-channel mean row that go through the AVX2 loop in pairs: as long
// as both boxes of a pair are short enough for one load that stays inside the row. Reductions
// by up to about 4 take every column but the last few; the last one always goes through the
// scalar loop, which so writes over the byte the pairs' last store puts past their pixels.
struct TMeanPairsPlan {
  std::vector<TFastMeanPairAvx2> pairs;
  int32_t pixels = 0;  // the columns the pairs cover
};

TMeanPairsPlan PlanMeanPairs(const std::vector<TFastPosition>& columns, int32_t srcW) {
  TMeanPairsPlan plan;
  if (!g_resampleFastAvx2) return plan;
  auto fits = [srcW](const TFastPosition& p) {
    return p.last - p.first + 1 <= kFastMeanAvx2MaxCount && int64_t(p.first) * 3 + 16 <= int64_t(srcW) * 3;
  };
  const int32_t n = static_cast<int32_t>(columns.size());
  int32_t covered = 0;
  while (covered + 2 < n && fits(columns[covered]) && fits(columns[covered + 1])) covered += 2;
  plan.pairs.resize(covered / 2);
  for (int32_t j = 0; j < covered; ++j) {
    const TFastPosition& p = columns[j];
    const TMeanDivisor divisor(p.last - p.first + 1);
    SetFastMeanLaneAvx2(plan.pairs[j / 2], j % 2, p.first, divisor.count, divisor.reciprocal, divisor.half);
  }
  plan.pixels = covered;
  return plan;
}

void HorizontalRow(const uint8_t* source, uint8_t* dest, const std::vector<TFastPosition>& columns, int32_t channels,
                   TFastMode mode, const TMeanPairsPlan& meanPairs) {
  const int32_t n = static_cast<int32_t>(columns.size());
  if (mode == TFastMode::Copy) {
    std::memcpy(dest, source, size_t(n) * channels);
    return;
  }
  if (mode == TFastMode::Mean) {
    if (channels == 3) {
      if (meanPairs.pixels > 0)
        FastMeanPairs24Avx2(source, dest, meanPairs.pairs.data(), meanPairs.pixels / 2);
      return MeanRow<3>(source, dest, columns, meanPairs.pixels);
    }
    if (channels == 1) return MeanRow<1>(source, dest, columns);
  }
  for (int32_t j = 0; j < n; ++j) {
    const TFastPosition& p = columns[j];
    for (int32_t c = 0; c < channels; ++c) {
      if (mode == TFastMode::Interpolate) {
        dest[j * channels + c] =
            Interpolate17(source[p.first * channels + c], source[p.last * channels + c], p.fraction);
      } else {
        int32_t sum = 0;
        for (int32_t x = p.first; x <= p.last; ++x) sum += source[x * channels + c];
        dest[j * channels + c] = static_cast<uint8_t>(sum / (p.last - p.first + 1));
      }
    }
  }
}

// `sums` is work memory for the mean.
void VerticalRow(const TWorkRows& work, const TFastPosition& p, TFastMode mode, int32_t bytes, uint8_t* dest,
                 std::vector<int32_t>& sums) {
  if (mode == TFastMode::Interpolate) {
    const uint8_t* a = work.Row(p.first);
    const uint8_t* b = work.Row(p.last);
    for (int32_t x = 0; x < bytes; ++x) dest[x] = Interpolate17(a[x], b[x], p.fraction);
    return;
  }
  const TMeanDivisor divisor(p.last - p.first + 1);
  // Blocks of a fixed count, so that the compiler's vector loops take them; the rest and boxes
  // too tall for the reciprocal go byte by byte.
  constexpr int32_t kBlock = 16;
  const int32_t whole = divisor.count > kReciprocalMaxCount ? 0 : bytes / kBlock * kBlock;
  const float reciprocal = divisor.reciprocal, half = divisor.half;
  for (int32_t b = 0; b < whole; b += kBlock) {
    int32_t block[kBlock] = {};
    for (int32_t y = p.first; y <= p.last; ++y) {
      const uint8_t* row = work.Row(y) + b;
      for (int32_t x = 0; x < kBlock; ++x) block[x] += row[x];
    }
    for (int32_t x = 0; x < kBlock; ++x)
      dest[b + x] = static_cast<uint8_t>(static_cast<int32_t>(float(block[x]) * reciprocal + half));
  }
  sums.assign(bytes - whole, 0);
  for (int32_t y = p.first; y <= p.last; ++y) {
    const uint8_t* row = work.Row(y) + whole;
    for (int32_t x = 0; x < bytes - whole; ++x) sums[x] += row[x];
  }
  for (int32_t x = 0; x < bytes - whole; ++x) dest[whole + x] = divisor.Mean(sums[x]);
}

// The two passes: readRow(y) gives a source row of `channels` bytes per pixel, writeRow(k, row)
// stores a destination row of the same layout. With `parallel` both are called from the worker
// threads, each pass in bands of rows (every row of a pass is made alone); progress counts the
// rows of both passes and is reported on the calling thread.
template <class ReadRow, class WriteRow>
void FastLinear(int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH, int32_t channels, bool alwaysInterpolate,
                bool parallel, ReadRow readRow, WriteRow writeRow, TProgressSink* progress) {
  const double sx = double(dstW) / srcW, sy = double(dstH) / srcH;
  const TFastMode modeX = ModeFor(sx, alwaysInterpolate), modeY = ModeFor(sy, alwaysInterpolate);
  const std::vector<TFastPosition> columns = FastPositions(srcW, dstW, sx, modeX, 1e-10);
  const std::vector<TFastPosition> rows = FastPositions(srcH, dstH, sy, modeY, 0);
  const TMeanPairsPlan meanPairs =
      modeX == TFastMode::Mean && channels == 3 ? PlanMeanPairs(columns, srcW) : TMeanPairsPlan();
  const double factor = 100.0 / (srcH + dstH + 0.5);
  const int32_t bytes = dstW * channels;
  TBandProgress steps(progress, [factor](int32_t done) { return static_cast<int32_t>(factor * done); });

  TWorkRows work(bytes, srcH);
  RunRowBands(srcH, parallel, &steps, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end && !steps.Stopped(); ++y) {
      HorizontalRow(readRow(y), work.Row(y), columns, channels, modeX, meanPairs);
      steps.StepDone();
    }
  });
  RunRowBands(dstH, parallel, &steps, [&](int32_t first, int32_t end) {
    TWorkRows out(bytes, 1);
    std::vector<int32_t> sums;
    for (int32_t k = first; k < end && !steps.Stopped(); ++k) {
      if (modeY == TFastMode::Copy)
        std::memcpy(out.Row(0), work.Row(k), bytes);
      else
        VerticalRow(work, rows[k], modeY, bytes, out.Row(0), sums);
      writeRow(k, out.Row(0));
      steps.StepDone();
    }
  });
}

void FastLinearBytes(TIEBitmap* source, TIEBitmap* dest, TIEPixelFormat format, int32_t channels,
                     TProgressSink* progress) {
  if (!source || !dest) throw vcl::EInvalidArgument("Resampling needs a source and a destination bitmap");
  if (source->IsEmpty() || dest->IsEmpty()) return;
  if (source->BitCount() != channels * 8)
    throw vcl::EInvalidArgument("The fast resampler needs a source of " + std::to_string(channels * 8) + " bits");
  const int32_t srcW = source->Width(), srcH = source->Height();
  const int32_t dstW = dest->Width(), dstH = dest->Height();
  if (dstW == srcW && dstH == srcH) {
    dest->Assign(source);
    return;
  }
  EnsurePixelFormat(dest, format);
  // Rows of bitmaps in memory are fixed addresses: fetched here, the workers never call into
  // the bitmaps.
  const TLockedRows sourceRows(source, progress), destRows(dest);
  FastLinear(
      srcW, srcH, dstW, dstH, channels, false, RowsShareable(source, dest),
      [&](int32_t y) { return static_cast<const uint8_t*>(sourceRows[y]); },
      [&](int32_t k, const uint8_t* row) { std::memcpy(destRows[k], row, size_t(dstW) * channels); }, progress);
}

// Set bits of a 1-bit row from bit `from` to bit `to`, inclusive.
int32_t CountBits(const uint8_t* row, int32_t from, int32_t to) {
  int32_t count = 0;
  int32_t x = from;
  while (x <= to && (x & 7) != 0) {
    if (row[x >> 3] & (0x80 >> (x & 7))) ++count;
    ++x;
  }
  while (x + 7 <= to) {
    count += std::popcount(static_cast<unsigned>(row[x >> 3]));
    x += 8;
  }
  for (; x <= to; ++x)
    if (row[x >> 3] & (0x80 >> (x & 7))) ++count;
  return count;
}

}  // namespace

void ResampleFastLinear24(TIEBitmap* source, TIEBitmap* dest, TProgressSink* progress) {
  FastLinearBytes(source, dest, ie24RGB, 3, progress);
}

void ResampleFastLinear8(TIEBitmap* source, TIEBitmap* dest, TProgressSink* progress) {
  FastLinearBytes(source, dest, ie8g, 1, progress);
}

void ResampleFastLinear1Bit(TIEBitmap* source, TIEBitmap* dest, TProgressSink* progress) {
  if (!source || !dest) throw vcl::EInvalidArgument("Resampling needs a source and a destination bitmap");
  if (source->IsEmpty() || dest->IsEmpty()) return;
  if (source->PixelFormat() != ie1g) throw vcl::EInvalidArgument("ResampleFastLinear1Bit needs a 1-bit source");
  const int32_t srcW = source->Width(), srcH = source->Height();
  const int32_t dstW = dest->Width(), dstH = dest->Height();
  if (dstW == srcW && dstH == srcH) {
    dest->Assign(source);
    return;
  }
  if (dstW < srcW && dstH < srcH) {
    Resample1BitToGray24(source, 0, 0, srcW - 1, srcH - 1, dest);
    return;
  }
  EnsurePixelFormat(dest, ie24RGB);
  // One line converts the bits of every source row: the passes stay on the calling thread.
  TWorkRows line(srcW, 1);
  FastLinear(
      srcW, srcH, dstW, dstH, 1, true, false,
      [&](int32_t y) {
        const uint8_t* bits = static_cast<const uint8_t*>(source->GetScanline(y));
        uint8_t* bytes = line.Row(0);
        for (int32_t x = 0; x < srcW; ++x) bytes[x] = (bits[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        return static_cast<const uint8_t*>(bytes);
      },
      [&](int32_t k, const uint8_t* grey) {
        uint8_t* row = static_cast<uint8_t*>(dest->GetScanline(k));
        for (int32_t x = 0; x < dstW; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey[x];
      },
      progress);
}

void Resample1BitToGray24(TIEBitmap* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIEBitmap* dest) {
  if (!source || !dest) throw vcl::EInvalidArgument("Resampling needs a source and a destination bitmap");
  if (source->IsEmpty() || dest->IsEmpty()) return;
  if (source->PixelFormat() != ie1g) throw vcl::EInvalidArgument("Resample1BitToGray24 needs a 1-bit source");
  const int32_t srcW = source->Width(), srcH = source->Height();
  // The rectangle is meant to lie inside the source; one that does not is clipped, so that
  // no row or bit outside the bitmap is read.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, srcW - 1);
  y2 = std::min(y2, srcH - 1);
  if (x2 < x1 || y2 < y1) return;
  EnsurePixelFormat(dest, ie24RGB);
  const int32_t dstW = dest->Width(), dstH = dest->Height();
  const double fx = double(x2 - x1 + 1) / dstW, fy = double(y2 - y1 + 1) / dstH;
  const double halfWholeFy = static_cast<int32_t>(fy) / 2.0;

  std::vector<int32_t> firstColumn(dstW), lastColumn(dstW);
  for (int32_t j = 0; j < dstW; ++j) {
    firstColumn[j] = std::max(x1 + static_cast<int32_t>(fx * j - fx / 2), 0);
    lastColumn[j] = std::min(x1 + static_cast<int32_t>(fx / 2 + fx * j), srcW - 1);
  }
  std::vector<const uint8_t*> rows;
  for (int32_t i = 0; i < dstH; ++i) {
    int32_t top = std::max(static_cast<int32_t>(fy * i - fy / 2), 0);
    int32_t bottom = std::max(static_cast<int32_t>(halfWholeFy + fy * i), 0);
    top = std::min(y1 + top, srcH - 1);
    bottom = std::min(y1 + bottom, srcH - 1);
    rows.clear();
    for (int32_t y = top; y <= bottom; ++y) rows.push_back(static_cast<const uint8_t*>(source->LockScanline(y)));
    uint8_t* out = static_cast<uint8_t*>(dest->GetScanline(i));
    for (int32_t j = 0; j < dstW; ++j) {
      int32_t set = 0;
      for (const uint8_t* row : rows) set += CountBits(row, firstColumn[j], lastColumn[j]);
      const int32_t bits = static_cast<int32_t>(rows.size()) * std::max(lastColumn[j] - firstColumn[j] + 1, 0);
      const uint8_t grey = static_cast<uint8_t>(bits > 0 ? 255 * set / bits : 0);
      out[3 * j] = out[3 * j + 1] = out[3 * j + 2] = grey;
    }
    for (int32_t y = top; y <= bottom; ++y) source->UnlockScanline(y);
  }
}

}  // namespace imaging
