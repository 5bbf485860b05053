// Handlers of the view's events (changing, change, image change) and of the vector layer's own
// that free the layer, free its form (and the layer with it) or remove every object while the
// layer's own work is on its way: a setter, an update, a copy, a load, a paste, a gesture of the
// user, a key or a click in a text's editor, the editor's opening, the undo saved, the drawing of
// the objects in a paint or onto the image. The work ends there and touches nothing of what
// went; a removal leaves the layer whole. On the guarded heap a touch of the freed layer or of a freed record
// ends the program where it happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/base/startup.h"
#include "imaging/io/image_io.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/layer_event_hooks.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace vect_test;

namespace {

enum class LayerEdit { FreeLayer, FreeForm, RemoveObjects };

constexpr int32_t kObjectsFileType = 25;  // the I/O object's type of a file of vector objects

int32_t AddFreeingBox(TImageVect* layer, RECT box, TIEVectorKind kind = vkBox) {
  return layer->AddNewObject(SolidObjectRecord(layer, box, kind));
}

int32_t AddFreeingText(TImageVect* layer, TIEVectorKind kind, RECT box) {
  TIEVectorObject text = layer->Template();
  text.Kind = kind;
  text.Text = "Note";
  text.X1 = box.left, text.Y1 = box.top, text.X2 = box.right, text.Y2 = box.bottom;
  return layer->AddNewObject(text);
}

void SendKeyTo(HWND window, WORD key) {
  SendMessageA(window, WM_KEYDOWN, key, 0);
  Pump();
}

// The mouse in a window of the layer's own (its memo editor), at client points; each message
// goes only while the window is still there.
void ClickInto(HWND window, int32_t x, int32_t y) {
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  if (IsWindow(window)) SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
}

// A drag whose press was given already: the move, then the release.
void DragOnInto(HWND window, int32_t x, int32_t y) {
  SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
  if (IsWindow(window)) SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
}

// The second click of a double click, the first given already.
void SecondClickInto(HWND window, int32_t x, int32_t y) {
  SendMessageA(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  if (IsWindow(window)) SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  Pump();
}

using LayerFreeingEvents = VectWindow;

TEST_F(LayerFreeingEvents, AHandlerThatFreesTheLayerItsFormOrItsObjectsEndsTheLayersWork) {
  struct Row {
    const char* name;
    LayerEvent event;
    int32_t imageWidth, imageHeight;
    std::function<void()> setup, run;
  };
  auto editText = [this](TIEVectorKind kind) {
    view->ActivateTextEdit(AddFreeingText(view, kind, {20, 20, 120, 60}));
    ASSERT_TRUE(view->IsTextEditing());
  };
  auto fit = [this] { view->SetAutoFit(true); };
  auto selectTwoBoxes = [this] {
    view->SelObject(AddFreeingBox(view, {20, 20, 60, 50}));
    view->SelObject(AddFreeingBox(view, {110, 60, 150, 100}));
  };
  auto saved = std::make_shared<vcl::TMemoryStream>();
  auto saveTwoBoxes = [=, this] {
    selectTwoBoxes();
    saved->SetSize(0);
    view->SaveObjectsToStream(saved.get());
  };
  auto drawBoxes = [this] { view->SetMouseInteractVt(vmDrawBox); };
  auto oneBoxToSelect = [this] { AddFreeingBox(view, {20, 20, 60, 50}), view->SetMouseInteractVt(vmSelectObjects); };
  auto twoBoxesSelected = [=, this] { selectTwoBoxes(), view->SetMouseInteractVt(vmSelectObjects); };
  auto oneBox = [this] { AddFreeingBox(view, {20, 20, 60, 50}); };
  auto oneRuler = [this] { AddFreeingBox(view, {20, 20, 150, 60}, vkRuler); };
  // A text is drawn through the compositing buffers.
  auto oneText = [this] { AddFreeingText(view, vkText, {20, 20, 120, 60}); };
  auto paint = [this] {
    view->Update();
    view->Repaint();
  };
  auto drawOntoTheImage = [this] { view->DrawObjectsOnBackground(true); };
  // The scroll moves the composed buffer and composes the strips that came into view, the
  // objects among them; the paint waits, so that the scroll alone draws them.
  auto scrollTheBuffer = [this] {
    view->LockPaint();
    view->SetViewXY(30, 20);
    if (view) view->UnlockPaintNoUpdate();
  };
  auto fitOneBox = [=] { fit(), oneBox(); };
  // The objects are drawn into a composition only where it has a platform bitmap.
  auto compose = [this] {
    TIEBitmap composed;
    composed.SetLocation(ieTBitmap);
    TImageVect* const composing = view;
    const bool left = composing->RenderLayersTo(&composed);
    EXPECT_EQ(left, view != nullptr);
  };
  auto flatten = [this] { view->FlattenLayers(); };
  auto saveAsPSD = [this] {
    constexpr int32_t kPSDFileType = 24;
    vcl::TMemoryStream stream;
    IEStaticInitialize();  // the view registers its layers' exchange with the I/O library
    view->GetIO()->SaveToStream(&stream, kPSDFileType);
    IEStaticFinalize();
  };
  const Row rows[] = {
      // The view's events, raised by the view's steps the layer overrides or calls.
      {"a zoom, the editor open", LayerEvent::ViewChange, 200, 150, [=, this] { editText(vkText); },
       [this] { view->SetZoom(200); }},
      {"a new origin, the editor open", LayerEvent::ViewChange, 400, 300, [=, this] { editText(vkMemo); },
       [this] { view->SetViewXY(30, 20); }},
      {"an update fitting the image, the editor open", LayerEvent::ViewChanging, 200, 150,
       [=, this] { fit(), editText(vkText); }, [this] { view->Update(); }},
      {"an update fitting the image", LayerEvent::ViewChange, 300, 150, fit, [this] { view->Update(); }},
      {"drawing the objects onto the image", LayerEvent::ViewChanging, 200, 150,
       [=, this] { fit(), AddFreeingBox(view, {20, 20, 60, 50}); }, [this] { view->DrawObjectsOnBackground(true); }},
      {"drawing the objects onto the image", LayerEvent::ImageChange, 200, 150,
       [this] { AddFreeingBox(view, {20, 20, 60, 50}); }, [this] { view->DrawObjectsOnBackground(true); }},
      {"copying another layer", LayerEvent::ImageChange, 200, 150,
       [this] { AddFreeingBox(view, {20, 20, 60, 50}); },
       [this] {
         TImageVect other(nullptr);
         other.GetIEBitmap()->Allocate(50, 40, ie24RGB);
         AddFreeingBox(&other, {5, 5, 30, 30});
         view->Assign(&other);
       }},
      // The layer's own events inside its public steps.
      {"removing every object", LayerEvent::VectorialChanged, 200, 150,
       [this] { AddFreeingBox(view, {20, 20, 60, 50}); }, [this] { view->RemoveAllObjects(); }},
      {"removing every object, the editor open", LayerEvent::DeactivateTextEdit, 200, 150,
       [=, this] { editText(vkMemo); }, [this] { view->RemoveAllObjects(); }},
      {"deselecting every object", LayerEvent::SelectObject, 200, 150, selectTwoBoxes,
       [this] { view->UnSelAllObjects(); }},
      {"pasting objects", LayerEvent::SelectObject, 200, 150, [=, this] { selectTwoBoxes(), view->CopyObjectsToClipboard(); },
       [this] { view->PasteObjectsFromClipboard(); }},
      {"loading objects", LayerEvent::VectorialChanged, 200, 150, saveTwoBoxes,
       [=, this] {
         saved->SetPosition(0);
         view->LoadObjectsFromStream(saved.get());
       }},
      {"loading objects through the view's I/O object", LayerEvent::VectorialChanged, 200, 150, saveTwoBoxes,
       [=, this] {
         saved->SetPosition(0);
         IEStaticInitialize();  // the vector layer registers its formats with the I/O library
         view->GetIO()->LoadFromStreamFormat(saved.get(), kObjectsFileType);
         IEStaticFinalize();
       }},
      // The user's gestures and keys.
      {"creating a box", LayerEvent::VectorialChanged, 200, 150, drawBoxes, [this] { Drag(10, 10, 60, 40); }},
      {"creating a box", LayerEvent::SelectObject, 200, 150, drawBoxes, [this] { Drag(10, 10, 60, 40); }},
      {"creating a box", LayerEvent::NewObject, 200, 150, drawBoxes, [this] { Drag(10, 10, 60, 40); }},
      {"dragging two boxes", LayerEvent::ObjectMoveResize, 200, 150, twoBoxesSelected,
       [this] { Drag(130, 80, 150, 100); }},
      {"clicking a box", LayerEvent::UserSelectObject, 200, 150, oneBoxToSelect, [this] { Click(40, 35); }},
      {"clicking beside the selected boxes", LayerEvent::UserDeselectObject, 200, 150, twoBoxesSelected,
       [this] { Click(180, 130); }},
      {"clicking a box", LayerEvent::ObjectClick, 200, 150, oneBoxToSelect, [this] { Click(40, 35); }},
      {"double clicking a text", LayerEvent::ObjectDblClick, 200, 150,
       [this] {
         AddFreeingText(view, vkText, {20, 20, 120, 60});
         view->SetMouseInteractVt(vmSelectObjects);
       },
       [this] { DoubleClick(60, 40); }},
      {"moving over a box", LayerEvent::ObjectOver, 200, 150, oneBoxToSelect,
       [this] {
         SendMessageA(view->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 35));
         Pump();
       }},
      {"the end of a length drag", LayerEvent::DragLenEnd, 200, 150,
       [this] { view->SetMouseInteractVt(vmMeasureLength); }, [this] { Drag(20, 20, 80, 60); }},
      {"the hint of a length drag", LayerEvent::MeasureHint, 200, 150,
       [this] { view->SetMouseInteractVt(vmMeasureLength); }, [this] { Drag(20, 20, 80, 60); }},
      // The drawing events, in the view's paint and in a drawing onto the image.
      {"painting a box", LayerEvent::BeforeDrawObject, 200, 150, oneBox, paint},
      {"painting a box", LayerEvent::AfterDrawObject, 200, 150, oneBox, paint},
      {"painting a text", LayerEvent::BeforeDrawObject, 200, 150, oneText, paint},
      {"painting a text", LayerEvent::AfterDrawObject, 200, 150, oneText, paint},
      {"painting a ruler", LayerEvent::PresentMeasure, 200, 150, oneRuler, paint},
      {"drawing a box onto the image", LayerEvent::BeforeDrawObject, 200, 150, oneBox, drawOntoTheImage},
      {"drawing a box onto the image", LayerEvent::AfterDrawObject, 200, 150, oneBox, drawOntoTheImage},
      {"drawing a text onto the image", LayerEvent::AfterDrawObject, 200, 150, oneText, drawOntoTheImage},
      {"drawing a ruler onto the image", LayerEvent::PresentMeasure, 200, 150, oneRuler, drawOntoTheImage},
      {"scrolling a box into view", LayerEvent::BeforeDrawObject, 400, 300, oneBox, scrollTheBuffer},
      {"scrolling a box into view", LayerEvent::AfterDrawObject, 400, 300, oneBox, scrollTheBuffer},
      {"scrolling a text into view", LayerEvent::AfterDrawObject, 400, 300, oneText, scrollTheBuffer},
      {"scrolling a ruler into view", LayerEvent::PresentMeasure, 400, 300, oneRuler, scrollTheBuffer},
      // The layers composed off screen: the objects drawn, then the update that gives the view's
      // geometry back.
      {"composing the layers", LayerEvent::BeforeDrawObject, 200, 150, oneBox, compose},
      {"composing the layers", LayerEvent::AfterDrawObject, 200, 150, oneText, compose},
      {"composing the layers", LayerEvent::PresentMeasure, 200, 150, oneRuler, compose},
      {"composing the fitted layers", LayerEvent::ViewChanging, 300, 150, fitOneBox, compose},
      {"composing the fitted layers", LayerEvent::ViewChange, 300, 150, fitOneBox, compose},
      {"flattening the fitted layers", LayerEvent::ViewChanging, 300, 150, fitOneBox, flatten},
      {"flattening the fitted layers", LayerEvent::ViewChange, 300, 150, fitOneBox, flatten},
      {"saving the fitted layers as PSD", LayerEvent::ViewChanging, 300, 150, fitOneBox, saveAsPSD},
      {"saving the fitted layers as PSD", LayerEvent::ViewChange, 300, 150, fitOneBox, saveAsPSD},
      {"Enter in a text's editor", LayerEvent::TextKeyDown, 200, 150, [=, this] { editText(vkText); },
       [this] { SendKeyTo(view->TextEditor()->Handle(), VK_RETURN); }},
      {"Escape in a text's editor", LayerEvent::DeactivateTextEdit, 200, 150, [=, this] { editText(vkText); },
       [this] { SendKeyTo(view->TextEditor()->Handle(), VK_ESCAPE); }},
      {"a memo's caret moved by a key", LayerEvent::TextEditCursorMoved, 200, 150, [=, this] { editText(vkMemo); },
       [this] { SendKeyTo(view->MemoEditor()->Handle(), VK_RIGHT); }},
      {"a key in a memo's editor", LayerEvent::TextKeyDown, 200, 150, [=, this] { editText(vkMemo); },
       [this] { SendKeyTo(view->MemoEditor()->Handle(), VK_RIGHT); }},
      {"Escape in a memo's editor", LayerEvent::TextKeyDown, 200, 150, [=, this] { editText(vkMemo); },
       [this] { SendKeyTo(view->MemoEditor()->Handle(), VK_ESCAPE); }},
      // The memo editor's caret and selection moved by the mouse.
      {"a memo's caret moved by a click", LayerEvent::TextEditCursorMoved, 200, 150,
       [=, this] { editText(vkMemo); }, [this] { ClickInto(view->MemoEditor()->Handle(), 30, 8); }},
      // The press comes before the handler, which the move or the double click then runs.
      {"a memo's selection dragged", LayerEvent::TextEditCursorMoved, 200, 150,
       [=, this] {
         editText(vkMemo);
         SendMessageA(view->MemoEditor()->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 8));
       },
       [this] { DragOnInto(view->MemoEditor()->Handle(), 30, 8); }},
      {"a word of a memo double clicked", LayerEvent::TextEditCursorMoved, 200, 150,
       [=, this] {
         editText(vkMemo);
         ClickInto(view->MemoEditor()->Handle(), 10, 8);
       },
       [this] { SecondClickInto(view->MemoEditor()->Handle(), 10, 8); }},
      // The editor opened, by the program, the user's double click, F2 and a creation.
      {"opening a text's editor", LayerEvent::ActivateTextEdit, 200, 150, oneText,
       [this] { view->ActivateTextEdit(0); }},
      {"opening a memo's editor", LayerEvent::ActivateTextEdit, 200, 150,
       [this] { AddFreeingText(view, vkMemo, {20, 20, 120, 60}); }, [this] { view->ActivateTextEdit(0); }},
      {"double clicking a text", LayerEvent::ActivateTextEdit, 200, 150,
       [this] {
         AddFreeingText(view, vkText, {20, 20, 120, 60});
         view->SetMouseInteractVt(vmSelectObjects);
       },
       [this] { DoubleClick(60, 40); }},
      {"F2 on a selected text", LayerEvent::ActivateTextEdit, 200, 150,
       [this] {
         view->SelObject(AddFreeingText(view, vkText, {20, 20, 120, 60}));
         view->SetMouseInteractVt(vmSelectObjects);
       },
       [this] { SendKeyTo(view->Handle(), VK_F2); }},
      {"creating a text", LayerEvent::ActivateTextEdit, 200, 150, [this] { view->SetMouseInteractVt(vmDrawText); },
       [this] { Drag(10, 10, 90, 40); }},
      // The objects' undo, saved as a press or a removal begins.
      {"pressing to create a box, undo saved", LayerEvent::SaveUndo, 200, 150,
       [=, this] { drawBoxes(), view->SetObjAutoUndo(true); }, [this] { Drag(10, 10, 60, 40); }},
      {"removing every object, undo saved", LayerEvent::SaveUndo, 200, 150,
       [=, this] { oneBox(), view->SetObjAutoUndo(true); }, [this] { view->RemoveAllObjects(); }},
  };
  for (const Row& row : rows)
    for (LayerEdit edit : {LayerEdit::FreeLayer, LayerEdit::FreeForm, LayerEdit::RemoveObjects}) {
      SCOPED_TRACE(std::string(row.name) + (edit == LayerEdit::FreeLayer  ? ", the layer freed"
                                            : edit == LayerEdit::FreeForm ? ", the form freed"
                                                                          : ", the objects removed"));
      MakeView(row.imageWidth, row.imageHeight);
      row.setup();
      Pump();
      int32_t calls = 0;
      HookLayerEvent(view, row.event, [this, edit, &calls] {
        if (++calls > 1) return;
        switch (edit) {
          case LayerEdit::FreeLayer:
            delete view;
            view = nullptr;
            break;
          case LayerEdit::FreeForm:
            form.reset();
            view = nullptr;
            break;
          case LayerEdit::RemoveObjects: view->RemoveAllObjects(); break;
        }
      });
      row.run();
      Pump();
      ASSERT_GE(calls, 1) << "the event fired";
      if (edit != LayerEdit::RemoveObjects) {
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(form == nullptr, edit == LayerEdit::FreeForm);
        continue;
      }
      // The layer is left whole: what it selects exists, and it draws and goes on as usual.
      ASSERT_NE(view, nullptr);
      HookLayerEvent(view, row.event, [] {});
      for (int32_t i = 0; i < view->SelObjectsCount(); ++i) EXPECT_LT(view->SelObjects(i), view->ObjectsCount());
      PaintInEveryWay(view);
      view->SetZoom(150);
      Pump();
    }
}

}  // namespace
