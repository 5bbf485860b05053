// Faults the long random session found, each kept as a small fixture of its own that needs no
// display: a handler freed the form inside a call that then went on with the freed component.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "imaging/base/startup.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/transitions/transition_player.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "imaging/view/image_view.h"
#include "imaging/view/layer.h"
#include "imaging/view/thumbnail_grid.h"
#include "tests/support/file_helpers.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/runtime/threads.h"
#include "vcl/runtime/win.h"

namespace {

// A shown form holding a control of the class, of the size, at its top left.
template <class TControlClass>
TControlClass* ShownOnAForm(vcl::TForm*& form, int32_t width, int32_t height) {
  form = new vcl::TForm(nullptr);
  form->SetBounds(40, 40, 300, 200);
  auto* control = new TControlClass(form);
  control->SetParent(form);
  control->SetBounds(0, 0, width, height);
  form->Show();
  return control;
}

// A handler that frees the form at its first call; Check, after the call that meets it: the
// form went, the handler was called once, and the program's messages run on.
class TFreesTheFormAtFirstCall {
 public:
  explicit TFreesTheFormAtFirstCall(vcl::TForm* form) : form_(form), formAlive_(form->AliveFlag()) {}
  template <class... A>
  void operator()(A&&...) {
    if (calls_++ == 0) delete form_;
  }
  void Check() {
    vcl::Application->ProcessMessages();
    EXPECT_EQ(calls_, 1);
    EXPECT_FALSE(*formAlive_);
    if (*formAlive_) delete form_;
  }

