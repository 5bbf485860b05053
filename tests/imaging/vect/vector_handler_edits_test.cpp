// Handlers of the vector layer's events that change what they are handed, one case per row of
// the table of handler call sites (tests/support/handler_call_sites.txt) whose driver is one of
// the families below, and per edit its row lists: remove the objects, undo, change the draw mode.
// Each family is a user's gestures run in turn: a box drawn, hovered, clicked, dragged and the
// layer painted; a ruler drawn and a length measured; a double click on a memo; a click that
// deselects; a text's or a memo's editor opened, typed into, clicked and closed. The row's event
// is answered by a handler that makes the edit at its first call in the row's own step. The step
// that fired it ends there or goes on over what exists: nothing freed is touched (freed memory
// poisoned, these cases again on the guarded heap), the selection names only objects that exist,
// a mode the handler chose stays, objects it removed do not come back, and a step that changes
// no object leaves the undo list as the handler's edit left it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/handler_edit_table.h"

using namespace imaging;
using handler_edits::TEditCase;

namespace {

// What a handler left of the vector layer.
struct TVectorState {
  int32_t objects = -1, selected = -1, undo = -1;
  TIEVectMouseModes mode = 0;
  bool editing = false;

  bool operator==(const TVectorState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TVectorState& s) {
  return out << s.objects << " objects, " << s.selected << " selected, " << s.undo << " undo entries, mode "
             << s.mode << (s.editing ? ", a text editor open" : "");
}

// The steps of the gestures. Those a row runs before its own only set the scene: its handler
// makes no edit there.
enum class TStep {
  Draw,           // a box drawn
  Hover,          // the mouse over the solid box
  Click,          // a click on it
  Drag,           // a drag of it
  Paint,          // the layer painted
  DrawRuler,      // a ruler drawn, and painted with its measure
  MeasureLength,  // a length measured by a drag
  Deselect,       // of two selected boxes, a click on one
  OpenMemo,       // a double click on a memo opens its editor
  TypeInMemo,     // a key typed into the memo's editor
  PressInMemo,    // a press and release in the memo's editor
  DragInMemo,     // a drag over the memo's text
  DoubleClickInMemo,
  CloseByPress,   // a press on the layer beside the open editor
  OpenText,       // a double click on a text opens its editor
  TypeInText,     // a key typed into the text's editor
};

const char* NameOf(TStep step) {
  switch (step) {
    case TStep::Draw: return "drawing a box";
    case TStep::Hover: return "hovering over a box";
    case TStep::Click: return "clicking it";
    case TStep::Drag: return "dragging it";
    case TStep::Paint: return "painting";
    case TStep::DrawRuler: return "drawing a ruler";
    case TStep::MeasureLength: return "measuring a length";
    case TStep::Deselect: return "clicking one of two selected boxes";
    case TStep::OpenMemo: return "opening a memo's editor";
    case TStep::TypeInMemo: return "typing into the memo";
    case TStep::PressInMemo: return "pressing in the memo";
    case TStep::DragInMemo: return "dragging over the memo's text";
    case TStep::DoubleClickInMemo: return "double-clicking in the memo";
    case TStep::CloseByPress: return "pressing beside the editor";
    case TStep::OpenText: return "opening a text's editor";
    case TStep::TypeInText: return "typing into the text";
  }
  return "";
}

// The steps that add or move an object of their own after the handler's edit.
bool MakesAChange(TStep step) { return step == TStep::Draw || step == TStep::Drag || step == TStep::DrawRuler; }

// The steps that open an editor: closing it gives the text back in the editor's own form (a
// format for every character), which counts as a change of the object.
bool OpensAnEditor(TStep step) { return step == TStep::OpenMemo || step == TStep::OpenText; }

// The objects the steps work on (client and bitmap coordinates are the same in the view).
constexpr RECT kSolidBox{120, 90, 160, 120}, kOtherBox{20, 100, 60, 140}, kMemoBox{20, 20, 120, 80},
               kTextBox{130, 20, 190, 40};
constexpr int32_t kSolidBoxHandle = 0, kOtherBoxHandle = 1;
// Room for every entry the steps make: none is trimmed away.
constexpr int32_t kUndoLimit = 4;
// The objects the newest undo entry holds as the steps begin: the solid box alone.
constexpr int32_t kObjectsOfTheLastEntry = 1;

class VectorHandlerEdits : public vect_test::VectWindow, public testing::WithParamInterface<TEditCase> {
 public:
  // Runs `before` with the handler quiet, then `firing` in turn until the handler made its edit,
  // and checks what the step that fired it left.
  void RunSteps(const TEditCase& c, const std::vector<TStep>& before, const std::vector<TStep>& firing);

