// The edits a user's handler makes to a view's picture and layers while an operation or a load
// is under way, shared by the handler-edit drivers: each edit checks that it took.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "tests/support/ie_bitmap_checks.h"

namespace view_edits {

// The history the drivers start from, on the view's current layer and pixel store: a 12 x 9
// picture resampled to 120 x 90 with automatic undo and room for four entries. Answers the
// view's processor.
inline imaging::TImageProc* StartResampledHistory(imaging::TImageView* view, bool legacyBitmap) {
  using namespace imaging;
  view->SetLegacyBitmap(legacyBitmap);
  view->AddLayer();
  TImageProc* proc = view->GetProc();
  proc->SetAutoUndo(true);
  proc->SetUndoLimit(4);
  TIEBitmap* picture = view->GetIEBitmap();
  picture->Allocate(12, 9, ie24RGB);
  ie_bitmap_test::FillWithRowPattern(picture);
  view->Update();
  proc->Resample(120, 90, rfTriangle);
  return proc;
}

// `undoSteps` Ctrl+Z presses bring the picture back to `undoneWidth`. False for an edit this does
// not know, which is the caller's own.
inline bool MakePictureEdit(imaging::TImageView* view, imaging::TImageProc* proc, const std::string& edit,
                            int undoSteps, int32_t undoneWidth) {
  using namespace imaging;
  if (edit == "undo") {
    for (int i = 0; i < undoSteps; ++i) {
      proc->Undo(true);
      proc->ClearOneUndo();
    }
    EXPECT_EQ(view->GetIEBitmap()->Width(), undoneWidth) << edit;
  } else if (edit == "resample") {
    proc->Resample(7, 5, rfTriangle);
    EXPECT_EQ(view->GetIEBitmap()->Width(), 7) << edit;
  } else if (edit == "replace the picture") {
    TIEBitmap other(31, 17, ie8g);
    other.Fill(77);
    view->GetIEBitmap()->Assign(&other);
    view->Update();
    EXPECT_EQ(view->GetIEBitmap()->Width(), 31) << edit;
  } else if (edit == "remove the current layer") {
    view->RemoveLayer(view->LayersCurrent());
    EXPECT_EQ(view->LayersCount(), 1) << edit;
  } else if (edit == "make another layer current") {
    view->SetLayersCurrent(0);
    EXPECT_EQ(view->LayersCurrent(), 0) << edit;
  } else {
    return false;
  }
  return true;
}

}  // namespace view_edits
