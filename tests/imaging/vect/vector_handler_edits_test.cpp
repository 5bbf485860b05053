// Handlers of the vector layer's events that change what they are handed, one case per row of
// the table of handler call sites (tests/support/handler_call_sites.txt) whose driver is the
// vector gestures, and per edit its row lists: remove the objects, undo, change the draw mode.
// The gestures of a user run in turn (a box drawn, a box hovered, clicked and dragged, the layer
// painted), the row's event answered by a handler that makes the edit at its first call. The
// step that fired it ends there or goes on over what exists: nothing freed is touched (freed
// memory poisoned, these cases again on the guarded heap), the selection names only objects that
// exist, a mode the handler chose stays and objects it removed do not come back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/handler_edit_table.h"

using namespace imaging;
using handler_edits::TEditCase;

namespace {

// What a handler left of the vector layer.
struct TVectorState {
  int32_t objects = -1, selected = -1, undo = -1;
  TIEVectMouseModes mode = 0;

  bool operator==(const TVectorState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TVectorState& s) {
  return out << s.objects << " objects, " << s.selected << " selected, " << s.undo << " undo entries, mode "
             << s.mode;
}

// The steps of the gestures, in the order they run: a box drawn, then the solid box made before
// them hovered, clicked and dragged, and the layer painted.
enum class TStep { Draw, Hover, Click, Drag, Paint };

const char* NameOf(TStep step) {
  switch (step) {
    case TStep::Draw: return "drawing a box";
    case TStep::Hover: return "hovering over a box";
    case TStep::Click: return "clicking it";
    case TStep::Drag: return "dragging it";
    case TStep::Paint: return "painting";
  }
  return "";
}

class VectorHandlerEdits : public vect_test::VectWindow, public testing::WithParamInterface<TEditCase> {
 protected:
  TVectorState State() {
    return {view->ObjectsCount(), view->SelObjectsCount(), view->ObjUndoCount(), view->MouseInteractVt()};
  }

  void Edit(const std::string& edit) {
    if (edit == "remove the objects") {
      view->RemoveAllObjects();
      EXPECT_EQ(view->ObjectsCount(), 0);
    } else if (edit == "undo") {
      view->ObjUndo();
    } else if (edit == "change the draw mode") {
      view->SetMouseInteractVt(vmDrawEllipse);
    } else {
      ADD_FAILURE() << "the vector handler-edit test makes no edit \"" << edit << "\": teach it, or fix the table";
    }
  }

  // Installs `handler` on the row's event; false for an event this driver does not reach.
  bool Install(const std::string& key, const std::function<void()>& handler) {
    if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoNewObject OnNewObject")
      view->OnNewObject = [handler](vcl::TObject*, int32_t) { handler(); };
    else if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoSelectObject OnSelectObject")
      view->OnSelectObject = [handler](vcl::TObject*) { handler(); };
    else if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoVectorialChanged OnVectorialChanged" ||
             key == "imaging/vect/image_vect_objects.cpp TImageVect::DoVectorialChangedOnce OnVectorialChanged")
      view->OnVectorialChanged = [handler](vcl::TObject*) { handler(); };
    else if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoObjectClick OnObjectClick")
      view->OnObjectClick = [handler](vcl::TObject*, int32_t) { handler(); };
    else if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoObjectMoveResize OnObjectMoveResize")
      view->OnObjectMoveResize = [handler](vcl::TObject*, int32_t, int32_t, int32_t&, int32_t&) { handler(); };
    else if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoObjectOver OnObjectOver")
      view->OnObjectOver = [handler](vcl::TObject*, int32_t) { handler(); };
    else if (key == "imaging/vect/image_vect_objects.cpp TImageVect::DoUserSelectObject OnUserSelectObject")
      view->OnUserSelectObject = [handler](vcl::TObject*, int32_t) { handler(); };
    else if (key == "imaging/vect/image_vect_undo.cpp TImageVect::PushObjUndo OnSaveUndo")
      view->OnSaveUndo = [handler](vcl::TObject*, TIEUndoSource) { handler(); };
    else if (key == "imaging/vect/image_vect_draw.cpp TImageVect::DrawObject OnBeforeDrawObject")
      view->OnBeforeDrawObject = [handler](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) {
        handler();
      };
    else if (key == "imaging/vect/image_vect_draw.cpp TImageVect::DrawObject OnAfterDrawObject")
      view->OnAfterDrawObject = [handler](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) {
        handler();
      };
    else
      return false;
    return true;
  }

  void Run(TStep step) {
    switch (step) {
      case TStep::Draw:
        view->SetMouseInteractVt(vmDrawBox);
        Drag(20, 20, 80, 60);
        break;
      case TStep::Hover:
        view->SetMouseInteractVt(vmSelectObjects);
        view->UnSelAllObjects();
        SendMessageA(view->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(140, 105));
        SendMessageA(view->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(142, 107));
        vect_test::Pump();
        break;
      case TStep::Click:
        view->SetMouseInteractVt(vmSelectObjects);
        view->UnSelAllObjects();
        Click(140, 105);
        break;
      case TStep::Drag:
        view->SetMouseInteractVt(vmSelectObjects);
        Drag(140, 105, 150, 112);
        break;
      case TStep::Paint:
        view->Invalidate();
        UpdateWindow(view->Handle());
        break;
    }
  }
};

}  // namespace

TEST_P(VectorHandlerEdits, TheEditIsKeptAndTheGestureEndsAtTheCallOrGoesOnOverWhatExists) {
  const TEditCase& c = GetParam();
  SCOPED_TRACE(c.row.Key() + ", the handler's edit: " + c.edit);
  MakeView();
  view->SetObjAutoUndo(true);
  view->SetObjUndoLimit(4);
  // Objects and an undo entry before the gestures, for an undo to go back to.
  view->AddNewObject(vect_test::SolidObjectRecord(view, {120, 90, 160, 120}));
  view->SaveObjUndo();
  bool editing = false, edited = false;
  TVectorState left;
  auto handler = [&] {
    if (editing || edited) return;
    editing = true;
    Edit(c.edit);
    left = State();
    editing = false;
    edited = true;
  };
  ASSERT_TRUE(Install(c.row.Key(), handler)) << "the vector driver does not reach " << c.row.Key();
  for (TStep step : {TStep::Draw, TStep::Hover, TStep::Click, TStep::Drag, TStep::Paint}) {
    SCOPED_TRACE(NameOf(step));
    Run(step);
    for (int32_t i = 0; i < view->SelObjectsCount(); ++i)
      EXPECT_NE(view->GetObjectRecord(view->SelObjects(i)), nullptr) << "a selected object that is gone";
    if (!edited) continue;
    // The step that fired the event ended there or went on over what the handler left: a mode
    // the handler chose stays, and objects it removed do not come back (a drawing that goes on
    // adds its own box).
    const TVectorState now = State();
    if (c.edit == "change the draw mode") {
      EXPECT_EQ(now.mode, left.mode) << now;
    }
    if (c.edit == "remove the objects") {
      EXPECT_LE(now.objects, left.objects + (step == TStep::Draw ? 1 : 0)) << now;
    }
    break;
  }
  EXPECT_TRUE(edited) << "no gesture fired the event";
  view->Invalidate();
  vect_test::Pump();
}

INSTANTIATE_TEST_SUITE_P(EveryRow, VectorHandlerEdits,
                         testing::ValuesIn(handler_edits::DrivenCases(__FILE__, {"vector gestures"})),
                         handler_edits::CaseName);
