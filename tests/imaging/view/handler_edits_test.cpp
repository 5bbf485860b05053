// Handlers that change what they are handed, one case per row of the table of handler call sites
// (tests/support/handler_call_sites.txt) and per edit its row lists: undo, redo, resample,
// replace the picture, remove the current layer, make another layer current, clear or move the
// selection; the grid's: clear the images, delete the image. The table is read as the test
// starts; each row names the family of its driver, and
// the driver reaches the row's call through the operations of that family, with a handler that
// makes the edit. The families: the processing object's progress, finish and undo events and
// the view's notice of its new picture (the operations on both pixel stores, whole and in a
// selection), the progress of loads and saves, the view's selection events (the mouse's
// gestures), the view's change and paint notices (a zoom, a scroll, a fit, a paint), the
// view's own messages and keys (a worker's progress and finish, a video graph's notices, an
// arrow key), the I/O object's finish, acquisition and previews events, and the thumbnail
// grid's (tests/imaging/view/grid_handler_edits.h). Each
// run checks that the handler's edit is kept and that the operation ends at the call or goes on
// over the new state, as the family's row says; the test programs run with
// freed memory poisoned, and these cases again on the guarded heap, so a read or a write past
// the picture the handler left shows.
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/base/startup.h"
#include "imaging/io/attached_view.h"
#include "imaging/io/image_io.h"
#include "imaging/io/media_file.h"
#include "imaging/io/video_notices.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/layer.h"
#include "imaging/model/ie_mask.h"
#include "tests/imaging/view/grid_handler_edits.h"
#include "tests/imaging/view/mouse_fixture.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/imaging/view/view_picture_edits.h"
#include "tests/support/handler_edit_table.h"
#include "tests/support/ie_bitmap_checks.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/sysutils.h"

using namespace imaging;
using ie_bitmap_test::FillWithRowPattern;
using ie_bitmap_test::PictureBytes;
using handler_edits::TEditCase;
using handler_edits::TEditRow;
using handler_edits::NameOfSite;

namespace {

// ---- the view the handlers edit ----

// The operations of the processing object, each over the whole picture and, where it keeps to
// the selection, inside one.
struct TOperation {
  const char* name;
  bool keepsToTheSelection;
  std::function<void(TImageProc*)> run;
};

const TOperation kOperations[] = {
    {"FillRGB", true, [](TImageProc* p) { p->FillRGB(TRGB{30, 140, 220}); }},
    {"ConvertToGray", true, [](TImageProc* p) { p->ConvertToGray(); }},
    {"ConvertTo 16", false, [](TImageProc* p) { p->ConvertTo(16, false); }},
    {"ConvertTo 2 dithered", false, [](TImageProc* p) { p->ConvertTo(2, false); }},
    {"ConvertTo 2 by threshold", false, [](TImageProc* p) { p->ConvertTo(2, true); }},
    {"ConvertToPalette 8",
     false,
     [](TImageProc* p) {
       TRGB palette[8]{};
       p->ConvertToPalette(8, palette, false);
     }},
    {"Resample", false, [](TImageProc* p) { p->Resample(150, 100, rfTriangle); }},
    {"ResampleTo",
     false,
     [](TImageProc* p) {
       TIEBitmap dest;
       p->ResampleTo(&dest, 150, 100, rfTriangle);
     }},
    {"Rotate in place", false, [](TImageProc* p) { p->Rotate(TIEDegrees(30), false, rqBilinear, 0); }},
    {"Rotate interpolated", false, [](TImageProc* p) { p->Rotate(TIEDegrees(30), true, rqBilinear, 0); }},
    {"Rotate sheared", false, [](TImageProc* p) { p->Rotate(TIEDegrees(90), true, rqShear, 0); }},
    {"Clear", true, [](TImageProc* p) { p->Clear(); }},
    {"ImageResize",
     false,
     [](TImageProc* p) { p->ImageResize(140, 80, TIEHorizontalAlign::Left, TIEVerticalAlign::Top, 255); }},
    {"Crop", false, [](TImageProc* p) { p->CropRect(vcl::TRect{10, 8, 110, 80}); }},
};

// Where in an operation the row's call comes, and which handler a program sets for it.
enum class TReach { MidProgress, FinishProgress, Finish, SaveUndo, ImageChange };

// What a handler left, read as it returns: the operation that ends there changes none of it.
struct TViewState {
  std::string picture;  // the current layer's
  std::vector<std::string> layers;
  int32_t current = -1;
  int32_t undo = -1, redo = -1;
  bool selected = false;
  int32_t selX1 = 0, selY1 = 0;

  bool operator==(const TViewState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TViewState& s) {
  out << "picture " << s.picture.substr(0, s.picture.find(':')) << ", " << s.layers.size() << " layers, current "
      << s.current << ", undo " << s.undo << ", redo " << s.redo << ", selected " << s.selected << " at " << s.selX1
      << "," << s.selY1;
  return out;
}

// The view's selection events, in the order a gesture fires them.
enum class TSelectionEvent { Before, Changing, Change };

// A video graph as the acquisition library makes one, for the notices it posts to the view.
class THandlerEditVideoGraph : public vcl::TObject, public TIEVideoNotifier {
  VCL_CLASS(THandlerEditVideoGraph, vcl::TObject)
  VCL_GUARDED_ALLOCATION
  THandlerEditVideoGraph() { SetNoticeSender(this); }
  bool Connected() const override { return true; }
  void SetFrameNotices(bool) override {}
  void FrameNoticeHandled() override { handedBack = true; }
  bool handedBack = false;
};

// An acquisition source as the acquisition library makes one for an I/O object (that library
// is not linked here): it hands the image it acquired over to the object.
class THandlerEditAcquisitionSource : public vcl::TObject {
 public:
  explicit THandlerEditAcquisitionSource(TImageIO& io) : io_(io) {}
  void Hand(TIEBitmap* bitmap) {
    TIOParamsVals* params = nullptr;
    io_.DoAcquireBitmap(bitmap, params);
  }

