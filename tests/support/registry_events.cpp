#include "tests/support/registry_events.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "vcl/classes/collection.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/guarded_heap.h"

namespace registry_events {

TPlan& Plan() {
  static TPlan plan;
  return plan;
}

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

const std::vector<std::string>& TRegistryEventsForm::CommonMethodNames() {
  static const std::vector<std::string> names = {
      "Notify",    "Mouse",        "MouseMove", "Key",      "KeyPress", "Wheel",     "WheelUpDown", "CanResize",
      "ConstrainedResize", "ContextPopup", "DragOver", "DragDrop", "StartDrag", "EndDrag", "StartDock"};
  return names;
}

std::vector<std::string> TRegistryEventsForm::CommonMethodNamesAnd(std::initializer_list<const char*> own) {
  std::vector<std::string> names = CommonMethodNames();
  names.insert(names.end(), own.begin(), own.end());
  return names;
}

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

void WalkPublishedEvents(vcl::TObject* object, const vcl::TMetaClass* cls, const std::string& prefix, int depth,
                         std::vector<TPublishedEvent>& events) {
  for (const vcl::TPropInfo* prop : vcl::GetPropList(cls)) {
    if (prop->Kind == vcl::tkMethod) {
      events.push_back({prefix + prop->Name, object, prop});
      continue;
    }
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
  WalkPublishedEvents(object, object->ClassType(), "", 0, events);
  return events;
}

std::vector<std::string> EventNamesOfClass(const std::string& className) {
  std::vector<std::string> names;
  const vcl::TMetaClass* cls = vcl::FindClass(className);
  const std::vector<const vcl::TMetaClass*> creatable = vcl::CreatableClasses();
  if (cls == nullptr || std::find(creatable.begin(), creatable.end(), cls) == creatable.end()) {
    ADD_FAILURE() << className << " is not among the registry's creatable classes";
    return names;
  }
  std::unique_ptr<vcl::TComponent> made(vcl::CreateComponent(cls, nullptr));
  for (const TPublishedEvent& e : PublishedEvents(made.get())) names.push_back(e.path);
  return names;
}

void ExpectEveryEventHasARecipe(const std::vector<std::string>& names, const std::vector<std::string>& recipes,
                                const std::map<std::string, std::string>& reachedByNone) {
  EXPECT_FALSE(names.empty()) << "no published event";
  std::set<std::string> unlisted;
  for (const auto& [name, reason] : reachedByNone) unlisted.insert(name);
  for (const std::string& name : names) {
    const bool hasRecipe = std::find(recipes.begin(), recipes.end(), name) != recipes.end();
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
  if (event == events.end() || event->owner == nullptr) return false;
  for (const std::string& method : methods) {
    try {
      vcl::SetMethodProp(event->owner, event->prop, vcl::TMethod{form, method});
      return true;
    } catch (const vcl::Exception&) {
      // Another signature: the next method.
    }
  }
  return false;
}

void Unbind(vcl::TObject* sender, const std::string& path) {
  for (const TPublishedEvent& e : PublishedEvents(sender))
    if (e.path == path && e.owner) vcl::SetMethodProp(e.owner, e.prop, vcl::TMethod{});
}

namespace {

// The form's other focusable control, for focus to come from and go to.
class TRegistryFocusBox : public vcl::TCustomControl {
  VCL_CLASS(TRegistryFocusBox, vcl::TCustomControl)
 public:
  explicit TRegistryFocusBox(vcl::TComponent* owner) : vcl::TCustomControl(owner) { SetTabStop(true); }
};

// Owned by nobody, so that the form's components stay the family's own; the form frees it as
// its child control.
TRegistryFocusBox* FocusBoxOf(vcl::TCustomForm* form) {
  for (int i = 0; i < form->ControlCount(); ++i)
    if (auto* box = dynamic_cast<TRegistryFocusBox*>(form->Controls(i))) return box;
  auto* box = new TRegistryFocusBox(nullptr);
  box->SetBounds(0, form->ClientHeight() - 4, 4, 4);
  box->SetParent(form);
  return box;
}

void PumpRegistryMessages() { vcl::Application->ProcessMessages(); }

// The pointer put over the control's centre, or far from it, and the application's idle step run.
void PointerTo(vcl::TControl* control, bool over) {
  POINT p{0, 0};
  if (over) {
    const vcl::TPoint centre = control->ClientToScreen(vcl::TPoint{control->Width() / 2, control->Height() / 2});
    p = POINT{centre.x, centre.y};
  } else {
    p = POINT{::GetSystemMetrics(SM_CXSCREEN) - 1, ::GetSystemMetrics(SM_CYSCREEN) - 1};
  }
  ::SetCursorPos(p.x, p.y);
  vcl::Application->DoMouseIdle();
  PumpRegistryMessages();
}

// A drag of the control, moved over its own centre and dropped there (or, docking, cancelled).
void DragOverItself(vcl::TControl* control, bool dock) {
  const std::shared_ptr<const bool> alive = control->AliveFlag();
  control->SetDragKind(dock ? vcl::dkDock : vcl::dkDrag);
  control->BeginDrag(true);
  for (int move = 0; move < 2 && *alive; ++move) {
    HWND capture = ::GetCapture();
    if (!capture) break;
    const vcl::TPoint at = control->ClientToScreen(vcl::TPoint{control->Width() / 2 + move, control->Height() / 2});
    POINT client{at.x, at.y};
    ::ScreenToClient(capture, &client);
    ::SendMessageW(capture, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  }
  if (HWND capture = ::GetCapture()) ::SendMessageW(capture, dock ? WM_CANCELMODE : WM_LBUTTONUP, 0, 0);
  PumpRegistryMessages();
}

}  // namespace

const std::vector<std::string>& ControlEventsReachedHere() {
  static const std::vector<std::string> events = {"OnMouseEnter", "OnMouseLeave", "OnEnter",    "OnExit",
                                                  "OnStartDrag",  "OnDragOver",   "OnDragDrop", "OnEndDrag",
                                                  "OnStartDock",  "OnEndDock"};
  return events;
}

bool ReachControlEvent(vcl::TControl* control, const std::string& event, int32_t /*step*/) {
  const std::vector<std::string>& known = ControlEventsReachedHere();
  if (std::find(known.begin(), known.end(), event) == known.end()) return false;
  if (control == nullptr) return true;
  const std::shared_ptr<const bool> alive = control->AliveFlag();
  if (event == "OnMouseEnter" || event == "OnMouseLeave") {
    // Away first, so that each step enters and leaves once.
    PointerTo(control, false);
    if (*alive) PointerTo(control, true);
    if (*alive) PointerTo(control, false);
  } else if (event == "OnEnter" || event == "OnExit") {
    auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
    vcl::TCustomForm* form = vcl::GetParentForm(control);
    if (!windowed || !form) return true;
    TRegistryFocusBox* box = FocusBoxOf(form);
    const std::shared_ptr<const bool> boxAlive = box->AliveFlag();
    box->SetFocus();
    PumpRegistryMessages();
    if (*alive && windowed->CanFocus()) windowed->SetFocus();
    PumpRegistryMessages();
    if (*boxAlive && box->CanFocus()) box->SetFocus();
    PumpRegistryMessages();
  } else if (event == "OnStartDock" || event == "OnEndDock") {
    DragOverItself(control, true);
  } else {
    // A drop needs a target that accepts: the control itself, unless the event under test is
    // its own acceptance.
    if (event != "OnDragOver" && !control->OnDragOver)
      control->OnDragOver = [](vcl::TObject*, vcl::TObject*, int, int, vcl::TDragState, bool& accept) { accept = true; };
    DragOverItself(control, false);
  }
  return true;
}

namespace {

std::string CaseName(const TFamilyCases& family, const std::string& event, int32_t at, THandlerAction action) {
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
  const std::string name = CaseName(family, event, at, action);
  SCOPED_TRACE(name);
  // A case that ends the program says nothing of itself: MERGEON_REGISTRY_EVENTS_TRACE=1 names
  // each case as it starts.
  static const bool trace = std::getenv("MERGEON_REGISTRY_EVENTS_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "registry events: %s\n", name.c_str());
  family.make(event);
  if (::testing::Test::HasFatalFailure()) return;
  TPlan& plan = Plan();
  plan = TPlan{};
  plan.action = action;
  plan.at = at == 0 ? 1000 : at;
  plan.freeTheForm = family.freeTheForm;
  plan.freeTheSender = family.freeTheSender;
  plan.editTheSender = family.editTheSender;
  ASSERT_TRUE(BindByName(family.sender(), event, family.form(), family.methods))
      << event << " is not published on the sender, or the test's form has no method of its signature";
  for (int32_t step = 0; step < family.steps && (at == 0 ? plan.calls == 0 : !plan.acted); ++step)
    family.reach(event, step);
  if (at == 0) {
    EXPECT_GT(plan.calls, 0) << "the recipe never reached its event";
    return;
  }
  if (!plan.acted) {
    ADD_FAILURE() << "the event was heard " << plan.calls << " times";
    return;
  }
  EXPECT_EQ(plan.callsAfterFree, 0) << "a handler whose sender or form went was called again";
  if (action == THandlerAction::EditTheSender && family.sender()) Unbind(family.sender(), event);
  family.after(event, action);
}

}  // namespace

void CheckEveryEvent(const TFamilyCases& family, const std::vector<std::string>& events, const std::string& only) {
  // MERGEON_REGISTRY_EVENT=NAME runs one event's cases, to look into one.
  const char* chosen = std::getenv("MERGEON_REGISTRY_EVENT");
  const std::string one = !only.empty() ? only : chosen ? chosen : "";
  for (const std::string& event : events) {
    if (!one.empty() && event != one) continue;
    auto runs = [&](int32_t at, THandlerAction action) { return !family.runs || family.runs(at, action); };
    if (runs(0, THandlerAction::EditTheSender)) RunEventCase(family, event, 0, THandlerAction::EditTheSender);
    for (const int32_t at : {1, 2})
      for (const THandlerAction action :
           {THandlerAction::FreeTheForm, THandlerAction::FreeTheSender, THandlerAction::EditTheSender})
        if (runs(at, action)) RunEventCase(family, event, at, action);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void ExpectNoCallSite(const std::string& testSource, const std::string& sources, const std::string& event) {
  const size_t tests = testSource.rfind("/tests/");
  ASSERT_NE(tests, std::string::npos) << testSource;
  std::istringstream table(test_files::ToText(
      test_files::ReadFileBytes(testSource.substr(0, tests) + "/tests/support/handler_call_sites.txt")));
  int32_t rows = 0;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++rows;
    std::vector<std::string> columns;
    std::istringstream in(line);
    for (std::string column; std::getline(in, column, '\t');) columns.push_back(column);
    if (columns.size() < 6 || columns[2] != event || columns[0].compare(0, sources.size(), sources) != 0) continue;
    if (columns[5].compare(0, 14, "not a handler:") == 0) continue;
    ADD_FAILURE() << event << " is listed as fired by nothing, but " << columns[1] << " in " << columns[0]
                  << " calls it: it needs a recipe";
  }
  EXPECT_GT(rows, 0) << "the table of handler call sites was not read";
}

std::string PlantedEvent() { return test_support::ChildVariable("MERGEON_PLANTED_EVENT"); }

void ExpectThePlantedFaultsCaught(const std::string& childTest, const std::string& unreachedEvent,
                                  const std::string& readAfterTheCallEvent) {
  uint32_t exitCode = 0;
  ASSERT_TRUE(test_support::RunOwnTestInChild(childTest, {{"MERGEON_PLANTED_EVENT", unreachedEvent}}, exitCode));
  EXPECT_EQ(exitCode, 1u) << "the event with no recipe went unnoticed";
  // The guarded heap's switch is read from the C library's environment, which the child takes
  // from this process's.
  const char* guarded = std::getenv("MERGEON_GUARDED_HEAP");
  const std::string before = guarded ? guarded : "";
  setenv("MERGEON_GUARDED_HEAP", "1", 1);
  const bool ran =
      test_support::RunOwnTestInChild(childTest, {{"MERGEON_PLANTED_EVENT", readAfterTheCallEvent}}, exitCode);
  if (guarded)
    setenv("MERGEON_GUARDED_HEAP", before.c_str(), 1);
  else
    unsetenv("MERGEON_GUARDED_HEAP");
  ASSERT_TRUE(ran);
  EXPECT_EQ(exitCode, vcl::kGuardedHeapMisuseExitCode) << "the read of the freed sender went unnoticed";
}

}  // namespace registry_events
