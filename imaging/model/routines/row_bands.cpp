#include "imaging/model/routines/row_bands.h"

#include "vcl/runtime/parallel_bands.h"

namespace imaging {

bool RowsShareable(TIEBitmap* a, TIEBitmap* b) {
  return a->Location() != ieFile && (!b || b->Location() != ieFile);
}

void RunRowBands(int32_t count, bool parallel, TBandProgress* progress,
                 const std::function<void(int32_t first, int32_t end)>& band, int32_t minRowsPerBand) {
  if (count <= 0) return;
  if (!parallel) {
    band(0, count);
    return;
  }
  vcl::ParallelRows(count, band, minRowsPerBand, [progress] {
    if (progress) progress->Flush();
  });
  // Steps the workers finished after the last wait are reported before the routine goes on.
  if (progress) progress->Flush();
}

}  // namespace imaging
