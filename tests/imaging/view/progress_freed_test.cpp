// A progress handler that frees what reports to it: the processing object (its sender) on the
// caller's picture, or the form of the view that owns the object and the picture, outright, by
// Release or by Close with caFree, its messages then processed in the handler. The operation
// ends: no progress call after the free, no change or finish event, and a picture that is the
// caller's is left whole (as it was, or the finished result).
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "tests/imaging/view/processing_handler_frees.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/ie_bitmap_checks.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/parallel_bands.h"

using namespace imaging;
using ie_bitmap_test::FillWithRowPattern;
using ie_bitmap_test::PictureBytes;
using processing_handler_frees::NameOf;
using processing_handler_frees::THandlerFrees;
using view_fixture::ViewWindow;

namespace {

using ProgressHandlerFrees = ViewWindow;

struct TReportingOperation {
  const char* name;
  bool oneBit;                      // works on a 1-bit picture
  bool intoDestination;             // writes the caller's destination, not the picture
  std::function<void(TImageProc*, TIEBitmap* destination)> run;
};

const TReportingOperation kReportingOperations[] = {
    {"Resample rfNone", false, false, [](TImageProc* p, TIEBitmap*) { p->Resample(300, 220, rfNone); }},
    {"Resample rfFastLinear", false, false, [](TImageProc* p, TIEBitmap*) { p->Resample(300, 220, rfFastLinear); }},
    {"Resample rfBilinear", false, false, [](TImageProc* p, TIEBitmap*) { p->Resample(300, 220, rfBilinear); }},
    {"Resample rfTriangle", false, false, [](TImageProc* p, TIEBitmap*) { p->Resample(300, 220, rfTriangle); }},
    {"Resample rfProjectBW", false, false, [](TImageProc* p, TIEBitmap*) { p->Resample(300, 220, rfProjectBW); }},
    {"ResampleTo", false, true, [](TImageProc* p, TIEBitmap* d) { p->ResampleTo(d, 300, 220, rfTriangle); }},
    {"Rotate nearest", false, false, [](TImageProc* p, TIEBitmap*) { p->Rotate(TIEDegrees(30), false, rqShear, 0); }},
    {"Rotate bilinear", false, false, [](TImageProc* p, TIEBitmap*) { p->Rotate(TIEDegrees(30), true, rqBilinear, 0); }},
    {"Rotate shear", false, false, [](TImageProc* p, TIEBitmap*) { p->Rotate(TIEDegrees(30), true, rqShear, 0); }},
    {"Rotate 1-bit", true, false, [](TImageProc* p, TIEBitmap*) { p->Rotate(TIEDegrees(30), true, rqShear, 0); }},
    {"ConvertToGray", false, false, [](TImageProc* p, TIEBitmap*) { p->ConvertToGray(); }},
    {"ConvertTo 2", false, false, [](TImageProc* p, TIEBitmap*) { p->ConvertTo(2, false); }},
    {"ConvertTo 256", false, false, [](TImageProc* p, TIEBitmap*) { p->ConvertTo(256, false); }},
    {"Fill", false, false, [](TImageProc* p, TIEBitmap*) { p->Fill(0x336699); }},
};

enum class TFreeingReport { FirstReport, AMiddleReport };

// What the handler saw, kept outside everything it frees.
struct THandlerSeen {
  bool freed = false;
  int callsAfterFree = 0;
  int finishes = 0;
  int changes = 0;
};

// True at the report the row frees on: the first, or the first at 40 or more.
bool FreesAtThisReport(TFreeingReport when, int32_t per) { return when == TFreeingReport::FirstReport || per >= 40; }

}  // namespace

