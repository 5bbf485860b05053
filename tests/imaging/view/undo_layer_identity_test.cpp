// Image undo and redo entries name their layer by identifier: whichever layer is current, and
// wherever layers were added, removed or moved since, an undo gives the edited layer its pixels
// back and a redo its edit; a layer that is gone gets nothing, nor does any other.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/layer.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/ie_bitmap_checks.h"

using namespace imaging;
using ie_bitmap_test::FillWithRowPattern;
using ie_bitmap_test::PictureBytes;
using view_fixture::ViewWindow;

namespace {

class UndoLayerIdentity : public ViewWindow {
 protected:
  // Layers of 40 x 30, 21 x 11, 22 x 12 and 23 x 13, each with its own pattern; undo and redo
  // with room for a few entries.
  void MakeFourLayers() {
    MakeView();
    view->SetLegacyBitmap(false);
    const int32_t sizes[4][2] = {{40, 30}, {21, 11}, {22, 12}, {23, 13}};
    for (int32_t i = 0; i < 4; ++i) {
      if (i > 0) view->AddLayer();
      ASSERT_EQ(view->LayersCurrent(), i);
      TIEBitmap* bitmap = view->GetIEBitmap();
      bitmap->Allocate(sizes[i][0], sizes[i][1], ie24RGB);
      FillWithRowPattern(bitmap);
    }
    view->Update();
    proc = view->GetProc();
    proc->SetUndoLimit(4);
  }
  std::string LayerBytes(int32_t index) {
    view->SetLayersCurrent(index);
    return PictureBytes(view->GetIEBitmap());
  }
  std::vector<std::string> AllLayers() {
    const int32_t current = view->LayersCurrent();
    std::vector<std::string> all;
    for (int32_t i = 0; i < view->LayersCount(); ++i) all.push_back(LayerBytes(i));
    view->SetLayersCurrent(current);
    return all;
  }
  void FillLayer(int32_t index) {
    view->SetLayersCurrent(index);
    proc->FillRGB(TRGB{200, 40, 90});
  }

  TImageProc* proc = nullptr;
};

}  // namespace

TEST_F(UndoLayerIdentity, ARedoGivesBackTheEditOfTheLayerTheUndoRestored) {
  MakeFourLayers();
  const std::vector<std::string> before = AllLayers();
  FillLayer(2);
  const std::vector<std::string> filled = AllLayers();
  ASSERT_NE(filled[2], before[2]);
  view->SetLayersCurrent(0);
  EXPECT_TRUE(proc->Undo(true));
  proc->ClearOneUndo();
  EXPECT_EQ(AllLayers(), before);
  EXPECT_TRUE(proc->Redo());
  proc->ClearOneRedo();
  EXPECT_EQ(AllLayers(), filled);
  EXPECT_EQ(view->LayersCurrent(), 0);
}

TEST_F(UndoLayerIdentity, AnUndoAfterALayerRemovalRestoresTheEditedLayerWhereverItLies) {
  MakeFourLayers();
  const std::vector<std::string> before = AllLayers();
  FillLayer(2);
  view->RemoveLayer(0);
  // The edited layer is now the second, the 23 x 13 one the third.
  view->SetLayersCurrent(2);
  EXPECT_TRUE(proc->Undo(true));
  proc->ClearOneUndo();
  EXPECT_EQ(AllLayers(), (std::vector<std::string>{before[1], before[2], before[3]}));
  // The redo entry is the edited layer's too.
  EXPECT_TRUE(proc->Redo());
  EXPECT_EQ(LayerBytes(2), before[3]);
  EXPECT_NE(LayerBytes(1), before[2]);
}

TEST_F(UndoLayerIdentity, AnUndoOfARemovedLayerWritesNothingAndSaysSo) {
  MakeFourLayers();
  FillLayer(3);
  view->RemoveLayer(3);
  const std::vector<std::string> left = AllLayers();
  EXPECT_FALSE(proc->Undo(true));
  EXPECT_EQ(AllLayers(), left);
  EXPECT_EQ(proc->RedoCount(), 0);
  // The entry stays for the caller to drop, as every restored entry does.
  EXPECT_EQ(proc->UndoCount(), 1);
  proc->ClearOneUndo();
  EXPECT_FALSE(proc->Undo(true));
}
