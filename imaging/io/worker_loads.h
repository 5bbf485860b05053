// What a load on a worker thread hands to the user-interface thread. The worker reads into a
// picture of its own and never touches the target: the user-interface thread may change the
// target meanwhile (a progress handler that undoes, resamples, loads another picture, removes
// the current layer or frees the view). The picture lands on the user-interface thread, and
// only on a target still as it was when the call was made (the object's own earlier loads
// counted in); otherwise the edit made meanwhile stays and the load fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"

namespace imaging {

// The target as seen on the user-interface thread: the bitmap, the object's count of switches to
// another bitmap (a freed one's address may come back), and the bitmap's count of storage changes.
struct TImageIO::TTargetState {
  uint64_t switches = 0;
  TIEBitmap* bitmap = nullptr;
  uint64_t storage = 0;

  bool operator==(const TTargetState&) const = default;
};

// One asynchronous call's view of the target, taken on the user-interface thread when the call
// is made; `state` is read and written there only.
struct TImageIO::TTargetTicket {
  TTargetState state;
  // What the worker's reader takes over from the target, read with it.
  int64_t memoryThreshold = 0;
  uint8_t convertTo1BitMethod = 0;
  // Whether a view was attached: data a view takes itself are then kept for the user-interface
  // thread, where the view is.
  bool viewAttached = false;
  // Set by the worker as a load starts: a save goes on whatever the target became.
  std::atomic<bool> loading{false};
  // Raised on the user-interface thread once a load's report found the target changed: the
  // worker ends its read at its next report, and no report but the finish's follows.
  std::atomic<bool> targetChanged{false};
};

// A picture a worker read, waiting for the user-interface thread.
struct TImageIO::TWorkerLoad {
  std::shared_ptr<TTargetTicket> ticket;
  std::unique_ptr<TIEBitmap> picture;
  // In place of the picture: what goes into the attached view, run on the user-interface
  // thread; false when it did not go in.
  std::function<bool(TImageIO& io)> intoView;
  // The parameters before the call, given back when the picture is refused; nil keeps them.
  std::unique_ptr<TIOParamsVals> paramsBefore;
  // The resolution the view takes with the picture.
  bool updatesDPI = false;
  int32_t dpiX = 0, dpiY = 0;
};

}  // namespace imaging
