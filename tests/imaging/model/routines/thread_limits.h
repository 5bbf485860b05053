// The routines that run in bands on the worker threads must give the same bytes whatever the
// number of threads: a routine's result at one thread is compared with those at 2 and 8.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/model/routines/same_pixels.h"
#include "vcl/runtime/parallel_bands.h"

namespace routines_test {

// run() makes the result anew from the same input each time it is called.
inline void ExpectSameAtEveryThreadLimit(const std::function<std::unique_ptr<imaging::TIEBitmap>()>& run) {
  vcl::SetParallelRowThreadLimit(1);
  const std::unique_ptr<imaging::TIEBitmap> oneThread = run();
  for (int32_t threads : {2, 8}) {
    SCOPED_TRACE(threads);
    vcl::SetParallelRowThreadLimit(threads);
    const std::unique_ptr<imaging::TIEBitmap> result = run();
    EXPECT_TRUE(SamePixels(oneThread.get(), result.get()));
  }
  vcl::SetParallelRowThreadLimit(0);
}

}  // namespace routines_test