 private:
  vcl::TForm* form_;
  vcl::TAliveFlag formAlive_;
  int calls_ = 0;
};

// A shown form holding an image view of 100 x 80 with a picture of 60 x 40.
imaging::TImageView* ViewOnAForm(vcl::TForm*& form) {
  auto* view = ShownOnAForm<imaging::TImageView>(form, 100, 80);
  view->GetIEBitmap()->Allocate(60, 40, imaging::ie24RGB);
  view->GetIEBitmap()->Fill(0x808080);
  view->Update();
  return view;
}

// A second image view on the form, beside the first.
imaging::TImageView* SecondViewBeside(vcl::TForm* form, int32_t width, int32_t height) {
  auto* view = new imaging::TImageView(form);
  view->SetParent(form);
  view->SetBounds(120, 0, width, height);
  return view;
}

// An image view whose OnResize frees its form, as code sizes the view or as its scroll bars
// come out or go (each resizes its client): the call ends there, and nothing of the freed view
// is fitted, scrolled or laid out afterwards.
TEST(SessionFoundFaults, AnImageViewWhoseResizeHandlerFreesTheFormEndsTheCall) {
  const struct {
    const char* name;
    void (*resize)(imaging::TImageView* view);
  } rows[] = {
      {"sized by code", [](imaging::TImageView* view) { view->SetBounds(0, 0, 140, 90); }},
      {"zoomed in until its bars come out", [](imaging::TImageView* view) { view->SetZoom(800); }},
      {"its bars taken away", [](imaging::TImageView* view) { view->SetScrollBars(vcl::ssNone); }},
      {"fitted, its bars going", [](imaging::TImageView* view) { view->Fit(); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vcl::TForm* form = nullptr;
    imaging::TImageView* view = ViewOnAForm(form);
    if (row.resize != rows[1].resize) view->SetZoom(400);  // the bars out, to be taken away
    vcl::Application->ProcessMessages();
    const HWND formWnd = form->Handle();
    int calls = 0;
    view->OnResize = [&](vcl::TObject*) {
      if (calls++ == 0) delete form;
    };
    row.resize(view);
    vcl::Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(formWnd));
    if (IsWindow(formWnd)) delete form;
  }
}

// An image view whose outline handler (OnDrawPolygon) or paint handler frees its form as code
// selects: the selection ends there, and nothing of the freed view is filled or painted
// afterwards.
TEST(SessionFoundFaults, AnImageViewWhoseOutlineOrPaintHandlerFreesTheFormEndsTheSelection) {
  enum class THandler { Outline, Paint };
  const struct {
    const char* name;
    THandler handler;
    void (*select)(imaging::TImageView* view);
  } rows[] = {
      {"a rectangle, the outline's handler", THandler::Outline,
       [](imaging::TImageView* view) { view->Select(10, 10, 40, 30, 0); }},
      {"a rectangle, the paint's handler", THandler::Paint,
       [](imaging::TImageView* view) { view->Select(10, 10, 40, 30, 0); }},
      {"the points of a polygon, the outline's handler", THandler::Outline,
       [](imaging::TImageView* view) {
         const vcl::TAliveFlag alive = view->AliveFlag();
         for (int point = 0; point < 3 && *alive; ++point) view->AddSelectionPoint(10 + 20 * point, 10 + 10 * (point % 2));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vcl::TForm* form = nullptr;
    imaging::TImageView* view = ViewOnAForm(form);
    vcl::Application->ProcessMessages();
    const HWND formWnd = form->Handle();
    int calls = 0;
    if (row.handler == THandler::Outline)
      view->OnDrawPolygon = [&](vcl::TObject*, int32_t, int32_t, vcl::TCanvas*, int32_t, int32_t) {
        if (calls++ == 0) delete form;
      };
    else
      view->OnPaint = [&](vcl::TObject*) {
        if (calls++ == 0) delete form;
      };
    row.select(view);
    vcl::Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(formWnd));
    if (IsWindow(formWnd)) delete form;
  }
}

// A message of the mouse to a view's window, as the platform would deliver it.
void Send(imaging::TImageView* view, UINT message, WPARAM keys, int32_t x, int32_t y) {
  ::SendMessageW(view->Handle(), message, keys, MAKELPARAM(x, y));
}

// An image view whose paint handler frees its form as the outline drawn so far is taken away
// in a selection's gesture (a circle or a rectangle dragged, a click of the magic wand): the
// gesture ends there, and no point is added to the freed view's outline.
TEST(SessionFoundFaults, AnImageViewWhosePaintHandlerFreesTheFormEndsTheSelectionGesture) {
  const struct {
    const char* name;
    int32_t mouseMode;  // 0: the magic wand, clicked by code
    WPARAM keys;
  } rows[] = {
      {"a circle dragged", imaging::miSelectCircle, 0},
      {"a circle added with shift, dragged on", imaging::miSelectCircle, MK_SHIFT},
      {"a rectangle added with shift, dragged on", imaging::miSelect, MK_SHIFT},
      {"a click of the magic wand", 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    vcl::TForm* form = nullptr;
    imaging::TImageView* view = ViewOnAForm(form);
    view->SetMultiSelecting(true);
    vcl::Application->ProcessMessages();
    const HWND formWnd = form->Handle();
    if (row.mouseMode != 0) {
      view->SetMouseInteract(row.mouseMode);
      Send(view, WM_LBUTTONDOWN, MK_LBUTTON | row.keys, 30, 30);
      // A drag with shift takes its own last piece away from its second move on.
      if (row.keys & MK_SHIFT) Send(view, WM_MOUSEMOVE, MK_LBUTTON | row.keys, 40, 38);
    }
    int calls = 0;
    view->OnPaint = [&](vcl::TObject*) {
      if (calls++ == 0) delete form;
    };
    if (row.mouseMode != 0) {
      Send(view, WM_MOUSEMOVE, MK_LBUTTON | row.keys, 50, 45);
    } else {
      view->SetMagicWandMode(0);
      view->SelectMagicWand(30, 30, false);
    }
    if (::IsWindow(formWnd)) Send(view, WM_LBUTTONUP, 0, 50, 45);
    vcl::Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(formWnd));
    if (IsWindow(formWnd)) delete form;
  }
}

// A press on an image view takes the focus from another control, whose OnExit frees the form
// (no other window takes the focus to tell): the press ends there, nothing of the freed view is
// read afterwards.
TEST(SessionFoundFaults, APressWhoseFocusMoveFreesTheFormEndsThePress) {
  vcl::TForm* form = nullptr;
  imaging::TImageView* view = ViewOnAForm(form);
  imaging::TImageView* other = SecondViewBeside(form, 100, 80);
  other->SetFocus();
  vcl::Application->ProcessMessages();
  const HWND formWnd = form->Handle(), viewWnd = view->Handle();
  int calls = 0;
  other->OnExit = [&](vcl::TObject*) {
    if (calls++ == 0) delete form;
  };
  ::SendMessageW(viewWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  if (::IsWindow(viewWnd)) ::SendMessageW(viewWnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  vcl::Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(IsWindow(formWnd));
  if (IsWindow(formWnd)) delete form;
}

// A layer dragged past the view's edge scrolls the view, whose changing handler removes the
// layer being moved: the move ends there, and the removed layer is not moved.
TEST(SessionFoundFaults, ALayerDragWhoseScrollRemovesTheLayerEndsTheMove) {
  vcl::TForm* form = nullptr;
  imaging::TImageView* view = ViewOnAForm(form);
  view->SetZoom(400);
  const int32_t index = view->AddLayer();
  view->GetLayer(index)->Bitmap()->Allocate(20, 20, imaging::ie24RGB);
  view->GetLayer(index)->Bitmap()->Fill(0x2040C0);
  view->SetMouseInteract(imaging::miMoveLayers);
  view->SetSelectionOptions(view->SelectionOptions() | imaging::iesoSelectTranspLayers);
  view->Update();
  vcl::Application->ProcessMessages();
  const HWND wnd = view->Handle();
  int calls = 0;
  view->OnViewChanging = [&](vcl::TObject*, int32_t, double) {
    if (calls++ == 0) view->RemoveLayer(view->LayersCurrent());
  };
  // A press on the layer, whose corner shows at the view's top left.
  const vcl::TRect box = view->GetLayer(index)->ClientAreaBox;
  ::SendMessageW(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(std::max(0L, long(box.left)) + 2, std::max(0L, long(box.top)) + 2));
  // The pointer past the right edge: the drag scrolls.
  POINT outside{view->ClientWidth() + 20, 10};
  ::ClientToScreen(wnd, &outside);
  ::SetCursorPos(outside.x, outside.y);
  ::SendMessageW(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(view->ClientWidth() + 20, 10));
  ::SendMessageW(wnd, WM_LBUTTONUP, 0, MAKELPARAM(view->ClientWidth() + 20, 10));
  ::SetCursorPos(0, 0);
  vcl::Application->ProcessMessages();
  // The scroll went on (its changing event comes again); the move did not.
  EXPECT_GE(calls, 1);
  EXPECT_EQ(view->LayersCount(), 1);
  delete form;
}

// A view linked to a navigator is linked to it again: unlinking it first leaves the navigator
// an empty picture, which ends its selection, and its selection handler frees it. The link
// ends there, and the freed navigator is neither watched nor set up.
TEST(SessionFoundFaults, ANavigatorFreedByItsHandlerAsItIsUnlinkedIsNotLinkedAgain) {
  vcl::TForm* form = nullptr;
  imaging::TImageView* view = ViewOnAForm(form);
  imaging::TImageView* navigator = SecondViewBeside(form, 80, 60);
  view->SetNavigator(navigator, 0);
  vcl::Application->ProcessMessages();
  const vcl::TAliveFlag navigatorAlive = navigator->AliveFlag();
  int calls = 0;
  navigator->OnSelectionChange = [&](vcl::TObject*) {
    if (calls++ == 0) delete navigator;
  };
  view->SetNavigator(navigator, 0);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(*navigatorAlive);
  EXPECT_EQ(view->Navigator(), nullptr);
  delete form;
}

// A transition run stopped with its final frame updates its view, whose changing handler (the
// fit's) frees the form, and the player with the view: the stop ends there, without its event.
TEST(SessionFoundFaults, ATransitionStopWhoseViewUpdateFreesTheFormEndsTheStop) {
  // The views make their players through the library's start-up.
  imaging::IEStaticInitialize();
  vcl::TScopeExit finalize([] { imaging::IEStaticFinalize(); });
  vcl::TForm* form = nullptr;
  imaging::TImageView* view = ViewOnAForm(form);
  view->SetAutoFit(true);
  view->EnsureTransitions();
  auto* player = dynamic_cast<imaging::TIETransitionEffects*>(view->Transitions());
  ASSERT_NE(player, nullptr);
  vcl::TBitmap source, target;
  for (vcl::TBitmap* b : {&source, &target}) {
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(view->ClientWidth(), view->ClientHeight());
  }
  player->SetFinalFrame(true);
  ASSERT_TRUE(player->Start(&source, &target, 1));
  vcl::Application->ProcessMessages();
  const vcl::TAliveFlag formAlive = form->AliveFlag();
  int calls = 0, stops = 0;
  view->OnViewChanging = [&](vcl::TObject*, int32_t, double) {
    if (calls++ == 0) delete form;
  };
  player->OnTransitionStop = [&](vcl::TObject*) { ++stops; };
  player->Stop();
  vcl::Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stops, 0);
  EXPECT_FALSE(*formAlive);
  if (*formAlive) delete form;
}

// A text object's editing ends: the editor is hidden, which takes the focus from it, and its
// exit handler frees the form. Hiding ends there, and neither the freed editor nor the freed
// vector view goes on.
TEST(SessionFoundFaults, ATextEditorWhoseExitHandlerFreesTheFormAsItIsHiddenEndsTheEdit) {
  vcl::TForm* form = nullptr;
  auto* vect = ShownOnAForm<imaging::TImageVect>(form, 200, 150);
  imaging::TIEVectorObject text = vect->Template();
  text.Kind = imaging::vkText;
  text.X2 = text.Y2 = 60;
  text.Text = "edit";
  vect->ActivateTextEdit(vect->AddNewObject(text));
  vcl::Application->ProcessMessages();
  ASSERT_NE(vect->TextEditor(), nullptr);
  TFreesTheFormAtFirstCall handler(form);
  vect->TextEditor()->OnExit = [&](vcl::TObject*) { handler(); };
  vect->DeactivateTextEdit();
  handler.Check();
}

// A grid given more images than it shows sets its bars at its next paint; the vertical bar
// coming out resizes the grid, whose size handler frees the form: the paint ends there, and
// neither the other bar nor the layout is set on the freed grid.
TEST(SessionFoundFaults, AGridFreedByItsResizeHandlerAsItsPaintSetsTheBarsEndsThePaint) {
  vcl::TForm* form = nullptr;
  auto* grid = ShownOnAForm<imaging::TImageMView>(form, 200, 150);
  vcl::Application->ProcessMessages();
  imaging::TIEBitmap picture(16, 16, imaging::ie24RGB);
  picture.Fill(0x3080C0);
  for (int i = 0; i < 12; ++i) grid->SetImageEx(grid->AppendImage(), &picture);
  TFreesTheFormAtFirstCall handler(form);
  grid->OnResize = [&](vcl::TObject*) { handler(); };
  ::UpdateWindow(grid->Handle());
  handler.Check();
}

// A grid whose loader threads read an unreadable file, and whose failed-image handler frees the
// form as the finished job is handed over: the hand-over ends there, and the jobs it had not
// handed over yet go with the grid.
TEST(SessionFoundFaults, AGridFreedByItsFailedImageHandlerAtTheHandOverEndsIt) {
  const std::string unreadable = test_files::MakeTempDir() + "/unreadable.bmp";
  const std::string text = "BM this is no picture";
  test_files::WriteFileBytes(unreadable, test_files::Bytes(text.begin(), text.end()));
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(40, 40, 300, 200);
  auto* grid = new imaging::TImageMView(form);
  grid->SetParent(form);
  grid->SetBounds(0, 0, 280, 180);
  grid->SetThreadPoolSize(1);
  for (int i = 0; i < 3; ++i)
    grid->SetImageFileName(grid->AppendImage(), std::u16string(unreadable.begin(), unreadable.end()));
  form->Show();
  const vcl::TAliveFlag formAlive = form->AliveFlag();
  int calls = 0;
  grid->OnWrongImage = [&](vcl::TObject*, imaging::TIEBitmap*, int32_t, bool&) {
    if (calls++ == 0) delete form;
  };
  // The paint asks for the images; the worker's results come back through the message loop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (*formAlive && std::chrono::steady_clock::now() < until) {
    vcl::Application->ProcessMessages();
    vcl::CheckSynchronize();
    if (*formAlive) grid->ProcessFinishedJobs();
    if (*formAlive) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  vcl::Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(*formAlive);
  if (*formAlive) delete form;
}

}  // namespace

// A layer added while a selection stands: the selection is read back on the new layer, and the
// update that follows, whose changing handler frees the form, ends the call with nothing of the
// freed view's selection stack touched.
TEST(SessionFoundFaults, ALayerAddedWhoseSelectionReadBackFreesTheFormEndsTheCall) {
  vcl::TForm* form = nullptr;
  imaging::TImageView* view = ViewOnAForm(form);
  view->SetAutoFit(true);
  view->Select(10, 10, 40, 30, 0);
  vcl::Application->ProcessMessages();
  TFreesTheFormAtFirstCall handler(form);
  view->OnViewChanging = [&](vcl::TObject*, int32_t, double) { handler(); };
  view->AddLayer();
  handler.Check();
}
