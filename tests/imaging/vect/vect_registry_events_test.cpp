// Every published event of the vector layer, taken from the type registry, bound by name to a
// published method of the test's form as form data binds it, and reached as a user or a program
// reaches it: a layer over a white picture holding two solid boxes and a memo. Three
// handlers each, at the event's first call and at a later one: one frees the form, one frees the
// layer, one removes every object. The program lives on, a handler whose layer or form went is
// not called again, and a layer that lives draws what it holds. Of the events the layer inherits
// from the image view (the registry tells which they are), those whose way passes through the
// layer's own overrides are reached here; the others are the view's program's.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/registry_events.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using registry_events::Heard;
using registry_events::THandlerAction;

// The test's form: the common methods, and one published method per signature of the layer's
// own events.
class TVectEventsForm : public registry_events::TRegistryEventsForm {
  VCL_CLASS(TVectEventsForm, registry_events::TRegistryEventsForm)
 public:
  explicit TVectEventsForm(vcl::TComponent* owner);
  ~TVectEventsForm() override;

  void ObjectHandle(vcl::TObject*, int32_t) { Heard(); }
  void MeasureHint(vcl::TObject*, std::string&, double) { Heard(); }
  void PresentMeasure(vcl::TObject*, std::string&, double, int32_t) { Heard(); }
  void Length(vcl::TObject*, double) { Heard(); }
  void MoveResize(vcl::TObject*, int32_t, int32_t, int32_t&, int32_t&) { Heard(); }
  void DrawObject(vcl::TObject*, int32_t, vcl::TBitmap*, vcl::TRect, bool, bool&) { Heard(); }
  void DrawPolygon(vcl::TObject*, int32_t, int32_t, vcl::TCanvas*, int32_t, int32_t) { Heard(); }

  static std::vector<std::string> MethodNames() {
    return CommonMethodNamesAnd({"ObjectHandle", "MeasureHint", "PresentMeasure", "Length", "MoveResize", "DrawObject",
                                 "DrawPolygon"});
  }
};

TVectEventsForm::TVectEventsForm(vcl::TComponent* owner) : registry_events::TRegistryEventsForm(owner) {}
TVectEventsForm::~TVectEventsForm() = default;

VCL_PUBLISHED(TVectEventsForm, p) {
  p.Method("ObjectHandle", &TVectEventsForm::ObjectHandle)
      .Method("MeasureHint", &TVectEventsForm::MeasureHint)
      .Method("PresentMeasure", &TVectEventsForm::PresentMeasure)
      .Method("Length", &TVectEventsForm::Length)
      .Method("MoveResize", &TVectEventsForm::MoveResize)
      .Method("DrawObject", &TVectEventsForm::DrawObject)
      .Method("DrawPolygon", &TVectEventsForm::DrawPolygon);
}

namespace {

constexpr RECT kRegistrySolidBox{120, 90, 160, 120}, kRegistryOtherBox{20, 100, 60, 140},
    kRegistryMemoBox{20, 20, 100, 70};

// The layer's own events nothing reaches from this program, each with why.
const std::map<std::string, std::string>& VectEventsWithoutARecipe() {
  static const std::map<std::string, std::string> events = {
      {"OnBeforeVectorialChanged", "published for form data only: nothing in the layer fires it"},
  };
  return events;
}

class VectRegistryEvents;

struct TVectRecipe {
  TIEVectMouseModes mode = vmSelectObjects;
  std::function<void(VectRegistryEvents&, int32_t step)> reach;
};

class VectRegistryEvents : public ::testing::Test {
 public:
  // `onScreen`: the window of a layer a handler edited must then show what a full repaint paints.
  void CheckEveryEvent(bool onScreen);

