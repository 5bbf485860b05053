#include "imaging/model/routines/row_bands.h"

#include <algorithm>

#include "vcl/runtime/parallel_bands.h"

namespace imaging {

namespace {

// Rounds per run: enough that progress moves smoothly, few enough that waiting for the
// slowest band of each round costs little against the work of the round.
constexpr int32_t kProgressRounds = 8;

}  // namespace

void TBandProgress::Flush() {
  if (!sink_ || Stopped()) return;
  const int32_t done = done_.load(std::memory_order_relaxed);
  while (reported_ < done) {
    sink_->Report(percent_(reported_++));
    if (writes_ == TWrites::NewPicture ? !sink_->Live() : !sink_->PictureUnchanged()) {
      stopped_.store(true, std::memory_order_relaxed);
      return;
    }
    // Once the sender has gone there is no one to report to: the rows finish quietly.
    if (!sink_->Assigned()) {
      reported_ = done;
      return;
    }
  }
}

bool RowsShareable(TIEBitmap* a, TIEBitmap* b) {
  return a->Location() != ieFile && (!b || b->Location() != ieFile);
}

void RunRowRounds(int32_t count, int32_t minRowsPerBand, const std::function<void(int32_t first, int32_t end)>& band,
                  const std::function<bool()>& betweenRounds) {
  if (count <= 0) return;
  const int32_t threads = vcl::ParallelRowThreads();
  if (threads <= 1) {
    band(0, count);
    betweenRounds();
    return;
  }
  const int32_t round = std::max(count / kProgressRounds, threads * std::max(minRowsPerBand, 1));
  for (int32_t first = 0; first < count;) {
    const int32_t end = count - first > round ? first + round : count;
    vcl::ParallelRows(end - first, [&](int32_t a, int32_t b) { band(first + a, first + b); }, minRowsPerBand);
    if (!betweenRounds()) return;
    first = end;
  }
}

void RunRowBands(int32_t count, bool parallel, TBandProgress* progress,
                 const std::function<void(int32_t first, int32_t end)>& band, int32_t minRowsPerBand) {
  if (count <= 0 || (progress && progress->Stopped())) return;
  if (!parallel) {
    band(0, count);
    return;
  }
  if (!progress || !progress->Assigned()) {
    vcl::ParallelRows(count, band, minRowsPerBand);
    return;
  }
  progress->inRounds_ = vcl::ParallelRowThreads() > 1;
  RunRowRounds(count, minRowsPerBand, band, [progress] {
    progress->Flush();
    return !progress->Stopped();
  });
  progress->inRounds_ = false;
}

}  // namespace imaging
