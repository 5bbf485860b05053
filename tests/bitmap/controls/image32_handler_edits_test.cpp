// Handlers of the image control's, its layers' and its bitmap's notices that change what they
// are handed, one case per row of the table of handler call sites
// (tests/support/handler_call_sites.txt) whose driver is the image control, and per edit its
// row lists: resize the bitmap, clear the layers, change the combiner. The steps a program and
// the window make run in turn (the bitmap sized, drawn on, the control painted on screen and
// into a bitmap), the row's notice answered by a handler that makes the edit at its first call.
// The step ends there or goes on over what exists: nothing freed or past the bitmap is touched
// (freed memory poisoned, these cases again on the guarded heap), the edit is kept, and the
// control paints what is left.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bitmap/controls/image32.h"
#include "bitmap/controls/layers.h"
#include "tests/bitmap/controls/controls_fixture.h"
#include "tests/support/handler_edit_table.h"

using namespace bitmap;
using namespace controls_fixture;
using handler_edits::TEditCase;

namespace {

enum class TImageStep { Size, Draw, Paint, PaintTo };

const char* NameOf(TImageStep step) {
  switch (step) {
    case TImageStep::Size: return "sizing the bitmap";
    case TImageStep::Draw: return "drawing on it";
    case TImageStep::Paint: return "painting the window";
    case TImageStep::PaintTo: return "painting into a bitmap";
  }
  return "";
}

// A combiner of the program's: the source's colour, half as bright.
void HalfBright(TColor32 f, TColor32& b, TColor32) { b = (f >> 1) & 0x7F7F7F7F; }

class Image32HandlerEdits : public ControlsTest, public testing::WithParamInterface<TEditCase> {
 protected:
  void Edit(const std::string& edit) {
    if (edit == "resize the bitmap") {
      image->Bitmap()->SetSize(7, 5);
    } else if (edit == "clear the layers") {
      image->Layers()->Clear();
    } else if (edit == "change the combiner") {
      image->Bitmap()->SetDrawMode(dmCustom);
      image->Bitmap()->OnPixelCombine = TPixelCombineEvent::Of<&HalfBright>();
    } else {
      ADD_FAILURE() << "the image handler-edit test makes no edit \"" << edit << "\": teach it, or fix the table";
    }
  }

  // Whether the edit holds: the size, the layers, the draw mode the handler left.
  void ExpectKept(const std::string& edit) {
    if (edit == "resize the bitmap") {
      EXPECT_EQ(image->Bitmap()->Width(), 7);
      EXPECT_EQ(image->Bitmap()->Height(), 5);
    } else if (edit == "clear the layers") {
      EXPECT_EQ(image->Layers()->Count(), 0);
    } else if (edit == "change the combiner") {
      EXPECT_EQ(image->Bitmap()->DrawMode(), dmCustom);
    }
  }

  // Installs `handler` on the row's notice; false for a notice this driver does not reach.
  bool Install(const std::string& key, const std::function<void()>& handler) {
    if (key == "bitmap/controls/image32.cpp TCustomImage32::Changed OnChange")
      image->OnChange = [handler](vcl::TObject*) { handler(); };
    else if (key == "bitmap/controls/image32.cpp TCustomImage32::BitmapSizeChanged OnBitmapResize")
      image->OnBitmapResize = [handler](vcl::TObject*) { handler(); };
    else if (key == "bitmap/controls/image32.cpp TCustomImage32::DoPaintStage OnPaintStage")
      image->OnPaintStage = [handler](vcl::TObject*, TBitmap32*, uint32_t) { handler(); };
    else if (key == "bitmap/controls/layers.cpp TCustomLayer::PaintWithEvent OnPaint")
      layer->OnPaint = [handler](vcl::TObject*, TBitmap32*) { handler(); };
    else if (key == "bitmap/engine/custom_map.cpp TCustomMap::NotifyResized OnResize")
      image->Bitmap()->OnResize = [handler](vcl::TObject*) { handler(); };
    else
      return false;
    return true;
  }

  void Run(TImageStep step) {
    switch (step) {
      case TImageStep::Size: image->Bitmap()->SetSize(60, 40); break;
      case TImageStep::Draw: image->Bitmap()->FillRectClipped(5, 5, 30, 20, 0xFF2080C0); break;
      case TImageStep::Paint:
        image->Invalidate();
        UpdateWindow(image->Handle());
        break;
      case TImageStep::PaintTo: {
        TBitmap32 dest;
        dest.SetSize(80, 50);
        image->PaintTo(&dest, image->GetBitmapRect());
        break;
      }
    }
  }

  TImage32* image = nullptr;
  TCustomLayer* layer = nullptr;
};

}  // namespace

TEST_P(Image32HandlerEdits, TheEditIsKeptAndTheStepEndsAtTheCallOrGoesOnOverWhatExists) {
  const TEditCase& c = GetParam();
  SCOPED_TRACE(c.row.Key() + ", the handler's edit: " + c.edit);
  image = new TImage32(ShownForm());
  image->SetParent(form.get());
  image->SetBounds(10, 10, 80, 50);
  image->Bitmap()->SetSize(30, 20);
  Pump();
  layer = image->Layers()->Add(TCustomLayer::LayerClass());
  // A custom stage, whose handler the paint calls, after the layers'.
  TPaintStageRec& stage = image->PaintStages()->Add();
  stage.Kind = psCustom;
  bool editing = false, edited = false;
  auto handler = [&] {
    if (editing || edited) return;
    editing = true;
    Edit(c.edit);
    editing = false;
    edited = true;
  };
  ASSERT_TRUE(Install(c.row.Key(), handler)) << "the image driver does not reach " << c.row.Key();
  for (TImageStep step : {TImageStep::Size, TImageStep::Draw, TImageStep::Paint, TImageStep::PaintTo}) {
    SCOPED_TRACE(NameOf(step));
    Run(step);
    if (edited) {
      ExpectKept(c.edit);
      break;
    }
  }
  EXPECT_TRUE(edited) << "no step fired the notice";
  // The control paints what the handler left.
  image->OnChange = nullptr;
  image->OnBitmapResize = nullptr;
  image->OnPaintStage = nullptr;
  image->Bitmap()->OnResize = nullptr;
  if (image->Layers()->Count() > 0) layer->OnPaint = nullptr;
  Run(TImageStep::Paint);
  Run(TImageStep::PaintTo);
  Pump();
  ExpectKept(c.edit);
  delete image;
}

INSTANTIATE_TEST_SUITE_P(EveryRow, Image32HandlerEdits,
                         testing::ValuesIn(handler_edits::DrivenCases(__FILE__, {"image control"})),
                         handler_edits::CaseName);
