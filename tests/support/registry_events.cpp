/*
 * Drives every published event of a component family through bound handlers and judges each run.
 * PublishedEvents walks the registry's property lists into paths, and BindByName binds one path by
 * trying the form's published methods by name until one fits. For each event, CheckEveryEvent runs
 * a control case and six acting cases through RunEventCase, which resets the shared TPlan, binds,
 * repeats the family's recipe steps and then checks. Each call of a form method lands in Heard,
 * which counts it in the TPlan and, at the planned call, runs the family's action.
 */
#include "tests/support/registry_events.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "tests/support/child_test.h"
#include "vcl/classes/collection.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/guarded_heap.h"

namespace registry_events {

// A function-local static gives one plan for the whole process, kept outside any form, so Heard
// can still count calls after the form that called it is freed. RunEventCase resets it before each
// case.
TPlan& Plan() {
  static TPlan plan;
  return plan;
}

// With at = 2, the first call leaves calls at 1 and returns, and the second sets acted and runs
// the action. Any later call adds to callsAfterFree unless the action was an edit, after which the
// sender still exists and further calls are allowed.
void Heard() {
  TPlan& plan = Plan();
  ++plan.calls;
  if (plan.acted) {
    if (plan.action != THandlerAction::EditTheSender) ++plan.callsAfterFree;
    return;
  }
  if (plan.calls < plan.at) return;
  plan.acted = true;
  switch (plan.action) {
    case THandlerAction::FreeTheForm: plan.freeTheForm(); break;
    case THandlerAction::FreeTheSender: plan.freeTheSender(); break;
    case THandlerAction::EditTheSender: plan.editTheSender(); break;
  }
}

TRegistryEventsForm::TRegistryEventsForm(vcl::TComponent* owner) : vcl::TForm(owner) {}
TRegistryEventsForm::~TRegistryEventsForm() = default;

// These are the same names, in the same order, as the published table below. BindByName tries them
// in this order and keeps the first whose signature fits.
const std::vector<std::string>& TRegistryEventsForm::CommonMethodNames() {
  static const std::vector<std::string> names = {
      "Notify",    "Mouse",        "MouseMove", "Key",      "KeyPress", "Wheel",     "WheelUpDown", "CanResize",
      "ConstrainedResize", "ContextPopup", "DragOver", "DragDrop", "StartDrag", "EndDrag", "StartDock"};
  return names;
}

// Each method is published under the name listed in CommonMethodNames, so binding by name can find
// it.
VCL_PUBLISHED(TRegistryEventsForm, p) {
  p.Method("Notify", &TRegistryEventsForm::Notify)
      .Method("Mouse", &TRegistryEventsForm::Mouse)
      .Method("MouseMove", &TRegistryEventsForm::MouseMove)
      .Method("Key", &TRegistryEventsForm::Key)
      .Method("KeyPress", &TRegistryEventsForm::KeyPress)
      .Method("Wheel", &TRegistryEventsForm::Wheel)
      .Method("WheelUpDown", &TRegistryEventsForm::WheelUpDown)
      .Method("CanResize", &TRegistryEventsForm::CanResize)
      .Method("ConstrainedResize", &TRegistryEventsForm::ConstrainedResize)
      .Method("ContextPopup", &TRegistryEventsForm::ContextPopup)
      .Method("DragOver", &TRegistryEventsForm::DragOver)
      .Method("DragDrop", &TRegistryEventsForm::DragDrop)
      .Method("StartDrag", &TRegistryEventsForm::StartDrag)
      .Method("EndDrag", &TRegistryEventsForm::EndDrag)
      .Method("StartDock", &TRegistryEventsForm::StartDock);
}

namespace {

// Sub-objects are walked a few levels deep: deep enough for a bitmap's own sub-objects, short of
// a cycle of objects that publish each other.
constexpr int kRegistrySubObjectDepth = 3;

// Appends one entry per method-kind property, with prefix building the path (such as "Bitmap." or
// "Columns[1]."), and recurses into class-kind properties that hold a non-component object. With a
// null object, as for an empty collection's item class, only events are listed, since no
// sub-object can be read.
void WalkPublishedEvents(vcl::TObject* object, const vcl::TMetaClass* cls, const std::string& prefix, int depth,
                         std::vector<TPublishedEvent>& events) {
  for (const vcl::TPropInfo* prop : vcl::GetPropList(cls)) {
    if (prop->Kind == vcl::tkMethod) {
      events.push_back({prefix + prop->Name, object, prop});
      continue;
    }
    // An object at depth 3 still gives its events, but its sub-objects are not read.
    if (prop->Kind != vcl::tkClass || depth >= kRegistrySubObjectDepth || object == nullptr) continue;
    vcl::TObject* sub = vcl::GetObjectProp(object, prop);
    // A component is a class of its own in the registry, with its own cases.
    if (sub == nullptr || dynamic_cast<vcl::TComponent*>(sub)) continue;
    const std::string subPrefix = prefix + prop->Name;
    if (auto* collection = dynamic_cast<vcl::TCollection*>(sub)) {
      if (collection->Count() == 0) {
        // The item class still tells its events; an item is needed to bind them.
        if (collection->ItemClass())
          WalkPublishedEvents(nullptr, collection->ItemClass(), subPrefix + "[0].", depth + 1, events);
      }
      // Each item is walked on its own class with its index in the path; the third item gives
      // "Columns[2].OnDraw".
      for (int i = 0; i < collection->Count(); ++i) {
        vcl::TObject* item = collection->Items(i);
        WalkPublishedEvents(item, item->ClassType(), subPrefix + "[" + std::to_string(i) + "].", depth + 1, events);
      }
      continue;
    }
    WalkPublishedEvents(sub, sub->ClassType(), subPrefix + ".", depth + 1, events);
  }
}

}  // namespace

std::vector<TPublishedEvent> PublishedEvents(vcl::TObject* object) {
  std::vector<TPublishedEvent> events;
  // object must not be null, because its class is read before the walk starts.
  WalkPublishedEvents(object, object->ClassType(), "", 0, events);
  return events;
}

std::vector<std::string> EventNamesOfClass(const std::string& className) {
  std::vector<std::string> names;
  const vcl::TMetaClass* cls = vcl::FindClass(className);
  const std::vector<const vcl::TMetaClass*> creatable = vcl::CreatableClasses();
  // A class that is found by name but not listed as creatable fails the test and gives no names.
  if (cls == nullptr || std::find(creatable.begin(), creatable.end(), cls) == creatable.end()) {
    ADD_FAILURE() << className << " is not among the registry's creatable classes";
    return names;
  }
  // The component is made with no owner, so the unique_ptr alone frees it on return, after its
  // paths have been copied out.
  std::unique_ptr<vcl::TComponent> made(vcl::CreateComponent(cls, nullptr));
  for (const TPublishedEvent& e : PublishedEvents(made.get())) names.push_back(e.path);
  return names;
}

void ExpectEveryEventHasARecipe(const std::vector<std::string>& names, const std::vector<std::string>& recipes,
                                const std::map<std::string, std::string>& reachedByNone) {
  // An empty list fails, so that a family checking nothing cannot pass.
  EXPECT_FALSE(names.empty()) << "no published event";
  std::set<std::string> unlisted;
  for (const auto& [name, reason] : reachedByNone) unlisted.insert(name);
  for (const std::string& name : names) {
    const bool hasRecipe = std::find(recipes.begin(), recipes.end(), name) != recipes.end();
    // hasRecipe != listed holds only when a name has exactly one of the two. Erasing each
    // published name leaves in unlisted just the listed names no longer published, which are
    // reported at the end.
    const bool listed = unlisted.erase(name) != 0;
    EXPECT_TRUE(hasRecipe != listed) << name << (hasRecipe ? ": has a recipe and is listed as reached by none"
                                                           : ": a published event with no recipe");
  }
  for (const std::string& name : unlisted) ADD_FAILURE() << "listed, but no longer published: " << name;
}

bool BindByName(vcl::TObject* sender, const std::string& path, vcl::TForm* form,
                const std::vector<std::string>& methods) {
  const std::vector<TPublishedEvent> events = PublishedEvents(sender);
  const auto event = std::find_if(events.begin(), events.end(), [&](const TPublishedEvent& e) { return e.path == path; });
  // An entry with a null owner comes from an empty collection's item class and has no object to
  // set, so it cannot be bound.
  if (event == events.end() || event->owner == nullptr) return false;
  for (const std::string& method : methods) {
    try {
      // A method whose signature does not fit the event raises vcl::Exception here, and the first
      // method that does not raise is kept.
      vcl::SetMethodProp(event->owner, event->prop, vcl::TMethod{form, method});
      return true;
    } catch (const vcl::Exception&) {
      // Another signature: the next method.
    }
  }
  return false;
}

void Unbind(vcl::TObject* sender, const std::string& path) {
  // Sets an empty method on each matching entry that has an owner.
  for (const TPublishedEvent& e : PublishedEvents(sender))
    if (e.path == path && e.owner) vcl::SetMethodProp(e.owner, e.prop, vcl::TMethod{});
}

namespace {

std::string CaseName(const TFamilyCases& family, const std::string& event, int32_t at, THandlerAction action) {
  // at 0 is the control case, and its action plays no part in the name. Otherwise, at 1 with
  // FreeTheForm gives "OnClick, the handler frees the form at its first call".
  if (at == 0) return event + ", a handler that does nothing";
  std::string name = event + ", the handler ";
  switch (action) {
    case THandlerAction::FreeTheForm: name += "frees the form"; break;
    case THandlerAction::FreeTheSender: name += family.freeTheSenderName; break;
    case THandlerAction::EditTheSender: name += family.editTheSenderName; break;
  }
  return name + (at == 1 ? " at its first call" : " at a later call");
}

// One case: the event bound, reached step by step until the handler acted (or, for the control
// case, was heard), then judged.
void RunEventCase(const TFamilyCases& family, const std::string& event, int32_t at, THandlerAction action) {
  SCOPED_TRACE(CaseName(family, event, at, action));
  family.make(event);
  // A fatal failure inside make stops the case before the plan or the sender is touched.
  if (::testing::Test::HasFatalFailure()) return;
  TPlan& plan = Plan();
  // The plan is reset before binding so counts from the previous case cannot leak in. For the
  // control case, at becomes 1000, a call no recipe of a few steps reaches, so the handler only
  // counts.
  plan = TPlan{};
  plan.action = action;
  plan.at = at == 0 ? 1000 : at;
  plan.freeTheForm = family.freeTheForm;
  plan.freeTheSender = family.freeTheSender;
  plan.editTheSender = family.editTheSender;
  ASSERT_TRUE(BindByName(family.sender(), event, family.form(), family.methods))
      << event << " is not published on the sender, or the test's form has no method of its signature";
  // Steps run until the case's goal is met: the first call for the control case, otherwise the
  // acting call. With steps 4, at 2 and one call per step, step 0 counts 1, step 1 counts 2 and
  // acts, and the loop ends before step 2.
  for (int32_t step = 0; step < family.steps && (at == 0 ? plan.calls == 0 : !plan.acted); ++step)
    family.reach(event, step);
  if (at == 0) {
    EXPECT_GT(plan.calls, 0) << "the recipe never reached its event";
    return;
  }
  // If nothing acted after all the steps, the event was heard fewer times than at asks, possibly
  // never.
  if (!plan.acted) {
    ADD_FAILURE() << "the event was heard " << plan.calls << " times";
    return;
  }
  EXPECT_EQ(plan.callsAfterFree, 0) << "a handler whose sender or form went was called again";
  // An edited sender still has the form's method bound, so the binding is taken off first and the
  // family's checks do not call Heard again.
  if (action == THandlerAction::EditTheSender && family.sender()) Unbind(family.sender(), event);
  family.after(event, action);
}

}  // namespace

void CheckEveryEvent(const TFamilyCases& family, const std::vector<std::string>& events, const std::string& only) {
  for (const std::string& event : events) {
    if (!only.empty() && event != only) continue;
    // Each event gets seven cases: the control case first, then each of the three actions at the
    // first and at the second call.
    RunEventCase(family, event, 0, THandlerAction::EditTheSender);
    for (const int32_t at : {1, 2})
      for (const THandlerAction action :
           {THandlerAction::FreeTheForm, THandlerAction::FreeTheSender, THandlerAction::EditTheSender})
        RunEventCase(family, event, at, action);
    // A fatal failure in this event's cases stops the run before the next event.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::string PlantedEvent() { return test_support::ChildVariable("MERGEON_PLANTED_EVENT"); }

void ExpectThePlantedFaultsCaught(const std::string& childTest, const std::string& unreachedEvent,
                                  const std::string& readAfterTheCallEvent) {
  uint32_t exitCode = 0;
  ASSERT_TRUE(test_support::RunOwnTestInChild(childTest, {{"MERGEON_PLANTED_EVENT", unreachedEvent}}, exitCode));
  // In the first child, the event no recipe reaches must make the child's check fail with exit
  // code 1.
  EXPECT_EQ(exitCode, 1u) << "the event with no recipe went unnoticed";
  // The guarded heap's switch is read from the C library's environment, which the child takes
  // from this process's.
  const char* guarded = std::getenv("MERGEON_GUARDED_HEAP");
  // The previous value is saved so it can be put back exactly, or removed if it was not set.
  const std::string before = guarded ? guarded : "";
  setenv("MERGEON_GUARDED_HEAP", "1", 1);
  const bool ran =
      test_support::RunOwnTestInChild(childTest, {{"MERGEON_PLANTED_EVENT", readAfterTheCallEvent}}, exitCode);
  if (guarded)
    setenv("MERGEON_GUARDED_HEAP", before.c_str(), 1);
  else
    unsetenv("MERGEON_GUARDED_HEAP");
  // This is asserted only after the variable is restored, so a failed start does not leave the
  // guarded heap switched on for this process and its later children.
  ASSERT_TRUE(ran);
  EXPECT_EQ(exitCode, vcl::kGuardedHeapMisuseExitCode) << "the read of the freed sender went unnoticed";
}

}  // namespace registry_events
