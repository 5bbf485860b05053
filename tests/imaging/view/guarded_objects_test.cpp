// On the guarded heap (imaging_view_guarded_tests), the view's layers, the grid's image records
// and the view itself land on guarded pages: the handler-edit rows of that run would otherwise
// pass on the poisoned heap alone.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/view/thumbnail_grid.h"
#include "tests/imaging/view/view_fixture.h"
#include "vcl/runtime/guarded_heap.h"

using namespace imaging;

namespace {

using GuardedObjects = view_fixture::ViewWindow;

}  // namespace

TEST_F(GuardedObjects, TheViewItsLayersAndGridRecordsLiveOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (imaging_view_guarded_tests)";
  MakeView();
  view->AddLayer();
  EXPECT_TRUE(vcl::IsGuardedAddress(view));
  ASSERT_EQ(view->LayersCount(), 2);
  for (int32_t i = 0; i < view->LayersCount(); ++i) EXPECT_TRUE(vcl::IsGuardedAddress(view->GetLayer(i))) << i;
  // The grid makes its records so.
  auto record = std::make_unique<TIEMImageRecord>();
  EXPECT_TRUE(vcl::IsGuardedAddress(record.get()));
}
