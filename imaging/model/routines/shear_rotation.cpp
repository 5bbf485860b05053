#include "imaging/model/routines/shear_rotation.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/base/number_helpers.h"
#include "imaging/model/routines/nearest_rotation.h"
#include "imaging/model/routines/quarter_turns.h"
#include "imaging/model/routines/rotation_tiles.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/parallel_bands.h"

namespace imaging {

namespace {

// previous * K + current * (4096 - K), rounded once: a uniform area keeps its value exactly
// (rounding the already rounded quotient again would lift every odd value by one). K may be
// negative, so the blend may extrapolate; the clamp keeps it a byte.
inline uint8_t Blend(int32_t previous, int32_t current, int32_t k) {
  return ClampByte((previous * k + current * (4096 - k) + 2048) >> 12);
}

// One line of a shear: the count source pixels land at first, first + 1, ... of the
// destination line (`limit` pixels long); those outside are dropped. Antialiased, each lands
// blended with the last pixel placed before it (the background at the start), and after the
// line the next position, when K > 0, takes the last pixel blended with the background.
// TLinePlacement says which source pixels land and what is written after them.
struct TLinePlacement {
  int32_t from, to;  // the source pixels that land: [from, to), empty when from >= to
  bool after;        // the position after the line is written
  TLinePlacement(int32_t count, int32_t limit, int32_t first, int32_t k, bool antialias) {
    from = static_cast<int32_t>(std::max<int64_t>(0, -int64_t(first)));
    to = static_cast<int32_t>(std::min<int64_t>(count, int64_t(limit) - first));
    const int64_t next = int64_t(first) + count;
    after = antialias && k > 0 && next >= 0 && next < limit;
  }
  bool Empty() const { return from >= to; }
};

// Sixteen blends at once: each byte and its predecessor as a pair of words, multiplied by the
// pair (K, 4096 - K) of its lane in `weights` (four lanes each) and summed in one step, then
// rounded, shifted and held to a byte as Blend does.
inline __m128i BlendSixteen(__m128i before, __m128i now, const __m128i weights[4]) {
  const __m128i half = _mm_set1_epi32(2048), zero = _mm_setzero_si128();
  auto sums = [&](__m128i pairs, __m128i weight) {
    return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weight), half), 12);
  };
  const __m128i beforeLow = _mm_unpacklo_epi8(before, zero), beforeHigh = _mm_unpackhi_epi8(before, zero);
  const __m128i nowLow = _mm_unpacklo_epi8(now, zero), nowHigh = _mm_unpackhi_epi8(now, zero);
  const __m128i low = _mm_packs_epi32(sums(_mm_unpacklo_epi16(beforeLow, nowLow), weights[0]),
                                      sums(_mm_unpackhi_epi16(beforeLow, nowLow), weights[1]));
  const __m128i high = _mm_packs_epi32(sums(_mm_unpacklo_epi16(beforeHigh, nowHigh), weights[2]),
                                       sums(_mm_unpackhi_epi16(beforeHigh, nowHigh), weights[3]));
  return _mm_packus_epi16(low, high);
}

// K and 4096 - K as the pair of words BlendSixteen multiplies a byte and its predecessor by;
// K within +-16384, so that both fit a word.
inline int32_t WeightPair(int32_t k) { return int32_t((uint32_t(k) & 0xFFFFu) | (uint32_t(4096 - k) << 16)); }

// out[j] = Blend(previous[j], current[j], k) for count bytes; previous and current may overlap.
void BlendBytes(const uint8_t* previous, const uint8_t* current, uint8_t* out, int64_t count, int32_t k) {
  int64_t j = 0;
  if (k >= -16384 && k <= 16384) {
    const __m128i pair = _mm_set1_epi32(WeightPair(k)), weights[4] = {pair, pair, pair, pair};
    for (; j + 16 <= count; j += 16) {
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + j));
      const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + j));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), BlendSixteen(before, now, weights));
    }
  }
  for (; j < count; ++j) out[j] = Blend(previous[j], current[j], k);
}