 private:
  TImageIO& io_;
};

class HandlerEdits : public view_fixture::MouseView, public testing::WithParamInterface<TEditCase> {
 protected:
  // Two layers; the current one (1) holds 120 x 90 with an undo entry (12 x 9) and a redo entry
  // (60 x 45), so that a Ctrl+Z twice, a Ctrl+Y, a resample and a new picture each leave another
  // size than the one the operation read.
  void MakeHistory(bool legacyBitmap, bool withSelection) {
    MakeView();
    proc = view_edits::StartResampledHistory(view, legacyBitmap);
    proc->Resample(60, 45, rfTriangle);
    proc->Undo(true);
    proc->ClearOneUndo();
    ASSERT_EQ(view->GetIEBitmap()->Width(), 120);
    ASSERT_EQ(proc->UndoCount(), 1);
    ASSERT_EQ(proc->RedoCount(), 1);
    if (withSelection) {
      view->SetSelectionBase(iesbBitmap);
      view->Select(20, 15, 100, 70);
      ASSERT_TRUE(view->Selected());
    }
  }

  TViewState State() {
    TViewState state;
    state.picture = PictureBytes(view->GetIEBitmap());
    for (int32_t i = 0; i < view->LayersCount(); ++i)
      if (TIEBitmap* layer = view->GetLayer(i)->Bitmap()) state.layers.push_back(PictureBytes(layer));
    state.current = view->LayersCurrent();
    state.undo = proc->UndoCount();
    state.redo = proc->RedoCount();
    state.selected = view->Selected();
    if (state.selected) {
      state.selX1 = view->GetSelX1();
      state.selY1 = view->GetSelY1();
    }
    return state;
  }

  // Makes the edit as a user's handler would, and checks it took: what it left is what it asked.
  void Edit(const std::string& edit) {
    const TViewState before = State();
    // Ctrl+Z twice: the operation's own entry, then the resample's.
    if (view_edits::MakePictureEdit(view, proc, edit, 2, 12)) return;
    if (edit == "redo") {
      proc->Redo();
      proc->ClearOneRedo();
      EXPECT_EQ(view->GetIEBitmap()->Width(), 60) << edit;
    } else if (edit == "clear the selection") {
      view->ClearSelection();
      EXPECT_FALSE(view->Selected()) << edit;
    } else if (edit == "move the selection") {
      if (before.selected) {
        // A selection that reaches the right border has no room to move there.
        const bool room = view->GetSelX2() + 5 < view->GetIEBitmap()->Width();
        view->MoveSelectionBy(5, 3);
        if (room) {
          EXPECT_EQ(view->GetSelX1(), before.selX1 + 5) << edit;
        }
      } else {
        // No selection to move: the handler makes one where the operation read none.
        view->SetSelectionBase(iesbBitmap);
        view->Select(5, 5, 40, 30);
        EXPECT_TRUE(view->Selected()) << edit;
      }
    } else {
      ADD_FAILURE() << "the handler-edit test makes no edit \"" << edit << "\": teach it, or fix the table";
    }
  }

