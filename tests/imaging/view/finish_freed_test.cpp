// A finish handler that frees what reports to it: the processing object (its sender) on the
// caller's picture, or the form of the view that owns the object and the picture, outright, by
// Release or by Close with caFree, its messages then processed in the handler. The finish is the
// operation's last step: the operation ends there, with the finished result in a picture that
// is the caller's, and no change or finish event after it; an operation whose own first step
// finishes (a resize of a picture too small to keep, which clears it first) ends at that finish.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "tests/imaging/view/processing_handler_frees.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/ie_bitmap_checks.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/guarded_heap.h"

using namespace imaging;
using ie_bitmap_test::FillWithRowPattern;
using ie_bitmap_test::PictureBytes;
using processing_handler_frees::NameOf;
using processing_handler_frees::THandlerFrees;
using view_fixture::ViewWindow;

namespace {

using FinishHandlerFrees = ViewWindow;

struct TFinishingOperation {
  const char* name;
  int32_t side;            // the picture's width and height
  bool intoDestination;    // writes the caller's destination, not the picture
  bool finishesFirstStep;  // its first step finishes on its own: the operation ends there
  std::function<void(TImageProc*, TIEBitmap* destination)> run;
};

const TFinishingOperation kFinishingOperations[] = {
    {"Fill", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->Fill(0x336699); }},
    {"Clear", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->Clear(); }},
    {"ImageResize", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->ImageResize(60, 30, TIEHorizontalAlign::Left, TIEVerticalAlign::Top, 255); }},
    {"ImageResize of a 1-pixel picture", 1, false, true,
     [](TImageProc* p, TIEBitmap*) { p->ImageResize(6, 3, TIEHorizontalAlign::Left, TIEVerticalAlign::Top, 255); }},
    {"Resample", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->Resample(30, 20, rfTriangle); }},
    {"ResampleTo", 40, true, false, [](TImageProc* p, TIEBitmap* d) { p->ResampleTo(d, 30, 20, rfTriangle); }},
    {"Rotate", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->Rotate(TIEDegrees(30), true, rqBilinear, 0); }},
    {"ConvertToGray", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->ConvertToGray(); }},
    {"ConvertTo 256", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->ConvertTo(256, false); }},
    {"ConvertToPalette 2", 40, false, false,
     [](TImageProc* p, TIEBitmap*) {
       TRGB palette[2];
       p->ConvertToPalette(2, palette, true);
     }},
    {"Crop", 40, false, false, [](TImageProc* p, TIEBitmap*) { p->Crop(TIECropRect{5, 5, 24, 30}); }},
};


}  // namespace

TEST_F(FinishHandlerFrees, TheOperationEndsWithItsResult) {
  for (const TFinishingOperation& operation : kFinishingOperations) {
    for (THandlerFrees free : {THandlerFrees::TheObject, THandlerFrees::TheFormOutright, THandlerFrees::TheFormByRelease,
                               THandlerFrees::TheFormByCloseWithCaFree}) {
      SCOPED_TRACE(std::string(operation.name) + ", the finish frees " + NameOf(free));
      int finishes = 0;
      int eventsAfterFree = 0;
      bool freed = false;
      TIEBitmap destination;
      if (free == THandlerFrees::TheObject) {
        // The caller's picture, and what the operation makes of it without a handler.
        TIEBitmap picture(operation.side, operation.side, ie24RGB);
        FillWithRowPattern(&picture);
        TIEBitmap finishedPicture(operation.side, operation.side, ie24RGB);
        FillWithRowPattern(&finishedPicture);
        TIEBitmap finishedDestination;
        {
          TImageProc quiet(nullptr);
          quiet.SetAttachedBitmap(&finishedPicture);
          operation.run(&quiet, &finishedDestination);
        }
        auto* proc = new TImageProc(nullptr);
        proc->SetAttachedBitmap(&picture);
        proc->OnProgress = [&](vcl::TObject*, int32_t) {
          if (freed) ++eventsAfterFree;
        };
        proc->OnFinishWork = [&, proc](vcl::TObject* sender) {
          ++finishes;
          if (freed) {
            ++eventsAfterFree;
            return;
          }
          EXPECT_EQ(sender, proc);
          freed = true;
          delete proc;
        };
        operation.run(proc, &destination);
        if (operation.finishesFirstStep) {
          EXPECT_EQ(picture.Width(), operation.side);
        } else if (operation.intoDestination) {
          EXPECT_EQ(PictureBytes(&destination), PictureBytes(&finishedDestination));
        } else {
          EXPECT_EQ(PictureBytes(&picture), PictureBytes(&finishedPicture));
        }
      } else {
        MakeView();
        TIEBitmap* picture = view->GetIEBitmap();
        if (vcl::GuardedHeapOn()) {
          EXPECT_TRUE(vcl::IsGuardedAddress(picture));
        }
        picture->Allocate(operation.side, operation.side, ie24RGB);
        FillWithRowPattern(picture);
        view->Update();
        view->OnProgress = [&](vcl::TObject*, int32_t) {
          if (freed) ++eventsAfterFree;
        };
        view->OnImageChange = [&](vcl::TObject*) {
          if (freed) ++eventsAfterFree;
        };
        view->SetOnFinishWork([&](vcl::TObject*) {
          ++finishes;
          if (freed) {
            ++eventsAfterFree;
            return;
          }
          freed = true;
          processing_handler_frees::FreeTheViewsForm(form, free);
          view = nullptr;
        });
        operation.run(view->GetProc(), &destination);
        EXPECT_EQ(form, nullptr);
      }
      EXPECT_TRUE(freed);
      EXPECT_EQ(finishes, 1);
      EXPECT_EQ(eventsAfterFree, 0);
    }
  }
}