// The wide loops of the column shear go sixteen bytes at a time from the start of a run of
// bytes and so read and write up to 15 bytes past its end: the rows they read have that room,
// and what they write past a run is written again by the run after it (runs go left to right;
// past the last one lies the slack of the band's row).
constexpr int64_t kRunOverhang = 15;

// out[j] = Blend(previous[j], current[j], K_j) for j in [0, count), pairs[j] holding
// WeightPair(K_j); overhanging.
void BlendRun(const uint8_t* previous, const uint8_t* current, const int32_t* pairs, uint8_t* out, int64_t count) {
  for (int64_t j = 0; j < count; j += 16) {
    const __m128i weights[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + j)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + j + 4)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + j + 8)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pairs + j + 12))};
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + j));
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), BlendSixteen(before, now, weights));
  }
}

// count bytes of from to out; overhanging.
void CopyRun(const uint8_t* from, uint8_t* out, int64_t count) {
  for (int64_t j = 0; j < count; j += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j)));
}

// `pixels` copies of the background pixel.
void FillLine(uint8_t* line, int64_t pixels, const uint8_t* background, int32_t channels) {
  if (pixels <= 0) return;
  if (channels == 1 || (background[0] == background[1] && background[1] == background[2])) {
    std::memset(line, background[0], size_t(pixels) * channels);
    return;
  }
  // Doubling copies of the pixels already written.
  std::memcpy(line, background, 3);
  int64_t done = 1;
  while (done < pixels) {
    const int64_t more = std::min(done, pixels - done);
    std::memcpy(line + done * 3, line, size_t(more) * 3);
    done += more;
  }
}

// The whole destination line of a row shear (source and destination pixels contiguous): the
// placed pixels, the one after them, and the background everywhere else.
void PlaceRow(const uint8_t* source, int32_t count, uint8_t* dest, int32_t limit, int32_t first, int32_t k,
              bool antialias, const uint8_t* background, int32_t channels) {
  const TLinePlacement place(count, limit, first, k, antialias);
  // The written positions [written, end) lie in one piece: the placed ones and the one after.
  int64_t written = limit, end = limit;
  if (!place.Empty()) {
    written = int64_t(first) + place.from;
    end = int64_t(first) + place.to + (place.after ? 1 : 0);
  } else if (place.after) {
    written = int64_t(first) + count;
    end = written + 1;
  }
  FillLine(dest, written, background, channels);
  FillLine(dest + end * channels, limit - end, background, channels);
  if (!place.Empty()) {
    uint8_t* out = dest + written * channels;
    const uint8_t* in = source + int64_t(place.from) * channels;
    const int64_t bytes = int64_t(place.to - place.from) * channels;
    if (!antialias) {
      std::memcpy(out, in, size_t(bytes));
    } else {
      for (int32_t c = 0; c < channels; ++c) out[c] = Blend(background[c], in[c], k);
      BlendBytes(in, in + channels, out + channels, bytes - channels, k);
    }
  }
  if (place.after) {
    const uint8_t* previous = place.Empty() ? background : source + int64_t(place.to - 1) * channels;
    uint8_t* out = dest + (int64_t(first) + count) * channels;
    for (int32_t c = 0; c < channels; ++c) out[c] = Blend(previous[c], background[c], k);
  }
}

// The first pass's rows of a sliding window: row i in slot i mod capacity, so that a row made
// replaces the one `capacity` rows above it, which the window no longer holds. Each row's slot
// is looked up in a table, as a division for every pixel read would cost more than the blend.
class TFirstPassWindow {
 public:
  TFirstPassWindow(int64_t rowBytes, int32_t capacity, int32_t rows)
      : slots_(rowBytes, std::max(capacity, 1)), capacity_(std::max(capacity, 1)), rows_(size_t(std::max(rows, 1))) {}
  // The slot for row i, which the caller fills.
  uint8_t* Make(int32_t i) { return rows_[i] = slots_.Row(i % capacity_); }
  const uint8_t* Row(int32_t i) const { return rows_[i]; }

