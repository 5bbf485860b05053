// The rotations, blurs and quarter turns compute each output row (or column strip) from
// inputs no other row writes, so they run in bands on the runtime's worker threads; progress
// is counted over every thread and reported on the calling thread only, as its handler expects,
// and only while no band runs: a handler may free the picture the bands read and write.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/progress_sink.h"

namespace imaging {

// Counts finished steps from any thread and reports each step once, in order (step 0, step 1,
// ...), as percent(step) into the sink, on the thread that made it: after each step while the
// bands run on that thread alone, else between the rounds of bands (RunRowBands). So a handler
// sees the same calls however many threads did the work. Once the sink says the work is to
// end, Stopped() holds and the bands end at their next row.
class TBandProgress {
 public:
  // What the routine writes: a picture of its own, which it drops once the sender has gone, or
  // the caller's picture in place, which it finishes while no handler changed that picture.
  enum class TWrites { NewPicture, InPlace };

  TBandProgress() : caller_(std::this_thread::get_id()) {}
  TBandProgress(TProgressSink* sink, std::function<int32_t(int32_t step)> percent, TWrites writes = TWrites::NewPicture)
      : sink_(sink && sink->Assigned() ? sink : nullptr),
        percent_(std::move(percent)),
        writes_(writes),
        caller_(std::this_thread::get_id()) {}
  TBandProgress(const TBandProgress&) = delete;
  TBandProgress& operator=(const TBandProgress&) = delete;

  bool Assigned() const { return sink_ != nullptr; }
  void StepDone() {
    done_.fetch_add(1, std::memory_order_relaxed);
    if (!inRounds_ && std::this_thread::get_id() == caller_) Flush();
  }
  // On the calling thread only, while no band runs: the steps finished since the last report,
  // one report each, until the sink says to end.
  void Flush();
  // The sink's sender (or the picture written in place) has gone: nothing more is done.
  bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  friend void RunRowBands(int32_t, bool, TBandProgress*, const std::function<void(int32_t, int32_t)>&, int32_t);

  TProgressSink* sink_ = nullptr;
  std::function<int32_t(int32_t)> percent_;
  TWrites writes_ = TWrites::NewPicture;
  std::thread::id caller_;
  std::atomic<int32_t> done_{0};
  std::atomic<bool> stopped_{false};
  int32_t reported_ = 0;
  bool inRounds_ = false;  // bands run on other threads too: reports wait for the round's end
};

// True when the bitmaps' rows may be used from several threads at once: a bitmap in a
// temporary file maps its row views one at a time.
bool RowsShareable(TIEBitmap* a, TIEBitmap* b = nullptr);

// Calls band(first, end) for bands of [0, count) covering it once: on the worker threads when
// `parallel`, else in order on the calling thread. The bands must touch disjoint memory. With
// a progress handler and several threads the bands run in rounds, a part of the rows each,
// and the progress is reported between them; no round starts once the progress stopped.
void RunRowBands(int32_t count, bool parallel, TBandProgress* progress,
                 const std::function<void(int32_t first, int32_t end)>& band, int32_t minRowsPerBand = 8);

// Runs band(first, end) over [0, count) on the worker threads in rounds of rows, calling
// betweenRounds() on the calling thread after each round, while no band runs; a false answer
// ends the work. With one thread the bands run on the calling thread in a single round.
void RunRowRounds(int32_t count, int32_t minRowsPerBand, const std::function<void(int32_t first, int32_t end)>& band,
                  const std::function<bool()>& betweenRounds);

}  // namespace imaging
