// Every published event of the image view, taken from the type registry, bound by name to a
// published method of the test's form as form data binds it, and reached as a user or a program
// reaches it: a view of a 100 x 100 picture with two 20 x 20 layers over it. Three handlers each,
// at the event's first call and at a later one: one frees the form, one frees the view, one
// removes the current layer. The program lives on, a handler whose view or form went is not
// called again, and a view that lives paints what it holds.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "imaging/view/layer.h"
#include "tests/imaging/view/image_events_form.h"
#include "tests/imaging/view/view_fixture.h"
#include "tests/support/registry_events.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using registry_events::THandlerAction;

namespace {

// The events this family's program does not reach, each with why; the list is checked against
// the view's published events, so a new event needs a recipe or a line here.
const std::map<std::string, std::string>& ViewEventsWithoutARecipe() {
  static const std::map<std::string, std::string> events = {
      {"OnDShowNewFrame", "a media graph's frame notice: reached by the video tests, which build a graph"},
      {"OnDShowEvent", "a media graph's event notice: reached by the video tests, which build a graph"},
      {"OnTransitionStop", "the view's transition player comes from the transitions library, above the views: "
                           "reached by the transitions program's handler tests"},
      {"OnTransitionStep", "the view's transition player comes from the transitions library, above the views: "
                           "reached by the transitions program's handler tests"},
      {"OnTransitionPaint", "the view's transition player comes from the transitions library, above the views: "
                            "reached by the transitions program's handler tests"},
  };
  return events;
}

class ViewRegistryEvents;

// How one event is reached: the mouse's mode it needs, and one step of a user or a program that
// fires it, repeated until the handler has acted or the view is gone.
struct TViewRecipe {
  int32_t interact = miMoveLayers;
  std::function<void(ViewRegistryEvents&, int32_t step)> reach;
};

class ViewRegistryEvents : public view_fixture::ViewWindow {
 public:
  using view_fixture::ViewWindow::form;
  using view_fixture::ViewWindow::view;

  // The form of the test's class holding one view: a grey 100 x 100 picture in a 200 x 150 client
  // at zoom 100 (client (x, y) is bitmap (x - 50, y - 25)), two 20 x 20 layers over it at bitmap
  // (10, 10) and (60, 10), the first of them current.
  void MakeRegistryView(const TViewRecipe& recipe) {
    ::SetCursorPos(0, 0);
    view = dynamic_cast<TImageView*>(ShowForm(vcl::TRect{40, 40, 340, 290}, "TImageView", "View", 200, 150, "",
                                              std::make_unique<TImageEventsForm>(nullptr)));
    ASSERT_NE(view, nullptr);
    // The ants held still: a repaint draws the phase the screen shows.
    view->SetSelectionOptions(view->SelectionOptions() & ~iesoAnimated);
    SetImage(100, 100, 0x808080);
    for (const int32_t x : {10, 60}) {
      view->AddLayer();
      view->GetIEBitmap()->Allocate(20, 20, ie24RGB);
      view->GetIEBitmap()->Fill(x == 10 ? 0x0000FF : 0x00FF00);
      view->CurrentLayer()->PosX = x;
      view->CurrentLayer()->PosY = 10;
    }
    view->SetLayersCurrent(1);
    view->SetMouseInteract(recipe.interact);
    view->Update();
    view_fixture::Pump();
    window = view->Handle();
  }

