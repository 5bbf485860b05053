// Handlers that edit the object list from inside the vector layer's own work: the drawing events,
// the move/resize event of a drag and the user's deselection. The work that raised the event ends
// (or goes on over what exists), nothing freed is touched, and the selection holds only objects
// that exist. Freed memory is poisoned as in every test program; the refill rows give the freed
// records' memory to new objects, so that a write through a stale record shows in them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/vect/image_vect.h"
#include "imaging/view/image_view.h"
#include "tests/imaging/vect/vect_fixture.h"

using namespace imaging;
using namespace vect_test;

namespace {

// Adds a filled box and returns its handle; with `shadowed` it also turns on a soft shadow (offset
// 4, radius 3, intensity 60), so each drawing case runs once with the shadow pass and once
// without.
int32_t AddEditedBox(TImageVect* view, RECT box, bool shadowed = false) {
  TIEVectorObject record = SolidObjectRecord(view, box);
  if (shadowed) {
    record.SoftShadow.Enabled = 1;
    record.SoftShadow.OffsetX = record.SoftShadow.OffsetY = 4;
    record.SoftShadow.Radius = 3;
    record.SoftShadow.Intensity = 60;
  }
  return view->AddNewObject(record);
}

// Adds a line from the template: `left` and `top` give its first end, `right` and `bottom` its
// second.
int32_t AddEditedLine(TImageVect* view, RECT ends) {
  TIEVectorObject record = view->Template();
  record.Kind = vkLine;
  record.X1 = ends.left, record.Y1 = ends.top, record.X2 = ends.right, record.Y2 = ends.bottom;
  return view->AddNewObject(record);
}

// The objects a refilling handler adds: three boxes far from the ones it removed.
constexpr RECT kRefilled[] = {{5, 110, 25, 130}, {30, 110, 50, 130}, {55, 110, 75, 130}};

// Adds the three boxes of kRefilled in order. ExpectRefilledUntouched reads them back as handles 0
// to 2, so each handler calls this right after RemoveAllObjects, on an empty list.
void Refill(TImageVect* view) {
  for (const RECT& box : kRefilled) AddEditedBox(view, box);
}

// Each refilled object kept the place its handler gave it.
void ExpectRefilledUntouched(TImageVect* view) {
  // Exactly the three refilled objects must remain. A write through a freed record would land in
  // their reused memory and shift a corner away from kRefilled.
  ASSERT_EQ(view->ObjectsCount(), 3);
  for (int32_t h = 0; h < 3; ++h) {
    const TIEVectorObject* r = view->GetObjectRecord(h);
    EXPECT_EQ(r->X1, kRefilled[h].left) << h;
    EXPECT_EQ(r->Y1, kRefilled[h].top) << h;
    EXPECT_EQ(r->X2, kRefilled[h].right) << h;
    EXPECT_EQ(r->Y2, kRefilled[h].bottom) << h;
  }
}

// The edit a drawing handler makes: remove the object being drawn (by clearing and re-adding the
// second box), clear all, clear and add three, or add 40 boxes and keep both originals.
enum class DrawEdit { RemoveDrawn, Clear, ClearAndRefill, Add40 };
// Each drawing case runs through the view's own paint and through DrawObjectsToBitmap.
enum class DrawWay { ViewPaint, ToBitmap };

using ObjectEventEdits = VectWindow;

// Runs 4 edits × before/after event × 2 ways of drawing × shadow or not, which makes 32 cases,
// each starting from the same two boxes.
TEST_F(ObjectEventEdits, ADrawingEventThatEditsTheObjectsEndsTheDrawingOrGoesOnOverWhatExists) {
  MakeView();
  constexpr RECT kFirst{10, 10, 50, 40}, kSecond{60, 20, 120, 80};
  struct Row {
    const char* name;
    DrawEdit edit;
    int32_t objectsAfter;
  };
  // objectsAfter is what the list holds once drawing stops. Removing the drawn object leaves 1
  // (the re-added second box), clear leaves 0, refill leaves 3, and add 40 leaves 2 + 40 = 42.
  const Row rows[] = {{"remove the drawn object", DrawEdit::RemoveDrawn, 1},
                      {"clear", DrawEdit::Clear, 0},
                      {"clear and refill", DrawEdit::ClearAndRefill, 3},
                      {"add 40", DrawEdit::Add40, 42}};
  for (const Row& row : rows)
    for (bool afterEvent : {false, true})
      for (DrawWay way : {DrawWay::ViewPaint, DrawWay::ToBitmap})
        for (bool shadowed : {false, true}) {
          SCOPED_TRACE(std::string(row.name) + (afterEvent ? ", after drawing" : ", before drawing") +
                       (way == DrawWay::ViewPaint ? ", view paint" : ", into a bitmap") +
                       (shadowed ? ", soft shadow" : ", plain"));
          // The previous case's lambdas capture that case's locals by reference, so they are
          // detached before RemoveAllObjects or a paint can raise them.
          view->OnBeforeDrawObject = nullptr;
          view->OnAfterDrawObject = nullptr;
          view->RemoveAllObjects();
          AddEditedBox(view, kFirst, shadowed);
          AddEditedBox(view, kSecond, shadowed);
          // The boxes are painted and the queue drained before the handlers are set, so the
          // drawing recorded below is the one started on purpose.
          view->Update();
          Pump();

          bool edited = false;
          bool recording = true;
          int32_t eventsAfterEdit = 0;
          std::vector<int32_t> drawnHandles;  // the objects whose drawing began (colour pass)
          // `edited` is set before the list changes, so any draw event raised during or after the
          // edit counts in eventsAfterEdit.
          auto edit = [&] {
            edited = true;
            switch (row.edit) {
              case DrawEdit::RemoveDrawn:
                // The layer removes objects all at once: the others come back as new objects.
                view->RemoveAllObjects();
                AddEditedBox(view, kSecond, shadowed);
                break;
              case DrawEdit::Clear: view->RemoveAllObjects(); break;
              case DrawEdit::ClearAndRefill:
                view->RemoveAllObjects();
                Refill(view);
                break;
              case DrawEdit::Add40:
                for (int32_t i = 0; i < 40; ++i) AddEditedBox(view, {70 + i, 90, 80 + i, 100});
                break;
            }
          };
          // Records the colour pass only (alpha false) and edits once, at handle 0's before or
          // after event as `afterEvent` chooses. For example, with afterEvent false the edit
          // happens before box 0 is drawn at all.
          auto handler = [&](bool isAfter, int32_t hobj, bool alpha) {
            if (!recording) return;
            if (edited) ++eventsAfterEdit;
            if (!isAfter && !alpha) drawnHandles.push_back(hobj);
            if (!edited && isAfter == afterEvent && hobj == 0) edit();
          };
          view->OnBeforeDrawObject = [&](vcl::TObject*, int32_t hobj, vcl::TBitmap*, vcl::TRect, bool alpha, bool&) {
            handler(false, hobj, alpha);
          };
          view->OnAfterDrawObject = [&](vcl::TObject*, int32_t hobj, vcl::TBitmap*, vcl::TRect, bool alpha, bool&) {
            handler(true, hobj, alpha);
          };
          if (way == DrawWay::ViewPaint) {
            view->Update();
            view->Repaint();
          } else {
            auto picture = WhiteBitmap(200, 150);
            view->DrawObjectsToBitmap(picture.get(), true);
          }
          // Stops recording, so the paints below (the next composition and PaintInEveryWay) add
          // nothing to drawnHandles or eventsAfterEdit.
          recording = false;
          ASSERT_TRUE(edited);
          EXPECT_EQ(view->ObjectsCount(), row.objectsAfter);
          // Adding objects removes nothing, so the drawing that began with handles 0 and 1
          // finishes both.
          if (row.edit == DrawEdit::Add40) {
            // Both objects the drawing began with are drawn; the added ones wait for the next.
            EXPECT_EQ(drawnHandles, (std::vector<int32_t>{0, 1}));
          } else {
            // Every other edit removes object 0 while it is being drawn, so object 1 is never
            // started and no event follows the edit.
            EXPECT_EQ(drawnHandles, std::vector<int32_t>{0});
            EXPECT_EQ(eventsAfterEdit, 0) << "the drawing of the removed object and the pass end";
          }
          if (row.edit == DrawEdit::ClearAndRefill) ExpectRefilledUntouched(view);
          // No box was ever selected, and no edit may leave a selection behind.
          EXPECT_EQ(view->SelObjectsCount(), 0);
          // Only a view paint that was cut short needs a new composition; counting
          // OnDrawBackBuffer during one Pump shows that it happened.
          if (way == DrawWay::ViewPaint && row.edit != DrawEdit::Add40) {
            // The next paint composes what is left instead of showing the drawing cut short.
            int32_t composed = 0;
            view->OnDrawBackBuffer = [&](vcl::TObject*) { ++composed; };
            Pump();
            view->OnDrawBackBuffer = nullptr;
            EXPECT_GE(composed, 1);
          }
          // What is left draws as usual.
          view->OnBeforeDrawObject = nullptr;
          view->OnAfterDrawObject = nullptr;
          // The remaining objects (or none) go through every drawing path with no handler
          // attached.
          PaintInEveryWay(view);
          Pump();
        }
}

// Two selected boxes (or a line and a box) and a drag whose move/resize handler removes every
// object, or removes them and adds three others.
TEST_F(ObjectEventEdits, AMoveResizeHandlerThatRemovesTheObjectsEndsTheDrag) {
  MakeView();
  // Selection mode, in which dragging a selected object moves it and dragging its grip resizes it.
  view->SetMouseInteractVt(vmSelectObjects);
  enum class Gesture { BodyDrag, GripResize, CtrlLineEnd };
  struct Row {
    const char* name;
    Gesture gesture;
    POINT from, to;
  };
  // The body drag starts inside the second box {110, 60, 150, 100}. The grip resize starts at that
  // box's corner (150, 100). The line-end drag starts at the line's second end (100, 20).
  const Row rows[] = {{"body drag", Gesture::BodyDrag, {130, 70}, {150, 90}},
                      {"grip resize", Gesture::GripResize, {150, 100}, {170, 120}},
                      // Close to horizontal: with Ctrl the dragged end snaps onto y = 20.
                      {"Ctrl-drag of a line end", Gesture::CtrlLineEnd, {100, 20}, {140, 28}}};
  for (const Row& row : rows)
    for (bool refill : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (refill ? ", clear and refill" : ", clear"));
      // The handler is detached before RemoveAllObjects, for the same reason as in the drawing
      // test.
      view->OnObjectMoveResize = nullptr;
      view->RemoveAllObjects();
      if (row.gesture == Gesture::CtrlLineEnd) {
        view->SelObject(AddEditedLine(view, {20, 20, 100, 20}));  // first in the selection
        view->SelObject(AddEditedBox(view, {110, 60, 150, 100}));
      } else {
        view->SelObject(AddEditedBox(view, {20, 20, 60, 50}));
        view->SelObject(AddEditedBox(view, {110, 60, 150, 100}));
      }
      // Two objects are selected, so an unchecked loop over the selection would move a second,
      // removed one after the handler.
      ASSERT_EQ(view->SelObjectsCount(), 2);
      Pump();
      struct Call {
        int32_t hobj, grip, dx, dy;
      };
      std::vector<Call> calls;
      // Records the offsets as the layer passed them, before the handler clears the list, and then
      // removes everything (and refills).
      view->OnObjectMoveResize = [&](vcl::TObject*, int32_t hobj, int32_t grip, int32_t& dx, int32_t& dy) {
        calls.push_back({hobj, grip, dx, dy});
        view->RemoveAllObjects();
        if (refill) Refill(view);
      };
      Drag(row.from.x, row.from.y, row.to.x, row.to.y, row.gesture == Gesture::CtrlLineEnd ? kCtrl : kNone);
      // Exactly one call, even though two objects were selected: the drag stops at the first
      // object it moved.
      ASSERT_EQ(calls.size(), 1u) << "the drag ends with the objects it moved";
      switch (row.gesture) {
        // A body drag and a grip resize report different grip values to the handler.
        case Gesture::BodyDrag: EXPECT_EQ(calls[0].grip, 3); break;
        case Gesture::GripResize: EXPECT_EQ(calls[0].grip, 2); break;
        case Gesture::CtrlLineEnd:
          // The mouse went 10 right and 2 down; only the snapping branch reports no vertical move.
          EXPECT_EQ(calls[0].grip, 2);
          EXPECT_EQ(calls[0].dx, 10);
          EXPECT_EQ(calls[0].dy, 0) << "the Ctrl-drag of a line end took its own branch";
          break;
      }
      EXPECT_EQ(calls[0].hobj, 0) << "the first selected object moves first";
      EXPECT_EQ(view->SelObjectsCount(), 0);
      if (refill)
        ExpectRefilledUntouched(view);
      else
        EXPECT_EQ(view->ObjectsCount(), 0);
      // The next drag starts afresh and moves an object as usual.
      view->OnObjectMoveResize = nullptr;
      // A single box at {20, 20, 60, 50} dragged from (40, 35) to (50, 45) moves by 10 and 10, so
      // X1 goes from 20 to 30 and Y1 from 20 to 30.
      view->RemoveAllObjects();
      view->SelObject(AddEditedBox(view, {20, 20, 60, 50}));
      Drag(40, 35, 50, 45);
      const TIEVectorObject* moved = view->GetObjectRecord(0);
      EXPECT_EQ(moved->X1, 30);
      EXPECT_EQ(moved->Y1, 30);
    }
}