 protected:
  TVectorState State() {
    return {view->ObjectsCount(), view->SelObjectsCount(), view->ObjUndoCount(), view->MouseInteractVt(),
            view->IsTextEditing()};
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

  // Installs `handler` on the row's event; false for an event this test does not reach.
  bool Install(const std::string& key, const std::function<void()>& handler);

  void Run(TStep step);
  // The handler may edit from here on, in a step the row fires.
  void Arm() { armed_ = arming_; }

  int32_t AddText(TIEVectorKind kind, RECT box, const char* text) {
    TIEVectorObject record = view->Template();
    record.Kind = kind;
    record.Text = text;
    record.X1 = box.left, record.Y1 = box.top, record.X2 = box.right, record.Y2 = box.bottom;
    return view->AddNewObject(record);
  }

  // The editor's window: the memo's while a memo is edited, else the text's.
  HWND EditorWindow() {
    if (view->MemoEditor() && view->MemoEditor()->Visible()) return view->MemoEditor()->Handle();
    if (view->TextEditor() && view->TextEditor()->Visible()) return view->TextEditor()->Handle();
    return nullptr;
  }

  // A key given to the editor as the keyboard gives it: down, its character, up.
  void TypeKey(HWND editor, WORD key) {
    if (!editor) return;
    PostMessageA(editor, WM_KEYDOWN, key, 1);
    PostMessageA(editor, WM_KEYUP, key, 0xC0000001);
    vect_test::Pump();
  }

  bool armed_ = false, arming_ = false;
};

bool VectorHandlerEdits::Install(const std::string& key, const std::function<void()>& handler) {
  const std::string event = key.substr(key.rfind(' ') + 1);
  if (event == "OnNewObject")
    view->OnNewObject = [handler](vcl::TObject*, int32_t) { handler(); };
  else if (event == "OnSelectObject")
    view->OnSelectObject = [handler](vcl::TObject*) { handler(); };
  else if (event == "OnVectorialChanged")
    view->OnVectorialChanged = [handler](vcl::TObject*) { handler(); };
  else if (event == "OnObjectClick")
    view->OnObjectClick = [handler](vcl::TObject*, int32_t) { handler(); };
  else if (event == "OnObjectDblClick")
    view->OnObjectDblClick = [handler](vcl::TObject*, int32_t) { handler(); };
  else if (event == "OnObjectMoveResize")
    view->OnObjectMoveResize = [handler](vcl::TObject*, int32_t, int32_t, int32_t&, int32_t&) { handler(); };
  else if (event == "OnObjectOver")
    view->OnObjectOver = [handler](vcl::TObject*, int32_t) { handler(); };
  else if (event == "OnUserSelectObject")
    view->OnUserSelectObject = [handler](vcl::TObject*, int32_t) { handler(); };
  else if (event == "OnUserDeselectObject")
    view->OnUserDeselectObject = [handler](vcl::TObject*, int32_t) { handler(); };
  else if (event == "OnSaveUndo")
    view->OnSaveUndo = [handler](vcl::TObject*, TIEUndoSource) { handler(); };
  else if (event == "OnBeforeDrawObject")
    view->OnBeforeDrawObject = [handler](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) { handler(); };
  else if (event == "OnAfterDrawObject")
    view->OnAfterDrawObject = [handler](vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) { handler(); };
  else if (event == "OnPresentMeasure")
    view->OnPresentMeasure = [handler](vcl::TObject*, const std::string&, double, int32_t) { handler(); };
  else if (event == "OnMeasureHint")
    view->OnMeasureHint = [handler](vcl::TObject*, const std::string&, double) { handler(); };
  else if (event == "OnDragLenEnd")
    view->OnDragLenEnd = [handler](vcl::TObject*, double) { handler(); };
  else if (event == "OnActivateTextEdit")
    view->OnActivateTextEdit = [handler](vcl::TObject*) { handler(); };
  else if (event == "OnDeactivateTextEdit")
    view->OnDeactivateTextEdit = [handler](vcl::TObject*) { handler(); };
  else if (event == "OnTextKeyDown")
    view->OnTextKeyDown = [handler](vcl::TObject*, WORD&, vcl::TShiftState) { handler(); };
  // The memo editor's own cursor notice is the view's: it tells the application's handler.
  else if (event == "OnTextEditCursorMoved" || event == "OnCursorMoved")
    view->OnTextEditCursorMoved = [handler](vcl::TObject*) { handler(); };
  else
    return false;
  return true;
}

void VectorHandlerEdits::Run(TStep step) {
  Arm();
  const HWND window = view->Handle();
  switch (step) {
    case TStep::Draw:
      view->SetMouseInteractVt(vmDrawBox);
      Drag(20, 20, 80, 60);
      break;
    case TStep::Hover:
      view->SetMouseInteractVt(vmSelectObjects);
      view->UnSelAllObjects();
      SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(140, 105));
      SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(142, 107));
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
      UpdateWindow(window);
      break;
    case TStep::DrawRuler:
      view->SetMouseInteractVt(vmDrawRuler);
      Drag(20, 60, 100, 60);
      break;
    case TStep::MeasureLength:
      view->SetMouseInteractVt(vmMeasureLength);
      Drag(20, 20, 80, 60);
      break;
    case TStep::Deselect:
      armed_ = false;
      view->SetMouseInteractVt(vmSelectObjects);
      view->UnSelAllObjects();
      view->SelObject(kSolidBoxHandle);
      view->SelObject(kOtherBoxHandle);
      Arm();
      Click(140, 105);
      break;
    case TStep::OpenMemo:
      armed_ = false;
      AddText(vkMemo, kMemoBox, "Some words\nto edit");
      view->SetMouseInteractVt(vmSelectObjects);
      Arm();
      DoubleClick(60, 40);
      break;
    case TStep::TypeInMemo:
    case TStep::TypeInText:
      TypeKey(EditorWindow(), VK_RIGHT);
      TypeKey(EditorWindow(), VK_END);
      break;
    case TStep::PressInMemo:
      if (const HWND editor = EditorWindow()) {
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 8));
        if (IsWindow(editor)) SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(30, 8));
        vect_test::Pump();
      }
      break;
    case TStep::DragInMemo:
      if (const HWND editor = EditorWindow()) {
        armed_ = false;
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 8));
        Arm();
        SendMessageA(editor, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(40, 8));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(40, 8));
        vect_test::Pump();
      }
      break;
    case TStep::DoubleClickInMemo:
      if (const HWND editor = EditorWindow()) {
        armed_ = false;
        SendMessageA(editor, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 8));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(20, 8));
        Arm();
        SendMessageA(editor, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 8));
        SendMessageA(editor, WM_LBUTTONUP, 0, MAKELPARAM(20, 8));
        vect_test::Pump();
      }
      break;
    case TStep::CloseByPress:
      Click(180, 140);
      break;
    case TStep::OpenText:
      armed_ = false;
      AddText(vkText, kTextBox, "Label");
      view->SetMouseInteractVt(vmSelectObjects);
      Arm();
      DoubleClick(160, 30);
      break;
  }
  armed_ = false;
}

