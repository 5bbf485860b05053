// What the processing object works on (its own bitmap, a given one, a view's, a view's platform
// bitmap, an image control's picture) and what happens when any of them goes, in any order.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/proc/image_proc.h"
#include "tests/imaging/proc/fake_view.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/picture.h"
#include "vcl/stdctrls/extctrls.h"

using namespace imaging;
using namespace proc_test;

namespace {

vcl::TBitmap* MakePlatformBitmap(vcl::TBitmap& bitmap, int w, int h, vcl::TColor colour) {
  bitmap.SetPixelFormat(vcl::pf24bit);
  bitmap.SetWidth(w);
  bitmap.SetHeight(h);
  bitmap.Canvas()->Brush()->SetColor(colour);
  bitmap.Canvas()->FillRect(vcl::TRect{0, 0, w, h});
  return &bitmap;
}

}  // namespace

// With an owner the component starts with AutoUndo on and without one it starts off; a component
// with neither owner nor given bitmap holds an empty bitmap of its own.
TEST(ProcAttachment, AutoUndoFollowsTheOwnerAndAFreshComponentOwnsAnEmptyBitmap) {
  vcl::TComponent owner(nullptr);
  // Never deleted here: its lifetime is left to owner, the TComponent created just above.
  auto* owned = new TImageProc(&owner);
  EXPECT_TRUE(owned->AutoUndo());
  TImageProc free(nullptr);
  EXPECT_FALSE(free.AutoUndo());
  ASSERT_NE(free.WorkingBitmap(), nullptr);
  EXPECT_TRUE(free.OwnsWorkingBitmap());
  EXPECT_TRUE(free.WorkingBitmap()->IsEmpty());

  TIEBitmap given(4, 4, ie24RGB);
  // A component built around a given bitmap works on that bitmap in place and does not own it, so
  // given must outlive fromBitmap.
  auto fromBitmap = TImageProc::CreateFromBitmap(&given);
  EXPECT_FALSE(fromBitmap->AutoUndo());
  EXPECT_EQ(fromBitmap->WorkingBitmap(), &given);
  EXPECT_FALSE(fromBitmap->OwnsWorkingBitmap());

  // Its own bitmap handed back to it stays its own, alive.
  TIEBitmap* own = free.WorkingBitmap();
  // The component is handed the bitmap it already owns, so the bitmap must stay both the working
  // bitmap and owned. The Allocate through own and the Fill through free then reach the same
  // pixels, and 0xFFFFFF in an 8-bit grey pixel reads back as 255.
  free.SetAttachedBitmap(own);
  EXPECT_EQ(free.WorkingBitmap(), own);
  EXPECT_TRUE(free.OwnsWorkingBitmap());
  own->Allocate(2, 2, ie8g);
  free.Fill(0xFFFFFF);
  EXPECT_EQ(own->GetPixel8(1, 1), 255);
}

// The same checks run for a component the view owns and for one it does not; only the second can
// still be examined after the view is freed.
TEST(ProcAttachment, AViewsCurrentBitmapIsFollowedAndTheViewsEndLeavesNoPointerIntoIt) {
  struct Case {
    const char* what;
    bool ownedByView;
  } cases[] = {{"component without owner", false}, {"component owned by the view", true}};
  for (const Case& c : cases) {
    auto view = std::make_unique<TFakeView>(8, 6, ie24RGB);
    view->AddLayer(5, 5, ie8g);
    std::unique_ptr<TImageProc> free;
    // In the owned case the view frees the component, so free stays empty and proc dangles after
    // view.reset(); for that case the checks after the reset are skipped.
    TImageProc* proc = c.ownedByView ? new TImageProc(view.get()) : (free = std::make_unique<TImageProc>(nullptr)).get();
    proc->SetAttachedImage(view.get());
    EXPECT_EQ(proc->WorkingBitmap(), view->Layers()[0].bitmap.get()) << c.what;
    EXPECT_FALSE(proc->OwnsWorkingBitmap()) << c.what;
    // Attaching registers exactly one change handler on the view, and later tests watch
    // HandlerCount to see it removed again.
    EXPECT_EQ(view->HandlerCount(), 1) << c.what;

    // Switching the current layer to the 5 × 5 grey one moves the working bitmap with it, without
    // attaching again.
    view->SetCurrent(1);
    EXPECT_EQ(proc->WorkingBitmap(), view->Layers()[1].bitmap.get()) << c.what;

    // Freeing the view while it is attached must leave the component with no pointer into the
    // layer bitmaps.
    view.reset();
    if (!c.ownedByView) {
      // The component falls back to a bitmap of its own and keeps working.
      EXPECT_EQ(proc->AttachedImage(), nullptr) << c.what;
      EXPECT_TRUE(proc->OwnsWorkingBitmap()) << c.what;
      EXPECT_TRUE(proc->WorkingBitmap()->IsEmpty()) << c.what;
      proc->WorkingBitmap()->Allocate(3, 3, ie24RGB);
      proc->Fill(0x0000FF);
      // 0x0000FF is a TColor with red in its low byte, so the bottom-right pixel of the 3 × 3
      // bitmap reads red 255.
      EXPECT_EQ(proc->WorkingBitmap()->GetPixel24(2, 2).r, 255) << c.what;
    }
  }
}