// A click on one of two selected boxes, without Shift, deselects the other; its handler removes
// the objects, or removes them and adds three others. A double click on a text does the same
// before its editor opens.
TEST_F(ObjectEventEdits, ADeselectHandlerThatRemovesTheObjectsLeavesOnlyExistingObjectsSelected) {
  MakeView();
  view->SetMouseInteractVt(vmSelectObjects);
  struct Row {
    const char* name;
    bool refill, doubleClickText, selectOnPress;
  };
  // Each kind of click runs with clearing and refilling. The select-on-press rows raise the
  // deselection at the press instead of at the release.
  const Row rows[] = {{"click, clear", false, false, false},
                      {"click, clear and refill", true, false, false},
                      {"click at the press, clear", false, false, true},
                      {"click at the press, clear and refill", true, false, true},
                      {"double click on a text, clear", false, true, false},
                      {"double click on a text, clear and refill", true, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    view->OnUserDeselectObject = nullptr;
    view->OnUserSelectObject = nullptr;
    view->RemoveAllObjects();
    view->SetSelectOnMouseDown(row.selectOnPress);
    // The first box is selected as handle 0; it is the one the click deselects.
    view->SelObject(AddEditedBox(view, {20, 20, 60, 50}));
    // For the double-click rows, the second selected object is a text at {110, 60, 170, 90}
    // instead of a box.
    if (row.doubleClickText) {
      TIEVectorObject text = view->Template();
      text.Kind = vkText;
      text.Text = "Note";
      text.X1 = 110, text.Y1 = 60, text.X2 = 170, text.Y2 = 90;
      view->SelObject(view->AddNewObject(text));
    } else {
      view->SelObject(AddEditedBox(view, {110, 60, 150, 100}));
    }
    ASSERT_EQ(view->SelObjectsCount(), 2);
    Pump();
    std::vector<int32_t> deselected, selected;
    // Records the deselected handle, then clears (and refills) from inside the deselection.
    view->OnUserDeselectObject = [&](vcl::TObject*, int32_t hobj) {
      deselected.push_back(hobj);
      view->RemoveAllObjects();
      if (row.refill) Refill(view);
    };
    view->OnUserSelectObject = [&](vcl::TObject*, int32_t hobj) { selected.push_back(hobj); };
    // The double click is sent as a raw message at (140, 75), inside the text. The plain click at
    // (130, 80) falls inside the second box.
    if (row.doubleClickText) {
      SendMessageA(view->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(140, 75));
      SendMessageA(view->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(140, 75));
      Pump();
    } else {
      Click(130, 80);
    }
    // Only handle 0 is deselected, and only once. After the removal nothing else is deselected or
    // selected.
    EXPECT_EQ(deselected, std::vector<int32_t>{0});
    EXPECT_TRUE(selected.empty()) << "the clicked object is gone: nothing is selected in its place";
    EXPECT_EQ(view->SelObjectsCount(), 0);
    EXPECT_EQ(view->ObjectsCount(), row.refill ? 3 : 0);
    // Checks that any handle still selected is below the object count; with the expected empty
    // selection the loop does not run.
    for (int32_t i = 0; i < view->SelObjectsCount(); ++i) EXPECT_LT(view->SelObjects(i), view->ObjectsCount());
    EXPECT_FALSE(view->IsTextEditing());
  }
}

}  // namespace