void VectorHandlerEdits::RunSteps(const TEditCase& c, const std::vector<TStep>& before,
                                  const std::vector<TStep>& firing) {
  MakeView();
  view->SetObjAutoUndo(true);
  view->SetObjUndoLimit(kUndoLimit);
  // An object and its undo entry, then a change after it, for an undo to take back.
  ASSERT_EQ(view->AddNewObject(vect_test::SolidObjectRecord(view, kSolidBox)), kSolidBoxHandle);
  view->SaveObjUndo();
  ASSERT_EQ(view->AddNewObject(vect_test::SolidObjectRecord(view, kOtherBox)), kOtherBoxHandle);
  bool editing = false, edited = false;
  TVectorState left;
  auto handler = [&] {
    if (!armed_ || editing || edited) return;
    editing = true;
    Edit(c.edit);
    left = State();
    editing = false;
    edited = true;
  };
  ASSERT_TRUE(Install(c.row.Key(), handler)) << "the vector driver does not reach " << c.row.Key();
  arming_ = false;
  for (TStep step : before) {
    SCOPED_TRACE(std::string("setting the scene: ") + NameOf(step));
    Run(step);
  }
  ASSERT_FALSE(edited) << "the handler edited before the row's own step";
  arming_ = true;
  for (TStep step : firing) {
    SCOPED_TRACE(NameOf(step));
    const TVectorState atStart = State();
    Run(step);
    for (int32_t i = 0; i < view->SelObjectsCount(); ++i)
      EXPECT_NE(view->GetObjectRecord(view->SelObjects(i)), nullptr) << "a selected object that is gone";
    if (!edited) continue;
    // The step that fired the event ended there or went on over what the handler left: a mode
    // the handler chose stays, objects it removed do not come back (a drawing that goes on adds
    // its own), and a step that changes no object leaves the undo list as the edit left it: the
    // press's snapshot of a click that changed nothing goes, whatever the handler did.
    const TVectorState now = State();
    if (c.edit == "change the draw mode") {
      EXPECT_EQ(now.mode, left.mode) << now;
      // A press that goes on in the new mode may draw its own object.
      if (!MakesAChange(step) && now.objects == left.objects) {
        EXPECT_EQ(now.undo, atStart.undo) << now;
      }
    }
    if (c.edit == "remove the objects") {
      EXPECT_LE(now.objects, left.objects + (MakesAChange(step) ? 1 : 0)) << now;
      EXPECT_FALSE(now.editing) << "an editor open over an object that is gone";
      if (!MakesAChange(step) && !OpensAnEditor(step)) {
        EXPECT_LE(now.undo, std::min(atStart.undo + 1, kUndoLimit)) << now;
      }
    }
    if (c.edit == "undo" && !MakesAChange(step)) {
      EXPECT_EQ(now.objects, left.objects) << now;
      EXPECT_EQ(now.undo, left.undo) << now;
    }
    // Measuring and deselecting change no object before their events: an undo there takes back
    // the change before the gesture, not the snapshot of a press that changed nothing.
    if (c.edit == "undo" && (step == TStep::MeasureLength || step == TStep::Deselect)) {
      EXPECT_EQ(left.objects, kObjectsOfTheLastEntry) << left;
      EXPECT_EQ(left.undo, 0) << left;
    }
    break;
  }
  EXPECT_TRUE(edited) << "no gesture fired the event";
  view->Invalidate();
  vect_test::Pump();
  // What is left takes the next gesture as usual.
  view->CancelInteraction();
  view->SetMouseInteractVt(vmSelectObjects);
  Click(10, 140);
}