  void SetUp() override {
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  }
  void TearDown() override {
    form.reset();
    vect_test::Pump();
    vcl::Application->OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  // A 200 x 150 layer over a white picture of that size, holding two solid boxes and a memo.
  void MakeRegistryVect(const TVectRecipe& recipe) {
    ::SetCursorPos(0, 0);
    form = std::make_unique<TVectEventsForm>(nullptr);
    form->SetBounds(40, 40, 300, 250);
    view = new TImageVect(form.get());
    view->SetParent(form.get());
    view->SetBorderStyle(vcl::bsNone);
    view->SetScrollBars(vcl::ssNone);
    view->SetBounds(0, 0, 200, 150);
    // The ants held still: a repaint draws the phase the screen shows.
    view->SetSelectionOptions(view->SelectionOptions() & ~iesoAnimated);
    form->Show();
    vect_test::Pump();
    view->GetIEBitmap()->Allocate(200, 150, ie24RGB);
    view->GetIEBitmap()->Fill(0xFFFFFF);
    view->AddNewObject(vect_test::SolidObjectRecord(view, kRegistrySolidBox));
    view->AddNewObject(vect_test::SolidObjectRecord(view, kRegistryOtherBox));
    TIEVectorObject memo = view->Template();
    memo.Kind = vkMemo;
    memo.Text = "Some words\nto edit";
    memo.X1 = kRegistryMemoBox.left, memo.Y1 = kRegistryMemoBox.top;
    memo.X2 = kRegistryMemoBox.right, memo.Y2 = kRegistryMemoBox.bottom;
    view->AddNewObject(memo);
    view->SetMouseInteractVt(recipe.mode);
    view->Update();
    vect_test::Pump();
    window = view->Handle();
  }

  void Send(UINT message, WPARAM wParam, int32_t x, int32_t y) {
    if (!::IsWindow(window)) return;
    ::SendMessageW(window, message, wParam, MAKELPARAM(x, y));
    vect_test::Pump();
  }
  void Drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x1, y1);
    for (int32_t step = 1; step <= 3; ++step)
      Send(WM_MOUSEMOVE, MK_LBUTTON, x1 + (x2 - x1) * step / 3, y1 + (y2 - y1) * step / 3);
    Send(WM_LBUTTONUP, 0, x2, y2);
  }
  void Click(int32_t x, int32_t y) { Drag(x, y, x, y); }
  void DoubleClick(int32_t x, int32_t y) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Send(WM_LBUTTONUP, 0, x, y);
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, x, y);
    Send(WM_LBUTTONUP, 0, x, y);
  }
  // The memo's editor opened by a double click, when it is not open yet.
  HWND Editor() {
    if (!view) return nullptr;
    if (view->MemoEditor() && view->MemoEditor()->Visible()) return view->MemoEditor()->Handle();
    DoubleClick(60, 45);
    if (view && view->MemoEditor() && view->MemoEditor()->Visible()) return view->MemoEditor()->Handle();
    return nullptr;
  }
  // A key as the application's loop delivers it to the focused layer.
  void Key(UINT message, WPARAM code) {
    if (!view) return;
    if (view->CanFocus()) view->SetFocus();
    vect_test::Pump();
    if (::IsWindow(window)) ::PostMessageW(window, message, code, 1);
    vect_test::Pump();
  }
  void TypeInEditor(WORD key) {
    const HWND editor = Editor();
    if (!editor) return;
    ::PostMessageA(editor, WM_KEYDOWN, key, 1);
    ::PostMessageA(editor, WM_KEYUP, key, 0xC0000001);
    vect_test::Pump();
  }
  void Repaint() {
    if (!::IsWindow(window)) return;
    if (view) view->Update();
    ::InvalidateRect(window, nullptr, FALSE);
    ::UpdateWindow(window);
    vect_test::Pump();
  }
  void FreeTheLayerOrItsForm(bool freeTheForm) {
    if (freeTheForm)
      form.reset();
    else
      delete view;
    view = nullptr;
  }

  std::vector<std::string> errors;
  std::unique_ptr<vcl::TForm> form;
  TImageVect* view = nullptr;
  HWND window = nullptr;
};

