// Every published event of the bitmap controls (the image control and the image view), taken
// from the type registry with those of their published sub-objects (the bitmap's change, resize
// and handle events and its pixel combiner), bound by name to a published method of the test's
// form as form data binds it, and reached as a user or a program reaches it: window messages, a
// repaint, a setter. Three handlers each, at the event's first call and at a later one: one frees
// the form, one frees the control, one resizes the control's bitmap and clears its layers. The
// program lives on, a handler whose control or form went is not called again (a combiner that
// freed its form is called once and the drawing ends), and a control that lives paints on.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/controls/image32.h"
#include "bitmap/controls/img_view32.h"
#include "bitmap/controls/layers.h"
#include "bitmap/engine/bitmap32.h"
#include "tests/bitmap/controls/controls_fixture.h"
#include "tests/support/registry_events.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/events.h"
#include "vcl/runtime/win.h"

using namespace bitmap;

using registry_events::Heard;
using registry_events::THandlerAction;

// The test's form: the common methods, and one published method per signature of the bitmap
// controls' own events.
class TBitmapRegistryEventsForm : public registry_events::TRegistryEventsForm {
  VCL_CLASS(TBitmapRegistryEventsForm, registry_events::TRegistryEventsForm)
 public:
  explicit TBitmapRegistryEventsForm(vcl::TComponent* owner);
  ~TBitmapRegistryEventsForm() override;

  void MouseOnLayer(vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int, TCustomLayer*) { Heard(); }
  void MouseMoveOnLayer(vcl::TObject*, vcl::TShiftState, int, int, TCustomLayer*) { Heard(); }
  void PaintStage(vcl::TObject*, TBitmap32*, uint32_t) { Heard(); }
  void Combine(TColor32, TColor32&, TColor32) { Heard(); }

  static std::vector<std::string> MethodNames() {
    std::vector<std::string> names = CommonMethodNames();
    for (const char* name : {"MouseOnLayer", "MouseMoveOnLayer", "PaintStage", "Combine"}) names.push_back(name);
    return names;
  }
};

TBitmapRegistryEventsForm::TBitmapRegistryEventsForm(vcl::TComponent* owner)
    : registry_events::TRegistryEventsForm(owner) {}
TBitmapRegistryEventsForm::~TBitmapRegistryEventsForm() = default;

VCL_PUBLISHED(TBitmapRegistryEventsForm, p) {
  p.Method("MouseOnLayer", &TBitmapRegistryEventsForm::MouseOnLayer)
      .Method("MouseMoveOnLayer", &TBitmapRegistryEventsForm::MouseMoveOnLayer)
      .Method("PaintStage", &TBitmapRegistryEventsForm::PaintStage)
      .Method("Combine", &TBitmapRegistryEventsForm::Combine);
}

// A planted image control that shows the test catches what it is for: its press event's firing
// code counts the press after the call (in the control it may have freed), and its other event
// nothing fires. Run only by the children of the planted test below, never among the family's
// classes.
REGISTRY_EVENTS_PLANTED_CONTROL(TPlantedImage32, TImage32)

namespace {

// The events nothing reaches from this family's program, each with why; the list is checked
// against the controls' published events, so a new event needs a recipe or a line here.
const std::map<std::string, std::string>& BitmapEventsWithoutARecipe() {
  static const std::map<std::string, std::string> events = {
      {"OnInitStages",
       "fired by the loading of form data only, before code can bind a handler: the form-data tests free the "
       "control from it"}};
  return events;
}

class BitmapRegistryEvents : public controls_fixture::ControlsTest {
 protected:
  // The form of the test's own class holding one control of class `className`, whose bitmap
  // is 30 x 20 (drawn through its combiner where the event is the combiner), with a 20 x 20 layer.
  void MakeControl(const std::string& className, const std::string& event) {
    SetCursorPos(0, 0);
    delete Host();  // the last case's form, where that case left it
    host_ = new TBitmapRegistryEventsForm(nullptr);
    host_->SetBounds(50, 50, 260, 180);
    control_ = dynamic_cast<TCustomImage32*>(vcl::CreateComponent(vcl::FindClass(className), host_));
    ASSERT_NE(control_, nullptr);
    control_->SetParent(host_);
    control_->SetBounds(0, 0, 200, 120);
    control_->Bitmap()->SetSize(30, 20);
    control_->Bitmap()->FillColor(0xFF4080C0);
    // A layer beside the bitmap: the edit clears it, and the window must then no longer show it.
    auto* layer = control_->Layers()->Add<TBitmapLayer>();
    layer->Bitmap()->SetSize(20, 20);
    layer->Bitmap()->FillColor(0xFFC04020);
    layer->SetLocation(TFloatRect{100, 40, 120, 60});
    if (event == "Bitmap.OnPixelCombine") control_->Bitmap()->SetDrawMode(dmCustom);
    if (event == "OnPaintStage") control_->PaintStages()->Add().Kind = psCustom;
    host_->Show();
    hostAlive_ = host_->AliveFlag();
    controlAlive_ = control_->AliveFlag();
    window_ = control_->Handle();
    controls_fixture::Pump();
  }
  vcl::TForm* Host() const { return hostAlive_ && *hostAlive_ ? host_ : nullptr; }
  TCustomImage32* Control() const { return controlAlive_ && *controlAlive_ ? control_ : nullptr; }

