// Every published event of the placement components, taken from the type registry (a stored
// value's among them, an item of the storage's collection), bound by name to a published method
// of the test's form as form data binds it, and reached as a program reaches it: the component,
// owned by a shown form, saving and restoring the form's state in a settings file, or hooked into
// the form's window. Three handlers each, at the event's first call and at a later one: one frees
// the form, one frees the sender (the component, or the stored value), one edits the component
// (its stored values cleared, or the hook made inactive). The program lives on and a handler
// whose sender or form went is not called again. On the display, a handler that moves, sizes or
// changes the state of the form leaves a form that equals a full repaint.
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
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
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

 protected:
  // A frame along the client area's edges and a band across its middle: what a form shows that
  // was moved or sized without the repaint it needs differs on the screen from a full repaint.
  void Paint() override {
    const vcl::TRect client = ClientRect();
    Canvas()->Brush()->SetColor(vcl::clWhite);
    Canvas()->FillRect(client);
    Canvas()->Brush()->SetColor(vcl::clNavy);
    Canvas()->FillRect(vcl::TRect{client.left, client.bottom / 2 - 4, client.right, client.bottom / 2 + 4});
    Canvas()->Pen()->SetColor(vcl::clMaroon);
    Canvas()->Brush()->SetStyle(vcl::bsClear);
    Canvas()->Rectangle(client);
  }
  void Resize() override {
    registry_events::TRegistryEventsForm::Resize();
    Invalidate();
  }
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

// What a handler does to the form besides its edit of the sender: moves it, sizes it, or changes
// its state, as a program restoring its own layout may; `before`, when set, is the form's state
// before the event (the layout saved and restored is then that state's).
struct TFormEdit {
  const char* name;
  std::function<void(vcl::TForm&)> edit;
  std::function<void(vcl::TForm&)> before = nullptr;
};

// Each event of each placement class: a control case, then the three handlers at its first call
// and at a later one. The edit handler edits its sender and then applies `formEdit`; `onScreen`:
// the form then shows on the display what a full repaint paints (the run there takes the edit at
// the first call alone: each reading costs the better part of a second).
void CheckEveryPlacementEvent(PlacementRegistryEvents& t, const TFormEdit& formEdit, bool onScreen) {
  for (const char* className : {"TFormPlacement", "TFormStorage", "TFormWindowHook"}) {
    SCOPED_TRACE(className);
    const std::vector<std::string> names = registry_events::EventNamesOfClass(className);
    // Every event of these classes is reached by one recipe: nothing is left out.
    registry_events::ExpectEveryEventHasARecipe(names, names, {});
    std::string currentEvent;
    registry_events::TFamilyCases cases;
    cases.make = [&](const std::string& event) {
      currentEvent = event;
      t.MakeRegistryComponent(className);
      if (formEdit.before && t.form) {
        formEdit.before(*t.form);
        vcl::Application->ProcessMessages();
      }
    };
    cases.sender = [&]() -> vcl::TObject* { return t.component; };
    cases.form = [&t] { return t.form.get(); };
    cases.reach = [&t](const std::string& event, int32_t) { ReachPlacementEvent(t, event); };
    cases.freeTheForm = [&] { t.FreeTheSenderOrTheForm(currentEvent, true); };
    cases.freeTheSender = [&] { t.FreeTheSenderOrTheForm(currentEvent, false); };
    cases.editTheSender = [&t, &formEdit] {
      if (auto* storage = dynamic_cast<placement::TFormStorage*>(t.component)) storage->StoredValues()->Clear();
      if (auto* hook = dynamic_cast<placement::TFormWindowHook*>(t.component)) hook->SetActive(false);
      if (auto* placementComponent = dynamic_cast<placement::TFormPlacement*>(t.component))
        placementComponent->SetIniSection("Edited");
      if (formEdit.edit) formEdit.edit(*t.form);
    };
    cases.after = [&t, &formEdit, className, onScreen](const std::string& event, THandlerAction action) {
      EXPECT_EQ(t.form == nullptr, action == THandlerAction::FreeTheForm);
      EXPECT_EQ(::IsWindow(t.window) == FALSE, action == THandlerAction::FreeTheForm);
      vcl::Application->ProcessMessages();
      if (onScreen && t.form) {
        const std::string name = std::string(className) + "-" + event + "-" + formEdit.name;
        EXPECT_EQ(screen_test::PixelsAFullRepaintChangesKeptOnDifference(t.form->Handle(), name), 0)
            << "the form differs from a full repaint after a handler that " << formEdit.name;
      }
    };
    if (onScreen)
      cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
    cases.methods = TPlacementEventsForm::MethodNames();
    cases.editTheSenderName = formEdit.edit ? std::string("edits the component and ") + formEdit.name : "edits the component";
    registry_events::CheckEveryEvent(cases, names, "");
  }
}

}  // namespace

TEST_F(PlacementRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  CheckEveryPlacementEvent(*this, TFormEdit{"leaves the form", nullptr}, false);
}

// On the display: a handler that moves, sizes, maximises or minimises the form (and restores it
// after), from inside a save, a restore or a hooked message, leaves a form that equals a full
// repaint.
using ScreenPlacementRegistryEvents = PlacementRegistryEvents;
TEST_F(ScreenPlacementRegistryEvents, AfterAHandlerThatMovesSizesOrChangesTheFormsStateTheFormEqualsAFullRepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const auto maximised = [](vcl::TForm& f) { f.SetWindowState(vcl::wsMaximized); };
  const auto minimised = [](vcl::TForm& f) { f.SetWindowState(vcl::wsMinimized); };
  const TFormEdit edits[] = {
      {"moves the form", [](vcl::TForm& f) { f.SetBounds(f.Left() + 37, f.Top() + 23, f.Width(), f.Height()); }},
      {"sizes the form", [](vcl::TForm& f) { f.SetBounds(f.Left(), f.Top(), f.Width() + 61, f.Height() - 29); }},
      {"maximises the form", maximised},
      {"maximises and restores the form",
       [](vcl::TForm& f) {
         f.SetWindowState(vcl::wsMaximized);
         f.SetWindowState(vcl::wsNormal);
       }},
      {"minimises and restores the form",
       [](vcl::TForm& f) {
         f.SetWindowState(vcl::wsMinimized);
         f.SetWindowState(vcl::wsNormal);
       }},
      {"restores the maximised form", [](vcl::TForm& f) { f.SetWindowState(vcl::wsNormal); }, maximised},
      {"sizes the maximised form", [](vcl::TForm& f) { f.SetBounds(f.Left(), f.Top(), 300, 140); }, maximised},
      {"maximises the minimised form", maximised, minimised},
  };
  for (const TFormEdit& edit : edits) {
    SCOPED_TRACE(edit.name);
    CheckEveryPlacementEvent(*this, edit, true);
  }
  screen_test::MovePointerAway();
}