// Each change of attachment removes the handler from the view left behind, and a view still
// attached when the component is destroyed loses its handler too.
TEST(ProcAttachment, DetachingAndReattachingInAnyOrderLeavesTheViewsWithoutHandlers) {
  TFakeView a(4, 4, ie24RGB), b(6, 6, ie24RGB);
  TIEBitmap given(2, 2, ie8g);
  {
    TImageProc proc(nullptr);
    proc.SetAttachedImage(&a);
    // Attaching b replaces a, so a's handler is gone and b holds the only one.
    proc.SetAttachedImage(&b);
    EXPECT_EQ(a.HandlerCount(), 0);
    EXPECT_EQ(b.HandlerCount(), 1);
    proc.SetAttachedBitmap(nullptr);  // a view is attached: kept
    EXPECT_EQ(proc.AttachedImage(), &b);
    // A given bitmap replaces the view entirely: b's handler goes and AttachedImage reads null.
    proc.SetAttachedBitmap(&given);
    EXPECT_EQ(b.HandlerCount(), 0);
    EXPECT_EQ(proc.AttachedImage(), nullptr);
    EXPECT_EQ(proc.WorkingBitmap(), &given);
    proc.SetAttachedImage(&a);
    // Attaching nil after a view makes the component fall back to a bitmap it owns instead of
    // keeping given.
    proc.SetAttachedImage(nullptr);
    EXPECT_EQ(a.HandlerCount(), 0);
    EXPECT_TRUE(proc.OwnsWorkingBitmap());
    // Left attached, so the component's destructor is the one that has to remove the handler.
    proc.SetAttachedImage(&b);
  }
  // The component went first: it took its handler with it.
  EXPECT_EQ(b.HandlerCount(), 0);
  // given was never owned, so the end of the component leaves it alive at its 2 × 2 size.
  EXPECT_EQ(given.Width(), 2);
}

TEST(ProcAttachment, AViewWithAPlatformBitmapOnlyIsEditedThroughAWrapperThatNeverFreesIt) {
  vcl::TBitmap platform;
  MakePlatformBitmap(platform, 5, 4, 0x000000);
  auto view = std::make_unique<TFakeView>(1, 1, ie24RGB);
  // With showPlatformBitmapOnly the view exposes only a platform bitmap, so the component builds a
  // wrapper of its own around it. OwnsWorkingBitmap is true for that wrapper, not for platform.
  view->showPlatformBitmapOnly = true;
  view->platformBitmap = &platform;
  TImageProc proc(nullptr);
  proc.SetAttachedImage(view.get());
  EXPECT_TRUE(proc.OwnsWorkingBitmap());
  EXPECT_EQ(proc.LinkedVclBitmap(), &platform);
  // The fill goes through the wrapper into platform's pixels, and the view is told once to update.
  proc.Fill(0x00FF00);
  EXPECT_EQ(platform.Canvas()->Pixels(2, 2), vcl::TColor(0x00FF00));
  EXPECT_EQ(view->updates, 1);

  // The view changes its bitmap: the wrapper follows, and the old one stays alive.
  vcl::TBitmap other;
  MakePlatformBitmap(other, 3, 3, 0xFFFFFF);
  view->platformBitmap = &other;
  // SetCurrent fires the view's change notification, and that makes the wrapper rebind to the new
  // platform bitmap.
  view->SetCurrent(0);
  EXPECT_EQ(proc.LinkedVclBitmap(), &other);
  EXPECT_EQ(proc.WorkingBitmap()->Width(), 3);
  // Detaching frees only the wrapper, so both platform bitmaps keep their sizes.
  proc.SetAttachedImage(nullptr);
  EXPECT_EQ(platform.Width(), 5);
  EXPECT_EQ(other.Width(), 3);
}