 public:
  // One operation, the handler making the edit at its reach; the checks follow the family's rule.
  void RunOne(bool legacyBitmap, bool withSelection, const TOperation& operation, const std::string& edit,
              TReach reach, bool viewHandler) {
    MakeHistory(legacyBitmap, withSelection);
    if (testing::Test::HasFatalFailure()) return;
    bool editing = false, edited = false;
    int32_t reportsAfter = 0, finishesAfter = 0;
    TViewState left;
    // The edit's own operations (a resample) report and finish through the same handlers: only
    // what comes once the handler returned counts.
    auto editHere = [&] {
      editing = true;
      Edit(edit);
      left = State();
      editing = false;
      edited = true;
    };
    auto onProgress = [&](vcl::TObject*, int32_t per) {
      if (editing) return;
      if (edited) {
        ++reportsAfter;
        return;
      }
      if ((reach == TReach::MidProgress && per >= 10 && per < 100) || (reach == TReach::FinishProgress && per == 100))
        editHere();
    };
    auto onFinish = [&](vcl::TObject*) {
      if (editing) return;
      if (edited) {
        ++finishesAfter;
        return;
      }
      if (reach == TReach::Finish) editHere();
    };
    auto onSaveUndo = [&](vcl::TObject*, TIEUndoSource) {
      if (!editing && !edited && reach == TReach::SaveUndo) editHere();
    };
    // The view tells of the new picture once the operation wrote it, before its finish.
    view->OnImageChange = [&](vcl::TObject*) {
      if (!editing && !edited && reach == TReach::ImageChange) editHere();
    };
    if (viewHandler) {
      view->OnProgress = onProgress;
      view->OnFinishWork = onFinish;
      view->OnSaveUndo = onSaveUndo;
      proc = view->GetProc();
    } else {
      proc->OnProgress = onProgress;
      proc->OnFinishWork = onFinish;
      proc->OnSaveUndo = onSaveUndo;
    }
    operation.run(proc);
    const bool selectionEdit = edit == "clear the selection" || edit == "move the selection";
    if (!edited) {
      // An operation that reports too little to reach a mid-run report, or does nothing here.
    } else if (reach == TReach::SaveUndo) {
      // The save comes before the operation reads the picture: it goes on over what the handler
      // left, as it would have run on that picture.
      const TViewState after = State();
      MakeHistory(legacyBitmap, withSelection);
      proc->SaveUndo(ieusImage);
      Edit(edit);
      proc->SetAutoUndo(false);
      operation.run(proc);
      EXPECT_EQ(after, State());
    } else if (reach == TReach::MidProgress && selectionEdit && !(withSelection && operation.keepsToTheSelection)) {
      // A selection made or changed over an operation that did not keep to one changes nothing
      // it read: it goes on, and the selection is the handler's.
      const TViewState after = State();
      MakeHistory(legacyBitmap, withSelection);
      operation.run(proc);
      Edit(edit);
      TViewState model = State();
      EXPECT_EQ(after, model);
    } else {
      // The operation ends at the call: nothing reported or finished after it, and the view as
      // the handler left it.
      EXPECT_EQ(State(), left);
      // The finish that follows the notice of the new picture, or the last report, still
      // comes; nothing follows the finish.
      EXPECT_EQ(reportsAfter, reach == TReach::ImageChange ? 1 : 0);
      EXPECT_EQ(finishesAfter, reach == TReach::FinishProgress || reach == TReach::ImageChange ? 1 : 0);
    }
    if (viewHandler) {
      view->OnProgress = nullptr;
      view->OnFinishWork = nullptr;
      view->OnSaveUndo = nullptr;
    }
    view->OnImageChange = nullptr;
    form.reset();
    view = nullptr;
    proc = nullptr;
  }

  // A load into the view, or a save of its picture, of a file of the format, the handler making
  // the edit at a report in the middle of the codec's work, or at the finish. A load ends at
  // that report, failed: the codec reports no more, and the view is as the handler left it. A
  // save goes on with the picture it was asked to write, and leaves the view as the handler
  // left it. The finish is the last step of either: nothing after it touches the view.
  void RunFile(bool legacyBitmap, const std::string& file, bool save, const std::string& edit, bool viewHandler,
               bool atFinish = false) {
    IEStaticInitialize();  // the format registry
    const std::u16string name = vcl::AnsiToUtf16(folder_.File(file));
    if (!save) {
      TImageIO writer(nullptr);
      writer.IEBitmap()->Allocate(96, 300, ie24RGB);
      FillWithRowPattern(writer.IEBitmap());
      writer.SaveToFile(name);
      ASSERT_FALSE(writer.Aborting());
    } else {
      vcl::DeleteFile(folder_.File(file));
    }
    MakeHistory(legacyBitmap, false);
    if (testing::Test::HasFatalFailure()) return;
    if (save) {
      // A picture with enough rows for reports in the middle of the codec's work.
      proc->Resample(96, 300, rfTriangle);
      proc->ClearOneUndo();
    }
    TImageIO* io = view->GetIO();
    bool editing = false, edited = false;
    int32_t reports = 0, reportsAfter = 0, finishesAfter = 0;
    TViewState left;
    auto onProgress = [&](vcl::TObject*, int32_t per) {
      if (editing) return;
      ++reports;
      if (edited) {
        // The finish of a load that ended reports 100, as any load that failed does.
        if (per < 100) ++reportsAfter;
        return;
      }
      if (atFinish || per < 10 || per >= 100) return;
      editing = true;
      Edit(edit);
      left = State();
      editing = false;
      edited = true;
    };
    auto onFinish = [&](vcl::TObject*) {
      if (editing) return;
      if (edited) {
        ++finishesAfter;
        return;
      }
      if (!atFinish) return;
      editing = true;
      Edit(edit);
      left = State();
      editing = false;
      edited = true;
    };
    if (viewHandler) {
      view->OnProgress = onProgress;
      view->OnFinishWork = onFinish;
    } else {
      io->OnProgress = onProgress;
      io->OnFinishWork = onFinish;
    }
    if (save)
      io->SaveToFile(name);
    else
      io->LoadFromFile(name);
    EXPECT_TRUE(edited) << reports << " reports";
    EXPECT_EQ(State(), left);
    if (atFinish) {
      // The work was done when it finished: nothing reports or finishes after it.
      EXPECT_FALSE(io->Aborting());
      EXPECT_EQ(reportsAfter, 0);
      EXPECT_EQ(finishesAfter, 0);
      view->Update();
      view->Paint();
      EXPECT_EQ(State(), left);
    } else if (save) {
      // The save writes the picture it was asked for, whatever the handler did to the view's.
      EXPECT_FALSE(io->Aborting());
      TImageIO reader(nullptr);
      reader.LoadFromFile(name);
      EXPECT_FALSE(reader.Aborting());
      EXPECT_EQ(reader.IEBitmap()->Width(), 96);
      EXPECT_EQ(reader.IEBitmap()->Height(), 300);
    } else {
      // The load ends at the report, failed: the codec reports no more, and the finish of a
      // load that failed follows.
      EXPECT_EQ(reportsAfter, 0);
      EXPECT_EQ(finishesAfter, 1);
      EXPECT_TRUE(io->Aborting());
    }
    if (viewHandler) {
      view->OnProgress = nullptr;
      view->OnFinishWork = nullptr;
    } else {
      io->OnProgress = nullptr;
      io->OnFinishWork = nullptr;
    }
    form.reset();
    view = nullptr;
    proc = nullptr;
  }

