#include "tests/session/session_handlers.h"

#include <map>
#include <memory>
#include <utility>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/undo_stack.h"
#include "imaging/transitions/transition_player.h"
#include "tests/support/registry_events.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/drag_objects.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"

namespace session {

namespace {

const char* const kSlotClass[] = {"TForm", "TImageView", "TImageView", "TImageVect", "TImageMView"};
const char* const kSlotName[] = {"the form", "the view", "the navigator", "the vector view", "the grid"};

vcl::TComponent* SlotComponent(TSession& s, TSlotKind slot) {
  switch (slot) {
    case skForm: return s.form.get();
    case skView: return s.view.get();
    case skNavigator: return s.navigator.get();
    case skVect: return s.vect.get();
    case skGrid: return s.grid.get();
  }
  return nullptr;
}

bool Destroying(vcl::TComponent* component) {
  return component && component->ComponentState().Contains(vcl::csDestroying);
}

// An edit of a component of the row's kind, done from inside its event.
using TEdit = void (*)(TSession& s);

void ReplacePicture(imaging::TImageView* view) {
  if (!view || !view->GetIEBitmap()) return;
  imaging::TIEBitmap* bitmap = view->GetIEBitmap();
  bitmap->Allocate(48, 36, imaging::ie24RGB);
  bitmap->Fill(0x3080C0);
  view->Update();
}

struct TNamedEdit {
  const char* name;
  TEdit edit;
};

const std::vector<TNamedEdit>& EditsOf(TSlotKind slot) {
  static const std::vector<TNamedEdit> form = {
      {"resizes the form", [](TSession& s) {
         if (vcl::TForm* f = s.form.get()) f->SetClientWidth(f->ClientWidth() % 2 ? f->ClientWidth() - 9 : f->ClientWidth() + 9);
       }}};
  static const std::vector<TNamedEdit> view = {
      {"removes the current layer", [](TSession& s) {
         if (imaging::TImageView* v = s.view.get(); v && v->LayersCount() > 1) v->RemoveLayer(v->LayersCurrent());
       }},
      {"clears the picture", [](TSession& s) {
         if (imaging::TImageView* v = s.view.get()) v->ClearImage();
       }},
      {"replaces the picture", [](TSession& s) { ReplacePicture(s.view.get()); }}};
  static const std::vector<TNamedEdit> navigator = {
      {"unlinks it from the view", [](TSession& s) {
         if (s.view.get() && s.navigatorLinked) s.view.get()->SetNavigator(nullptr, 0);
         s.navigatorLinked = false;
       }},
      {"replaces the picture", [](TSession& s) { ReplacePicture(s.navigator.get()); }}};
  static const std::vector<TNamedEdit> vect = {
      {"removes every object", [](TSession& s) {
         if (imaging::TImageVect* v = s.vect.get()) v->RemoveAllObjects();
       }},
      {"clears the picture", [](TSession& s) {
         if (imaging::TImageVect* v = s.vect.get()) v->ClearImage();
       }}};
  static const std::vector<TNamedEdit> grid = {
      {"clears the grid", [](TSession& s) {
         if (imaging::TImageMView* g = s.grid.get()) g->Clear();
       }},
      {"deletes the first image", [](TSession& s) {
         if (imaging::TImageMView* g = s.grid.get(); g && g->ImageCount() > 0) g->DeleteImage(0);
       }}};
  switch (slot) {
    case skForm: return form;
    case skView: return view;
    case skNavigator: return navigator;
    case skVect: return vect;
    case skGrid: return grid;
  }
  return form;
}

// One action at a time per row: an action that raises its own event does not act again.
std::vector<bool>& InsideHandlerAction() {
  static std::vector<bool> inside;
  return inside;
}

// The step at which each row last acted: a row acts once a step, at the first call of its event,
// so that an edit that calls for another paint (or size, or change) ends rather than feeding
// itself for good.
std::vector<int64_t>& StepActed() {
  static std::vector<int64_t> steps;
  return steps;
}

}  // namespace

// The object whose published methods the events are bound to, one per row; the session keeps
// them for the whole run. Nothing of the handler object or of what it acted on is touched after
// the action: the action may have freed the form and the sender.
class TSessionHandler : public vcl::TObject {
  VCL_CLASS(TSessionHandler, vcl::TObject)
 public:
  TSessionHandler(TSession* session, size_t row);
  ~TSessionHandler() override;

  // The session whose form the handlers act on: the one that last installed them.
  void Serve(TSession* session) { session_ = session; }

  template <class... A>
  void Heard(vcl::TObject*, A...) {
    Act(session_, row_);
  }

