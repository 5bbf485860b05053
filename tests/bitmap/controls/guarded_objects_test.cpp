// On the guarded heap (bitmap_controls_guarded_tests), the image control, its layer collection
// and its layers land on guarded pages: the handler-edit rows of that run would otherwise pass
// on the poisoned heap alone.
#include <gtest/gtest.h>

#include "bitmap/controls/image32.h"
#include "bitmap/controls/layers.h"
#include "tests/bitmap/controls/controls_fixture.h"
#include "vcl/runtime/guarded_heap.h"

using namespace bitmap;

namespace {

using GuardedObjects = controls_fixture::ControlsTest;

}  // namespace

TEST_F(GuardedObjects, TheImageItsLayerCollectionAndLayersLiveOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (bitmap_controls_guarded_tests)";
  auto* image = new TImage32(ShownForm());
  image->SetParent(form.get());
  EXPECT_TRUE(vcl::IsGuardedAddress(image));
  EXPECT_TRUE(vcl::IsGuardedAddress(image->Layers()));
  EXPECT_TRUE(vcl::IsGuardedAddress(image->Layers()->Add<TPositionedLayer>()));
  EXPECT_TRUE(vcl::IsGuardedAddress(image->Layers()->Add<TBitmapLayer>()));
}