  // A selection drawn by the mouse, the handler of one of its events making the edit at its
  // first call. The gesture goes on over what the handler left and ends with a selection, if
  // any, inside the picture now shown; an edit at the change, which the release fires last, is
  // kept as the handler left it.
  void RunGesture(int32_t mode, const std::vector<POINT>& path, const std::string& edit, TSelectionEvent event) {
    MakeMouseView(100, 100);
    proc = view->GetProc();
    view->SetMouseInteract(mode);
    bool edited = false;
    TViewState left;
    auto handler = [&](vcl::TObject*) {
      if (edited) return;
      edited = true;
      Edit(edit);
      left = State();
    };
    switch (event) {
      case TSelectionEvent::Before: view->OnBeforeSelectionChange = handler; break;
      case TSelectionEvent::Changing: view->OnSelectionChanging = handler; break;
      case TSelectionEvent::Change: view->OnSelectionChange = handler; break;
    }
    Drag(path);
    if (edited && view->Selected()) {
      TIEMask* mask = view->SelectionMask();
      ASSERT_NE(mask, nullptr);
      EXPECT_FALSE(mask->IsEmpty());
      TIEBitmap* picture = view->GetIEBitmap();
      EXPECT_LT(mask->X2(), picture->Width());
      EXPECT_LT(mask->Y2(), picture->Height());
      EXPECT_GE(mask->X1(), 0);
      EXPECT_GE(mask->Y1(), 0);
    }
    if (edited && event == TSelectionEvent::Change) {
      EXPECT_EQ(State(), left);
    }
    view->OnBeforeSelectionChange = nullptr;
    view->OnSelectionChanging = nullptr;
    view->OnSelectionChange = nullptr;
    form.reset();
    view = nullptr;
    proc = nullptr;
  }

  // A step of the view's own (a zoom, a scroll, a fit to the window, a paint), the handler of
  // one of its notices making the edit at its first call. The step goes on over what the
  // handler left: the view stays as the handler left it, and paints it whole afterwards.
  // Answers whether the notice came (and the edit was made).
  bool RunViewStep(bool legacyBitmap, const std::string& step, const std::string& notice, const std::string& edit) {
    MakeHistory(legacyBitmap, false);
    if (testing::Test::HasFatalFailure()) return false;
    if (step == "scroll") view->SetZoom(400);
    // The background is drawn only where the layers leave the buffer uncovered: zoomed out.
    const bool background = notice == "background";
    if (background) view->SetZoom(50);
    view->Paint();
    bool editing = false, edited = false;
    TViewState left;
    auto editHere = [&] {
      if (editing || edited) return;
      editing = true;
      Edit(edit);
      left = State();
      editing = false;
      edited = true;
    };
    if (notice == "change") view->OnViewChange = [&](vcl::TObject*, int32_t) { editHere(); };
    if (notice == "changing") view->OnViewChanging = [&](vcl::TObject*, int32_t, double) { editHere(); };
    if (notice == "paint") view->OnPaint = [&](vcl::TObject*) { editHere(); };
    if (notice == "canvas") view->OnDrawCanvas = [&](vcl::TObject*, vcl::TCanvas*, vcl::TRect) { editHere(); };
    if (notice == "back buffer") view->OnDrawBackBuffer = [&](vcl::TObject*) { editHere(); };
    if (notice == "background")
      view->OnDrawBackground = [&](vcl::TObject*, vcl::TCanvas*, vcl::TRect, bool&) { editHere(); };
    if (step == "zoom") {
      view->SetZoom(background ? 60 : 250);
    } else if (step == "scroll") {
      view->SetViewXY(100, 80);
    } else if (step == "fit") {
      view->SetAutoFit(true);
      view->Update();
    } else {
      view->Invalidate();
      view->Paint();
    }
    if (edited) {
      EXPECT_EQ(State(), left);
      view->OnViewChange = nullptr;
      view->OnViewChanging = nullptr;
      view->OnPaint = nullptr;
      view->OnDrawCanvas = nullptr;
      view->OnDrawBackBuffer = nullptr;
      view->OnDrawBackground = nullptr;
      view->Update();
      view->Paint();
      EXPECT_EQ(State(), left);
    }
    form.reset();
    view = nullptr;
    proc = nullptr;
    return edited;
  }