namespace {

// The events raised inside a gesture, a creation, a measure or a text editor, each with a
// handler that removes every object (or removes them and adds three others) the first time it
// fires: the work that raised it ends, the objects the handler left stay as it left them, nothing
// is selected or edited, and no event names an object after the edit.
enum class InnerEvent {
  // Each enumerator names the event whose handler makes the edit; the setup and the action for
  // each are chosen in the switches below.
  ChangeAtBodyDrag,
  ChangeAtPolylinePointDrag,
  ChangeAtPolylinePointRemoval,
  ChangeAtPolylinePointInsertion,
  ChangeAtCreation,
  SelectAtCreation,
  NewObjectAtCreation,
  DragLengthEnd,
  MeasureHint,
  RulerMeasureInViewPaint,
  RulerMeasureIntoABitmap,
  DeactivateAtReopen,
  MemoCursorMovedByKey,
  TextKeyDown,
};

// Runs every inner event once with a plain clear and once with clear and refill, starting each
// from an empty list in selection mode.
TEST_F(ObjectEventEdits, AnEventInsideAGestureACreationOrAnEditorThatRemovesTheObjectsEndsIt) {
  MakeView();
  const struct {
    const char* name;
    InnerEvent event;
  } rows[] = {
      {"change event at a body drag", InnerEvent::ChangeAtBodyDrag},
      {"change event at a polyline point drag", InnerEvent::ChangeAtPolylinePointDrag},
      {"change event at a polyline point's removal", InnerEvent::ChangeAtPolylinePointRemoval},
      {"change event at a polyline point's insertion", InnerEvent::ChangeAtPolylinePointInsertion},
      {"change event at a box's creation", InnerEvent::ChangeAtCreation},
      {"select event at a box's creation", InnerEvent::SelectAtCreation},
      {"new-object event at a box's creation", InnerEvent::NewObjectAtCreation},
      {"end of a length drag", InnerEvent::DragLengthEnd},
      {"measure hint of a length drag", InnerEvent::MeasureHint},
      {"a ruler's measure, view paint", InnerEvent::RulerMeasureInViewPaint},
      {"a ruler's measure, into a bitmap", InnerEvent::RulerMeasureIntoABitmap},
      {"closing one text's editor to open another's", InnerEvent::DeactivateAtReopen},
      {"a memo editor's caret moved by a key", InnerEvent::MemoCursorMovedByKey},
      {"a text editor's key", InnerEvent::TextKeyDown},
  };
  // Detaches every handler any row sets, including the two counting ones. It runs before setup and
  // after the action, so no lambda outlives the locals it captures.
  auto clearHandlers = [&] {
    view->OnVectorialChanged = nullptr;
    view->OnSelectObject = nullptr;
    view->OnNewObject = nullptr;
    view->OnDragLenEnd = nullptr;
    view->OnMeasureHint = nullptr;
    view->OnPresentMeasure = nullptr;
    view->OnDeactivateTextEdit = nullptr;
    view->OnTextEditCursorMoved = nullptr;
    view->OnTextKeyDown = nullptr;
    view->OnObjectMoveResize = nullptr;
    view->OnAfterDrawObject = nullptr;
  };
  auto addText = [&](TIEVectorKind kind, RECT box) {
    TIEVectorObject text = view->Template();
    text.Kind = kind;
    text.Text = "Note";
    text.X1 = box.left, text.Y1 = box.top, text.X2 = box.right, text.Y2 = box.bottom;
    return view->AddNewObject(text);
  };
  for (const auto& row : rows)
    for (bool refill : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (refill ? ", clear and refill" : ", clear"));
      clearHandlers();
      // Ends any gesture or text editor left open by the previous row before its objects are
      // removed.
      view->CancelInteraction();
      view->RemoveAllObjects();
      view->SetMouseInteractVt(vmSelectObjects);
      switch (row.event) {
        case InnerEvent::ChangeAtBodyDrag:
          view->SelObject(AddEditedBox(view, {20, 20, 60, 50}));
          view->SelObject(AddEditedBox(view, {110, 60, 150, 100}));
          break;
        case InnerEvent::ChangeAtPolylinePointDrag:
        case InnerEvent::ChangeAtPolylinePointRemoval:
        case InnerEvent::ChangeAtPolylinePointInsertion: {
          TIEVectorObject polyline = view->Template();
          polyline.Kind = vkPolyline;
          polyline.X1 = polyline.Y1 = 1000000;
          polyline.X2 = polyline.Y2 = -1000000;
          const int32_t hobj = view->AddNewObject(polyline);
          // The points (20, 20), (100, 20) and (100, 100): the drag starts at the third, the
          // Ctrl-click removes the second, and the click at (60, 20) lands on the first segment to
          // insert a point.
          for (POINT p : {POINT{20, 20}, POINT{100, 20}, POINT{100, 100}}) view->AddPolylinePoint(hobj, p.x, p.y);
          view->SelObject(hobj);
          view->SetMouseInteractVt(vmEditPolyline);
          break;
        }
        case InnerEvent::ChangeAtCreation:
        case InnerEvent::SelectAtCreation:
        case InnerEvent::NewObjectAtCreation:
          // A box away from the drawn one, at {150, 10, 190, 40}, gives the handler an existing
          // object to remove while the new box is being created from (10, 10) to (60, 40).
          AddEditedBox(view, {150, 10, 190, 40});
          view->SetMouseInteractVt(vmDrawBox);
          break;
        case InnerEvent::DragLengthEnd:
        case InnerEvent::MeasureHint:
          AddEditedBox(view, {150, 10, 190, 40});
          // The box again gives the measuring handler something to remove; the length drag from
          // (20, 20) to (80, 60) creates nothing.
          view->SetMouseInteractVt(vmMeasureLength);
          break;
        case InnerEvent::RulerMeasureInViewPaint:
        case InnerEvent::RulerMeasureIntoABitmap: {
          TIEVectorObject ruler = view->Template();
          ruler.Kind = vkRuler;
          // A ruler of type 2 writes its length centred; the box beside it is one more object for
          // the handler to remove.
          ruler.RulerType = 2;
          ruler.X1 = 20, ruler.Y1 = 40, ruler.X2 = 160, ruler.Y2 = 40;
          view->AddNewObject(ruler);
          AddEditedBox(view, {150, 100, 190, 140});
          break;
        }
        case InnerEvent::DeactivateAtReopen:
          addText(vkText, {20, 20, 80, 40});
          addText(vkText, {20, 60, 80, 80});
          // The first text's editor is opened now, so that opening the second below has to close
          // it.
          view->ActivateTextEdit(0);
          break;
        case InnerEvent::MemoCursorMovedByKey:
          addText(vkMemo, {20, 20, 120, 80});
          view->ActivateTextEdit(0);
          break;
        case InnerEvent::TextKeyDown:
          addText(vkText, {20, 20, 80, 40});
          view->ActivateTextEdit(0);
          break;
      }
      view->Update();
      Pump();

      // `edits` counts the handler's calls. `namedAfterEdit` counts events that name an object
      // after the edit, which the test expects to stay at 0.
      int32_t edits = 0, namedAfterEdit = 0;
      bool rulerDrawing = false;  // the drawing that raised a ruler's measure, not the paints after it
      auto edit = [&] {
        if (edits++) return;  // the removal raises the change event once more
        view->RemoveAllObjects();
        if (refill) Refill(view);
      };
      // Any move or resize reported after the edit would name a removed object.
      view->OnObjectMoveResize = [&](vcl::TObject*, int32_t, int32_t, int32_t&, int32_t&) { ++namedAfterEdit; };
      // Only draw events from the drawing that raised the ruler's measure count, and only after
      // the edit.
      view->OnAfterDrawObject = [&](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) {
        if (edits && rulerDrawing) ++namedAfterEdit;
      };
      switch (row.event) {
        case InnerEvent::ChangeAtBodyDrag:
          view->OnVectorialChanged = [&](vcl::TObject*) { edit(); };
          Drag(130, 80, 150, 100);
          break;
        case InnerEvent::ChangeAtPolylinePointDrag:
          view->OnVectorialChanged = [&](vcl::TObject*) { edit(); };
          Drag(100, 100, 110, 120);
          break;
        case InnerEvent::ChangeAtPolylinePointRemoval:
          view->OnVectorialChanged = [&](vcl::TObject*) { edit(); };
          Click(100, 20, kCtrl);
          break;
        case InnerEvent::ChangeAtPolylinePointInsertion:
          view->OnVectorialChanged = [&](vcl::TObject*) { edit(); };
          Click(60, 20);
          break;
        case InnerEvent::ChangeAtCreation:
          view->OnVectorialChanged = [&](vcl::TObject*) { edit(); };
          // A new-object event after the change event's edit would name the box that was just
          // removed.
          view->OnNewObject = [&](vcl::TObject*, int32_t) { ++namedAfterEdit; };
          Drag(10, 10, 60, 40);
          break;
        case InnerEvent::SelectAtCreation:
          view->OnSelectObject = [&](vcl::TObject*) { edit(); };
          view->OnNewObject = [&](vcl::TObject*, int32_t) { ++namedAfterEdit; };
          Drag(10, 10, 60, 40);
          break;
        case InnerEvent::NewObjectAtCreation:
          view->OnNewObject = [&](vcl::TObject*, int32_t) { edit(); };
          Drag(10, 10, 60, 40);
          break;
        case InnerEvent::DragLengthEnd:
          view->OnDragLenEnd = [&](vcl::TObject*, double) { edit(); };
          Drag(20, 20, 80, 60);
          break;
        case InnerEvent::MeasureHint:
          view->OnMeasureHint = [&](vcl::TObject*, const std::string&, double) { edit(); };
          // The drag's end event, if it came after the hint's edit, would report a length for a
          // gesture whose objects were removed.
          view->OnDragLenEnd = [&](vcl::TObject*, double) { ++namedAfterEdit; };
          Drag(20, 20, 80, 60);
          break;
        case InnerEvent::RulerMeasureInViewPaint:
          view->OnPresentMeasure = [&](vcl::TObject*, const std::string&, double, int32_t) { edit(); };
          view->Update();
          // rulerDrawing brackets only the repaint that raises the measure, not the paints after
          // it.
          rulerDrawing = true;
          view->Repaint();
          rulerDrawing = false;
          break;
        case InnerEvent::RulerMeasureIntoABitmap: {
          view->OnPresentMeasure = [&](vcl::TObject*, const std::string&, double, int32_t) { edit(); };
          auto picture = WhiteBitmap(200, 150);
          rulerDrawing = true;
          view->DrawObjectsToBitmap(picture.get(), true);
          rulerDrawing = false;
          break;
        }
        case InnerEvent::DeactivateAtReopen:
          view->OnDeactivateTextEdit = [&](vcl::TObject*) { edit(); };
          view->ActivateTextEdit(1);
          break;
        case InnerEvent::MemoCursorMovedByKey:
          view->OnTextEditCursorMoved = [&](vcl::TObject*) { edit(); };
          // The key goes straight to the memo editor's window, where the caret move raises
          // OnTextEditCursorMoved.
          SendMessageA(view->MemoEditor()->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
          Pump();
          break;
        case InnerEvent::TextKeyDown:
          view->OnTextKeyDown = [&](vcl::TObject*, WORD&, vcl::TShiftState) { edit(); };
          SendMessageA(view->TextEditor()->Handle(), WM_KEYDOWN, VK_END, 0);
          Pump();
          break;
      }
      // Handlers are detached before the checks, so PaintInEveryWay and Pump below cannot call
      // into this row's lambdas.
      clearHandlers();
      ASSERT_GE(edits, 1) << "the event fired";
      EXPECT_EQ(namedAfterEdit, 0) << "no event names an object after the edit";
      if (refill)
        ExpectRefilledUntouched(view);
      else
        EXPECT_EQ(view->ObjectsCount(), 0);
      EXPECT_EQ(view->SelObjectsCount(), 0);
      EXPECT_FALSE(view->IsTextEditing());
      // What is left draws, and the next gesture works as usual.
      PaintInEveryWay(view);
      Pump();
    }
}

}  // namespace

