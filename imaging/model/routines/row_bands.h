// The rotations, blurs and quarter turns compute each output row (or column strip) from
// inputs no other row writes, so they run in bands on the runtime's worker threads; progress
// is counted over every thread and reported on the calling thread only, as its handler expects.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "imaging/model/ie_bitmap.h"

namespace imaging {

// Counts finished steps from any thread and reports each step once, in order (report(0),
// report(1), ...), on the thread that made it: after each step that thread finishes, while it
// waits for the others and when all are done. So a handler sees the same calls however many
// threads did the work.
class TBandProgress {
 public:
  explicit TBandProgress(std::function<void(int32_t done)> report)
      : report_(std::move(report)), caller_(std::this_thread::get_id()) {}
  bool Assigned() const { return static_cast<bool>(report_); }
  void StepDone() {
    done_.fetch_add(1, std::memory_order_relaxed);
    if (std::this_thread::get_id() == caller_) Flush();
  }
  // On the calling thread only: the steps finished since the last report, one report each.
  void Flush() {
    if (!report_) return;
    const int32_t done = done_.load(std::memory_order_relaxed);
    while (reported_ < done) report_(reported_++);
  }

 private:
  std::function<void(int32_t)> report_;
  std::thread::id caller_;
  std::atomic<int32_t> done_{0};
  int32_t reported_ = 0;
};

// True when the bitmaps' rows may be used from several threads at once: a bitmap in a
// temporary file maps its row views one at a time.
bool RowsShareable(TIEBitmap* a, TIEBitmap* b = nullptr);

// Calls band(first, end) for bands of [0, count) covering it once: on the worker threads when
// `parallel`, else in order on the calling thread. The bands must touch disjoint memory.
void RunRowBands(int32_t count, bool parallel, TBandProgress* progress,
                 const std::function<void(int32_t first, int32_t end)>& band, int32_t minRowsPerBand = 8);

}  // namespace imaging