  // A gesture of the mouse the view answers with a notice: a click that zooms in or out, a move
  // over the selection or over its grip, a drag of the current layer. The notice's handler makes
  // the edit at its first call; the gesture goes on over what the handler left, and the view
  // stays as the handler left it and paints it whole. Answers whether the notice came.
  bool RunMouseNotice(bool legacyBitmap, const std::string& notice, const std::string& edit) {
    MakeHistory(legacyBitmap, false);
    if (testing::Test::HasFatalFailure()) return false;
    Settle();
    // Client points over the current layer's picture, its corner and its middle.
    TIELayer* layer = view->GetLayer(view->LayersCurrent());
    const POINT corner{layer->LayerToClientX(0), layer->LayerToClientY(0)};
    const POINT middle{layer->LayerToClientX(60), layer->LayerToClientY(45)};
    bool editing = false, edited = false;
    TViewState left;
    auto editHere = [&] {
      if (editing || edited) return;
      editing = true;
      Edit(edit);
      left = State();
      editing = false;
      edited = true;
    };
    if (notice == "zoom in" || notice == "zoom out") {
      view->SetMouseInteract(miZoom);
      auto onZoom = [&](vcl::TObject*, double&) { editHere(); };
      view->OnZoomIn = onZoom;
      view->OnZoomOut = onZoom;
      Click(middle.x, middle.y, 0, notice == "zoom out");
    } else if (notice == "in the selection" || notice == "in a grip") {
      view->SetMouseInteract(miSelect);
      view->SetSelectionBase(iesbBitmap);
      view->Select(0, 0, 120, 90);
      view->OnMouseInSel = [&](vcl::TObject*) { editHere(); };
      view->OnMouseInResizingGrip = [&](vcl::TObject*, int32_t) { editHere(); };
      const POINT at = notice == "in a grip" ? corner : middle;
      Send(WM_MOUSEMOVE, at.x, at.y);
      Send(WM_MOUSEMOVE, at.x + 1, at.y + 1);
    } else {
      view->SetMouseInteract(miMoveLayers);
      view->OnLayerNotify = [&](vcl::TObject*, int32_t, int32_t) { editHere(); };
      Drag({middle, {middle.x + 6, middle.y + 4}, {middle.x + 12, middle.y + 9}});
    }
    if (edited) {
      EXPECT_EQ(State(), left);
      view->OnZoomIn = nullptr;
      view->OnZoomOut = nullptr;
      view->OnMouseInSel = nullptr;
      view->OnMouseInResizingGrip = nullptr;
      view->OnLayerNotify = nullptr;
      Settle();
      EXPECT_EQ(State(), left);
    }
    form.reset();
    view = nullptr;
    proc = nullptr;
    return edited;
  }

  // A message of the view's own, or a key, the handler of the event it fires making the edit at
  // its first call: the progress and finish a worker posts, a graph's new frame and event
  // notices, and an arrow key pressed and let go (the control's key steps fire the special key
  // and the virtual key events before the key goes on to the view). What follows goes on over
  // what the handler left: the view stays as it left it, and paints it whole.
  void RunViewMessage(bool legacyBitmap, const std::string& message, const std::string& edit) {
    MakeHistory(legacyBitmap, false);
    if (testing::Test::HasFatalFailure()) return;
    Settle();
    bool editing = false, edited = false;
    TViewState left;
    auto editHere = [&] {
      if (editing || edited) return;
      editing = true;
      Edit(edit);
      left = State();
      editing = false;
      edited = true;
    };
    // The edit's own operations report through the same events: only the message's call edits.
    if (message == "progress") view->OnProgress = [&](vcl::TObject*, int32_t) { editHere(); };
    if (message == "finish") view->OnFinishWork = [&](vcl::TObject*) { editHere(); };
    if (message == "frame") view->OnDShowNewFrame = [&](vcl::TObject*) { editHere(); };
    if (message == "graph event") view->OnDShowEvent = [&](vcl::TObject*) { editHere(); };
    if (message == "special key") view->OnSpecialKey = [&](vcl::TObject*, WORD&, vcl::TShiftState, bool&) { editHere(); };
    if (message == "virtual key") view->OnVirtualKey = [&](vcl::TObject*, DWORD, DWORD, bool) { editHere(); };
    THandlerEditVideoGraph graph;
    const HWND window = view->Handle();
    const LPARAM fromGraph = reinterpret_cast<LPARAM>(static_cast<vcl::TObject*>(&graph));
    if (message == "progress") {
      PostMessageW(window, IEM_PROGRESS, 40, 0);
    } else if (message == "finish") {
      PostMessageW(window, IEM_FINISHWORK, 0, 0);
    } else if (message == "frame") {
      PostMessageW(window, IEM_DSHOW_NEWFRAME, 0, fromGraph);
    } else if (message == "graph event") {
      PostMessageW(window, IEM_DSHOW_EVENT, 0, fromGraph);
    } else {
      PostMessageW(window, WM_KEYDOWN, VK_LEFT, 0x014B0001);
      PostMessageW(window, WM_KEYUP, VK_LEFT, static_cast<LPARAM>(0xC14B0001u));
    }
    view_fixture::Pump();
    EXPECT_TRUE(edited) << "the " << message << " did not fire its event";
    if (edited) {
      EXPECT_EQ(State(), left);
      view->OnProgress = nullptr;
      view->OnFinishWork = nullptr;
      view->OnDShowNewFrame = nullptr;
      view->OnDShowEvent = nullptr;
      view->OnSpecialKey = nullptr;
      view->OnVirtualKey = nullptr;
      Settle();
      EXPECT_EQ(State(), left);
    }
    if (message == "frame") {
      EXPECT_TRUE(graph.handedBack) << "the frame's notice was not handed back";
    }
    form.reset();
    view = nullptr;
    proc = nullptr;
  }

