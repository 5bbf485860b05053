// A program that edits the thumbnail grid's list from the grid's own events while it paints or
// hands a finished load over: the paint ends without touching a record that went, and no
// result of an image that went lands in an image made since.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "imaging/view/thumbnail_grid.h"
#include "imaging/view/thumbnail_grid_loader.h"
#include "tests/imaging/view/grid_fixture.h"
#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using grid_fixture::Colour;
using grid_fixture::GridWindow;
using grid_fixture::SolidBitmap;
using grid_fixture::StoredCentreColour;

namespace {

class GridEventEdit : public GridWindow {
 protected:
  // Six images set by the program, each with an info caption (read by the cell after the
  // first drawing events).
  void MakeCaptionedGrid() {
    MakeGrid();
    grid->SetThreadPoolSize(0);
    grid->SetShowText(true);
    AddImages(6);
    for (int32_t i = 0; i < grid->ImageCount(); ++i) grid->GetImageInfoText(i)->Caption = u"info";
  }
  // Images whose colours no image of AddImages has.
  void AppendNewImages(int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t index = grid->AppendImage();
      grid->SetImageEx(index, SolidBitmap(40, 30, Colour(kNewColours + i)).get());
    }
  }
  static constexpr int32_t kNewColours = 20;
};

// The paint's events; each calls `atIndex` with the index of the cell it is fired for.
enum class DrawEvent { beforeDraw, beforeDrawEx, imageDraw, imageDraw2, drawProgress };

void HandleDrawEvent(TImageMView* grid, DrawEvent event, const std::function<void(int32_t)>& atIndex) {
  switch (event) {
    case DrawEvent::beforeDraw:
      grid->OnBeforeImageDraw = [atIndex](vcl::TObject*, int32_t idx, int32_t, int32_t, vcl::TCanvas*) {
        atIndex(idx);
      };
      break;
    case DrawEvent::beforeDrawEx:
      grid->OnBeforeImageDrawEx = [atIndex](vcl::TObject*, int32_t idx, int32_t, int32_t, vcl::TBitmap*,
                                            vcl::TRect&) { atIndex(idx); };
      break;
    case DrawEvent::imageDraw:
      grid->OnImageDraw = [atIndex](vcl::TObject*, int32_t idx, int32_t, int32_t, vcl::TCanvas*) { atIndex(idx); };
      break;
    case DrawEvent::imageDraw2:
      grid->OnImageDraw2 = [atIndex](vcl::TObject*, int32_t idx, int32_t, int32_t, const vcl::TRect&,
                                     vcl::TCanvas*) { atIndex(idx); };
      break;
    case DrawEvent::drawProgress:
      grid->OnDrawProgress = [atIndex](vcl::TObject*, int32_t, int32_t idx) { atIndex(idx); };
      break;
  }
}

}  // namespace

TEST_F(GridEventEdit, AnEditFromADrawingEventEndsThePaintWithTheEditedList) {
  const std::pair<DrawEvent, const char*> events[] = {
      {DrawEvent::beforeDraw, "OnBeforeImageDraw"}, {DrawEvent::beforeDrawEx, "OnBeforeImageDrawEx"},
      {DrawEvent::imageDraw, "OnImageDraw"},        {DrawEvent::imageDraw2, "OnImageDraw2"},
      {DrawEvent::drawProgress, "OnDrawProgress"},
  };
  struct EditCase {
    const char* name;
    std::function<void()> edit;
    std::vector<uint32_t> expectedColours;
  };
  const std::vector<EditCase> edits = {
      {"delete the drawn image", [this] { grid->DeleteImage(1); },
       {Colour(0), Colour(2), Colour(3), Colour(4), Colour(5)}},
      {"clear", [this] { grid->Clear(); }, {}},
      {"clear and refill",
       [this] {
         grid->Clear();
         AppendNewImages(6);
       },
       {Colour(kNewColours), Colour(kNewColours + 1), Colour(kNewColours + 2), Colour(kNewColours + 3),
        Colour(kNewColours + 4), Colour(kNewColours + 5)}},
  };
  for (const auto& [event, eventName] : events)
    for (const EditCase& c : edits) {
      SCOPED_TRACE(std::string(eventName) + ", " + c.name);
      MakeCaptionedGrid();
      bool edited = false;
      HandleDrawEvent(grid, event, [&](int32_t idx) {
        if (idx != 1 || edited) return;
        edited = true;
        c.edit();
      });
      PaintNow();
      ASSERT_TRUE(edited);
      ASSERT_EQ(grid->ImageCount(), int32_t(c.expectedColours.size()));
      for (int32_t i = 0; i < grid->ImageCount(); ++i)
        EXPECT_EQ(StoredCentreColour(grid, i), c.expectedColours[size_t(i)]) << "image " << i;
      // The grid paints the edited list as any other.
      PaintNow();
      EXPECT_EQ(grid->ImageCount(), int32_t(c.expectedColours.size()));
    }
}

