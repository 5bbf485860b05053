// Vector objects through the display's clipboard: copied by another instance of this program that
// has ended since, read by another program, handed back by it and pasted.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/other_clipboard_program.h"

using namespace imaging;
using namespace vect_test;

namespace {

constexpr char kVectCopyDone[] = "MERGEON_VECT_COPY_DONE";

class ScreenVectClipboard : public ScreenVectWindow {
 protected:
  void SetUp() override {
    ScreenVectWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!clipboard_peer::Available()) GTEST_SKIP() << "needs xclip (tools/install-deps)";
  }
  // A view holding one object of every kind, all selected.
  void MakeEveryKindSelected() {
    MakeView();
    AddObjectsOfEveryKind(view);
    for (int32_t i = 0; i < view->ObjectsCount(); ++i) view->SelObject(i);
  }
  bool OtherProgramSeesObjects() {
    const std::vector<std::string> targets = clipboard_peer::Targets();
    return std::find(targets.begin(), targets.end(), "IMAGING VECT") != targets.end();
  }
};

}  // namespace

// The other instance: copies every kind of object and ends.
TEST_F(ScreenVectClipboard, DISABLED_CopyEveryKindAndEnd) {
  const std::string done = test_support::ChildVariable(kVectCopyDone);
  if (done.empty()) GTEST_SKIP() << "started by ScreenVectClipboard.ObjectsGoFromOneInstanceToAnotherThroughTheDisplay";
  MakeEveryKindSelected();
  view->CopyObjectsToClipboard();
  test_files::WriteFileBytes(done, test_files::ToBytes("copied"));
}

TEST_F(ScreenVectClipboard, ObjectsGoFromOneInstanceToAnotherThroughTheDisplay) {
  const std::string dir = test_files::MakeTempDir();
  uint32_t exitCode = 1;
  ASSERT_TRUE(test_support::RunOwnTestInChild("ScreenVectClipboard.DISABLED_CopyEveryKindAndEnd",
                                              {{kVectCopyDone, dir + "/done"}}, exitCode));
  ASSERT_EQ(exitCode, 0u);
  ASSERT_EQ(test_files::ToText(test_files::ReadFileBytes(dir + "/done")), "copied");

  // Another program reads the copy after its instance ended, and offers it again as its own, so
  // that this instance takes it from the display.
  ASSERT_TRUE(OtherProgramSeesObjects());
  const std::string block = dir + "/objects.iev";
  ASSERT_TRUE(clipboard_peer::ReadTarget("IMAGING VECT", block));
  clipboard_peer::TOtherProgramCopy other;
  ASSERT_TRUE(other.Offer("IMAGING VECT", block));

  MakeEveryKindSelected();
  TImageVect* copied = view;
  auto keep = std::move(form);
  MakeView();
  ASSERT_TRUE(view->PasteObjectsFromClipboard());
  ASSERT_EQ(view->ObjectsCount(), copied->ObjectsCount());
  EXPECT_EQ(view->SelObjectsCount(), copied->ObjectsCount());
  for (int32_t i = 0; i < copied->ObjectsCount(); ++i)
    ExpectSameObject(*copied->GetObjectRecord(i), *view->GetObjectRecord(i), "object " + std::to_string(i));
  EXPECT_EQ(PixelAt(view->GetObjBitmap(4), 2, 2), PixelAt(copied->GetObjBitmap(4), 2, 2));
  keep.reset();
}