  // A window message to the view, the pointer put where a mouse message says; nothing once the
  // view went.
  void Send(UINT message, WPARAM wParam, int32_t x, int32_t y) {
    if (!::IsWindow(window)) return;
    POINT screen{x, y};
    ::ClientToScreen(window, &screen);
    ::SetCursorPos(screen.x, screen.y);
    MSG pending;
    while (::PeekMessageW(&pending, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    ::SendMessageW(window, message, wParam, MAKELPARAM(x, y));
    view_fixture::Pump();
  }
  void Drag(POINT from, POINT to, bool right = false) {
    const WPARAM button = right ? MK_RBUTTON : MK_LBUTTON;
    Send(right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, button, from.x, from.y);
    Send(WM_MOUSEMOVE, button, (from.x + to.x) / 2, (from.y + to.y) / 2);
    Send(WM_MOUSEMOVE, button, to.x, to.y);
    Send(right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, to.x, to.y);
  }
  void Click(int32_t x, int32_t y, bool right = false) { Drag({x, y}, {x, y}, right); }
  // A key as the application's loop delivers it to the focused view.
  void Key(UINT message, WPARAM code) {
    if (!view) return;
    if (view->CanFocus()) view->SetFocus();
    view_fixture::Pump();
    if (::IsWindow(window)) ::PostMessageW(window, message, code, 1);
    view_fixture::Pump();
  }
  void Wheel(int delta) {
    if (!view) return;
    if (view->CanFocus()) view->SetFocus();
    POINT p{100, 75};
    ::ClientToScreen(window, &p);
    Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), p.x, p.y);
  }
  void Repaint() {
    if (!::IsWindow(window)) return;
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    view_fixture::Pump();
  }
  // A program's processing of the current layer's picture, through the view's processor.
  void Process(int32_t step) {
    if (view) view->GetProc()->Resample(20 + step, 20 + step, rfTriangle);
    view_fixture::Pump();
  }
  // A selection made by the program, so that a move over it or a paint finds one.
  void SelectSquare() {
    if (view && view->SelectionMask()->IsEmpty()) view->Select(60, 35, 100, 75);
    view_fixture::Pump();
  }

  HWND window = nullptr;