namespace {

// A view freed outright by its own mouse handler (the vector view and the plain image view, each
// a press, a move and a release of a drag): the gesture ends there, nothing of the freed view is
// touched, and the form goes on taking the mouse.
TEST_F(ObjectEventEdits, AViewFreedByItsOwnMouseHandlerEndsTheGesture) {
  // Covers both view classes and each of the three mouse events, with a fresh form and view in
  // each case.
  enum class Kind { Vector, Image };
  enum class Event { Down, Move, Up };
  for (Kind kind : {Kind::Vector, Kind::Image}) {
    for (Event event : {Event::Down, Event::Move, Event::Up}) {
      SCOPED_TRACE(std::string(kind == Kind::Vector ? "vector view" : "image view") +
                   (event == Event::Down ? ", OnMouseDown" : event == Event::Move ? ", OnMouseMove" : ", OnMouseUp"));
      // Built anew each time, because the previous case freed its view.
      MakeView();
      AddEditedBox(view, {20, 20, 80, 60});
      vcl::TCustomControl* target = view;
      // For the image view, a TImageView of the same bounds takes the vector view's place. `view`
      // is set to null so the fixture does not free the vector view a second time.
      if (kind != Kind::Vector) {
        auto* other = new TImageView(form.get());
        other->SetParent(form.get());
        other->SetBounds(0, 0, 200, 150);
        delete view;
        view = nullptr;
        target = other;
      }
      // `before` includes the target, so once the target is freed the form holds one control
      // fewer.
      const int before = form->ControlCount();
      int calls = 0;
      // Frees the target on the first call only. It clears `view` when the target is the fixture's
      // view, so the teardown does not free it again.
      auto freeIt = [&] {
        if (++calls > 1) return;
        if (target == view) view = nullptr;
        delete target;
      };
      // The mouse events are set through TControl, which both view classes are cast to here.
      auto* events = static_cast<vcl::TControl*>(target);
      if (event == Event::Down)
        events->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { freeIt(); };
      else if (event == Event::Move)
        events->OnMouseMove = [&](vcl::TObject*, vcl::TShiftState, int, int) { freeIt(); };
      else
        events->OnMouseUp = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { freeIt(); };
      Pump();
      // The handle is saved while the target still exists. Each later message is sent only if
      // IsWindow shows the window survived the previous one.
      const HWND wnd = target->Handle();
      SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
      if (IsWindow(wnd)) SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 40));
      if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(50, 40));
      Pump();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(form->ControlCount(), before - 1);
      // No window may keep the mouse capture after its owner is freed mid-drag.
      EXPECT_EQ(GetCapture(), nullptr);
      // A press and release at (250, 200), outside the freed view's 200 × 150 area, must still
      // reach the form.
      SendMessageA(form->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 200));
      SendMessageA(form->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(250, 200));
    }
  }
}

}  // namespace
