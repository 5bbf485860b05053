// On the guarded heap (bitmap_engine_guarded_tests), a bitmap lands on guarded pages: the
// handler-edit rows of that run would otherwise pass on the poisoned heap alone.
#include <gtest/gtest.h>

#include <memory>

#include "bitmap/engine/bitmap32.h"
#include "vcl/runtime/guarded_heap.h"

TEST(GuardedObjects, ABitmapLivesOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (bitmap_engine_guarded_tests)";
  const auto bitmap = std::make_unique<bitmap::TBitmap32>();
  EXPECT_TRUE(vcl::IsGuardedAddress(bitmap.get()));
}