TEST(ProcAttachment, AnImageControlGetsAWrapperOfItsOwnAndTheViewsPixelsStay) {
  TFakeView view(4, 4, ie24RGB);
  // As a TColor, 0x112233 has red 0x33; the check below reads that value back to show the view's
  // pixels survive.
  view.Layers()[0].bitmap->Fill(double(0x112233));
  TImageProc proc(nullptr);
  proc.SetAttachedImage(&view);

  auto image = std::make_unique<vcl::TImage>(nullptr);
  MakePlatformBitmap(*image->Picture()->Bitmap(), 6, 2, 0x000000);
  int changes = 0;
  image->Picture()->Bitmap()->OnChange = [&](vcl::TObject*) { ++changes; };
  // Attaching an image control first detaches the view and then wraps the control's picture
  // bitmap, so the view's layer is never reused as the wrapper.
  proc.SetAttachedTImage(image.get());
  // The view's bitmap was not used as the wrapper: its pixels are all there.
  EXPECT_EQ(view.Layers()[0].bitmap->Width(), 4);
  EXPECT_EQ(view.Layers()[0].bitmap->GetPixel24(3, 3).r, 0x33);
  EXPECT_EQ(view.HandlerCount(), 0);
  EXPECT_EQ(proc.WorkingBitmap()->Width(), 6);

  // An operation repaints the control, and the wrapper carries no alpha channel afterwards.
  proc.WorkingBitmap()->AlphaChannel();
  proc.Fill(0x0000FF);
  // The picture bitmap's OnChange fired, which is how the control learns that it must repaint.
  EXPECT_GT(changes, 0);
  EXPECT_FALSE(proc.WorkingBitmap()->HasAlphaChannel());
  EXPECT_EQ(image->Picture()->Bitmap()->Canvas()->Pixels(5, 1), vcl::TColor(0x0000FF));

  // Detaching with nil leaves the picture as it is.
  proc.SetAttachedTImage(nullptr);
  // The pixels written by the earlier fill stay in the picture after detaching.
  EXPECT_EQ(image->Picture()->Bitmap()->Width(), 6);
  EXPECT_EQ(image->Picture()->Bitmap()->Canvas()->Pixels(0, 0), vcl::TColor(0x0000FF));

  // The control goes while attached: the component forgets it and works on its own bitmap.
  proc.SetAttachedTImage(image.get());
  // Freeing the control while it is attached clears both the control pointer and the linked
  // platform bitmap. The Fill(0) that follows runs on the empty bitmap the component owns.
  image.reset();
  EXPECT_EQ(proc.AttachedTImage(), nullptr);
  EXPECT_EQ(proc.LinkedVclBitmap(), nullptr);
  EXPECT_TRUE(proc.WorkingBitmap()->IsEmpty());
  proc.Fill(0);
}

// The component keeps a background of its own, which comes back after detaching; while a view is
// attached, both GetBackground and SetBackground go to the view.
TEST(ProcAttachment, TheBackgroundBelongsToTheViewWhileOneIsAttached) {
  TFakeView view(2, 2, ie24RGB);
  view.background = 0x445566;
  TImageProc proc(nullptr);
  EXPECT_EQ(proc.GetBackground(), 0);
  // Stored in the component and hidden while the view is attached.
  proc.SetBackground(0x010203);
  proc.SetAttachedImage(&view);
  EXPECT_EQ(proc.GetBackground(), 0x445566);
  proc.SetBackground(0x778899);
  EXPECT_EQ(view.background, 0x778899);
  proc.SetAttachedImage(nullptr);
  EXPECT_EQ(proc.GetBackground(), 0x010203);
}

