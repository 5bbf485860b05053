// On the guarded heap (imaging_coding_guarded_tests), a zlib stream lands on guarded pages: a
// read or write that went on in a stream its progress handler freed would fault there.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/coding/zlib_streams.h"
#include "vcl/runtime/guarded_heap.h"

TEST(GuardedObjects, AZlibStreamLivesOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (imaging_coding_guarded_tests)";
  vcl::TMemoryStream other;
  const auto compressing = std::make_unique<imaging::TZCompressionStream>(&other, 2);
  EXPECT_TRUE(vcl::IsGuardedAddress(compressing.get()));
}
