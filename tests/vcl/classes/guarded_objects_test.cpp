// On the guarded heap (vcl_classes_guarded_tests), a string list lands on guarded pages: the
// handler-edit rows of that run would otherwise pass on the poisoned heap alone.
#include <gtest/gtest.h>

#include <memory>

#include "vcl/classes/stringlist.h"
#include "vcl/runtime/guarded_heap.h"

TEST(GuardedObjects, TheStringListLivesOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (vcl_classes_guarded_tests)";
  auto list = std::make_unique<vcl::TStringList>();
  EXPECT_TRUE(vcl::IsGuardedAddress(list.get()));
}