  void Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (::IsWindow(window_)) ::SendMessageW(window_, message, wParam, lParam);
    controls_fixture::Pump();
  }
  void Click(int x) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(x, 10));
  }
  // The form hands the wheel to its active control.
  void Wheel(int delta) {
    if (TCustomImage32* control = Control(); control && control->CanFocus()) control->SetFocus();
    POINT p{10, 10};
    ::ClientToScreen(window_, &p);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(p.x, p.y));
  }
  // A paint of the control's buffer drawn anew (its stages, its bitmap through the combiner).
  void Repaint() {
    if (!::IsWindow(window_)) return;
    Control()->Invalidate();
    ::UpdateWindow(window_);
    controls_fixture::Pump();
  }

  // One recipe per event name: a step of a user or a program that fires it (`step` from 0).
  void Reach(const std::string& event, int32_t step) {
    TCustomImage32* control = Control();
    if (!control) return;
    // Pointer entry and exit, focus, drag and dock: the recipes every control family shares.
    if (registry_events::ReachControlEvent(control, event, step)) {
      controls_fixture::Pump();
      return;
    }
    if (event == "OnClick" || event == "OnMouseDown" || event == "OnMouseUp" || event == "OnPlantedPress") {
      Click(10 + step);
    } else if (event == "OnDblClick") {
      Click(10);
      Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 10));
      Send(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    } else if (event == "OnMouseMove") {
      Send(WM_MOUSEMOVE, 0, MAKELPARAM(10 + step, 10));
    } else if (event == "OnMouseWheel" || event == "OnMouseWheelDown") {
      Wheel(-WHEEL_DELTA);
    } else if (event == "OnMouseWheelUp") {
      Wheel(WHEEL_DELTA);
    } else if (event == "OnKeyDown") {
      Send(WM_KEYDOWN, VK_RIGHT, 0);
    } else if (event == "OnKeyUp") {
      Send(WM_KEYUP, VK_RIGHT, 0);
    } else if (event == "OnKeyPress") {
      Send(WM_CHAR, 'a', 0);
    } else if (event == "OnResize" || event == "OnCanResize" || event == "OnConstrainedResize") {
      control->SetBounds(0, 0, 210 + 10 * step, 120);
      controls_fixture::Pump();
    } else if (event == "OnContextPopup") {
      POINT p{10, 10};
      ::ClientToScreen(window_, &p);
      Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_), MAKELPARAM(p.x, p.y));
    } else if (event == "OnBitmapResize" || event == "Bitmap.OnResize" || event == "Bitmap.OnHandleChanged") {
      control->Bitmap()->SetSize(31 + step, 20);
      controls_fixture::Pump();
    } else if (event == "OnChange" || event == "Bitmap.OnChange") {
      control->Bitmap()->FillColor(0xFF000000 | uint32_t(0x102030 * (step + 1)));
      controls_fixture::Pump();
    } else if (event == "OnScroll") {
      // The user presses the right arrow of the horizontal bar.
      if (auto* view = dynamic_cast<TCustomImgView32*>(control)) {
        if (step == 0) control->SetScale(12);
        if (!Control()) return;
        const HWND bar = view->HScroll()->Handle();
        const LPARAM arrow = MAKELPARAM(view->HScroll()->Width() - 5, 5);
        ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, arrow);
        if (::IsWindow(bar)) ::SendMessageW(bar, WM_LBUTTONUP, 0, arrow);
      }
      controls_fixture::Pump();
    } else {
      // The paint's events: the overlay, the stages and the bitmap's combiner.
      Repaint();
    }
  }

  static bool HasRecipe(const std::string& event) { return !BitmapEventsWithoutARecipe().count(event); }

  // `only` (when set) names the one event run. `onScreen`: the window of a control a handler
  // edited must then show what a full repaint paints.
  void CheckEveryEvent(const std::string& className, const std::string& only = "", bool onScreen = false) {
    const std::vector<std::string> names = registry_events::EventNamesOfClass(className);
    std::vector<std::string> recipeNames;
    for (const std::string& name : names)
      if (HasRecipe(name)) recipeNames.push_back(name);
    std::map<std::string, std::string> reachedByNone;
    for (const std::string& name : names)
      if (!HasRecipe(name)) reachedByNone[name] = BitmapEventsWithoutARecipe().at(name);
    registry_events::ExpectEveryEventHasARecipe(names, recipeNames, reachedByNone);

    registry_events::TFamilyCases cases;
    cases.make = [&](const std::string& event) { MakeControl(className, event); };
    cases.sender = [this]() -> vcl::TObject* { return Control(); };
    cases.form = [this] { return Host(); };
    cases.reach = [this](const std::string& event, int32_t step) { Reach(event, step); };
    cases.freeTheForm = [this] { delete Host(); };
    cases.freeTheSender = [this] { delete Control(); };
    cases.editTheSender = [this] {
      Control()->Bitmap()->SetSize(7, 5);
      if (Control()) Control()->Layers()->Clear();
    };
    cases.after = [this, className, onScreen](const std::string& event, THandlerAction action) {
      if (action == THandlerAction::EditTheSender) {
        // The control lives on over its edited bitmap and paints as any other.
        ASSERT_NE(Control(), nullptr);
        EXPECT_EQ(Control()->Bitmap()->Width(), 7);
        Control()->Bitmap()->SetDrawMode(dmOpaque);
        Repaint();
        // On the display (each reading costs the better part of a second: the run there takes
        // the edit at the first call alone), the form draws what the control holds now.
        if (onScreen && Host()) {
          const std::string name = className + "-" + event + "-edited";
          EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(Host()->Handle(), name), 0)
              << "the window differs from a full repaint";
        }
        delete Host();
      } else {
        EXPECT_FALSE(::IsWindow(window_));
        EXPECT_EQ(Control(), nullptr);
        if (action == THandlerAction::FreeTheForm) {
          EXPECT_EQ(Host(), nullptr);
        }
        // The message loop runs on.
        controls_fixture::Pump();
        delete Host();
      }
    };
    if (onScreen) cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
    cases.methods = TBitmapRegistryEventsForm::MethodNames();
    cases.freeTheSenderName = "frees the control";
    cases.editTheSenderName = "resizes its bitmap and clears its layers";
    registry_events::CheckEveryEvent(cases, recipeNames, only);
    delete Host();
  }

 private:
  TBitmapRegistryEventsForm* host_ = nullptr;
  TCustomImage32* control_ = nullptr;
  vcl::TAliveFlag hostAlive_, controlAlive_;
  HWND window_ = nullptr;
};