 protected:
  // `onScreen`: the window of a view a handler edited must then show what a full repaint paints.
  void CheckEveryEvent(bool onScreen);
};

const std::map<std::string, TViewRecipe>& ViewRecipes() {
  using T = ViewRegistryEvents;
  auto click = [](T& t, int32_t step) { t.Click(70 + step, 45); };
  auto move = [](T& t, int32_t step) { t.Send(WM_MOUSEMOVE, 0, 70 + step, 45); };
  auto resize = [](T& t, int32_t step) {
    if (t.view) t.view->SetBounds(0, 0, 210 + 10 * step, 150);
    view_fixture::Pump();
  };
  auto paint = [](T& t, int32_t) { t.Repaint(); };
  // A paint that composes the picture, its layers and their boxes anew.
  auto compose = [](T& t, int32_t) {
    if (t.view) t.view->Update();
    t.Repaint();
  };
  auto process = [](T& t, int32_t step) { t.Process(step); };
  auto zoom = [](T& t, int32_t step) {
    if (t.view) t.view->SetZoom(110 + 10 * step);
    view_fixture::Pump();
  };
  auto key = [](UINT message, WPARAM code) { return [message, code](T& t, int32_t) { t.Key(message, code); }; };
  auto select = [](T& t, int32_t step) { t.Drag({55 + step, 30}, {95, 70}); };
  static const std::map<std::string, TViewRecipe> recipes = [&] {
    std::map<std::string, TViewRecipe> written = {
        {"OnClick", {miMoveLayers, click}},
        {"OnMouseDown", {miMoveLayers, click}},
        {"OnMouseUp", {miMoveLayers, click}},
        {"OnDblClick",
         {miMoveLayers,
          [](T& t, int32_t) {
            t.Send(WM_LBUTTONDOWN, MK_LBUTTON, 70, 45);
            t.Send(WM_LBUTTONUP, 0, 70, 45);
            t.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, 70, 45);
            t.Send(WM_LBUTTONUP, 0, 70, 45);
          }}},
        {"OnMouseMove", {miMoveLayers, move}},
        {"OnMouseWheel", {miMoveLayers, [](T& t, int32_t) { t.Wheel(-WHEEL_DELTA); }}},
        {"OnMouseWheelDown", {miMoveLayers, [](T& t, int32_t) { t.Wheel(-WHEEL_DELTA); }}},
        {"OnMouseWheelUp", {miMoveLayers, [](T& t, int32_t) { t.Wheel(WHEEL_DELTA); }}},
        {"OnKeyDown", {miMoveLayers, key(WM_KEYDOWN, 'A')}},
        {"OnKeyUp", {miMoveLayers, key(WM_KEYUP, VK_RIGHT)}},
        {"OnKeyPress", {miMoveLayers, key(WM_CHAR, 'a')}},
        {"OnSpecialKey", {miMoveLayers, key(WM_KEYDOWN, VK_LEFT)}},
        {"OnVirtualKey", {miMoveLayers, key(WM_KEYDOWN, VK_RIGHT)}},
        {"OnResize", {miMoveLayers, resize}},
        {"OnCanResize", {miMoveLayers, resize}},
        {"OnConstrainedResize", {miMoveLayers, resize}},
        {"OnContextPopup",
         {miMoveLayers,
          [](T& t, int32_t) {
            POINT p{70, 45};
            ::ClientToScreen(t.window, &p);
            t.Send(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(t.window), p.x, p.y);
          }}},
        {"OnImageChange", {miMoveLayers, process}},
        {"OnProgress", {miMoveLayers, process}},
        {"OnFinishWork", {miMoveLayers, process}},
        {"OnSaveUndo",
         {miMoveLayers,
          [](T& t, int32_t) {
            if (t.view) t.view->GetProc()->SaveUndo(ieusImage);
            view_fixture::Pump();
          }}},
        {"OnViewChange", {miMoveLayers, zoom}},
        {"OnViewChanging", {miMoveLayers, zoom}},
        {"OnZoomIn", {miZoom, [](T& t, int32_t) { t.Click(100, 75); }}},
        {"OnZoomOut", {miZoom, [](T& t, int32_t) { t.Click(100, 75, true); }}},
        {"OnLayerNotify", {miMoveLayers, [](T& t, int32_t step) { t.Drag({70, 45}, {82 + step, 53}); }}},
        {"OnMouseInResizingGrip", {miSelect, move}},
        {"OnMouseInSel",
         {miSelect,
          [](T& t, int32_t step) {
            t.SelectSquare();
            t.Send(WM_MOUSEMOVE, 0, 75 + step, 50);
          }}},
        {"OnSelectionChanging", {miSelect, select}},
        {"OnSelectionChange", {miSelect, select}},
        {"OnBeforeSelectionChange", {miSelect, select}},
        {"OnDrawPolygon",
         {miSelect,
          [](T& t, int32_t) {
            t.SelectSquare();
            t.Repaint();
          }}},
        {"OnDrawBackBuffer", {miMoveLayers, compose}},
        {"OnDrawCanvas", {miMoveLayers, paint}},
        {"OnDrawBackground", {miMoveLayers, compose}},
        {"OnPaint", {miMoveLayers, paint}},
        {"OnDrawLayerBox", {miMoveLayers | miResizeLayers, compose}},
        {"OnDrawLayerGrip", {miMoveLayers | miResizeLayers, compose}},
    };
    // The control's own events that need more than a message to the view.
    for (const std::string& event : registry_events::ControlEventsReachedHere())
      written[event] = {miMoveLayers, [event](T& t, int32_t step) {
                          registry_events::ReachControlEvent(t.view, event, step);
                        }};
    return written;
  }();
  return recipes;
}

}  // namespace