// Each row attaches a 4 × 3 bitmap of one format and asks for a set of allowed formats. Without
// auto conversion a foreign format fails and stays as it is. With auto conversion the bitmap
// becomes the first allowed entry of its fallback row, and an empty set accepts the current
// format.
TEST(ProcAttachment, PixelFormatsAreConvertedByTheFallbackTable) {
  struct Case {
    TIEPixelFormat from;
    TIEPixelFormatSet allowed;
    bool autoConvert;
    bool result;
    TIEPixelFormat after;
  } cases[] = {
      {ie8p, {ie24RGB}, true, true, ie24RGB},
      {ie8p, {ie24RGB}, false, false, ie8p},
      {ie32RGB, {ie16g, ie1g}, true, true, ie16g},  // none of its row: the descending scan
      {ie1g, {ie24RGB, ie8g}, true, true, ie8g},     // the row's order, not the set's
      {ie24RGB, {}, false, true, ie24RGB},
  };
  for (const Case& c : cases) {
    TIEBitmap bitmap(4, 3, c.from);
    TImageProc proc(nullptr);
    proc.SetAttachedBitmap(&bitmap);
    proc.SetAutoConvertFormat(c.autoConvert);
    EXPECT_EQ(proc.EnsurePixelFormat(c.allowed), c.result) << c.from;
    EXPECT_EQ(bitmap.PixelFormat(), c.after) << c.from;
  }
}

// Finishing reports progress 100 with the component as sender before OnFinishWork runs, even when
// no operation ran.
TEST(ProcAttachment, FinishReportsOneHundredBeforeTheFinishEvent) {
  TImageProc proc(nullptr);
  std::string log;
  proc.OnProgress = [&](vcl::TObject* sender, int32_t per) {
    EXPECT_EQ(sender, &proc);
    log += std::to_string(per) + ";";
  };
  proc.OnFinishWork = [&](vcl::TObject*) { log += "finish"; };
  proc.DoFinishWork();
  EXPECT_EQ(log, "100;finish");
}

// A handler that frees the object from inside its work: the finishing report of 100 (before the
// finish event) or the undo entry an operation saves first. The work ends there: no later event
// for an object that is gone, nothing of it read or written, the picture left as it was.
TEST(ProcAttachment, AHandlerThatFreesTheObjectEndsItsWork) {
  enum class FreedBy { Progress, SaveUndo };
  enum class Work { FinishAlone, Fill, Clear };
  const struct {
    const char* name;
    FreedBy freedBy;
    Work work;
    vcl::TColor pixelAfter;
  } rows[] = {
      {"finishing report, the finish alone", FreedBy::Progress, Work::FinishAlone, 0x000000},
      {"finishing report, a fill", FreedBy::Progress, Work::Fill, 0x0000FF},
      {"undo entry, a fill", FreedBy::SaveUndo, Work::Fill, 0x000000},
      {"undo entry, a clear", FreedBy::SaveUndo, Work::Clear, 0x000000},
  };
  // Each row builds a fresh component on the heap, because one of its handlers deletes it.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vcl::TImage image(nullptr);
    MakePlatformBitmap(*image.Picture()->Bitmap(), 4, 4, 0x000000);
    // Deleted only by freeOnce inside a handler; every row must reach it, which the
    // EXPECT_TRUE(freed) below checks.
    auto* proc = new TImageProc(nullptr);
    proc->SetAttachedTImage(&image);
    proc->SetAutoUndo(true);
    proc->SetBackground(0xFFFFFF);
    int32_t eventsAfterFree = 0;
    bool freed = false;
    // The freed flag keeps a second call of the same event from deleting proc twice.
    auto freeOnce = [&] {
      if (freed) return;
      freed = true;
      delete proc;
    };
    proc->OnProgress = [&](vcl::TObject*, int32_t per) {
      if (freed) ++eventsAfterFree;
      // Only the final report of 100 frees the object, so the fill's earlier progress reports
      // still run on a live object.
      if (row.freedBy == FreedBy::Progress && per == 100) freeOnce();
    };
    proc->OnSaveUndo = [&](vcl::TObject*, TIEUndoSource) {
      if (freed) ++eventsAfterFree;
      if (row.freedBy == FreedBy::SaveUndo) freeOnce();
    };
    // Every row frees the object before the finish event would fire, so any call here counts as an
    // event after the free.
    proc->OnFinishWork = [&](vcl::TObject*) { ++eventsAfterFree; };
    switch (row.work) {
      case Work::FinishAlone: proc->DoFinishWork(); break;
      case Work::Fill: proc->Fill(0x0000FF); break;
      case Work::Clear: proc->Clear(); break;
    }
    EXPECT_TRUE(freed);
    EXPECT_EQ(eventsAfterFree, 0);
    // A free during the finishing report comes after the fill has written red. A free while the
    // undo entry is saved comes before any pixel is written, so the picture stays black.
    EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(1, 1), row.pixelAfter);
  }
}

