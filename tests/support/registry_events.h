// Every published event of a family of components, taken from the type registry: the events of
// each class, of its published sub-objects and of their collections' items, each bound by name to
// a published method of the test's form as form data binds it, and reached by a recipe the family
// writes once per event name. Three handlers per event, at its first call and at a later one: one
// frees the form, one frees the sender, one edits the sender; before them a control case whose
// handler does nothing must hear the event. A family's program supplies the form, the recipes and
// what each handler does; this part walks the registry, binds, plans the calls and judges them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "vcl/classes/typeinfo.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/forms.h"

// Declares a family's planted control class `Cls` on `Base`: its press event's firing code counts
// the press after the call (on the control the handler may have freed), and its other event nothing
// fires. Its two events are "OnPlantedPress" and "OnPlantedUnreached". Use at namespace scope.
#define REGISTRY_EVENTS_PLANTED_CONTROL(Cls, Base)                                   \
  class Cls : public Base {                                                          \
    VCL_CLASS(Cls, Base)                                                             \
   public:                                                                           \
    explicit Cls(vcl::TComponent* owner) : Base(owner) {}                            \
    vcl::TNotifyEvent OnPlantedPress;                                                \
    vcl::TNotifyEvent OnPlantedUnreached;                                            \
                                                                                     \
   protected:                                                                        \
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y)   \
        override {                                                                   \
      const vcl::TAliveFlag alive = AliveFlag();                                     \
      Base::MouseDown(button, shift, x, y);                                          \
      if (!*alive) return;                                                           \
      vcl::FireEvent(OnPlantedPress, this);                                          \
      ++presses_; /* the planted fault: the handler may have freed the control */    \
    }                                                                                \
                                                                                     \
   private:                                                                          \
    int32_t presses_ = 0;                                                            \
  };                                                                                 \
  VCL_PUBLISHED(Cls, p) {                                                            \
    p.Event("OnPlantedPress", &Cls::OnPlantedPress)                                  \
        .Event("OnPlantedUnreached", &Cls::OnPlantedUnreached);                      \
  }

namespace registry_events {

// What the bound handler does when its call comes.
enum class THandlerAction { FreeTheForm, FreeTheSender, EditTheSender };

// The plan of the case running, and what the test reads of its calls after the form may have
// gone (it lives outside the form for that).
struct TPlan {
  THandlerAction action = THandlerAction::EditTheSender;
  int32_t at = 1;              // the call that acts (1: the first)
  int32_t calls = 0;           // every call
  int32_t callsAfterFree = 0;  // calls after the call that freed the sender or the form
  bool acted = false;
  std::function<void()> freeTheForm, freeTheSender, editTheSender;
};
TPlan& Plan();

// What every published method of the test's form does: counts the call and, at the planned
// call, acts. It touches nothing of the form after acting, which may have freed it.
void Heard();

// The test's form: one published method per event signature of the controls' common events (the
// mouse, the keys, the wheel, sizing, the context menu, drag and dock). A family's form derives
// from it and publishes a method for each signature of its own events.
class TRegistryEventsForm : public vcl::TForm {
  VCL_CLASS(TRegistryEventsForm, vcl::TForm)
 public:
  explicit TRegistryEventsForm(vcl::TComponent* owner);
  ~TRegistryEventsForm() override;

