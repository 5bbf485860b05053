// On the guarded heap (placement_guarded_tests), a hooked control's record lands on guarded
// pages along with the components: a hook's handler may free the control while the record runs
// its message, and the handler-edit rows of that run would otherwise pass on the poisoned heap
// alone.
#include <gtest/gtest.h>

#include <memory>

#include "placement/window_hook.h"
#include "vcl/runtime/guarded_heap.h"

TEST(GuardedObjects, TheHookRecordLivesOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (placement_guarded_tests)";
  auto record = std::make_unique<placement::TControlHook>();
  EXPECT_TRUE(vcl::IsGuardedAddress(record.get()));
}
