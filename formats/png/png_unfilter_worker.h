// Unfilters the rows of a picture on a thread of its own while the calling thread inflates the
// next ones: the two passes over a large picture overlap instead of following each other (the
// inflating is one serial stream, and each row's unfiltering needs the row above it, so neither
// splits further). The calling thread fills a slot of a small ring with whole filtered rows and
// hands it over; the worker unfilters them in order into the bitmap's rows, in its order (red
// and blue exchanged, as UnfilterPNGRowSwapped writes them), and frees the slot.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vcl/runtime/win.h"

namespace formats {

class TPNGUnfilterWorker {
 public:
  static constexpr size_t kSlots = 4;

  // `lines`: the bitmap's rows, top to bottom; `size` bytes of each are written. Each row
  // arrives with its filter byte first (`size + 1` bytes), `rowsPerSlot` rows a slot.
  TPNGUnfilterWorker(std::vector<uint8_t*> lines, size_t size, size_t bytesPerPixel, size_t rowsPerSlot);
  // Stops the worker (rows not yet unfiltered are left) and waits until its thread has left it.
  ~TPNGUnfilterWorker();
  TPNGUnfilterWorker(const TPNGUnfilterWorker&) = delete;
  TPNGUnfilterWorker& operator=(const TPNGUnfilterWorker&) = delete;

  // False when the unfiltering thread is busy with another load or could not be made: the
  // caller then unfilters itself.
  bool Running() const { return running_; }
  // The next slot to fill, once the worker has freed it.
  uint8_t* NextSlot();
  // Hands the slot NextSlot gave over with its number of whole rows.
  void Hand(size_t rows);
  // Rows unfiltered so far, from the top, without a gap.
  uint64_t RowsDone() const { return rowsDone_.load(); }
  // Waits until every row handed over is unfiltered; false when one had an unknown filter (the
  // rows below it are left).
  bool Finish();
  // Whether a row handed over so far had an unknown filter.
  bool Failed() const { return failed_.load(); }

  // The job's loop, on the unfiltering thread: slots as they are handed over, until stopped.
  void Run();

 private:
  void UnfilterSlot(size_t slot);

  std::vector<uint8_t*> lines_;
  size_t size_, stride_, bytesPerPixel_, rowsPerSlot_;
  std::vector<uint8_t> ring_;  // taken from the spare rings, given back when done
  size_t slotRows_[kSlots] = {};
  std::vector<uint8_t> above_;  // the last row unfiltered, for the next slot's first row
  std::atomic<LONG> handed_{0}, done_{0};
  std::atomic<uint64_t> rowsDone_{0};
  std::atomic<bool> failed_{false}, stopping_{false}, left_{false};
  bool running_ = false;
};

}  // namespace formats