// ---- the families of call sites ----

// The row's steps: those that set the scene, and those that may fire its call.
struct TRowSteps {
  const char* row;
  std::vector<TStep> before, firing;
};

void DriveRows(VectorHandlerEdits& test, const TEditCase& c, const std::vector<TRowSteps>& rows) {
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const TRowSteps& r) { return c.row.Key() == r.row; });
  if (found == rows.end()) return ADD_FAILURE() << "the family \"" << c.row.family << "\" does not reach " << c.row.Key();
  test.RunSteps(c, found->before, found->firing);
}

// A box drawn, the solid box hovered, clicked and dragged, the layer painted: each row's event
// fires in the first of them that reaches it.
void DriveGestures(VectorHandlerEdits& test, const TEditCase& c) {
  test.RunSteps(c, {}, {TStep::Draw, TStep::Hover, TStep::Click, TStep::Drag, TStep::Paint});
}

void DriveMeasures(VectorHandlerEdits& test, const TEditCase& c) {
  DriveRows(test, c,
            {{"imaging/vect/image_vect_measure.cpp TImageVect::DrawRuler OnPresentMeasure", {}, {TStep::DrawRuler}},
             {"imaging/vect/image_vect_measure.cpp TImageVect::ShowMeasureHint OnMeasureHint", {}, {TStep::MeasureLength}},
             {"imaging/vect/image_vect_measure.cpp TImageVect::ShowMeasureHint OnPresentMeasure",
              {},
              {TStep::MeasureLength}},
             {"imaging/vect/image_vect_mouse.cpp TImageVect::MouseUp OnDragLenEnd", {}, {TStep::MeasureLength}}});
}