// A drawing event whose handler frees the grid, or the form holding it, at its first call, in a
// paint the window asks for: the paint ends at once, leaving the freed grid's lock and cells
// alone, and the message loop runs on.
TEST_F(GridEventEdit, ADrawingEventThatFreesTheGridOrItsFormEndsThePaint) {
  const std::pair<DrawEvent, const char*> events[] = {
      {DrawEvent::beforeDraw, "OnBeforeImageDraw"}, {DrawEvent::beforeDrawEx, "OnBeforeImageDrawEx"},
      {DrawEvent::imageDraw, "OnImageDraw"},        {DrawEvent::imageDraw2, "OnImageDraw2"},
      {DrawEvent::drawProgress, "OnDrawProgress"},
  };
  for (const auto& [event, eventName] : events)
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(eventName) + (freeTheForm ? ", the form freed" : ", the grid freed"));
      MakeCaptionedGrid();
      int32_t calls = 0;
      HandleDrawEvent(grid, event, [&](int32_t) {
        if (++calls == 1) FreeTheGridOrItsForm(freeTheForm);
      });
      const HWND window = grid->Handle();
      ::InvalidateRect(window, nullptr, FALSE);
      ::UpdateWindow(window);
      // A paint that finds the grid's lock taken comes again a little later: awaited, not assumed.
      EXPECT_TRUE(PumpUntil([&] { return calls > 0; })) << "the event never fired";
      grid_fixture::Pump();
      EXPECT_EQ(calls, 1);
      ExpectTheGridGone(window, freeTheForm);
    }
}

namespace {

std::mutex failedJobsLock;
std::vector<TIEMLoadJob*> failedJobs;

void NoteFinishedJob(TIEMLoadJob* job, bool freeing) {
  if (freeing) return;
  std::lock_guard<std::mutex> hold(failedJobsLock);
  failedJobs.push_back(job);
}

// Whether `count` jobs are marked done (none is freed before the user-interface thread, which
// waits here, takes its result).
bool JobsFinished(size_t count) {
  std::lock_guard<std::mutex> hold(failedJobsLock);
  if (failedJobs.size() < count) return false;
  for (TIEMLoadJob* job : failedJobs)
    if (!job->Done()) return false;
  return true;
}

}  // namespace