 private:
  TWorkRows slots_;
  int32_t capacity_;
  std::vector<uint8_t*> rows_;
};

// Row `row` of the column shear, over the columns [firstColumn, endColumn): column x of `from`
// lands from row firstRows[x] on, placed as PlaceRow places a line, so that each pixel of the
// row comes from source row row - firstRows[x] (and the one above it, for the blend).
template <int32_t Channels, typename Rows>
void ShearColumnsRow(const Rows& from, int32_t count, int32_t row, int32_t firstColumn, int32_t endColumn,
                     const int32_t* firstRows, const int32_t* weights, bool antialias, const uint8_t* background,
                     uint8_t* out) {
  for (int32_t x = firstColumn; x < endColumn; ++x) {
    const int64_t i = int64_t(row) - firstRows[x];
    const int32_t k = weights[x];
    const int64_t at = int64_t(x) * Channels;
    uint8_t* pixel = out + at;
    if (i >= 0 && i < count) {
      const uint8_t* current = from.Row(static_cast<int32_t>(i)) + at;
      if (!antialias) {
        for (int32_t c = 0; c < Channels; ++c) pixel[c] = current[c];
        continue;
      }
      // The first pixel placed (at the top of the column or of the destination) blends with
      // the background, the others with the one above.
      const uint8_t* previous = row == 0 || i == 0 ? background : from.Row(static_cast<int32_t>(i) - 1) + at;
      for (int32_t c = 0; c < Channels; ++c) pixel[c] = Blend(previous[c], current[c], k);
    } else if (i == count && antialias && k > 0) {
      // Just past the column: its last pixel, when any was placed, blended with the background.
      const uint8_t* previous = row > 0 ? from.Row(count - 1) + at : background;
      for (int32_t c = 0; c < Channels; ++c) pixel[c] = Blend(previous[c], background[c], k);
    } else {
      for (int32_t c = 0; c < Channels; ++c) pixel[c] = background[c];
    }
  }
}

// Columns of the column shear that move down alike (the same first row), so that in every
// row they read one piece of a first-pass row and its predecessor: [first, end).
struct TColumnRun {
  int32_t first, end, firstRow;
};

// The runs of firstRows, left to right, closed by one that starts at its end.
std::vector<TColumnRun> ColumnRuns(const std::vector<int32_t>& firstRows) {
  std::vector<TColumnRun> runs;
  const int32_t width = static_cast<int32_t>(firstRows.size());
  for (int32_t x = 0; x < width;) {
    int32_t end = x + 1;
    while (end < width && firstRows[end] == firstRows[x]) ++end;
    runs.push_back({x, end, firstRows[x]});
    x = end;
  }
  runs.push_back({width, width, 0});
  return runs;
}

// The column shear's row `row` over the columns [left, right), as ShearColumnsRow makes it,
// run by run from `run` (the one that holds column left): a run that lies wholly in its column
// of the first pass, or wholly outside, is one blend, copy or fill; the few others (its
// first and last rows) go pixel by pixel. Overhanging: backgroundRow and the window's rows
// have room past their pixels, and so has `out`.
template <int32_t Channels>
void ShearColumnsRuns(const TFirstPassWindow& from, int32_t count, int32_t row, int32_t left, int32_t right,
                      const TColumnRun* run, const int32_t* firstRows, const int32_t* weights, const int32_t* pairs,
                      bool antialias, const uint8_t* background, const uint8_t* backgroundRow, uint8_t* out) {
  for (; run->first < right; ++run) {
    const int32_t first = std::max(run->first, left), end = std::min(run->end, right);
    const int64_t i = int64_t(row) - run->firstRow;
    const int64_t at = int64_t(first) * Channels, bytes = int64_t(end - first) * Channels;
    if (i < 0 || i > count || (i == count && !antialias)) {
      CopyRun(backgroundRow + at, out + at, bytes);
    } else if (i == count || (antialias && (row == 0 || i == 0))) {
      ShearColumnsRow<Channels>(from, count, row, first, end, firstRows, weights, antialias, background, out);
    } else if (!antialias) {
      CopyRun(from.Row(static_cast<int32_t>(i)) + at, out + at, bytes);
    } else {
      BlendRun(from.Row(static_cast<int32_t>(i) - 1) + at, from.Row(static_cast<int32_t>(i)) + at, pairs + at, out + at,
               bytes);
    }
  }
}