TEST_F(ProgressHandlerFrees, TheOperationEndsAndTheCallersPictureStaysWhole) {
  const THandlerFrees frees[] = {THandlerFrees::TheObject, THandlerFrees::TheFormOutright, THandlerFrees::TheFormByRelease,
                          THandlerFrees::TheFormByCloseWithCaFree};
  for (int32_t threads : {1, 0}) {
    vcl::SetParallelRowThreadLimit(threads);
    for (const TReportingOperation& operation : kReportingOperations) {
      for (THandlerFrees free : frees) {
        for (TFreeingReport when : {TFreeingReport::FirstReport, TFreeingReport::AMiddleReport}) {
          SCOPED_TRACE(std::string(operation.name) + (threads == 1 ? ", one thread" : ", bands in parallel") +
                       ", frees " + NameOf(free) +
                       (when == TFreeingReport::FirstReport ? " at the first report" : " at a middle report"));
          THandlerSeen seen;
          TIEBitmap destination;
          destination.Allocate(8, 8, ie24RGB);
          FillWithRowPattern(&destination);
          const std::string destinationBefore = PictureBytes(&destination);
          if (free == THandlerFrees::TheObject) {
            // The caller's picture, and what the operation makes of it left alone.
            TIEBitmap picture(400, 300, operation.oneBit ? ie1g : ie24RGB);
            FillWithRowPattern(&picture);
            const std::string before = PictureBytes(&picture);
            TIEBitmap finishedPicture(400, 300, operation.oneBit ? ie1g : ie24RGB);
            FillWithRowPattern(&finishedPicture);
            TIEBitmap finishedDestination;
            {
              TImageProc quiet(nullptr);
              quiet.SetAttachedBitmap(&finishedPicture);
              operation.run(&quiet, &finishedDestination);
            }
            auto* proc = new TImageProc(nullptr);
            proc->SetAttachedBitmap(&picture);
            proc->OnProgress = [&, proc](vcl::TObject* sender, int32_t per) {
              if (seen.freed) {
                ++seen.callsAfterFree;
                return;
              }
              EXPECT_EQ(sender, proc);
              if (!FreesAtThisReport(when, per)) return;
              seen.freed = true;
              delete proc;
            };
            proc->OnFinishWork = [&](vcl::TObject*) { ++seen.finishes; };
            operation.run(proc, &destination);
            ASSERT_TRUE(seen.freed);
            if (operation.intoDestination) {
              EXPECT_EQ(PictureBytes(&picture), before);
              const std::string after = PictureBytes(&destination);
              EXPECT_TRUE(after == destinationBefore || after == PictureBytes(&finishedDestination));
            } else {
              const std::string after = PictureBytes(&picture);
              EXPECT_TRUE(after == before || after == PictureBytes(&finishedPicture)) << "a picture half done";
            }
          } else {
            MakeView();
            TIEBitmap* picture = view->GetIEBitmap();
            // On the guarded heap a band that touched the freed picture would fault.
            if (vcl::GuardedHeapOn()) {
              EXPECT_TRUE(vcl::IsGuardedAddress(picture));
            }
            picture->Allocate(400, 300, operation.oneBit ? ie1g : ie24RGB);
            FillWithRowPattern(picture);
            view->Update();
            view->OnImageChange = [&](vcl::TObject*) { ++seen.changes; };
            view->SetOnFinishWork([&](vcl::TObject*) { ++seen.finishes; });
            view->OnProgress = [&](vcl::TObject*, int32_t per) {
              if (seen.freed) {
                ++seen.callsAfterFree;
                return;
              }
              if (!FreesAtThisReport(when, per)) return;
              seen.freed = true;
              processing_handler_frees::FreeTheViewsForm(form, free);
              view = nullptr;
            };
            operation.run(view->GetProc(), &destination);
            ASSERT_TRUE(seen.freed);
            EXPECT_EQ(form, nullptr);
            if (operation.intoDestination) {
              // Nothing of the freed source went into the caller's destination.
              EXPECT_EQ(PictureBytes(&destination), destinationBefore);
            }
          }
          EXPECT_EQ(seen.callsAfterFree, 0);
          EXPECT_EQ(seen.finishes, 0);
          EXPECT_EQ(seen.changes, 0);
        }
      }
    }
  }
  vcl::SetParallelRowThreadLimit(0);
}
