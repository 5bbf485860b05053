// On the guarded heap (imaging_dialogs_guarded_tests), the previews dialog and the I/O object that
// shows it land on guarded pages: a call that went on in either after a handler freed it would
// fault there.
#include <gtest/gtest.h>

#include <memory>

#include "imaging/dialogs/io_previews.h"
#include "imaging/io/image_io.h"
#include "vcl/runtime/guarded_heap.h"

TEST(GuardedObjects, ThePreviewsDialogAndTheIOObjectLiveOnGuardedPages) {
  if (!vcl::GuardedHeapOn()) GTEST_SKIP() << "runs on the guarded heap (imaging_dialogs_guarded_tests)";
  const auto io = std::make_unique<imaging::TImageIO>(nullptr);
  const auto dialog = std::make_unique<imaging::TfIOPreviews>(nullptr);
  EXPECT_TRUE(vcl::IsGuardedAddress(io.get()));
  EXPECT_TRUE(vcl::IsGuardedAddress(dialog.get()));
}