void DriveDoubleClick(VectorHandlerEdits& test, const TEditCase& c) {
  DriveRows(test, c,
            {{"imaging/vect/image_vect_objects.cpp TImageVect::DoObjectDblClick OnObjectDblClick",
              {},
              {TStep::OpenMemo}}});
}

void DriveDeselection(VectorHandlerEdits& test, const TEditCase& c) {
  DriveRows(test, c,
            {{"imaging/vect/image_vect_objects.cpp TImageVect::DoUserDeselectObject OnUserDeselectObject",
              {},
              {TStep::Deselect}}});
}

void DriveTextEditor(VectorHandlerEdits& test, const TEditCase& c) {
  const std::vector<TStep> memo{TStep::OpenMemo};
  DriveRows(
      test, c,
      {{"imaging/vect/image_vect_text_edit.cpp TImageVect::ActivateTextEdit OnActivateTextEdit",
        {},
        {TStep::OpenMemo}},
       {"imaging/vect/image_vect_text_edit.cpp TImageVect::ActivateTextEdit OnTextEditCursorMoved", memo,
        {TStep::TypeInMemo}},
       {"imaging/vect/image_vect_text_edit.cpp TImageVect::DeactivateTextEdit OnDeactivateTextEdit", memo,
        {TStep::CloseByPress}},
       {"imaging/vect/image_vect_text_edit.cpp TImageVect::MemoEditKeyDown OnTextKeyDown", memo, {TStep::TypeInMemo}},
       {"imaging/vect/image_vect_text_edit.cpp TImageVect::TextEditKeyDown OnTextKeyDown",
        {TStep::OpenText},
        {TStep::TypeInText}},
       {"imaging/vect/text_control.cpp TIETextControl::DblClick OnCursorMoved", memo, {TStep::DoubleClickInMemo}},
       {"imaging/vect/text_control.cpp TIETextControl::KeyDown OnCursorMoved", memo, {TStep::TypeInMemo}},
       {"imaging/vect/text_control.cpp TIETextControl::MouseDown OnCursorMoved", memo, {TStep::PressInMemo}},
       {"imaging/vect/text_control.cpp TIETextControl::MouseMove OnCursorMoved", memo, {TStep::DragInMemo}}});
}

using TDriver = void (*)(VectorHandlerEdits&, const TEditCase&);

struct TFamily {
  const char* name;
  TDriver drive;
};

// The families of call sites this test drives (the table's "driver:" column names one).
const TFamily kFamilies[] = {
    {"vector gestures", DriveGestures},
    {"vector measures", DriveMeasures},
    {"vector double click", DriveDoubleClick},
    {"vector deselection", DriveDeselection},
    {"vector text editor", DriveTextEditor},
};

std::vector<std::string> FamilyNames() {
  std::vector<std::string> names;
  for (const TFamily& family : kFamilies) names.push_back(family.name);
  return names;
}

}  // namespace

TEST_P(VectorHandlerEdits, TheEditIsKeptAndTheGestureEndsAtTheCallOrGoesOnOverWhatExists) {
  const TEditCase& c = GetParam();
  SCOPED_TRACE(c.row.Key() + ", the handler's edit: " + c.edit);
  const auto family = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                   [&](const TFamily& f) { return c.row.family == f.name; });
  ASSERT_NE(family, std::end(kFamilies)) << "no driver of the family \"" << c.row.family << "\"";
  family->drive(*this, c);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, VectorHandlerEdits,
                         testing::ValuesIn(handler_edits::DrivenCases(__FILE__, FamilyNames())),
                         handler_edits::CaseName);
