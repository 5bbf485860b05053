// A progress handler that changes the picture its operation works on: it undoes twice (back to
// a picture of another size), resamples it, clears it to one pixel, or removes the layer it is. The operation ends at
// that report: nothing written past the picture the handler left, no result assigned over it,
// no finish of its own, and picture and undo stack as the handler left them.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/ie_bitmap_checks.h"

using namespace imaging;
using ie_bitmap_test::FillWithRowPattern;
using ie_bitmap_test::PictureBytes;
using view_fixture::ViewWindow;

namespace {

using ProgressHandlerEdits = ViewWindow;

struct TEditedOperation {
  const char* name;
  std::function<void(TImageProc*)> run;
};

// Those that write the picture in place (fill, conversions) and those that build a new one
// from it and put it in its place (resample, rotate).
const TEditedOperation kEditedOperations[] = {
    {"FillRGB", [](TImageProc* p) { p->FillRGB(TRGB{30, 140, 220}); }},
    {"ConvertToGray", [](TImageProc* p) { p->ConvertToGray(); }},
    {"ConvertTo 16", [](TImageProc* p) { p->ConvertTo(16, false); }},
    {"ConvertTo 2", [](TImageProc* p) { p->ConvertTo(2, false); }},
    {"Resample", [](TImageProc* p) { p->Resample(300, 200, rfTriangle); }},
    {"Rotate", [](TImageProc* p) { p->Rotate(TIEDegrees(30), true, rqBilinear, 0); }},
};

enum class TPictureEdit { UndoTwice, Resample, Clear, RemoveTheLayer };

const char* NameOf(TPictureEdit edit) {
  switch (edit) {
    case TPictureEdit::UndoTwice: return "undo twice";
    case TPictureEdit::Resample: return "resample";
    case TPictureEdit::Clear: return "clear the picture";
    case TPictureEdit::RemoveTheLayer: return "remove the layer";
  }
  return "";
}

}  // namespace

TEST_F(ProgressHandlerEdits, TheOperationEndsAtTheReportAndKeepsTheHandlersEdit) {
  for (bool legacyBitmap : {false, true}) {
    for (const TEditedOperation& operation : kEditedOperations) {
      for (TPictureEdit edit :
           {TPictureEdit::UndoTwice, TPictureEdit::Resample, TPictureEdit::Clear, TPictureEdit::RemoveTheLayer}) {
        SCOPED_TRACE(std::string(operation.name) + ", the handler's edit: " + NameOf(edit) +
                     (legacyBitmap ? ", platform bitmap" : ", own store"));
        MakeView();
        view->SetLegacyBitmap(legacyBitmap);
        if (edit == TPictureEdit::RemoveTheLayer) view->AddLayer();
        TImageProc* proc = view->GetProc();
        ASSERT_TRUE(proc->AutoUndo());
        proc->SetUndoLimit(2);
        TIEBitmap* picture = view->GetIEBitmap();
        picture->Allocate(12, 9, ie24RGB);
        FillWithRowPattern(picture);
        view->Update();
        const std::string small = PictureBytes(view->GetIEBitmap());
        proc->Resample(600, 400, rfTriangle);
        ASSERT_EQ(view->GetIEBitmap()->Width(), 600);
        ASSERT_EQ(proc->UndoCount(), 1);

        bool edited = false;
        std::string left;
        int32_t undoLeft = -1, redoLeft = -1, finishesAfterEdit = 0;
        proc->OnFinishWork = [&](vcl::TObject*) {
          if (edited) ++finishesAfterEdit;
        };
        proc->OnProgress = [&](vcl::TObject*, int32_t per) {
          if (edited || per < 10) return;
          edited = true;
          switch (edit) {
            case TPictureEdit::UndoTwice:
              // Ctrl+Z twice: the operation's own entry, then the resample's.
              for (int i = 0; i < 2; ++i) {
                proc->Undo(true);
                proc->ClearOneUndo();
              }
              break;
            case TPictureEdit::Resample:
              proc->Resample(7, 5, rfTriangle);
              break;
            case TPictureEdit::Clear:
              view->ClearImage();
              break;
            case TPictureEdit::RemoveTheLayer:
              view->RemoveLayer(view->LayersCurrent());
              break;
          }
          left = PictureBytes(view->GetIEBitmap());
          undoLeft = proc->UndoCount();
          redoLeft = proc->RedoCount();
          finishesAfterEdit = 0;
        };
        operation.run(proc);
        ASSERT_TRUE(edited);
        if (edit == TPictureEdit::UndoTwice) {
          EXPECT_EQ(left, small);
        }
        EXPECT_EQ(PictureBytes(view->GetIEBitmap()), left);
        EXPECT_EQ(proc->UndoCount(), undoLeft);
        EXPECT_EQ(proc->RedoCount(), redoLeft);
        EXPECT_EQ(finishesAfterEdit, 0);
        proc->OnProgress = nullptr;
        proc->OnFinishWork = nullptr;
        form.reset();
        view = nullptr;
      }
    }
  }
}
