// The kernel resampler's two passes run strip by strip: for a few destination rows at a time,
// the source rows their vertical lists name go through the horizontal pass into a small ring
// of work rows, and the vertical pass mixes those into the destination rows. Each row is
// computed exactly as with a whole intermediate of the destination width by the source
// height, which is never allocated: the ring stays in the processor's cache, and a band of
// destination rows can run on any thread.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imaging/model/routines/resample_filters.h"
#include "imaging/model/routines/resample_rows.h"
#include "imaging/model/routines/work_buffers.h"

namespace imaging {

// Destination rows per strip: the source rows they share are computed once.
constexpr int32_t kResampleStripRows = 8;

// What every band of one resample reads; nothing in it changes while the bands run.
struct TResampleStripPlan {
  int32_t sourceWidth;  // pixels
  int32_t destWidth;    // pixels
  int32_t channels;     // bytes per pixel: 3 or 1
  const THorizontalResampler* horizontal;
  const TContributorTable* rows;  // the vertical lists: source rows of each destination row
};

// The source rows [lo, hi] the destination rows [k0, k1) mix; lo = hi = 0 when their lists
// are empty (every such row is a zero sum).
inline void ResampleStripSourceRange(const TContributorTable& rows, int32_t k0, int32_t k1, int32_t& lo,
                                     int32_t& hi) {
  lo = INT32_MAX, hi = -1;
  for (int32_t k = k0; k < k1; ++k)
    for (int32_t c = 0; c < rows.Count(k); ++c) {
      lo = std::min(lo, rows.List(k)[c].index);
      hi = std::max(hi, rows.List(k)[c].index);
    }
  if (hi < lo) lo = hi = 0;
}

// Destination rows [first, end): readRow(y, line) copies source row y into `line` (padded for
// the row loops), rowTarget(k) gives where destination row k is written (destWidth x channels
// bytes), rowDone(k, target) runs after it is, and stripDone(k1) after each strip ending
// before row k1; a stripDone that answers false ends the work there.
template <class ReadRow, class RowTarget, class RowDone, class StripDone>
void ResampleStrips(const TResampleStripPlan& plan, int32_t first, int32_t end, ReadRow readRow, RowTarget rowTarget,
                    RowDone rowDone, StripDone stripDone) {
  const TContributorTable& rows = *plan.rows;
  // The ring holds source row j in slot j % ring: a strip's rows are consecutive and at most
  // `ring` many, so they never take each other's slots, and rows two strips share stay.
  int32_t ring = 1;
  for (int32_t k0 = first; k0 < end; k0 += kResampleStripRows) {
    int32_t lo, hi;
    ResampleStripSourceRange(rows, k0, std::min(end, k0 + kResampleStripRows), lo, hi);
    ring = std::max(ring, hi - lo + 1);
  }
  const int32_t destBytes = plan.destWidth * plan.channels;
  TWorkRows work(destBytes, ring);
  TWorkRows line(int64_t(plan.sourceWidth) * plan.channels, 1);
  std::vector<int32_t> slotRow(size_t(ring), -1);
  std::vector<const uint8_t*> taps(static_cast<size_t>(rows.MaxCount()) + 1);
  std::vector<int32_t> weights(static_cast<size_t>(rows.MaxCount()) + 1);
  for (int32_t k0 = first; k0 < end; k0 += kResampleStripRows) {
    const int32_t k1 = std::min(end, k0 + kResampleStripRows);
    int32_t lo, hi;
    ResampleStripSourceRange(rows, k0, k1, lo, hi);
    for (int32_t j = lo; j <= hi; ++j)
      if (slotRow[size_t(j % ring)] != j) {
        readRow(j, line.Row(0));
        plan.horizontal->Run(line.Row(0), work.Row(j % ring));
        slotRow[size_t(j % ring)] = j;
      }
    for (int32_t k = k0; k < k1; ++k) {
      const ResampleContributor* list = rows.List(k);
      const int32_t count = rows.Count(k);
      for (int32_t c = 0; c < count; ++c) {
        taps[c] = work.Row(list[c].index % ring);
        weights[c] = list[c].weight;
      }
      uint8_t* target = rowTarget(k);
      // One row of a weight other than 0, divided by that weight, is that row.
      if (count == 1 && weights[0] != 0)
        std::memcpy(target, taps[0], size_t(destBytes));
      else
        ResampleVerticalRow(taps.data(), weights.data(), count, target, destBytes);
      rowDone(k, target);
    }
    if constexpr (std::is_same_v<decltype(stripDone(k1)), bool>) {
      if (!stripDone(k1)) return;
    } else {
      stripDone(k1);
    }
  }
}

}  // namespace imaging