// Four unreadable files whose loads have all finished before the first result reaches the
// user-interface thread; the failed-image event of the first clears the grid and fills it with
// pictures of the program's own. The other three results belong to images that went.
TEST_F(GridEventEdit, ResultsOfImagesClearedByTheFailedImageEventLandNowhere) {
  TestTempFolder folder;
  MakeGrid();
  grid->SetThreadPoolSize(4);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "bad" + std::to_string(i) + ".bmp";
    test_files::WriteFileBytes(folder.UnixPath() + "/" + name, test_files::Bytes(64, 0x42));
    const std::string path = folder.File(name);
    grid->SetImageFileName(grid->AppendImage(), std::u16string(path.begin(), path.end()));
  }
  int32_t wrongImageEvents = 0;
  grid->OnWrongImage = [&](vcl::TObject*, TIEBitmap*, int32_t, bool&) {
    if (wrongImageEvents++ > 0) return;
    grid->Clear();
    AppendNewImages(4);
  };
  failedJobs.clear();
  TIEMLoadJob::FinishProbe = NoteFinishedJob;
  PaintNow();
  // No message is pumped meanwhile: every result waits for the user-interface thread.
  for (int i = 0; i < 30000 && !JobsFinished(4); ++i) Sleep(1);
  TIEMLoadJob::FinishProbe = nullptr;
  ASSERT_TRUE(JobsFinished(4));
  ASSERT_TRUE(PumpUntil([&] { return grid->JobCount() == 0; }));
  PaintNow();
  EXPECT_EQ(wrongImageEvents, 1);
  ASSERT_EQ(grid->ImageCount(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(StoredCentreColour(grid, i), Colour(kNewColours + i)) << "image " << i;
}

// Play mode's frame event whose handler clears the images, clears and refills them, stops the
// play or frees the grid: the step ends with the play stopped (any edit of the list stops it), no
// timer is left for another frame, and nothing of a freed grid is touched.
TEST_F(GridEventEdit, APlayFrameHandlerThatEditsOrFreesTheGridEndsTheStep) {
  enum class Edit { Clear, ClearAndRefill, Stop, FreeTheGrid };
  const struct {
    const char* name;
    Edit edit;
    int32_t imagesAfter;
  } rows[] = {{"clear", Edit::Clear, 0},
              {"clear and refill", Edit::ClearAndRefill, 2},
              {"stop", Edit::Stop, 3},
              {"free the grid", Edit::FreeTheGrid, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeGrid();
    grid->SetThreadPoolSize(0);
    AddImages(3);
    grid->SetPlayLoop(true);
    std::vector<int32_t> frames;
    grid->OnPlayFrame = [&](vcl::TObject*, int32_t frame) {
      frames.push_back(frame);
      if (frames.size() > 1) return;
      switch (row.edit) {
        case Edit::Clear: grid->Clear(); break;
        case Edit::ClearAndRefill:
          grid->Clear();
          AppendNewImages(2);
          break;
        case Edit::Stop: grid->SetPlaying(false); break;
        case Edit::FreeTheGrid:
          delete grid;
          grid = nullptr;
          break;
      }
    };
    grid->SetPlaying(true);  // shows the first frame at once
    EXPECT_EQ(frames, std::vector<int32_t>{0});
    if (!grid) continue;
    grid->OnPlayFrame = nullptr;
    EXPECT_FALSE(grid->Playing());
    EXPECT_EQ(grid->PlayInterval(), 0) << "no timer for another frame";
    EXPECT_EQ(grid->ImageCount(), row.imagesAfter);
    PaintNow();
  }
}


// The view-change event of a user's scroll, wheel turn, key or drag whose handler frees the grid,
// or the form holding it: the action ends at once, touching nothing of what went (the wheel and
// the keys gave a flag back or laid the grid out after the event).
TEST_F(GridEventEdit, AViewChangeHandlerThatFreesTheGridOrItsFormEndsTheAction) {
  enum class Action { scrollMessage, wheel, key, drag };
  const struct {
    const char* name;
    Action action;
  } actions[] = {{"scroll bar", Action::scrollMessage}, {"wheel", Action::wheel}, {"key", Action::key},
                 {"drag", Action::drag}};
  for (const auto& row : actions) {
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (freeTheForm ? ", the form freed" : ", the grid freed"));
      MakeGrid();
      grid->SetThreadPoolSize(0);
      grid->SetGridWidth(4);
      grid->SetMouseInteract(mmiScroll | mmiSelect);
      AddImages(40);  // 10 rows of 104 in a client 400 high
      grid->Update();
      grid->SetSelectedImage(0);
      int32_t changes = 0;
      grid->OnViewChange = [&](vcl::TObject*, int32_t) {
        ++changes;
        if (freeTheForm) {
          form.reset();
        } else {
          delete grid;
        }
        grid = nullptr;
      };
      const HWND window = grid->Handle();
      switch (row.action) {
        case Action::scrollMessage: ::SendMessageW(window, WM_VSCROLL, SB_LINEDOWN, 0); break;
        case Action::wheel: {
          POINT p{10, 10};
          ::ClientToScreen(window, &p);
          ::SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(p.x, p.y));
          break;
        }
        case Action::key: ::SendMessageW(window, WM_KEYDOWN, VK_DOWN, 0); break;
        case Action::drag:
          ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 300));
          ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 200));
          break;
      }
      grid_fixture::Pump();
      EXPECT_EQ(changes, 1);
      ExpectTheGridGone(window, freeTheForm);
    }
  }
}

