// Handlers of the image controls', their layers' and their bitmaps' notices that change what
// they are handed, one case per row of the table of handler call sites
// (tests/support/handler_call_sites.txt) whose driver is one of the families below, and per
// edit its row lists: resize the bitmap, clear the layers, change the combiner. Each family
// reaches its rows' calls the way a program and its user do: the control's own steps (the
// bitmap sized, drawn on, the window painted, PaintTo), button messages through the window,
// the form's loading, a press on a scroll bar, the layer list's edits, and the steps that give
// a bitmap a new handle or change it. The row's notice is answered by a handler that makes the
// edit at its first call; the step ends there or goes on over what exists: nothing freed or
// past the bitmap is touched (freed memory poisoned, these cases again on the guarded heap),
// the edit is kept, and the control paints what is left; on a display (the Screen suite, run
// through tools/x11-test) the window then shows what a full repaint shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bitmap/controls/image32.h"
#include "bitmap/controls/img_view32.h"
#include "bitmap/controls/layers.h"
#include "bitmap/engine/filters.h"
#include "tests/bitmap/controls/controls_fixture.h"
#include "tests/support/handler_edit_table.h"
#include "tests/support/screen_capture.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/streams.h"

using namespace bitmap;
using namespace controls_fixture;
using handler_edits::TEditCase;

namespace {

// A form whose form data binds its image controls' stage set-up to its method by name.
class TInitStagesForm : public vcl::TForm {
  VCL_CLASS(TInitStagesForm, vcl::TForm)
  explicit TInitStagesForm(vcl::TComponent* owner);
  void InitStages(vcl::TObject* sender) {
    if (onInitStages) onInitStages(sender);
  }
  std::function<void(vcl::TObject*)> onInitStages;
};

TInitStagesForm::TInitStagesForm(vcl::TComponent* owner) : vcl::TForm(owner) {}

}  // namespace

VCL_PUBLISHED(TInitStagesForm, p) { p.Method("InitStages", &TInitStagesForm::InitStages); }

namespace {

// What a handler that resizes the bitmap fills it with.
constexpr TColor32 kResizedColour = 0xFF3366CC;

// A combiner of the program's: the source's colour, half as bright.
void HalfBright(TColor32 f, TColor32& b, TColor32) { b = (f >> 1) & 0x7F7F7F7F; }

// A bitmap whose every pixel tells where it is.
void FillPattern(TBitmap32& bitmap, int w, int h) {
  bitmap.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) *bitmap.PixelPtr(x, y) = MakeColor32(uint8_t(x * 5), uint8_t(y * 7), 0x80);
}

// The control listens to its bitmap and its layers itself: a program's handler there keeps the
// control's, which it calls first.
template <class Slot>
void ChainAfterTheControl(Slot& slot, const std::function<void()>& handler) {
  const Slot control = slot;
  slot = [control, handler](vcl::TObject* sender) {
    vcl::FireEvent(control, sender);
    handler();
  };
}

class Image32HandlerEdits : public ControlsTest, public testing::WithParamInterface<TEditCase> {
 public:
  using ControlsTest::form;

  // An image (or a scrolling view) of 120 x 100 on the shown form, its bitmap 30 x 20, a
  // positioned layer under the spot the pointer presses (20, 30), and a custom stage painted
  // after the layers.
  void NewImage(bool view) {
    if (!form) ShownForm();
    image = view ? static_cast<TCustomImage32*>(new TImgView32(form.get())) : new TImage32(form.get());
    image->SetParent(form.get());
    image->SetBounds(10, 10, 120, 100);
    image->Bitmap()->SetSize(30, 20);
    layer = image->Layers()->Add<TPositionedLayer>();
    layer->SetLocation(TFloatRect{10, 10, 50, 50});
    image->PaintStages()->Add().Kind = psCustom;
    Pump();
    Listen();
  }

  // The next notice the handler hears is edited.
  void Listen() {
    listening = true;
    edited = false;
  }

