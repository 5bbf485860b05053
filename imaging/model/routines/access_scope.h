// Sets a bitmap's row access mode (1 read, 2 write, 3 both) for the run of a routine and
// restores the previous mode when the routine leaves, however it leaves (unless the routine's
// progress handler freed the picture: `progress`, nullptr for a bitmap of the routine's own).
#pragma once

#include <cstdint>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/progress_sink.h"

namespace imaging {

class TIEAccessScope {
 public:
  TIEAccessScope(TIEBaseBitmap* bitmap, uint8_t access, const TProgressSink* progress = nullptr)
      : bitmap_(bitmap), progress_(progress), saved_(bitmap->Access()) {
    bitmap->SetAccess(access);
  }
  ~TIEAccessScope() {
    if (!progress_ || progress_->PictureLive()) bitmap_->SetAccess(saved_);
  }
  TIEAccessScope(const TIEAccessScope&) = delete;
  TIEAccessScope& operator=(const TIEAccessScope&) = delete;

 private:
  TIEBaseBitmap* bitmap_;
  const TProgressSink* progress_;
  uint8_t saved_;
};

}  // namespace imaging