namespace {

// The image-by-ID request whose handler frees the grid, or the form holding it, reached by a
// direct read, by the grid's picture asked for, and by a paint: the read ends at once, touching
// nothing of the freed grid (its lock, the records being read, the workers it waited for). The
// grid's load workers run meanwhile, as they do in a program. A fault here has hung the read, so
// the cases run in a child that the test ends after a bound.
class GridImageRequestChild : public GridEventEdit {};

TEST_F(GridImageRequestChild, DISABLED_AnImageRequestThatFreesTheGridEndsTheRead) {
  enum class Reach { Read, Picture, Paint };
  const struct {
    const char* name;
    Reach reach;
  } reaches[] = {{"a direct read", Reach::Read}, {"the picture asked for", Reach::Picture}, {"a paint", Reach::Paint}};
  for (const auto& reach : reaches) {
    for (const bool ex : {false, true}) {
      for (const bool freeTheForm : {false, true}) {
        SCOPED_TRACE(std::string(reach.name) + (ex ? ", OnImageIDRequestEx" : ", OnImageIDRequest") +
                     (freeTheForm ? ", the form freed" : ", the grid freed"));
        MakeGrid();
        grid->SetThreadPoolSize(2);
        for (int32_t i = 0; i < 3; ++i) grid->SetImageID(grid->AppendImage(), i);
        int32_t asked = 0;
        const auto freeIt = [&] {
          if (++asked > 1) return;
          if (freeTheForm)
            form.reset();
          else
            delete grid;
          grid = nullptr;
        };
        static std::unique_ptr<vcl::TBitmap> vclPicture;
        static std::unique_ptr<TIEBitmap> picture;
        if (ex) {
          grid->OnImageIDRequestEx = [&](vcl::TObject*, int32_t, TIEBitmap*& bitmap) {
            picture = SolidBitmap(20, 20, Colour(1));
            bitmap = picture.get();
            freeIt();
          };
        } else {
          grid->OnImageIDRequest = [&](vcl::TObject*, int32_t, vcl::TBitmap*& bitmap) {
            vclPicture = std::make_unique<vcl::TBitmap>();
            vclPicture->SetPixelFormat(vcl::pf24bit);
            vclPicture->SetWidth(20);
            vclPicture->SetHeight(20);
            bitmap = vclPicture.get();
            freeIt();
          };
        }
        const HWND window = grid->Handle();
        switch (reach.reach) {
          case Reach::Read: EXPECT_FALSE(grid->LoadImage(1)); break;
          case Reach::Picture: EXPECT_EQ(grid->GetTIEBitmap(1), nullptr); break;
          case Reach::Paint:
            // A paint that finds a worker holding the lock comes again shortly.
            ::InvalidateRect(window, nullptr, FALSE);
            ::UpdateWindow(window);
            PumpUntil([&] { return asked > 0; });
            break;
        }
        grid_fixture::Pump();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(grid, nullptr);
        EXPECT_FALSE(::IsWindow(window));
        EXPECT_EQ(form == nullptr, freeTheForm);
        if (form) {
          EXPECT_EQ(form->ComponentCount(), 0);
        }
        vclPicture.reset();
        picture.reset();
      }
    }
  }
}

}  // namespace

TEST(GridEventEditBounded, AnImageRequestThatFreesTheGridEndsTheRead) {
  uint32_t exitCode = 1;
  ASSERT_TRUE(test_support::RunOwnTestInChild("GridImageRequestChild.DISABLED_AnImageRequestThatFreesTheGridEndsTheRead",
                                              {}, exitCode, 120000))
      << "the reads did not end";
  EXPECT_EQ(exitCode, 0u);
}

// The event that every image is displayed, whose handler frees the grid, frees its form, clears
// the images or makes the grid smaller: the paint ends with the grid gone, touching nothing of
// it, or copies what it composed and the grid paints on from the edited list.
TEST_F(GridEventEdit, AnAllDisplayedHandlerThatFreesOrEditsTheGridEndsThePaint) {
  enum class Edit { FreeTheGrid, FreeTheForm, Clear, Shrink };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {{"frees the grid", Edit::FreeTheGrid},
              {"frees the form", Edit::FreeTheForm},
              {"clears the images", Edit::Clear},
              {"makes the grid smaller", Edit::Shrink}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MakeGrid();
    grid->SetThreadPoolSize(0);
    // Images read as the paint asks for them: the event comes once the last is read.
    std::unique_ptr<TIEBitmap> picture = SolidBitmap(40, 30, Colour(3));
    grid->OnImageIDRequestEx = [&](vcl::TObject*, int32_t, TIEBitmap*& bitmap) { bitmap = picture.get(); };
    for (int32_t i = 0; i < 4; ++i) grid->SetImageID(grid->AppendImage(), i);
    int32_t events = 0;
    grid->OnAllDisplayed = [&](vcl::TObject*) {
      if (++events > 1) return;
      switch (row.edit) {
        case Edit::FreeTheGrid:
          delete grid;
          grid = nullptr;
          break;
        case Edit::FreeTheForm:
          form.reset();
          grid = nullptr;
          break;
        case Edit::Clear: grid->Clear(); break;
        case Edit::Shrink: grid->SetBounds(0, 0, 120, 90); break;
      }
    };
    const HWND window = grid->Handle();
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    // A busy machine's paint may leave the last image to the next one: the event comes then.
    PumpUntil([&] { return events >= 1; });
    EXPECT_EQ(events, 1);
    const bool freed = row.edit == Edit::FreeTheGrid || row.edit == Edit::FreeTheForm;
    EXPECT_EQ(grid == nullptr, freed);
    EXPECT_EQ(::IsWindow(window) == FALSE, freed);
    if (freed) continue;
    grid->OnAllDisplayed = nullptr;
    EXPECT_EQ(grid->ImageCount(), row.edit == Edit::Clear ? 0 : 4);
    PaintNow();
    EXPECT_EQ(grid->BackBuffer()->Width(), grid->ClientWidth());
  }
}