// The three shear passes that turn `source` by the residual angle a (-45 .. 45, not 0) into
// `result`, a new bitmap of the source's pixel format (palette copied). Progress, when given,
// runs from 0 to 100 over the passes.
void ShearPasses(TIEBitmap* source, int32_t channels, bool antialias, const uint8_t* background, double a,
                 TProgressSink* progress, TIEBitmap& result) {
  const int32_t w = source->Width(), h = source->Height();
  const double theta = a * kDegree;
  const double t = std::fabs(std::tan(theta / 2)), s = std::fabs(std::sin(theta));
  const TShearGeometry g = ShearGeometry(w, h, a);
  const double factor = 100.0 / (h + g.w1 + g.h2);
  // One count over the three passes: rows, then columns, then rows.
  TBandProgress steps(progress, [factor](int32_t done) { return static_cast<int32_t>(done * factor); });
  // Pass 3 writes every pixel of the result: its block needs no clearing first.
  if (!result.AllocateToOverwrite(g.w3, g.h2, source->PixelFormat())) throw vcl::EOutOfMemory("Out of memory");
  if (source->PixelFormat() == ie8p) source->CopyPaletteTo(&result);
  // Each line of a pass is placed alone from the pass before, so each pass runs in bands on
  // the worker threads.
  const bool parallel = RowsShareable(source, &result);
  const TLockedRows sourceRows(source, progress), resultRows(&result);

  // Pass 1: rows shifted right by t per row.
  auto firstPassRow = [&](int32_t y, uint8_t* out) {
    const double shift = theta > 0 ? t * y : t * (h - y);
    const int32_t n = RoundToInt32(shift);
    const int32_t k = static_cast<int32_t>((shift - n) * 4096);
    PlaceRow(sourceRows[y], w, out, g.w1, n, k, antialias, background, channels);
  };

  // Pass 2: columns shifted down by s per column, trimmed by D at the top. Pass 3: its rows
  // shifted back, trimmed by E at the left, into the result. Each band of the second pass's
  // rows is made tile by tile in a buffer of the band's own and goes straight on into the
  // result, from a window of the first pass's rows that slides down with the bands: no pass
  // needs a picture of its own (two of 150 MB and more at 48 MP).
  std::vector<int32_t> firstRows(g.w1), weights(g.w1);
  for (int32_t x = 0; x < g.w1; ++x) {
    const double shift = theta > 0 ? s * (g.w1 - x) : s * x;
    const int32_t n = RoundToInt32(shift);
    weights[x] = RoundToInt32((shift - n) * 4096);
    firstRows[x] = n - g.d;
  }
  // The weights as the byte loops take them, one pair per byte; each K is the rounded part of
  // a shift, within +-2048.
  std::vector<int32_t> pairs(size_t(g.w1) * channels + kRunOverhang, WeightPair(0));
  for (int32_t x = 0; x < g.w1; ++x)
    for (int32_t c = 0; c < channels; ++c) pairs[size_t(x) * channels + c] = WeightPair(weights[x]);
  const std::vector<TColumnRun> runs = ColumnRuns(firstRows);
  const auto [lowest, highest] = std::minmax_element(firstRows.begin(), firstRows.end());
  const int32_t lowestFirst = *lowest, highestFirst = *highest;
  const int64_t rowBytes = int64_t(g.w1) * channels;
  const int64_t spread = int64_t(highestFirst) - lowestFirst;
  const TWorkRows backgroundRow(rowBytes + kRunOverhang, 1);
  FillLine(backgroundRow.Row(0), g.w1 + (kRunOverhang + channels - 1) / channels, background, channels);
  auto makeBand = [&](int32_t firstY, int32_t endY) {
    TWorkRows band(rowBytes, kRotationTileRows);
    auto bandRow = [&](int32_t y) { return band.Row((y - firstY) % kRotationTileRows); };
    // The first pass's rows a block of rows [top, bottom) reads: [top - highest - 1, bottom - lowest).
    TFirstPassWindow window(rowBytes, static_cast<int32_t>(std::min<int64_t>(kRotationTileRows + spread + 1, h)), h);
    int32_t made = 0;  // the first pass has made its rows up to here
    const auto columnsRuns = channels == 1 ? ShearColumnsRuns<1> : ShearColumnsRuns<3>;
    for (int32_t top = firstY; top < endY && !steps.Stopped(); top += kRotationTileRows) {
      const int32_t bottom = std::min(top + kRotationTileRows, endY);
      const int32_t need = static_cast<int32_t>(std::clamp<int64_t>(int64_t(top) - highestFirst - 1, 0, h));
      const int32_t needEnd = static_cast<int32_t>(std::clamp<int64_t>(int64_t(bottom) - lowestFirst, 0, h));
      made = std::max(made, need);
      for (; made < needEnd; ++made) firstPassRow(made, window.Make(made));
      const TColumnRun* run = runs.data();
      for (int32_t left = 0; left < g.w1; left += kRotationTileColumns) {
        const int32_t right = std::min(left + kRotationTileColumns, g.w1);
        while (run->end <= left) ++run;
        for (int32_t y = top; y < bottom; ++y)
          columnsRuns(window, h, y, left, right, run, firstRows.data(), weights.data(), pairs.data(), antialias,
                      background, backgroundRow.Row(0), bandRow(y));
      }
      for (int32_t y = top; y < bottom; ++y) {
        const double shift = theta > 0 ? t * y : t * (g.h2 - y);
        const int32_t n = RoundToInt32(shift);
        const int32_t k = RoundToInt32((shift - n) * 4096);
        PlaceRow(bandRow(y), g.w1, resultRows[y], g.w3, n - g.e, k, antialias, background, channels);
      }
      // The first pass counts a step per source row and the second per column: both are
      // spread over the result's rows, which count one each.
      auto share = [&](int64_t steps) { return int64_t(bottom) * steps / g.h2 - int64_t(top) * steps / g.h2; };
      for (int64_t step = share(h) + share(g.w1) + (bottom - top); step > 0; --step) steps.StepDone();
    }
  };
  // A band makes the first pass's rows its window starts with anew, so the result is cut into
  // one band per thread, each at least a block of rows high, handed out by index: the runner's
  // own cut of the rows hands out smaller pieces (or, for rows that do not divide evenly,
  // takes one band for all).
  const int32_t bands = parallel ? std::clamp(g.h2 / kRotationTileRows, 1, std::max(vcl::ParallelRowThreads(), 1)) : 1;
  // A progress handler is called only while no band runs (it may free the source): the result
  // is then made in a few rounds of bands, reported between them.
  const int32_t rounds = steps.Assigned() && bands > 1 ? std::clamp(g.h2 / (kRotationTileRows * bands), 1, 8) : 1;
  for (int32_t round = 0; round < rounds && !steps.Stopped(); ++round) {
    const int64_t top = int64_t(g.h2) * round / rounds, height = int64_t(g.h2) * (round + 1) / rounds - top;
    RunRowBands(bands, parallel, &steps, [&](int32_t firstBand, int32_t endBand) {
      for (int32_t b = firstBand; b < endBand; ++b)
        makeBand(static_cast<int32_t>(top + height * b / bands), static_cast<int32_t>(top + height * (b + 1) / bands));
    }, 1);
  }
}