TEST_F(BitmapRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  for (const char* className : {"TImage32", "TImgView32"}) {
    SCOPED_TRACE(className);
    CheckEveryEvent(className);
  }
}

// The same on the display: after a handler that edited its control, the form shows what a full
// repaint paints.
using ScreenBitmapRegistryEvents = BitmapRegistryEvents;
TEST_F(ScreenBitmapRegistryEvents, AfterEachHandlerThatEditsTheWindowEqualsAFullRepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  for (const char* className : {"TImage32", "TImgView32"}) {
    SCOPED_TRACE(className);
    CheckEveryEvent(className, "", true);
  }
  screen_test::MovePointerAway();
}

// The planted control, run by the test below in a child: the event named by the child's variable.
TEST_F(BitmapRegistryEvents, DISABLED_PlantedImage) {
  CheckEveryEvent("TPlantedImage32", registry_events::PlantedEvent());
}

// The test fails on the planted control: on its event that nothing fires, and, on the guarded
// heap, on the press whose firing code touches the control a handler freed.
TEST(BitmapRegistryEventsPlanted, TheCheckFailsOnAnEventWithNoRecipeAndOnAReadAfterTheCall) {
  registry_events::ExpectThePlantedFaultsCaught("BitmapRegistryEvents.DISABLED_PlantedImage", "OnPlantedUnreached",
                                                "OnPlantedPress");
}

}  // namespace