const std::map<std::string, TVectRecipe>& VectRecipes() {
  using T = VectRegistryEvents;
  auto click = [](T& t, int32_t step) {
    if (t.view) t.view->UnSelAllObjects();
    t.Click(140 + step, 105);
  };
  auto drag = [](T& t, int32_t step) { t.Drag(140, 105, 150 + step, 112); };
  auto draw = [](T& t, int32_t step) { t.Drag(20 + step, 20, 80, 60); };
  auto measure = [](T& t, int32_t step) { t.Drag(20, 80 + step, 100, 80 + step); };
  auto paint = [](T& t, int32_t) { t.Repaint(); };
  auto type = [](T& t, int32_t) { t.TypeInEditor(VK_RIGHT); };
  static const std::map<std::string, TVectRecipe> recipes = {
      {"OnSelectObject", {vmSelectObjects, click}},
      {"OnUserSelectObject", {vmSelectObjects, click}},
      {"OnUserDeselectObject",
       {vmSelectObjects,
        [](T& t, int32_t) {
          if (!t.view) return;
          t.view->UnSelAllObjects();
          t.view->SelObject(0);
          t.view->SelObject(1);
          t.Click(180, 140);
        }}},
      {"OnMeasureHint", {vmMeasureLength, measure}},
      {"OnPresentMeasure", {vmDrawRuler, measure}},
      {"OnDragLenEnd", {vmMeasureLength, measure}},
      {"OnVectorialChanged", {vmDrawBox, draw}},
      {"OnNewObject", {vmDrawBox, draw}},
      {"OnObjectMoveResize", {vmSelectObjects, drag}},
      {"OnObjectClick", {vmSelectObjects, click}},
      {"OnObjectDblClick", {vmSelectObjects, [](T& t, int32_t step) { t.DoubleClick(140 + step, 105); }}},
      {"OnObjectOver",
       {vmSelectObjects,
        [](T& t, int32_t step) {
          t.Send(WM_MOUSEMOVE, 0, 180, 10);
          t.Send(WM_MOUSEMOVE, 0, 140 + step, 105);
        }}},
      {"OnTextKeyDown", {vmSelectObjects, type}},
      {"OnActivateTextEdit",
       {vmSelectObjects,
        [](T& t, int32_t) {
          t.Click(180, 140);
          t.DoubleClick(60, 45);
        }}},
      {"OnDeactivateTextEdit",
       {vmSelectObjects,
        [](T& t, int32_t) {
          if (t.Editor()) t.Click(180, 140);
        }}},
      {"OnTextEditCursorMoved", {vmSelectObjects, type}},
      {"OnBeforeDrawObject", {vmSelectObjects, paint}},
      {"OnAfterDrawObject", {vmSelectObjects, paint}},
      // The image view's events whose way passes through the layer's own overrides: the mouse,
      // the keys, the size, the focus, the paint, the view's change and the selection.
      {"OnMouseDown", {vmSelectObjects, click}},
      {"OnMouseUp", {vmSelectObjects, click}},
      {"OnClick", {vmSelectObjects, click}},
      {"OnMouseMove", {vmSelectObjects, [](T& t, int32_t step) { t.Send(WM_MOUSEMOVE, 0, 140 + step, 105); }}},
      {"OnDblClick", {vmSelectObjects, [](T& t, int32_t step) { t.DoubleClick(140 + step, 105); }}},
      {"OnKeyDown", {vmSelectObjects, [](T& t, int32_t) { t.Key(WM_KEYDOWN, 'A'); }}},
      {"OnResize",
       {vmSelectObjects,
        [](T& t, int32_t step) {
          if (t.view) t.view->SetBounds(0, 0, 210 + 10 * step, 150);
          vect_test::Pump();
        }}},
      {"OnEnter", {vmSelectObjects, [](T& t, int32_t step) { registry_events::ReachControlEvent(t.view, "OnEnter", step); }}},
      {"OnExit", {vmSelectObjects, [](T& t, int32_t step) { registry_events::ReachControlEvent(t.view, "OnExit", step); }}},
      {"OnPaint", {vmSelectObjects, paint}},
      {"OnDrawBackBuffer", {vmSelectObjects, paint}},
      {"OnViewChange",
       {vmSelectObjects,
        [](T& t, int32_t step) {
          if (t.view) t.view->SetZoom(110 + 10 * step);
          vect_test::Pump();
        }}},
      {"OnDrawPolygon",
       {vmSelectObjects,
        [](T& t, int32_t step) {
          if (t.view) t.view->Select(30 + step, 30, 90, 90);
          vect_test::Pump();
        }}},
  };
  return recipes;
}

}  // namespace