TEST(ProcAttachment, APictureWhoseBitmapIsReplacedIsFollowedNotTheOldOne) {
  vcl::TImage image(nullptr);
  MakePlatformBitmap(*image.Picture()->Bitmap(), 4, 4, 0x000000);
  TImageProc proc(nullptr);
  proc.SetAttachedTImage(&image);
  vcl::TBitmap replacement;
  MakePlatformBitmap(replacement, 7, 3, 0xFFFFFF);
  image.Picture()->SetBitmap(&replacement);  // the picture frees its old bitmap
  // The fill must use the picture's current bitmap, not the one the wrapper was built on, which
  // the picture has already freed.
  proc.Fill(0xFF0000);
  EXPECT_EQ(proc.LinkedVclBitmap(), image.Picture()->Bitmap());
  EXPECT_EQ(proc.WorkingBitmap()->Width(), 7);
  // (6, 2) is the bottom-right pixel of the 7 × 3 replacement.
  EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(6, 2), vcl::TColor(0xFF0000));
}

// A large Lanczos resample gives many progress reports. Each one is checked against the thread
// that called Resample, using the Windows GetCurrentThreadId, and against the range 0 to 100.
TEST(ProcAttachment, ProgressIsReportedOnTheCallersThreadAndEndsAtOneHundred) {
  TIEBitmap bitmap(900, 700, ie24RGB);
  bitmap.Fill(double(0x336699));
  TImageProc proc(nullptr);
  proc.SetAttachedBitmap(&bitmap);
  const DWORD caller = GetCurrentThreadId();
  std::vector<int32_t> values;
  bool otherThread = false;
  proc.OnProgress = [&](vcl::TObject*, int32_t per) {
    otherThread |= GetCurrentThreadId() != caller;
    values.push_back(per);
  };
  proc.Resample(1500, 1100, rfLanczos3);
  ASSERT_FALSE(values.empty());
  EXPECT_FALSE(otherThread);
  EXPECT_EQ(values.back(), 100);
  for (int32_t per : values) {
    EXPECT_GE(per, 0);
    EXPECT_LE(per, 100);
  }
}

// The undo entry saved before the fill holds the green picture. Undo writes it back into the
// control's bitmap, and Redo brings the red fill back, checked at the bottom-right pixel (4, 3).
TEST(ProcAttachment, UndoOnAnImageControlBringsThePictureBack) {
  vcl::TImage image(nullptr);
  MakePlatformBitmap(*image.Picture()->Bitmap(), 5, 4, 0x00FF00);
  TImageProc proc(nullptr);
  proc.SetAutoUndo(true);
  proc.SetAttachedTImage(&image);
  proc.Fill(0x0000FF);
  EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(1, 1), vcl::TColor(0x0000FF));
  proc.Undo(true);
  EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(1, 1), vcl::TColor(0x00FF00));
  proc.Redo();
  EXPECT_EQ(image.Picture()->Bitmap()->Canvas()->Pixels(4, 3), vcl::TColor(0x0000FF));
}