  // A handler that makes `edit` on the image under test at its first call while listening.
  std::function<void()> EditOnce(const std::string& edit) {
    return [this, edit] {
      if (!listening || editing || edited) return;
      editing = true;
      layersAtTheEdit.clear();
      for (int i = 0; i < image->Layers()->Count(); ++i) {
        TCustomLayer* item = image->Layers()->Items(i);
        layersAtTheEdit.push_back({item, item->AliveFlag()});
      }
      Edit(edit);
      editing = false;
      edited = true;
    };
  }

  void Edit(const std::string& edit) {
    if (edit == "resize the bitmap") {
      // Filled, so that a step that goes on writing at the size it asked for shows.
      image->Bitmap()->SetSize(7, 5);
      image->Bitmap()->FillColor(kResizedColour);
    } else if (edit == "clear the layers") {
      image->Layers()->Clear();
    } else if (edit == "change the combiner") {
      image->Bitmap()->SetDrawMode(dmCustom);
      image->Bitmap()->OnPixelCombine = TPixelCombineEvent::Of<&HalfBright>();
    } else {
      ADD_FAILURE() << "the image handler-edit test makes no edit \"" << edit << "\": teach it, or fix the table";
    }
  }

  // Whether the edit holds: the size, the layers gone, the combiner the handler left.
  void ExpectKept(const std::string& edit) {
    if (edit == "resize the bitmap") {
      ASSERT_EQ(image->Bitmap()->Width(), 7);
      ASSERT_EQ(image->Bitmap()->Height(), 5);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
          ASSERT_EQ(image->Bitmap()->GetPixelSafe(x, y), kResizedColour) << "written over at " << x << ", " << y;
    } else if (edit == "clear the layers") {
      // A layer still being made as the handler cleared the list is let go of, not freed: its
      // maker holds it.
      for (const TLayerRef& ref : layersAtTheEdit)
        EXPECT_FALSE(*ref.alive && ref.layer->Collection() == image->Layers()) << "a layer the handler cleared is back";
    } else if (edit == "change the combiner") {
      EXPECT_EQ(image->Bitmap()->DrawMode(), dmCustom);
      EXPECT_TRUE(image->Bitmap()->OnPixelCombine.Assigned());
    }
  }

  // The edit was made and holds, also once the control painted what is left on its window and
  // into a bitmap; on a display, the screen showed what a full repaint shows. The image is then
  // freed.
  void ExpectKeptThroughARepaint(const std::string& edit) {
    EXPECT_TRUE(edited) << "the step did not fire the notice";
    ExpectKept(edit);
    listening = false;
    if (onTheDisplay) {
      Pump();
      // Kept (MERGEON_SCREEN_SHOTS) as the row's function and event, the edit and the step's number.
      std::string name = "image32-" + GetParam().row.function + "-" + GetParam().row.event + "-" + edit + "-" +
                         std::to_string(++shownOnTheDisplay);
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
      EXPECT_EQ(0, screen_test::PixelsAFullRepaintChanges(image->Parent()->Handle(), name));
    }
    image->Invalidate();
    UpdateWindow(image->Handle());
    TBitmap32 dest;
    dest.SetSize(120, 100);
    image->PaintTo(&dest, image->GetBitmapRect());
    Pump();
    ExpectKept(edit);
    for (const TLayerRef& ref : layersAtTheEdit)
      if (*ref.alive && !ref.layer->Collection()) delete ref.layer;
    delete image;
    image = nullptr;
  }

  // Installs `handler` on the row's notice of the image made; false for a notice no family here
  // reaches.
  bool Install(const std::string& key, const std::function<void()>& handler);

  TCustomImage32* image = nullptr;
  TPositionedLayer* layer = nullptr;
  bool listening = false, editing = false, edited = false;
  bool onTheDisplay = false;  // the screen suite's run
  int shownOnTheDisplay = 0;
  // The layers the list held as the handler cleared it.
  struct TLayerRef {
    TCustomLayer* layer;
    std::shared_ptr<const bool> alive;
  };
  std::vector<TLayerRef> layersAtTheEdit;
};

using TInstaller = void (*)(Image32HandlerEdits&, const std::function<void()>&);

struct TNotice {
  const char* key;
  TInstaller install;
};