void ViewRegistryEvents::CheckEveryEvent(bool onScreen) {
  const std::vector<std::string> names = registry_events::EventNamesOfClass("TImageView");
  std::vector<std::string> recipeNames, reached;
  for (const auto& [name, recipe] : ViewRecipes()) recipeNames.push_back(name);
  registry_events::ExpectEveryEventHasARecipe(names, recipeNames, ViewEventsWithoutARecipe());
  for (const std::string& name : names)
    if (ViewRecipes().count(name)) reached.push_back(name);

  int32_t layersBefore = 0;
  registry_events::TFamilyCases cases;
  cases.make = [&](const std::string& event) {
    MakeRegistryView(ViewRecipes().at(event));
    if (view) layersBefore = view->LayersCount();
  };
  cases.sender = [this]() -> vcl::TObject* { return view; };
  cases.form = [this] { return form.get(); };
  cases.reach = [this](const std::string& event, int32_t step) { ViewRecipes().at(event).reach(*this, step); };
  cases.freeTheForm = [this] { FreeTheViewOrItsForm(true); };
  cases.freeTheSender = [this] { FreeTheViewOrItsForm(false); };
  cases.editTheSender = [this] { view->RemoveLayer(view->LayersCurrent()); };
  cases.after = [&](const std::string& event, THandlerAction action) {
    if (action == THandlerAction::EditTheSender) {
      // The view lives on over its edited layers and paints as any other.
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->LayersCount(), layersBefore - 1);
      view->SetMouseInteract(0);
      Repaint();
      Click(5, 5);
    } else {
      EXPECT_EQ(view, nullptr);
      EXPECT_FALSE(::IsWindow(window));
      EXPECT_EQ(form == nullptr, action == THandlerAction::FreeTheForm);
      // The message loop runs on.
      view_fixture::Pump();
    }
    // On the display, a view that lives on draws what it holds now (each reading costs the better
    // part of a second: the run there takes the edit at the first call alone).
    if (onScreen) {
      const std::string name = "view-" + event + "-edited";
      EXPECT_EQ(screen_test::PixelsAFullRepaintChangesKeptOnDifference(form->Handle(), name), 0)
          << "the window differs from a full repaint";
    }
  };
  if (onScreen) cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
  cases.methods = TImageEventsForm::MethodNames();
  cases.freeTheSenderName = "frees the view";
  cases.editTheSenderName = "removes the current layer";
  registry_events::CheckEveryEvent(cases, reached, "");
}

TEST_F(ViewRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  CheckEveryEvent(false);
}

// The same on the display: after a handler that edited the view, the form shows what a full
// repaint paints.
using ScreenViewRegistryEvents = ViewRegistryEvents;
TEST_F(ScreenViewRegistryEvents, AfterEachHandlerTheWindowEqualsAFullRepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  CheckEveryEvent(true);
  screen_test::MovePointerAway();
}

// The outline's event, its handler freeing the view or its form at its first call, in each step
// that draws the outline and goes on: a rectangle the program selects or the user drags, clicks of
// a polygon, a drag of the selection's corner grip. The step ends there, touching nothing of what went.
TEST_F(ViewRegistryEvents, AnOutlineHandlerThatFreesTheViewOrItsFormEndsTheSelectionStep) {
  enum class Step { ProgramRectangle, RectangleDrag, PolygonClicks, GripDrag };
  const struct {
    const char* name;
    Step step;
    int32_t interact;
  } rows[] = {{"a rectangle the program selects", Step::ProgramRectangle, miSelect},
              {"a drag of a rectangle", Step::RectangleDrag, miSelect},
              {"clicks of a polygon", Step::PolygonClicks, miSelectPolygon},
              {"a drag of the corner grip", Step::GripDrag, miSelect}};
  for (const auto& row : rows)
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (freeTheForm ? ", the form freed" : ", the view freed"));
      MakeRegistryView(TViewRecipe{row.interact, {}});
      ASSERT_NE(view, nullptr);
      // The picture's own layer current: the selection is in its coordinates.
      view->SetLayersCurrent(0);
      if (row.step == Step::GripDrag) SelectSquare();
      int32_t calls = 0;
      view->OnDrawPolygon = [&](vcl::TObject*, int32_t, int32_t, vcl::TCanvas*, int32_t, int32_t) {
        if (++calls == 1) FreeTheViewOrItsForm(freeTheForm);
      };
      switch (row.step) {
        case Step::ProgramRectangle: view->Select(60, 35, 100, 75); break;
        case Step::RectangleDrag: Drag({60, 35}, {100, 75}); break;
        case Step::PolygonClicks:
          for (const POINT p : {POINT{60, 35}, POINT{100, 35}, POINT{100, 75}}) Click(p.x, p.y);
          break;
        case Step::GripDrag: Drag({100, 75}, {112, 88}); break;
      }
      view_fixture::Pump();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(view, nullptr);
      EXPECT_FALSE(::IsWindow(window));
      EXPECT_EQ(form == nullptr, freeTheForm);
    }
}
