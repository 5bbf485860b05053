// On the guarded heap (skin_controls_guarded_tests), a radio group, its form and the buttons it
// makes for its items land on guarded pages: the handler-edit rows of that run would otherwise
// pass on the poisoned heap alone.
#include <gtest/gtest.h>

#include "skin/controls/radio_group.h"
#include "tests/skin/controls/controls_fixture.h"
#include "vcl/runtime/guarded_heap.h"

using namespace skin;

namespace {

class GuardedObjects : public controls_test::SkinnedControls {};

}  // namespace

TEST_F(GuardedObjects, ARadioGroupItsFormAndItsButtonsLiveOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (skin_controls_guarded_tests)";
  auto* group = Add<TsRadioGroup>(nullptr, 10, 10, 166, 90);
  for (const char* item : {"Fruit", "Vegetables"}) group->Items()->Add(item);
  EXPECT_TRUE(vcl::IsGuardedAddress(group));
  EXPECT_TRUE(vcl::IsGuardedAddress(group->Owner()));
  ASSERT_EQ(group->ButtonCount(), 2);
  for (int i = 0; i < group->ButtonCount(); ++i) EXPECT_TRUE(vcl::IsGuardedAddress(group->Buttons(i))) << i;
}