void VectRegistryEvents::CheckEveryEvent(bool onScreen) {
  // The layer's events: its own, and those of the image view whose way passes through the
  // layer's overrides; the view's others are the view's program's, the same code on a view.
  const std::vector<std::string> inherited = registry_events::EventNamesOfClass("TImageView");
  const std::vector<std::string> names = registry_events::EventNamesOfClass("TImageVect");
  std::map<std::string, std::string> unreached = VectEventsWithoutARecipe();
  for (const std::string& name : inherited)
    if (!VectRecipes().count(name))
      unreached[name] = "the image view's, by a way the layer does not override: reached by the view's program";
  std::vector<std::string> recipeNames, reached;
  for (const auto& [name, recipe] : VectRecipes()) recipeNames.push_back(name);
  registry_events::ExpectEveryEventHasARecipe(names, recipeNames, unreached);
  for (const auto& [name, reason] : VectEventsWithoutARecipe())
    registry_events::ExpectNoCallSite(__FILE__, "imaging/vect/", name);
  for (const std::string& name : names)
    if (VectRecipes().count(name)) reached.push_back(name);

  registry_events::TFamilyCases cases;
  cases.make = [this](const std::string& event) { MakeRegistryVect(VectRecipes().at(event)); };
  cases.sender = [this]() -> vcl::TObject* { return view; };
  cases.form = [this] { return form.get(); };
  cases.reach = [this](const std::string& event, int32_t step) { VectRecipes().at(event).reach(*this, step); };
  cases.freeTheForm = [this] { FreeTheLayerOrItsForm(true); };
  cases.freeTheSender = [this] { FreeTheLayerOrItsForm(false); };
  cases.editTheSender = [this] { view->RemoveAllObjects(); };
  cases.after = [this, onScreen](const std::string& event, THandlerAction action) {
    if (action == THandlerAction::EditTheSender) {
      // The layer lives on over no objects, and draws and takes the mouse as any other.
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->ObjectsCount(), 0);
      Repaint();
      Click(5, 5);
      // On the display (each reading costs the better part of a second: the run there takes the
      // edit at the first call alone).
      if (onScreen) {
        EXPECT_EQ(screen_test::PixelsAFullRepaintChangesKeptOnDifference(form->Handle(), "vect-" + event + "-edited"), 0)
            << "the window differs from a full repaint";
      }
    } else {
      EXPECT_EQ(view, nullptr);
      EXPECT_FALSE(::IsWindow(window));
      EXPECT_EQ(form == nullptr, action == THandlerAction::FreeTheForm);
      vect_test::Pump();
    }
  };
  if (onScreen) cases.runs = [](int32_t at, THandlerAction action) { return at == 1 && action == THandlerAction::EditTheSender; };
  cases.methods = TVectEventsForm::MethodNames();
  cases.freeTheSenderName = "frees the layer";
  cases.editTheSenderName = "removes every object";
  registry_events::CheckEveryEvent(cases, reached, "");
}

TEST_F(VectRegistryEvents, EveryPublishedEventLivesThroughAHandlerThatFreesOrEditsAtItsFirstAndALaterCall) {
  CheckEveryEvent(false);
}

// The same on the display: after a handler that edited the layer, the form shows what a full
// repaint paints.
using ScreenVectRegistryEvents = VectRegistryEvents;
TEST_F(ScreenVectRegistryEvents, AfterEachHandlerTheWindowEqualsAFullRepaint) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  CheckEveryEvent(true);
  screen_test::MovePointerAway();
}