void ShearRotate(TIEBitmap* bitmap, int32_t channels, bool antialias, const uint8_t* background, TProgressSink* progress, double angle) {
  if (angle == 0 || !std::isfinite(angle) || bitmap->IsEmpty()) return;
  double a = ReduceShearAngle(angle);

  // Quarter turns first, into two work bitmaps used in turn; the alpha channel turns along.
  TIEBitmap turnA, turnB;
  TIEBitmap* current = bitmap;
  auto quarter = [&](TQuarterTurn turn) {
    TIEBitmap* next = current == &turnA ? &turnB : &turnA;
    TurnBitmap(current, next, turn);
    current = next;
  };
  while (a > 45) {
    quarter(TQuarterTurn::CounterClockwise);
    a -= 90;
  }
  while (a < -45) {
    quarter(TQuarterTurn::Clockwise);
    a += 90;
  }
  if (a == 0) {
    if (current != bitmap) TakeOverPixels(bitmap, current);
    return;
  }

  // The alpha channel goes through the same passes, transparent where the background shows.
  constexpr uint8_t kTransparent = 0;
  std::unique_ptr<TIEBitmap> alpha = TurnedAlphaChannel(current, [&](TIEBitmap* channel) {
    TIEBitmap turned;
    ShearPasses(channel, 1, antialias, &kTransparent, a, nullptr, turned);
    TakeOverPixels(channel, &turned);
  });
  TIEBitmap result;
  ShearPasses(current, channels, antialias, background, a, progress, result);
  // The sender has gone: the caller's picture stays as it was.
  if (progress && !progress->Live()) return;
  if (alpha) result.AttachAlphaChannel(std::move(alpha));
  TakeOverPixels(bitmap, &result);
}

}  // namespace