  // An image an acquisition source hands over to the view's I/O object, or the parameters
  // preview the object is asked for; the object's handler (acquisition, previews) makes the
  // edit and leaves the image to the object. The view stays as the handler left it: what the
  // handler changed is not written over.
  void RunIOEvent(bool legacyBitmap, const std::string& event, const std::string& edit) {
    MakeHistory(legacyBitmap, false);
    if (testing::Test::HasFatalFailure()) return;
    TImageIO* io = view->GetIO();
    bool edited = false;
    TViewState left;
    auto editHere = [&] {
      if (edited) return;
      edited = true;
      Edit(edit);
      left = State();
    };
    if (event == "acquisition") {
      io->OnAcquireBitmap = [&](vcl::TObject*, TIEBitmap*, bool&) { editHere(); };
      const auto factory = IEAcquisitionFactories.Wia;
      IEAcquisitionFactories.Wia = [](TImageIO& target) {
        return std::unique_ptr<vcl::TObject>(new THandlerEditAcquisitionSource(target));
      };
      auto* source = dynamic_cast<THandlerEditAcquisitionSource*>(io->GetWia());
      IEAcquisitionFactories.Wia = factory;
      ASSERT_NE(source, nullptr);
      TIEBitmap acquired(44, 33, ie24RGB);
      acquired.Fill(200);
      source->Hand(&acquired);
    } else {
      io->OnDoPreviews = [&](vcl::TObject*, bool&) { editHere(); };
      io->DoPreviews(0);
    }
    EXPECT_TRUE(edited) << "the " << event << " did not fire its event";
    if (edited) {
      EXPECT_EQ(State(), left);
      Settle();
      EXPECT_EQ(State(), left);
    }
    io->OnAcquireBitmap = nullptr;
    io->OnDoPreviews = nullptr;
    form.reset();
    view = nullptr;
    proc = nullptr;
  }

  // A new empty grid on a form of its own, for the grid's rows; the form shown before goes.
  imaging::TImageMView* ShowGridForEdits() {
    form.reset();
    view = nullptr;
    proc = nullptr;
    SetCursorPos(0, 0);
    return dynamic_cast<imaging::TImageMView*>(
        ShowForm(vcl::TRect{20, 20, 580, 500}, "TImageMView", "Grid", 500, 400, ""));
  }