 private:
  static void Act(TSession* s, size_t row) {
    // An event a loader thread fires (the grid's reading objects' progress) is heard and left
    // alone: the session, the form and its components belong to the main thread.
    if (::GetCurrentThreadId() != vcl::MainThreadID) return;
    const auto on = s->handlersOn.find(row);
    if (on == s->handlersOn.end() || InsideHandlerAction()[row] || StepActed()[row] == s->step) return;
    const TSlotKind slot = HandlerRows()[row].slot;
    vcl::TComponent* sender = SlotComponent(*s, slot);
    // A component being destroyed is freed already, by whoever destroys it.
    if (!sender || Destroying(s->form.get()) || Destroying(sender)) return;
    InsideHandlerAction()[row] = true;
    StepActed()[row] = s->step;
    switch (on->second) {
      case 0: delete s->form.get(); break;
      case 1: delete sender; break;
      default: EditsOf(slot)[on->second - 2].edit(*s);
    }
    InsideHandlerAction()[row] = false;
  }

  TSession* session_;
  size_t row_;
};

TSessionHandler::TSessionHandler(TSession* session, size_t row) : session_(session), row_(row) {}
TSessionHandler::~TSessionHandler() = default;

using vcl::TObject;
using vcl::TShiftState;
using vcl::TRect;
using vcl::TPoint;
using H = TSessionHandler;
using String = std::string;

// One method per signature the form's components publish; an event of another signature fails
// the table (HandlerRows' `unbound`).
VCL_PUBLISHED(TSessionHandler, p) {
  p.Method("Notify", &H::Heard<>)
      .Method("Flag", &H::Heard<bool&>)
      .Method("Char", &H::Heard<char&>)
      .Method("ZoomTo", &H::Heard<double&>)
      .Method("Fraction", &H::Heard<double>)
      .Method("WrongImage", &H::Heard<imaging::TIEBitmap*, int, bool&>)
      .Method("UndoSaved", &H::Heard<imaging::TIEUndoSource>)
      .Method("CanResize", &H::Heard<int&, int&, bool&>)
      .Method("ConstrainedResize", &H::Heard<int&, int&, int&, int&>)
      .Method("Index", &H::Heard<int>)
      .Method("IndexAndFraction", &H::Heard<int, double>)
      .Method("PictureByID", &H::Heard<int, imaging::TIEBitmap*&>)
      .Method("Pair", &H::Heard<int, int>)
      .Method("PairAndPointOut", &H::Heard<int, int, int&, int&>)
      .Method("DrawImageRect", &H::Heard<int, int, int, const TRect&, vcl::TCanvas*>)
      .Method("DrawOnBitmap", &H::Heard<int, int, int, vcl::TBitmap*, TRect&>)
      .Method("DrawOnCanvas", &H::Heard<int, int, int, vcl::TCanvas*>)
      .Method("DrawAt", &H::Heard<int, int, vcl::TCanvas*, int, int>)
      .Method("BitmapByID", &H::Heard<int, vcl::TBitmap*&>)
      .Method("DrawObject", &H::Heard<int, vcl::TBitmap*, TRect, bool, bool&>)
      .Method("Measure", &H::Heard<String&, double>)
      .Method("MeasureIndex", &H::Heard<String&, double, int>)
      .Method("ContextPopup", &H::Heard<TPoint, bool&>)
      .Method("MediaEvent", &H::Heard<unsigned int, unsigned int, bool>)
      .Method("Key", &H::Heard<WORD&, TShiftState>)
      .Method("KeyHandled", &H::Heard<WORD&, TShiftState, bool&>)
      .Method("Transition", &H::Heard<vcl::TBitmap*, imaging::TIETransitionEffects*, int>)
      .Method("BitmapStep", &H::Heard<vcl::TBitmap*, int>)
      .Method("BitmapRect", &H::Heard<vcl::TBitmap*, int, int, TRect>)
      .Method("CanvasRect", &H::Heard<vcl::TCanvas*, TRect>)
      .Method("CanvasRectHandled", &H::Heard<vcl::TCanvas*, TRect, bool&>)
      .Method("Close", &H::Heard<vcl::TCloseAction&>)
      .Method("StartDock", &H::Heard<vcl::TDragDockObject*&>)
      .Method("StartDrag", &H::Heard<vcl::TDragObject*&>)
      .Method("MouseMove", &H::Heard<TShiftState, int, int>)
      .Method("Wheel", &H::Heard<TShiftState, int, TPoint, bool&>)
      .Method("WheelUpDown", &H::Heard<TShiftState, TPoint, bool&>)
      .Method("Mouse", &H::Heard<vcl::TMouseButton, TShiftState, int, int>)
      .Method("Drop", &H::Heard<TObject*, int, int>)
      .Method("DragOver", &H::Heard<TObject*, int, int, vcl::TDragState, bool&>);
}

namespace {

std::vector<std::string> MethodNames() {
  std::vector<std::string> names;
  // The registry lists a class's methods only by name lookup: the names are the block's above.
  for (const char* name :
       {"Notify", "Flag", "Char", "ZoomTo", "Fraction", "WrongImage", "UndoSaved", "CanResize", "ConstrainedResize", "Index",
        "IndexAndFraction", "PictureByID", "Pair", "PairAndPointOut", "DrawImageRect", "DrawOnBitmap", "DrawOnCanvas",
        "DrawAt", "BitmapByID", "DrawObject", "Measure", "MeasureIndex", "ContextPopup", "MediaEvent", "Key",
        "KeyHandled", "Transition", "BitmapStep", "BitmapRect", "CanvasRect", "CanvasRectHandled", "Close", "StartDock",
        "StartDrag", "MouseMove", "Wheel", "WheelUpDown", "Mouse", "Drop", "DragOver"})
    names.push_back(name);
  return names;
}

std::vector<std::unique_ptr<TSessionHandler>>& HandlerObjects(TSession* s) {
  static std::vector<std::unique_ptr<TSessionHandler>> objects;
  while (objects.size() < HandlerRows().size()) objects.push_back(std::make_unique<TSessionHandler>(s, objects.size()));
  for (const std::unique_ptr<TSessionHandler>& object : objects) object->Serve(s);
  return objects;
}

}  // namespace

const std::vector<THandlerRow>& HandlerRows(std::vector<std::string>* unbound) {
  static std::vector<std::string> unboundEvents;
  static const std::vector<THandlerRow> rows = [] {
    std::vector<THandlerRow> made;
    TSession probe;
    for (const TSlotKind slot : {skForm, skView, skNavigator, skVect, skGrid}) {
      std::unique_ptr<vcl::TComponent> component(vcl::CreateComponent(vcl::FindClass(kSlotClass[slot]), nullptr));
      TSessionHandler handler(&probe, 0);
      for (const registry_events::TPublishedEvent& event : registry_events::PublishedEvents(component.get())) {
        if (!event.owner) continue;  // an item's event of an empty collection: no item to bind
        std::string bound;
        for (const std::string& method : MethodNames()) {
          try {
            vcl::SetMethodProp(event.owner, event.prop, vcl::TMethod{&handler, method});
            bound = method;
            break;
          } catch (const vcl::Exception&) {
            // Not this signature.
          }
        }
        vcl::SetMethodProp(event.owner, event.prop, vcl::TMethod{});
        if (bound.empty())
          unboundEvents.push_back(std::string(kSlotClass[slot]) + "." + event.path);
        else
          made.push_back({slot, event.path, bound, std::string(kSlotName[slot]) + "'s " + event.path});
      }
    }
    InsideHandlerAction().assign(made.size(), false);
    StepActed().assign(made.size(), -1);
    return made;
  }();
  if (unbound) *unbound = unboundEvents;
  return rows;
}

std::vector<std::string> HandlerActions(TSlotKind slot) {
  std::vector<std::string> actions = {"frees the form", std::string("frees ") + kSlotName[slot]};
  for (const TNamedEdit& edit : EditsOf(slot)) actions.push_back(edit.name);
  return actions;
}

void InstallHandlers(TSession& session) {
  const std::vector<THandlerRow>& rows = HandlerRows();
  std::vector<std::unique_ptr<TSessionHandler>>& objects = HandlerObjects(&session);
  static const std::map<std::pair<TSlotKind, std::string>, size_t> rowOf = [&] {
    std::map<std::pair<TSlotKind, std::string>, size_t> index;
    for (size_t row = 0; row < rows.size(); ++row) index[{rows[row].slot, rows[row].event}] = row;
    return index;
  }();
  for (const TSlotKind slot : {skForm, skView, skNavigator, skVect, skGrid}) {
    vcl::TComponent* component = SlotComponent(session, slot);
    if (!component) continue;
    for (const registry_events::TPublishedEvent& event : registry_events::PublishedEvents(component)) {
      const auto found = rowOf.find({slot, event.path});
      if (found == rowOf.end() || !event.owner) continue;
      const vcl::TMethod method{objects[found->second].get(), rows[found->second].method};
      if (vcl::GetMethodProp(event.owner, event.prop) != method) vcl::SetMethodProp(event.owner, event.prop, method);
    }
  }
}

}  // namespace session