TShearGeometry ShearGeometry(int32_t width, int32_t height, double residualAngle) {
  const double theta = residualAngle * kDegree;
  const double t = std::fabs(std::tan(theta / 2)), s = std::fabs(std::sin(theta));
  TShearGeometry g;
  g.w1 = RoundToInt32(height * t + width + 1);
  g.d = RoundToInt32((g.w1 - width) * s);
  g.h0 = RoundToInt32(s * g.w1 + height + 1);
  g.h2 = std::max(g.h0 - 2 * g.d, 1);
  g.e = RoundToInt32(t * (g.h0 - height - g.d));
  g.w3 = std::max(RoundToInt32(t * g.h2 + g.w1 + 1 - 2 * g.e), 1);
  return g;
}

double ReduceShearAngle(double angle) { return std::fmod(std::trunc(angle * 1000), 360000) / 1000; }

void ShearRotateBitmap(TIEBitmap* bitmap, bool antialias, TProgressSink* progress,
                       TRGB background, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  const TIEPixelFormat format = bitmap->PixelFormat();
  if (format == ie1g) {
    RotateBitmap1Bit(bitmap, background.r && background.g && background.b, progress, angle);
    return;
  }
  if (format != ie24RGB) {
    const double colour = double(background.r | (background.g << 8) | (background.b << 16));
    RotateBitmapInPlace(bitmap, colour, progress, angle);
    return;
  }
  const uint8_t pixel[3] = {background.b, background.g, background.r};
  ShearRotate(bitmap, 3, antialias, pixel, progress, angle);
}

void ShearRotateGray8(TIEBitmap* bitmap, bool antialias, uint8_t background, TProgressSink* progress, double angle) {
  if (!bitmap) throw vcl::EInvalidArgument("Rotation needs a bitmap");
  if (bitmap->PixelFormat() != ie8g && bitmap->PixelFormat() != ie8p) return;
  ShearRotate(bitmap, 1, antialias, &background, progress, angle);
}

}  // namespace imaging