 protected:
  TImageProc* proc = nullptr;
  TestTempFolder folder_;
};

// Runs every operation on both pixel stores, with and without a selection, the handler making
// the edit at the row's call. `viewHandler` says whether the handler is the view's (forwarded to it by
// the processing object it made) or the processing object's own.
void DriveOperations(HandlerEdits& test, const std::string& edit, TReach reach, bool viewHandler) {
  // An operation's finish comes after everything it read: one pixel store for the whole picture
  // and the other for a selection show the edits there.
  const bool atTheEnd = reach == TReach::Finish || reach == TReach::FinishProgress || reach == TReach::ImageChange;
  for (bool legacyBitmap : {false, true}) {
    for (bool withSelection : {false, true}) {
      if (atTheEnd && legacyBitmap != withSelection) continue;
      for (const TOperation& operation : kOperations) {
        if (withSelection && !operation.keepsToTheSelection) continue;
        SCOPED_TRACE(std::string(operation.name) + (withSelection ? ", in a selection" : ", whole") +
                     (legacyBitmap ? ", platform bitmap" : ", own store"));
        test.RunOne(legacyBitmap, withSelection, operation, edit, reach, viewHandler);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

void DriveProcessingProgress(HandlerEdits& test, const TEditCase& c) {
  const std::string key = c.row.Key();
  if (key == "imaging/model/routines/progress_sink.h (file) event_")
    DriveOperations(test, c.edit, TReach::MidProgress, false);
  else if (key == "imaging/proc/image_proc.cpp TImageProc::DoFinishWork OnProgress")
    DriveOperations(test, c.edit, TReach::FinishProgress, false);
  else if (key == "imaging/proc/image_proc.cpp TImageProc::DoFinishWork OnFinishWork")
    DriveOperations(test, c.edit, TReach::Finish, false);
  else if (key == "imaging/view/image_view_services.cpp TImageView::GetProc OnProgress")
    DriveOperations(test, c.edit, TReach::MidProgress, true);
  else if (key == "imaging/view/image_view_services.cpp TImageView::GetProc OnFinishWork")
    DriveOperations(test, c.edit, TReach::Finish, true);
  else if (key == "imaging/view/image_view.cpp TImageView::ImageChange OnImageChange")
    DriveOperations(test, c.edit, TReach::ImageChange, false);
  else
    ADD_FAILURE() << "the processing driver does not reach " << key;
}

void DriveProcessingUndoSave(HandlerEdits& test, const TEditCase& c) {
  const std::string key = c.row.Key();
  if (key == "imaging/proc/image_proc_undo.cpp TImageProc::SaveSnapshot OnSaveUndo")
    DriveOperations(test, c.edit, TReach::SaveUndo, false);
  else if (key == "imaging/view/image_view_services.cpp TImageView::GetProc OnSaveUndo")
    DriveOperations(test, c.edit, TReach::SaveUndo, true);
  else
    ADD_FAILURE() << "the undo-save driver does not reach " << key;
}

// The formats whose codecs report in the middle of their work, loading and saving.
const char* const kFiles[] = {"edited.bmp", "edited.png", "edited.tif", "edited.jpg", "edited.gif"};

// Loads on both pixel stores; saves, which write a picture of their own, on one.
void DriveFiles(HandlerEdits& test, const std::string& edit, bool viewHandler) {
  for (bool legacyBitmap : {false, true}) {
    for (bool save : {false, true}) {
      if (save && legacyBitmap) continue;
      for (const char* file : kFiles) {
        SCOPED_TRACE(std::string(save ? "saving " : "loading ") + file +
                     (legacyBitmap ? ", platform bitmap" : ", own store"));
        test.RunFile(legacyBitmap, file, save, edit, viewHandler);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// The finish of a load or a save, the I/O object's own handler or the view's it forwards to.
void DriveImageIOFinish(HandlerEdits& test, const TEditCase& c) {
  const std::string key = c.row.Key();
  bool viewHandler;
  if (key == "imaging/io/image_io.cpp TImageIO::DoFinishWork OnFinishWork")
    viewHandler = false;
  else if (key == "imaging/view/image_view_services.cpp TImageView::GetIO OnFinishWork")
    viewHandler = true;
  else
    return ADD_FAILURE() << "the finish driver does not reach " << key;
  for (bool legacyBitmap : {false, true}) {
    for (bool save : {false, true}) {
      if (save && legacyBitmap) continue;
      for (const char* file : {"finished.bmp", "finished.png"}) {
        SCOPED_TRACE(std::string(save ? "saving " : "loading ") + file +
                     (legacyBitmap ? ", platform bitmap" : ", own store"));
        test.RunFile(legacyBitmap, file, save, c.edit, viewHandler, true);
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// The I/O object's events that hand over an image or ask for the parameters preview.
void DriveImageIOEvents(HandlerEdits& test, const TEditCase& c) {
  const std::string event = NameOfSite(c.row, {
      {"imaging/io/image_io.cpp TImageIO::DoAcquireBitmapEvent OnAcquireBitmap", "acquisition"},
      {"imaging/io/image_io_previews.cpp TImageIO::DoPreviews OnDoPreviews", "previews"},
  });
  if (event.empty()) return ADD_FAILURE() << "the I/O event driver does not reach " << c.row.Key();
  for (bool legacyBitmap : {false, true}) {
    SCOPED_TRACE(legacyBitmap ? "platform bitmap" : "own store");
    test.RunIOEvent(legacyBitmap, event, c.edit);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// The view's own messages and keys: a worker's progress and finish, a graph's notices, an
// arrow key.
void DriveViewMessages(HandlerEdits& test, const TEditCase& c) {
  const std::string message = NameOfSite(c.row, {
      {"imaging/view/image_view.cpp TImageView::Dispatch OnProgress", "progress"},
      {"imaging/view/image_view.cpp TImageView::Dispatch OnFinishWork", "finish"},
      {"imaging/view/image_view.cpp TImageView::Dispatch OnSpecialKey", "special key"},
      {"imaging/view/image_view.cpp TImageView::Dispatch OnVirtualKey", "virtual key"},
      {"imaging/view/image_view.cpp TImageView::VideoFrameNotice OnDShowNewFrame", "frame"},
      {"imaging/view/image_view.cpp TImageView::VideoEventNotice OnDShowEvent", "graph event"},
  });
  if (message.empty()) return ADD_FAILURE() << "the view-message driver does not reach " << c.row.Key();
  for (bool legacyBitmap : {false, true}) {
    SCOPED_TRACE(legacyBitmap ? "platform bitmap" : "own store");
    test.RunViewMessage(legacyBitmap, message, c.edit);
    if (testing::Test::HasFatalFailure()) return;
  }
}

void DriveGridAcquisition(HandlerEdits& test, const TEditCase& c) {
  grid_handler_edits::DriveAcquisition([&test] { return test.ShowGridForEdits(); }, c);
}

void DriveGridEvents(HandlerEdits& test, const TEditCase& c) {
  grid_handler_edits::DriveGridEvents([&test] { return test.ShowGridForEdits(); }, c);
}

void DriveImageIOProgress(HandlerEdits& test, const TEditCase& c) {
  const std::string key = c.row.Key();
  if (key == "imaging/io/image_io.cpp TImageIO::DoProgress OnProgress" ||
      key == "imaging/params/codec_progress.h (file) OnProgressCode")
    DriveFiles(test, c.edit, false);
  else if (key == "imaging/view/image_view_services.cpp TImageView::GetIO OnProgress")
    DriveFiles(test, c.edit, true);
  else
    ADD_FAILURE() << "the file driver does not reach " << key;
}

// The gestures that draw a selection: a rectangle, an ellipse, a lasso and the magic wand.
struct TGesture {
  const char* name;
  int32_t mode;
  std::vector<POINT> path;
};

void DriveViewSelection(HandlerEdits& test, const TEditCase& c) {
  const std::string key = c.row.Key();
  TSelectionEvent event;
  if (key == "imaging/view/image_view_selection.cpp TImageView::DoBeforeSelectionChange OnBeforeSelectionChange")
    event = TSelectionEvent::Before;
  else if (key == "imaging/view/image_view_selection.cpp TImageView::DoSelectionChanging OnSelectionChanging")
    event = TSelectionEvent::Changing;
  else if (key == "imaging/view/image_view_selection.cpp TImageView::DoSelectionChange OnSelectionChange")
    event = TSelectionEvent::Change;
  else
    return ADD_FAILURE() << "the selection driver does not reach " << key;
  const TGesture gestures[] = {
      {"rectangle", miSelect, {{60, 35}, {80, 50}, {100, 75}}},
      {"ellipse", miSelectCircle, {{100, 75}, {120, 85}}},
      {"lasso", miSelectLasso, {{60, 35}, {100, 35}, {100, 75}, {60, 75}}},
      {"magic wand", miSelectMagicWand, {{100, 75}}},
  };
  for (const TGesture& gesture : gestures) {
    SCOPED_TRACE(gesture.name);
    test.RunGesture(gesture.mode, gesture.path, c.edit, event);
    if (testing::Test::HasFatalFailure()) return;
  }
}

// The view's own steps whose notices a handler may answer with an edit: a zoom, a scroll, a
// fit to the window and a paint each fire the change, the changing notice or the paint's.
void DriveViewSteps(HandlerEdits& test, const TEditCase& c) {
  const std::string notice = NameOfSite(c.row, {
      {"imaging/view/image_view.cpp TImageView::ViewChange OnViewChange", "change"},
      {"imaging/view/image_view.cpp TImageView::ViewChanging OnViewChanging", "changing"},
      {"imaging/view/image_view_paint.cpp TImageView::Paint OnPaint", "paint"},
      {"imaging/view/image_view_paint.cpp TImageView::Paint OnDrawCanvas", "canvas"},
      {"imaging/view/image_view_paint.cpp TImageView::CopyBackBufferToCanvas OnDrawBackBuffer", "back buffer"},
      {"imaging/view/image_view_compositor.cpp TImageView::PaintBufferBackground OnDrawBackground", "background"},
  });
  if (notice.empty()) return ADD_FAILURE() << "the view-step driver does not reach " << c.row.Key();
  int32_t reached = 0;
  for (bool legacyBitmap : {false, true}) {
    for (const char* step : {"zoom", "scroll", "fit", "paint"}) {
      SCOPED_TRACE(std::string(step) + (legacyBitmap ? ", platform bitmap" : ", own store"));
      if (test.RunViewStep(legacyBitmap, step, notice, c.edit)) ++reached;
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  EXPECT_GT(reached, 0) << "no step fired the notice";
}

void DriveMouseNotices(HandlerEdits& test, const TEditCase& c) {
  const std::string notice = NameOfSite(c.row, {
      {"imaging/view/image_view.cpp TImageView::FireZoomIn OnZoomIn", "zoom in"},
      {"imaging/view/image_view.cpp TImageView::FireZoomOut OnZoomOut", "zoom out"},
      {"imaging/view/image_view.cpp TImageView::FireMouseInSel OnMouseInSel", "in the selection"},
      {"imaging/view/image_view.cpp TImageView::FireMouseInResizingGrip OnMouseInResizingGrip", "in a grip"},
      {"imaging/view/image_view.cpp TImageView::LayerNotify OnLayerNotify", "layer"},
  });
  if (notice.empty()) return ADD_FAILURE() << "the mouse driver does not reach " << c.row.Key();
  int32_t reached = 0;
  for (bool legacyBitmap : {false, true}) {
    SCOPED_TRACE(legacyBitmap ? "platform bitmap" : "own store");
    if (test.RunMouseNotice(legacyBitmap, notice, c.edit)) ++reached;
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(reached, 2) << "the gesture did not fire the notice";
}

using TDriver = void (*)(HandlerEdits&, const TEditCase&);

struct TFamily {
  const char* name;
  TDriver drive;
};

// The families of call sites this test drives (the table's "driver:" column names one).
const TFamily kFamilies[] = {
    {"processing progress", DriveProcessingProgress},
    {"processing undo save", DriveProcessingUndoSave},
    {"image io progress", DriveImageIOProgress},
    {"view selection", DriveViewSelection},
    {"view steps", DriveViewSteps},
    {"view mouse", DriveMouseNotices},
    {"view messages", DriveViewMessages},
    {"image io finish", DriveImageIOFinish},
    {"image io events", DriveImageIOEvents},
    {"grid acquisition", DriveGridAcquisition},
    {"grid events", DriveGridEvents},
};

std::vector<std::string> FamilyNames() {
  std::vector<std::string> names;
  for (const TFamily& family : kFamilies) names.push_back(family.name);
  return names;
}

}  // namespace

TEST_P(HandlerEdits, TheEditIsKeptAndTheOperationEndsAtTheCallOrGoesOnOverTheNewState) {
  const TEditCase& c = GetParam();
  SCOPED_TRACE(c.row.file + " " + c.row.function + " " + c.row.event + ", the handler's edit: " + c.edit);
  const auto family = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                   [&](const TFamily& f) { return c.row.family == f.name; });
  ASSERT_NE(family, std::end(kFamilies)) << "no driver of the family \"" << c.row.family << "\"";
  family->drive(*this, c);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, HandlerEdits, testing::ValuesIn(handler_edits::DrivenCases(__FILE__, FamilyNames())),
                         handler_edits::CaseName);

// The table is read, and the rows with edits that no driver here reaches say why: they are
// listed, so that a reader of the run sees what this test leaves to others.
TEST(HandlerEditRows, EveryRowWithEditsHasADriverOrSaysWhyNot) {
  const std::vector<TEditRow> rows = handler_edits::RowsWithEdits(__FILE__);
  ASSERT_FALSE(rows.empty()) << "the table of handler call sites was not read";
  ASSERT_FALSE(handler_edits::DrivenCases(__FILE__, FamilyNames()).empty());
  std::ostringstream undriven;
  for (const TEditRow& row : rows) {
    if (!row.family.empty()) continue;
    EXPECT_TRUE(row.driverColumn.rfind("no driver: ", 0) == 0 || row.driverColumn.rfind("edit test: ", 0) == 0)
        << row.file << " " << row.function << " " << row.event << ": " << row.driverColumn;
    undriven << "  " << row.file << " " << row.function << " " << row.event << ": " << row.driverColumn << "\n";
  }
  std::cout << "Rows with edits this test does not drive:\n" << undriven.str();
}
