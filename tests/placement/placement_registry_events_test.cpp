// Every published event of the placement components, taken from the type registry (a stored
// value's among them, an item of the storage's collection), bound by name to a published method
// of the test's form as form data binds it, and reached as a program reaches it: the component,
// owned by a shown form, saving and restoring the form's state in a settings file, or hooked into
// the form's window. Three handlers each, at the event's first call and at a later one: one frees
// the form, one frees the sender (the component, or the stored value), one edits the component
// (its stored values cleared, or the hook made inactive). The program lives on and a handler
// whose sender or form went is not called again.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "placement/form_placement.h"
#include "placement/form_storage.h"
#include "placement/window_hook.h"
#include "tests/placement/placement_test_helpers.h"
#include "tests/support/registry_events.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

using registry_events::Heard;
using registry_events::THandlerAction;

// The test's form: the common methods, and one published method per signature of the placement
// components' own events.
class TPlacementEventsForm : public registry_events::TRegistryEventsForm {
  VCL_CLASS(TPlacementEventsForm, registry_events::TRegistryEventsForm)
 public:
  explicit TPlacementEventsForm(vcl::TComponent* owner);
  ~TPlacementEventsForm() override;

  void HookMessage(vcl::TObject*, vcl::TMessage&, bool&) { Heard(); }
  void StoredValue(placement::TStoredValue*, std::string&) { Heard(); }

  static std::vector<std::string> MethodNames() { return CommonMethodNamesAnd({"HookMessage", "StoredValue"}); }
};

TPlacementEventsForm::TPlacementEventsForm(vcl::TComponent* owner) : registry_events::TRegistryEventsForm(owner) {}
TPlacementEventsForm::~TPlacementEventsForm() = default;

VCL_PUBLISHED(TPlacementEventsForm, p) {
  p.Method("HookMessage", &TPlacementEventsForm::HookMessage).Method("StoredValue", &TPlacementEventsForm::StoredValue);
}

namespace {

class PlacementRegistryEvents : public ::testing::Test {
 public:
  void SetUp() override {
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  }
  void TearDown() override {
    form.reset();
    vcl::Application->ProcessMessages();
    vcl::Application->OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  // A shown form of the test's class owning one component of the class `className`: a placement
  // or storage writing to a settings file of its own (a storage keeping one value), or a hook on
  // the form's window.
  void MakeRegistryComponent(const std::string& className) {
    form = std::make_unique<TPlacementEventsForm>(nullptr);
    form->SetBounds(40, 40, 240, 160);
    component = vcl::CreateComponent(vcl::FindClass(className), form.get());
    ASSERT_NE(component, nullptr);
    if (auto* placementComponent = dynamic_cast<placement::TFormPlacement*>(component)) {
      placementComponent->SetIniFileName(folder.File("registry-events-" + std::to_string(++files_) + ".ini"));
      placementComponent->SetIniSection("Events");
    }
    if (auto* storage = dynamic_cast<placement::TFormStorage*>(component)) {
      auto* value = dynamic_cast<placement::TStoredValue*>(storage->StoredValues()->Add());
      value->SetName("Kept");
      value->SetValue("a value");
    }
    form->Show();
    vcl::Application->ProcessMessages();
    if (auto* hook = dynamic_cast<placement::TFormWindowHook*>(component)) {
      hook->SetWinControl(form.get());
      hook->SetActive(true);
    }
    window = form->Handle();
  }

  void FreeTheSenderOrTheForm(const std::string& event, bool freeTheForm) {
    if (freeTheForm) {
      form.reset();
      component = nullptr;
    } else if (event.find('[') != std::string::npos) {
      // A stored value's event: the value, an item of the storage's collection.
      dynamic_cast<placement::TFormStorage*>(component)->StoredValues()->Delete(0);
    } else {
      delete component;
      component = nullptr;
    }
  }

  std::vector<std::string> errors;
  std::unique_ptr<vcl::TForm> form;
  vcl::TComponent* component = nullptr;
  HWND window = nullptr;

 private:
  SettingsFolder folder;
  int32_t files_ = 0;
};

// One step of a program that fires the event: the form's state saved, then restored (a save
// counts only after a restore), or a message to the hooked window.
void ReachPlacementEvent(PlacementRegistryEvents& t, const std::string& event) {
  if (auto* placementComponent = dynamic_cast<placement::TFormPlacement*>(t.component)) {
    const std::shared_ptr<const bool> alive = placementComponent->AliveFlag();
    placementComponent->RestoreFormState();
    if (*alive) placementComponent->SaveFormState();
    if (*alive && event.find("Restore") != std::string::npos) placementComponent->RestoreFormState();
  } else if (::IsWindow(t.window)) {
    ::SendMessageW(t.window, WM_NULL, 0, 0);
  }
  vcl::Application->ProcessMessages();
}

}  // namespace

TEST_F(PlacementRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  for (const char* className : {"TFormPlacement", "TFormStorage", "TFormWindowHook"}) {
    SCOPED_TRACE(className);
    const std::vector<std::string> names = registry_events::EventNamesOfClass(className);
    // Every event of these classes is reached by one recipe: nothing is left out.
    registry_events::ExpectEveryEventHasARecipe(names, names, {});
    std::string currentEvent;
    registry_events::TFamilyCases cases;
    cases.make = [&](const std::string& event) {
      currentEvent = event;
      MakeRegistryComponent(className);
    };
    cases.sender = [&]() -> vcl::TObject* { return component; };
    cases.form = [this] { return form.get(); };
    cases.reach = [this](const std::string& event, int32_t) { ReachPlacementEvent(*this, event); };
    cases.freeTheForm = [&] { FreeTheSenderOrTheForm(currentEvent, true); };
    cases.freeTheSender = [&] { FreeTheSenderOrTheForm(currentEvent, false); };
    cases.editTheSender = [this] {
      if (auto* storage = dynamic_cast<placement::TFormStorage*>(component)) storage->StoredValues()->Clear();
      if (auto* hook = dynamic_cast<placement::TFormWindowHook*>(component)) hook->SetActive(false);
      if (auto* placementComponent = dynamic_cast<placement::TFormPlacement*>(component))
        placementComponent->SetIniSection("Edited");
    };
    cases.after = [this](const std::string&, THandlerAction action) {
      EXPECT_EQ(form == nullptr, action == THandlerAction::FreeTheForm);
      EXPECT_EQ(::IsWindow(window) == FALSE, action == THandlerAction::FreeTheForm);
      vcl::Application->ProcessMessages();
    };
    cases.methods = TPlacementEventsForm::MethodNames();
    registry_events::CheckEveryEvent(cases, names, "");
  }
}
