// On the guarded heap (imaging_vect_guarded_tests), the vector layer's object records land on
// guarded pages: the handler-edit rows of that run would otherwise pass on the poisoned heap
// alone.
#include <gtest/gtest.h>

#include "imaging/vect/image_vect.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "vcl/runtime/guarded_heap.h"

using namespace imaging;

namespace {

using GuardedObjects = vect_test::VectWindow;

}  // namespace

TEST_F(GuardedObjects, TheVectorLayersObjectRecordsLiveOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (imaging_vect_guarded_tests)";
  MakeView();
  TIEVectorObject box = view->Template();
  box.Kind = vkBox;
  box.X2 = box.Y2 = 20;
  const int32_t first = view->AddNewObject(box);
  const int32_t second = view->AddNewObject(box);
  EXPECT_TRUE(vcl::IsGuardedAddress(view));
  EXPECT_TRUE(vcl::IsGuardedAddress(view->GetObjectRecord(first)));
  EXPECT_TRUE(vcl::IsGuardedAddress(view->GetObjectRecord(second)));
}
