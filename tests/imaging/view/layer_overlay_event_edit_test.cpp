// The view's painting events whose handler removes the layer being drawn, clears the layers or
// shrinks the view, during a paint: the layer-box and layer-grip events end the paint without
// touching the removed layer, the background, back-buffer and paint events go on with what
// exists; the view holds what is left, and the next paint composes it. A handler of any of the
// paint's events, or of the keys, that frees the view or its form ends the step at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/view/view_fixture.h"
#include "vcl/runtime/win.h"

using namespace imaging;
using view_fixture::ViewWindow;

namespace {

using LayerOverlayEventEdits = ViewWindow;

enum class OverlayEvent { Box, Grip };
enum class LayerEdit { RemoveDrawn, Clear, RemoveBase };

// Three layers over a 120 x 100 image, each a different grey; the drawn layer is the last and
// current one unless the row masks it (then layer 1 is current, layer 2 its mask).
void BuildLayers(TImageView* view, bool masked) {
  view->ClearLayers();
  view->GetIEBitmap()->Allocate(120, 100, ie24RGB);
  view->GetIEBitmap()->Fill(0x202020);
  view->AddLayer();
  view->GetIEBitmap()->Allocate(120, 100, ie24RGB);
  view->GetIEBitmap()->Fill(0x808080);
  view->CurrentLayer()->PosX = 20;
  view->AddLayer();
  view->GetIEBitmap()->Allocate(120, 100, ie24RGB);
  view->GetIEBitmap()->Fill(masked ? 0x606060 : 0xE0E0E0);
  if (masked) {
    view->CurrentLayer()->IsMask = true;
    view->CurrentLayer()->Visible = false;
    view->CurrentLayer()->VisibleBox = false;
    view->SetLayersCurrent(1);
  }
  view->Update();
}

TEST_F(LayerOverlayEventEdits, AnOverlayHandlerThatRemovesLayersEndsThePaint) {
  MakeView();
  view->SetMouseInteract(miMoveLayers | miResizeLayers);
  struct Row {
    const char* name;
    LayerEdit edit;
    bool masked;
    int32_t layersAfter;
  };
  const Row rows[] = {{"remove the drawn layer", LayerEdit::RemoveDrawn, false, 2},
                      {"clear the layers", LayerEdit::Clear, false, 1},
                      // The layer goes with its mask, whose alpha the paint had lent it.
                      {"remove the drawn masked layer", LayerEdit::RemoveDrawn, true, 1},
                      // The drawn layer stays, and gets its own alpha back.
                      {"remove layer 0 under the drawn masked layer", LayerEdit::RemoveBase, true, 2}};
  for (const Row& row : rows)
    for (OverlayEvent event : {OverlayEvent::Box, OverlayEvent::Grip}) {
      SCOPED_TRACE(std::string(row.name) + (event == OverlayEvent::Box ? ", layer box" : ", layer grip"));
      view->OnDrawLayerBox = nullptr;
      view->OnDrawLayerGrip = nullptr;
      BuildLayers(view, row.masked);
      view_fixture::Pump();
      const int32_t drawn = view->LayersCurrent();
      TIELayer* kept = row.edit == LayerEdit::RemoveBase ? view->GetLayer(drawn) : nullptr;

      std::vector<int32_t> calls;
      auto edit = [&](int32_t index) {
        calls.push_back(index);
        switch (row.edit) {
          case LayerEdit::RemoveDrawn: view->RemoveLayer(index); break;
          case LayerEdit::Clear: view->ClearLayers(); break;
          case LayerEdit::RemoveBase: view->RemoveLayer(0); break;
        }
      };
      if (event == OverlayEvent::Box)
        view->OnDrawLayerBox = [&](vcl::TObject*, vcl::TBitmap*, int32_t index) { edit(index); };
      else
        view->OnDrawLayerGrip = [&](vcl::TObject*, vcl::TBitmap*, int32_t index, int32_t, vcl::TRect) { edit(index); };
      view->Update();
      view->Repaint();
      view->OnDrawLayerBox = nullptr;
      view->OnDrawLayerGrip = nullptr;

      EXPECT_EQ(calls, std::vector<int32_t>{drawn}) << "no overlay event after the edit";
      ASSERT_EQ(view->LayersCount(), row.layersAfter);
      EXPECT_GE(view->LayersCurrent(), 0);
      EXPECT_LT(view->LayersCurrent(), view->LayersCount());
      if (kept) {
        // The paint lent the layer its mask's alpha; the layer has its own, opaque one back.
        ASSERT_EQ(view->GetLayer(0), kept);
        TIEBitmap* own = kept->Bitmap();
        if (own->HasAlphaChannel()) {
          EXPECT_EQ(own->GetAlphaChannel()->Width(), 120);
          EXPECT_EQ(own->GetAlphaAt(5, 50), 255);
          EXPECT_EQ(own->GetAlphaAt(115, 50), 255);
        }
      }
      // The next paint composes what is left, instead of showing the buffer the edit cut short.
      int32_t composed = 0;
      view->OnDrawBackBuffer = [&](vcl::TObject*) { ++composed; };
      view_fixture::Pump();
      view->OnDrawBackBuffer = nullptr;
      EXPECT_GE(composed, 1);
      EXPECT_FALSE(view->BackBufferDirty());
    }
  EXPECT_TRUE(errors.empty());
}

// The background is drawn before any layer, the back buffer and the paint event after the
// composition: a handler there that removes or clears the layers, or shrinks the view, leaves a
// view the next paint composes whole.
TEST_F(LayerOverlayEventEdits, ABackgroundBackBufferOrPaintHandlerThatEditsTheViewLeavesItWhole) {
  MakeView();
  enum class PaintEvent { Background, BackBuffer, Canvas, Paint };
  enum class ViewEdit { RemoveBase, Clear, Shrink };
  const struct {
    const char* name;
    PaintEvent event;
    ViewEdit edit;
    int32_t layersAfter;
  } rows[] = {
      {"background removes layer 0", PaintEvent::Background, ViewEdit::RemoveBase, 2},
      {"background clears the layers", PaintEvent::Background, ViewEdit::Clear, 1},
      {"back buffer clears the layers", PaintEvent::BackBuffer, ViewEdit::Clear, 1},
      {"back buffer shrinks the view", PaintEvent::BackBuffer, ViewEdit::Shrink, 3},
      {"canvas clears the layers", PaintEvent::Canvas, ViewEdit::Clear, 1},
      {"canvas shrinks the view", PaintEvent::Canvas, ViewEdit::Shrink, 3},
      {"paint clears the layers", PaintEvent::Paint, ViewEdit::Clear, 1},
      {"paint shrinks the view", PaintEvent::Paint, ViewEdit::Shrink, 3},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    view->SetBounds(0, 0, 200, 150);
    BuildLayers(view, false);
    view_fixture::Pump();
    int32_t calls = 0;
    auto edit = [&] {
      if (calls++) return;
      switch (row.edit) {
        case ViewEdit::RemoveBase: view->RemoveLayer(0); break;
        case ViewEdit::Clear: view->ClearLayers(); break;
        case ViewEdit::Shrink: view->SetBounds(0, 0, 3, 2); break;
      }
    };
    switch (row.event) {
      case PaintEvent::Background:
        view->OnDrawBackground = [&](vcl::TObject*, vcl::TCanvas*, vcl::TRect, bool&) { edit(); };
        break;
      case PaintEvent::BackBuffer: view->OnDrawBackBuffer = [&](vcl::TObject*) { edit(); }; break;
      case PaintEvent::Canvas:
        view->OnDrawCanvas = [&](vcl::TObject*, vcl::TCanvas*, vcl::TRect) { edit(); };
        break;
      case PaintEvent::Paint: view->OnPaint = [&](vcl::TObject*) { edit(); }; break;
    }
    view->Update();
    view->Repaint();
    view_fixture::Pump();
    view->OnDrawBackground = nullptr;
    view->OnDrawBackBuffer = nullptr;
    view->OnDrawCanvas = nullptr;
    view->OnPaint = nullptr;

    EXPECT_GE(calls, 1);
    ASSERT_EQ(view->LayersCount(), row.layersAfter);
    EXPECT_GE(view->LayersCurrent(), 0);
    EXPECT_LT(view->LayersCurrent(), view->LayersCount());
    int32_t composed = 0;
    view->OnDrawBackBuffer = [&](vcl::TObject*) { ++composed; };
    view->Update();
    view_fixture::Pump();
    view->OnDrawBackBuffer = nullptr;
    EXPECT_GE(composed, 1);
  }
  EXPECT_TRUE(errors.empty());
}

// A polygon selection being drawn shows its outline segment by segment, each with its event; a
// handler that clears the selection or the layers ends the outline: no event after the edit, no
// point or layer of what went is read.
TEST_F(LayerOverlayEventEdits, AnOutlineHandlerThatClearsTheSelectionOrTheLayersEndsTheOutline) {
  MakeView();
  enum class Edit { ClearSelection, ClearLayers };
  for (Edit edit : {Edit::ClearSelection, Edit::ClearLayers}) {
    SCOPED_TRACE(edit == Edit::ClearSelection ? "clear the selection" : "clear the layers");
    view->OnDrawPolygon = nullptr;
    view->ClearSelection();
    BuildLayers(view, false);
    for (POINT p : {POINT{10, 10}, POINT{60, 10}, POINT{40, 60}, POINT{10, 40}}) view->AddSelectionPoint(p.x, p.y);
    view_fixture::Pump();
    int32_t calls = 0;
    view->OnDrawPolygon = [&](vcl::TObject*, int32_t, int32_t, vcl::TCanvas*, int32_t, int32_t) {
      if (calls++) return;
      if (edit == Edit::ClearSelection)
        view->ClearSelection();
      else
        view->ClearLayers();
    };
    view->Update();
    view->Repaint();
    view->OnDrawPolygon = nullptr;
    view_fixture::Pump();
    EXPECT_EQ(calls, 1) << "the outline ends with the edit";
    EXPECT_EQ(view->LayersCount(), edit == Edit::ClearLayers ? 1 : 3);
  }
  EXPECT_TRUE(errors.empty());
}

// Every event the paint runs, from the background of the back buffer to the paint event, and the
// key events: a handler that frees the view (or its form) ends the paint or the key there. A
// scroll that moves the composed buffer paints at once, inside the move. On the guarded heap a
// read of the freed view ends the program.
TEST_F(LayerOverlayEventEdits, APaintOrKeyHandlerThatFreesTheViewOrItsFormEndsTheStep) {
  enum class Site { Background, LayerBox, LayerGrip, BackBuffer, Canvas, RectangleOutline, PolygonOutline, Paint,
                    KeyDown, KeyUp };
  const struct {
    const char* name;
    Site site;
    bool scrolls = false;  // the step is a scroll that moves the clean buffer, not a repaint
  } rows[] = {{"the background", Site::Background},
              {"a layer box", Site::LayerBox},
              {"a layer grip", Site::LayerGrip},
              {"the back buffer", Site::BackBuffer},
              {"the canvas", Site::Canvas},
              {"a rectangle's outline", Site::RectangleOutline},
              {"a polygon's outline", Site::PolygonOutline},
              {"the paint", Site::Paint},
              {"a key pressed with Shift", Site::KeyDown},
              {"a key let go", Site::KeyUp},
              {"the canvas after a scroll that moved the buffer", Site::Canvas, true},
              {"the paint after a scroll that moved the buffer", Site::Paint, true}};
  for (const auto& row : rows)
    for (const bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (freeTheForm ? ", the form freed" : ", the view freed"));
      MakeView();
      if (row.scrolls) {
        // A picture larger than the view, which scrolls over it: the composed pixels move with
        // the scroll and only the strips that came into view are composed.
        SetImage(400, 300, 0x405060);
        view_fixture::Pump();
        view->LockPaint();
        view->SetViewXY(10, 10);
        ASSERT_FALSE(view->BackBufferDirty()) << "the scroll moved the buffer";
        view->UnlockPaintNoUpdate();
        view->Paint();
      } else {
        BuildLayers(view, false);
        view->SetMouseInteract(miMoveLayers | miResizeLayers);
      }
      // The multiple selection is what the keys' steps read after their events.
      view->SetMultiSelecting(true);
      if (row.site == Site::RectangleOutline)
        for (POINT p : {POINT{10, 10}, POINT{60, 10}, POINT{60, 50}, POINT{10, 50}}) view->AddSelectionPoint(p.x, p.y);
      if (row.site == Site::PolygonOutline)
        for (POINT p : {POINT{10, 10}, POINT{60, 10}, POINT{40, 60}, POINT{10, 40}}) view->AddSelectionPoint(p.x, p.y);
      view_fixture::Pump();
      int32_t calls = 0;
      auto freeIt = [&] {
        if (calls++) return;
        FreeTheViewOrItsForm(freeTheForm);
      };
      switch (row.site) {
        case Site::Background:
          view->OnDrawBackground = [freeIt](vcl::TObject*, vcl::TCanvas*, vcl::TRect, bool&) { freeIt(); };
          break;
        case Site::LayerBox: view->OnDrawLayerBox = [freeIt](vcl::TObject*, vcl::TBitmap*, int32_t) { freeIt(); }; break;
        case Site::LayerGrip:
          view->OnDrawLayerGrip = [freeIt](vcl::TObject*, vcl::TBitmap*, int32_t, int32_t, vcl::TRect) { freeIt(); };
          break;
        case Site::BackBuffer: view->OnDrawBackBuffer = [freeIt](vcl::TObject*) { freeIt(); }; break;
        case Site::Canvas: view->OnDrawCanvas = [freeIt](vcl::TObject*, vcl::TCanvas*, vcl::TRect) { freeIt(); }; break;
        case Site::RectangleOutline:
        case Site::PolygonOutline:
          view->OnDrawPolygon = [freeIt](vcl::TObject*, int32_t, int32_t, vcl::TCanvas*, int32_t, int32_t) { freeIt(); };
          break;
        case Site::Paint: view->OnPaint = [freeIt](vcl::TObject*) { freeIt(); }; break;
        case Site::KeyDown: view->OnKeyDown = [freeIt](vcl::TObject*, WORD&, vcl::TShiftState) { freeIt(); }; break;
        case Site::KeyUp: view->OnKeyUp = [freeIt](vcl::TObject*, WORD&, vcl::TShiftState) { freeIt(); }; break;
      }
      if (row.site == Site::KeyDown || row.site == Site::KeyUp) {
        // Shift held for the press, let go for the release: the states whose steps read the view.
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        const BYTE shift = keys[VK_SHIFT];
        keys[VK_SHIFT] = row.site == Site::KeyDown ? 0x80 : 0;
        SetKeyboardState(keys);
        SendMessageA(view->Handle(), row.site == Site::KeyDown ? WM_KEYDOWN : WM_KEYUP, 'A',
                     row.site == Site::KeyDown ? 1 : 0xC0000001);
        keys[VK_SHIFT] = shift;
        SetKeyboardState(keys);
      } else if (row.scrolls) {
        view->SetViewXY(40, 30);
        EXPECT_EQ(calls, 1) << "the move's own paint ran the handler";
      } else {
        view->Update();
        view->Repaint();
      }
      view_fixture::Pump();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(view, nullptr);
      EXPECT_EQ(form == nullptr, freeTheForm);
    }
  EXPECT_TRUE(errors.empty());
}

}  // namespace