// Where a program's handler of each row sits.
const TNotice kNotices[] = {
    {"bitmap/controls/image32.cpp TCustomImage32::Changed OnChange",
     [](auto& t, const auto& h) { t.image->OnChange = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/controls/image32.cpp TCustomImage32::BitmapSizeChanged OnBitmapResize",
     [](auto& t, const auto& h) { t.image->OnBitmapResize = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/controls/image32.cpp TCustomImage32::DoPaintStage OnPaintStage",
     [](auto& t, const auto& h) { t.image->OnPaintStage = [h](vcl::TObject*, TBitmap32*, uint32_t) { h(); }; }},
    {"bitmap/controls/image32.cpp TCustomImage32::DoInitStages OnInitStages",
     [](auto& t, const auto& h) { t.image->OnInitStages = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/controls/image32.cpp TCustomImage32::MouseDown OnMouseDown",
     [](auto& t, const auto& h) {
       t.image->OnMouseDown = [h](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int, TCustomLayer*) { h(); };
     }},
    {"bitmap/controls/image32.cpp TCustomImage32::MouseMove OnMouseMove",
     [](auto& t, const auto& h) {
       t.image->OnMouseMove = [h](vcl::TObject*, vcl::TShiftState, int, int, TCustomLayer*) { h(); };
     }},
    {"bitmap/controls/image32.cpp TCustomImage32::MouseUp OnMouseUp",
     [](auto& t, const auto& h) {
       t.image->OnMouseUp = [h](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int, TCustomLayer*) { h(); };
     }},
    {"bitmap/controls/img_view32.cpp TCustomImgView32::DoScroll OnScroll",
     [](auto& t, const auto& h) {
       if (auto* view = dynamic_cast<TCustomImgView32*>(t.image)) view->OnScroll = [h](vcl::TObject*) { h(); };
     }},
    {"bitmap/controls/layers.cpp TCustomLayer::HitTestWithEvent OnHitTest",
     [](auto& t, const auto& h) { t.layer->OnHitTest = [h](vcl::TObject*, int, int, bool&) { h(); }; }},
    {"bitmap/controls/layers.cpp TCustomLayer::MouseDown OnMouseDown",
     [](auto& t, const auto& h) {
       t.layer->OnMouseDown = [h](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { h(); };
     }},
    {"bitmap/controls/layers.cpp TCustomLayer::MouseMove OnMouseMove",
     [](auto& t, const auto& h) { t.layer->OnMouseMove = [h](vcl::TObject*, vcl::TShiftState, int, int) { h(); }; }},
    {"bitmap/controls/layers.cpp TCustomLayer::MouseUp OnMouseUp",
     [](auto& t, const auto& h) {
       t.layer->OnMouseUp = [h](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { h(); };
     }},
    {"bitmap/controls/layers.cpp TCustomLayer::NotifyDestroying OnDestroy",
     [](auto& t, const auto& h) { t.layer->OnDestroy = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/controls/layers.cpp TCustomLayer::PaintWithEvent OnPaint",
     [](auto& t, const auto& h) { t.layer->OnPaint = [h](vcl::TObject*, TBitmap32*) { h(); }; }},
    {"bitmap/controls/layers.cpp TLayerCollection::NotifyChanged OnChange",
     [](auto& t, const auto& h) { ChainAfterTheControl(t.image->Layers()->OnChange, h); }},
    {"bitmap/controls/layers.cpp TLayerCollection::NotifyChanging OnChanging",
     [](auto& t, const auto& h) { t.image->Layers()->OnChanging = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/controls/layers.cpp TLayerCollection::OverlayUpdate OnOverlayUpdate",
     [](auto& t, const auto& h) { ChainAfterTheControl(t.image->Layers()->OnOverlayUpdate, h); }},
    {"bitmap/controls/paint_box32.cpp TCustomPaintBox32::DoPaintGDIOverlay OnGDIOverlay",
     [](auto& t, const auto& h) { t.image->OnGDIOverlay = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/engine/bitmap32.cpp TBitmap32::NotifyHandleChanged OnHandleChanged",
     [](auto& t, const auto& h) { t.image->Bitmap()->OnHandleChanged = [h](vcl::TObject*) { h(); }; }},
    {"bitmap/engine/custom_map.cpp TThreadPersistent::Changed OnChange",
     [](auto& t, const auto& h) { ChainAfterTheControl(t.image->Bitmap()->OnChange, h); }},
    {"bitmap/engine/custom_map.cpp TCustomMap::NotifyResized OnResize",
     [](auto& t, const auto& h) { ChainAfterTheControl(t.image->Bitmap()->OnResize, h); }},
};

bool Image32HandlerEdits::Install(const std::string& key, const std::function<void()>& handler) {
  for (const TNotice& notice : kNotices)
    if (key == notice.key) {
      notice.install(*this, handler);
      return true;
    }
  return false;
}

// ---- the drivers, one a family ----

// The control's own steps, in turn until one fires the notice: the bitmap sized, drawn on, the
// window painted, the control painted into a bitmap.
void DriveImageSteps(Image32HandlerEdits& t, const TEditCase& c) {
  const struct {
    const char* name;
    void (*run)(TCustomImage32*);
  } steps[] = {
      {"sizing the bitmap", [](TCustomImage32* image) { image->Bitmap()->SetSize(60, 40); }},
      {"drawing on it", [](TCustomImage32* image) { image->Bitmap()->FillRectClipped(5, 5, 30, 20, 0xFF2080C0); }},
      {"painting the window",
       [](TCustomImage32* image) {
         image->Invalidate();
         UpdateWindow(image->Handle());
       }},
      {"painting into a bitmap",
       [](TCustomImage32* image) {
         TBitmap32 dest;
         dest.SetSize(80, 50);
         image->PaintTo(&dest, image->GetBitmapRect());
       }},
  };
  t.NewImage(false);
  ASSERT_TRUE(t.Install(c.row.Key(), t.EditOnce(c.edit))) << "the image driver does not reach " << c.row.Key();
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.run(t.image);
    if (t.edited) break;
  }
  t.ExpectKeptThroughARepaint(c.edit);
}

// The left button pressed, dragged and let go over the layer, by the window's messages, on an
// image and on a scrolling view.
void DriveMouse(Image32HandlerEdits& t, const TEditCase& c) {
  for (bool view : {false, true}) {
    SCOPED_TRACE(view ? "a scrolling view" : "an image");
    t.NewImage(view);
    ASSERT_TRUE(t.Install(c.row.Key(), t.EditOnce(c.edit))) << "the mouse driver does not reach " << c.row.Key();
    const HWND wnd = t.image->Handle();
    for (const auto& [message, keys, x] :
         {std::tuple{WM_LBUTTONDOWN, MK_LBUTTON, 20}, {WM_MOUSEMOVE, MK_LBUTTON, 25}, {WM_LBUTTONUP, 0, 25}})
      SendMessageA(wnd, message, keys, MAKELPARAM(x, 30));
    Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(t.image->Layers()->CapturingLayer(), nullptr);
    t.ExpectKeptThroughARepaint(c.edit);
  }
}

// The form's loading: an image or a view in a form's data, its handler bound to the form's
// method by name; and an image with layers reading its own data.
void DriveLoading(Image32HandlerEdits& t, const TEditCase& c) {
  TBitmap32 picture;
  FillPattern(picture, 40, 30);
  const auto handler = t.EditOnce(c.edit);
  for (const char* kind : {"TImage32", "TImgView32"}) {
    SCOPED_TRACE(std::string("a form's data with a ") + kind);
    auto* stagesForm = new TInitStagesForm(nullptr);
    t.form.reset(stagesForm);
    stagesForm->onInitStages = [&](vcl::TObject* sender) {
      t.image = dynamic_cast<TCustomImage32*>(sender);
      ASSERT_NE(t.image, nullptr);
      handler();
    };
    t.Listen();
    ReadFormText(std::string("object StagesForm: TInitStagesForm\n"
                             "  ClientWidth = 300\n  ClientHeight = 200\n"
                             "  object Img: ") + kind + "\n"
                             "    Left = 10\n    Top = 10\n    Width = 120\n    Height = 100\n"
                             "    Bitmap.Data = " + BitmapDataText(picture) + "\n"
                             "    OnInitStages = InitStages\n"
                             "  end\n"
                             "end\n",
                 stagesForm);
    stagesForm->Show();
    Pump();
    ASSERT_NE(t.image, nullptr);
    t.ExpectKeptThroughARepaint(c.edit);
    t.form.reset();
  }
  for (bool view : {false, true}) {
    SCOPED_TRACE(view ? "a view with layers reading its data" : "an image with layers reading its data");
    t.NewImage(view);
    ASSERT_TRUE(t.Install(c.row.Key(), handler)) << "the loading driver does not reach " << c.row.Key();
    ReadFormText(std::string("object Img: ") + (view ? "TImgView32" : "TImage32") + "\n"
                 "  Bitmap.Data = " + BitmapDataText(picture) + "\n"
                 "end\n",
                 t.image);
    t.ExpectKeptThroughARepaint(c.edit);
  }
}

// The user presses an arrow of a view's scroll bar: the horizontal bar's right arrow, the
// vertical bar's lower one.
void DriveScroll(Image32HandlerEdits& t, const TEditCase& c) {
  const struct {
    const char* name;
    bool vertical;
    int x, y;
  } presses[] = {{"the right arrow", false, 175, 10}, {"the lower arrow", true, 10, 125}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.name);
    t.NewImage(true);
    auto* view = static_cast<TImgView32*>(t.image);
    view->SetBounds(10, 10, 200, 150);
    view->ScrollBars()->SetSize(20);
    view->Bitmap()->SetSize(400, 300);
    Pump();
    t.Listen();
    ASSERT_TRUE(t.Install(c.row.Key(), t.EditOnce(c.edit))) << "the scroll driver does not reach " << c.row.Key();
    const HWND bar = (press.vertical ? view->VScroll() : view->HScroll())->Handle();
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(press.x, press.y));
    Pump();
    t.ExpectKeptThroughARepaint(c.edit);
  }
}

// The layer list's edits, each on a fresh image with three layers (the positioned one under
// the pointer, one above it, and a hidden overlay drawn on the canvas); those that fire the
// row's notice are the cases.
void DriveLayerList(Image32HandlerEdits& t, const TEditCase& c) {
  const struct {
    const char* name;
    void (*run)(Image32HandlerEdits&, TPositionedLayer* overlay);
  } edits[] = {
      {"adding a layer", [](auto& t, auto*) { t.image->Layers()->template Add<TPositionedLayer>(); }},
      {"moving a layer up", [](auto& t, auto*) { t.layer->SetIndex(1); }},
      {"placing a layer", [](auto& t, auto*) { t.layer->SetLocation(TFloatRect{5, 5, 40, 40}); }},
      {"hiding a layer", [](auto& t, auto*) { t.layer->SetOptions(loMouseEvents); }},
      {"placing the overlay", [](auto&, auto* overlay) { overlay->SetLocation(TFloatRect{5, 5, 20, 20}); }},
      {"deleting a layer", [](auto& t, auto*) { delete t.layer; }},
      {"clearing the layers", [](auto& t, auto*) { t.image->Layers()->Clear(); }},
      {"assigning another image's empty list",
       [](auto& t, auto*) {
         TImage32 other(nullptr);
         t.image->Layers()->Assign(other.Layers());
       }},
  };
  int reached = 0;
  for (const auto& edit : edits) {
    SCOPED_TRACE(edit.name);
    t.NewImage(false);
    t.image->Layers()->Add<TPositionedLayer>()->SetLocation(TFloatRect{30, 30, 60, 60});
    auto* overlay = t.image->Layers()->Add<TPositionedLayer>();
    overlay->SetOptions(loCanvasOverlay);
    t.Listen();
    ASSERT_TRUE(t.Install(c.row.Key(), t.EditOnce(c.edit))) << "the layer-list driver does not reach " << c.row.Key();
    edit.run(t, overlay);
    if (t.edited) {
      ++reached;
      t.ExpectKeptThroughARepaint(c.edit);
    } else {
      t.listening = false;
      delete t.image;
      t.image = nullptr;
    }
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(reached, 0) << "no edit of the layers fired the notice";
}

// The steps that give the image's bitmap a new handle (new storage, or a share of another's)
// or change it, from a 40 x 30 bitmap of the program's: sizing, copies, flips, a rotation and a
// filter into it, reading its form data, drawing on it.
void DriveBitmapSignals(Image32HandlerEdits& t, const TEditCase& c) {
  const struct {
    const char* name;
    void (*run)(TBitmap32* target, TBitmap32& source);
  } steps[] = {
      {"sizing it", [](TBitmap32* target, TBitmap32&) { target->SetSize(60, 40); }},
      {"assigning a bitmap to it", [](TBitmap32* target, TBitmap32& source) { target->Assign(&source); }},
      {"assigning a platform bitmap to it",
       [](TBitmap32* target, TBitmap32&) {
         vcl::TBitmap platform;
         platform.SetPixelFormat(vcl::pf24bit);
         platform.SetSize(40, 30);
         target->Assign(&platform);
       }},
      {"flipping a bitmap into it", [](TBitmap32* target, TBitmap32& source) { source.FlipHorizontal(target); }},
      {"flipping a bitmap upside down into it",
       [](TBitmap32* target, TBitmap32& source) { source.FlipVertical(target); }},
      {"rotating a bitmap into it", [](TBitmap32* target, TBitmap32& source) { source.Rotate90(target); }},
      {"inverting a bitmap into it", [](TBitmap32* target, TBitmap32& source) { InvertRGB(target, &source); }},
      {"reading its data",
       [](TBitmap32* target, TBitmap32& source) {
         vcl::TMemoryStream stream;
         source.WriteData(&stream);
         stream.SetPosition(0);
         target->ReadData(&stream);
       }},
      {"drawing on it", [](TBitmap32* target, TBitmap32&) { target->FillRectClipped(2, 2, 20, 10, 0xFF40C020); }},
  };
  int reached = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    TBitmap32 source;
    FillPattern(source, 40, 30);
    t.NewImage(false);
    ASSERT_TRUE(t.Install(c.row.Key(), t.EditOnce(c.edit))) << "the bitmap driver does not reach " << c.row.Key();
    step.run(t.image->Bitmap(), source);
    if (t.edited) {
      ++reached;
      t.ExpectKeptThroughARepaint(c.edit);
    } else {
      t.listening = false;
      delete t.image;
      t.image = nullptr;
    }
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(reached, 0) << "no step fired the notice";
}

using TDriver = void (*)(Image32HandlerEdits&, const TEditCase&);

struct TFamily {
  const char* name;
  TDriver drive;
};

// The families of call sites this test drives (the table's "driver:" column names one).
const TFamily kFamilies[] = {
    {"image control", DriveImageSteps},
    {"image mouse", DriveMouse},
    {"image loading", DriveLoading},
    {"view scroll", DriveScroll},
    {"layer list", DriveLayerList},
    {"bitmap signals", DriveBitmapSignals},
};

std::vector<std::string> FamilyNames() {
  std::vector<std::string> names;
  for (const TFamily& family : kFamilies) names.push_back(family.name);
  return names;
}

// Runs the case through the driver of its row's family.
void DriveTheCase(Image32HandlerEdits& t, const TEditCase& c) {
  SCOPED_TRACE(c.row.Key() + ", the handler's edit: " + c.edit);
  const auto family = std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                   [&](const TFamily& f) { return c.row.family == f.name; });
  ASSERT_NE(family, std::end(kFamilies)) << "no driver of the family \"" << c.row.family << "\"";
  family->drive(t, c);
}

}  // namespace

TEST_P(Image32HandlerEdits, TheEditIsKeptAndTheStepEndsAtTheCallOrGoesOnOverWhatExists) {
  DriveTheCase(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(EveryRow, Image32HandlerEdits,
                         testing::ValuesIn(handler_edits::DrivenCases(__FILE__, FamilyNames())),
                         handler_edits::CaseName);

// The same cases on a display: after the step and the handler's edit, the window shows what a
// full repaint shows.
class ScreenImage32HandlerEdits : public Image32HandlerEdits {};

TEST_P(ScreenImage32HandlerEdits, TheWindowShowsWhatTheHandlerLeft) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  onTheDisplay = true;
  DriveTheCase(*this, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Screen, ScreenImage32HandlerEdits,
                         testing::ValuesIn(handler_edits::DrivenCases(__FILE__, FamilyNames())),
                         handler_edits::CaseName);