  void Notify(vcl::TObject*) { Heard(); }
  void Mouse(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { Heard(); }
  void MouseMove(vcl::TObject*, vcl::TShiftState, int, int) { Heard(); }
  void Key(vcl::TObject*, WORD&, vcl::TShiftState) { Heard(); }
  void KeyPress(vcl::TObject*, char&) { Heard(); }
  void Wheel(vcl::TObject*, vcl::TShiftState, int, vcl::TPoint, bool&) { Heard(); }
  void WheelUpDown(vcl::TObject*, vcl::TShiftState, vcl::TPoint, bool&) { Heard(); }
  void CanResize(vcl::TObject*, int&, int&, bool&) { Heard(); }
  void ConstrainedResize(vcl::TObject*, int&, int&, int&, int&) { Heard(); }
  void ContextPopup(vcl::TObject*, vcl::TPoint, bool&) { Heard(); }
  void DragOver(vcl::TObject*, vcl::TObject*, int, int, vcl::TDragState, bool& accept) {
    accept = true;
    Heard();
  }
  void DragDrop(vcl::TObject*, vcl::TObject*, int, int) { Heard(); }
  void StartDrag(vcl::TObject*, vcl::TDragObject*&) { Heard(); }
  void EndDrag(vcl::TObject*, vcl::TObject*, int, int) { Heard(); }
  void StartDock(vcl::TObject*, vcl::TDragDockObject*&) { Heard(); }

  // The names of the methods above, which the binding tries in turn, then those a family's form
  // adds.
  static const std::vector<std::string>& CommonMethodNames();
  static std::vector<std::string> CommonMethodNamesAnd(std::initializer_list<const char*> own);
};

// A published event of an object, of one of its published sub-objects (not components), or of an
// item of a published collection: "OnClick", "Bitmap.OnChange", "Columns[0].OnDraw".
struct TPublishedEvent {
  std::string path;
  vcl::TObject* owner;  // nullptr for an item's event read from an empty collection's item class
  const vcl::TPropInfo* prop;
};
std::vector<TPublishedEvent> PublishedEvents(vcl::TObject* object);

// The events of the class named `className` as the registry publishes them, read from one it
// makes itself; the class must be among the creatable classes (a test failure otherwise).
std::vector<std::string> EventNamesOfClass(const std::string& className);

// Each event has a recipe or is listed among those nothing reaches, never both, and every listed
// event is published (test failures otherwise).
void ExpectEveryEventHasARecipe(const std::vector<std::string>& names, const std::vector<std::string>& recipes,
                                const std::map<std::string, std::string>& reachedByNone);

// Binds the event at `path` of `sender` to the first of `methods` of `form` whose signature fits,
// as form data binds a handler; false when the path is not published or no method fits.
bool BindByName(vcl::TObject* sender, const std::string& path, vcl::TForm* form,
                const std::vector<std::string>& methods);
// Takes the handler off the event at `path` of `sender`.
void Unbind(vcl::TObject* sender, const std::string& path);

// The events every control publishes that a message to the control alone does not fire: the
// pointer's entry and exit (tracked by the application's idle step), focus coming and going (to
// and from a box the form is given for it), a drag onto the control itself, and a dock drag that
// is cancelled. One step of the event's recipe for `control`, shown on its form; nothing once the
// control went. False for an event this does not reach.
bool ReachControlEvent(vcl::TControl* control, const std::string& event, int32_t step);
const std::vector<std::string>& ControlEventsReachedHere();

// An event its family lists as fired by nothing has no call in the sources of its class: the
// table of handler call sites (tests/support/handler_call_sites.txt, which tests/handler_call_sites_test.py
// keeps whole, a row for every call of a handler) has no row for `event` in a file whose path
// starts with `sources`. `testSource` is the calling test's __FILE__, whose tests folder holds
// the table.
void ExpectNoCallSite(const std::string& testSource, const std::string& sources, const std::string& event);

// What a family supplies for its cases of one event.
struct TFamilyCases {
  // Makes the test's form holding the sender, as the event's recipe needs it.
  std::function<void(const std::string& event)> make;
  // The sender (nullptr once it went) and the form (nullptr once it went).
  std::function<vcl::TObject*()> sender;
  std::function<vcl::TForm*()> form;
  // One step of a user or a program that fires the event (`step` from 0).
  std::function<void(const std::string& event, int32_t step)> reach;
  // What the three handlers do.
  std::function<void()> freeTheForm, freeTheSender, editTheSender;
  // What the family checks after a case whose handler acted: the edit kept and the sender
  // drawing what it holds, or the sender (and the form) gone and the message loop running on.
  std::function<void(const std::string& event, THandlerAction action)> after;
  // The names of the form's published methods the binding tries.
  std::vector<std::string> methods;
  // How the three handlers are called in the test's trace ("frees the grid", "clears the images").
  std::string freeTheSenderName = "frees the sender";
  std::string editTheSenderName = "edits the sender";
  // Steps of the recipe tried before the event counts as never reached.
  int32_t steps = 4;
  // Which cases run, by the call that acts (0: the control case) and the handler; empty: all. A
  // run on the display takes only those whose window it reads.
  std::function<bool(int32_t at, THandlerAction action)> runs;
};

// Each event's cases: the control case (a handler that does nothing must hear the event), then
// the three handlers at its first call and at a later one. `only` (when set) names the one event
// run (else the variable MERGEON_REGISTRY_EVENT, when set; MERGEON_REGISTRY_EVENTS_TRACE=1 names
// each case as it starts). Every event in `events` must have a recipe the family's `reach` knows.
void CheckEveryEvent(const TFamilyCases& family, const std::vector<std::string>& events, const std::string& only);

// The planted class of a family's program shows the check catches what it is for: run in a child
// (the disabled test `childTest`, reading the variable MERGEON_PLANTED_EVENT), the event with no
// recipe must fail the check (exit 1), and on the guarded heap the event whose firing code reads
// the sender after the call must end the child with the guarded heap's report.
void ExpectThePlantedFaultsCaught(const std::string& childTest, const std::string& unreachedEvent,
                                  const std::string& readAfterTheCallEvent);
// The planted event the child runs.
std::string PlantedEvent();

}  // namespace registry_events
