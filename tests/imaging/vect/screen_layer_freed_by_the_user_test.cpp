// A user's real click or key, through the platform's input queue, whose handler on the vector
// layer frees the layer or its form: the click or the key ends there, touching nothing of what
// went, and a form left behind shows what a full repaint of it gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "imaging/vect/image_vect.h"
#include "imaging/vect/text_control.h"
#include "tests/imaging/vect/layer_event_hooks.h"
#include "tests/imaging/vect/vect_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace imaging;
using namespace vect_test;

namespace {

class ScreenLayerFreedByTheUser : public ScreenVectWindow {
 protected:
  // A selectable object of the kind over the layer's client (20, 20)-(120, 60).
  int32_t AddObject(TIEVectorKind kind) {
    TIEVectorObject record = SolidObjectRecord(view, RECT{20, 20, 120, 60}, kind);
    record.Text = "Note";
    return view->AddNewObject(record);
  }

  // Opens the object's editor and waits until it has the keyboard.
  void EditObject(TIEVectorKind kind) {
    view->ActivateTextEdit(AddObject(kind));
    ASSERT_TRUE(view->IsTextEditing());
    auto editor = [this, kind]() -> HWND {
      return kind == vkMemo ? view->MemoEditor()->Handle() : view->TextEditor()->Handle();
    };
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == editor(); }, kInputLandsMs));
  }

  void ClickObject() {
    POINT at{70, 40};
    ClientToScreen(view->Handle(), &at);
    screen_test::ClickAt(at, 100, 0);
  }
};

TEST_F(ScreenLayerFreedByTheUser, AClickOrAKeyWhoseHandlerFreesTheLayerOrItsFormEndsThere) {
  struct Row {
    const char* name;
    LayerEvent event;
    std::function<void()> setup, input;
  };
  auto selecting = [this] {
    AddObject(vkBox);
    view->SetMouseInteractVt(vmSelectObjects);
  };
  auto click = [this] { ClickObject(); };
  const Row rows[] = {
      {"a click selecting a box", LayerEvent::UserSelectObject, selecting, click},
      {"a click on a box", LayerEvent::ObjectClick, selecting, click},
      {"Enter in a text's editor", LayerEvent::TextKeyDown, [this] { EditObject(vkText); },
       [] { screen_test::TypeChord({VK_RETURN}, 0); }},
      {"Escape in a text's editor", LayerEvent::DeactivateTextEdit, [this] { EditObject(vkText); },
       [] { screen_test::TypeChord({VK_ESCAPE}, 0); }},
      {"an arrow key in a memo's editor", LayerEvent::TextEditCursorMoved, [this] { EditObject(vkMemo); },
       [] { screen_test::TypeChord({VK_RIGHT}, 0); }},
  };
  for (const Row& row : rows)
    for (bool freeTheForm : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (freeTheForm ? ", the form freed" : ", the layer freed"));
      MakeView();
      ShowInFront();
      row.setup();
      screen_test::WaitUntilQueueHandled();
      int32_t calls = 0;
      HookLayerEvent(view, row.event, [this, freeTheForm, &calls] {
        if (++calls > 1) return;
        if (freeTheForm)
          form.reset();
        else
          delete view;
        view = nullptr;
      });
      row.input();
      ASSERT_TRUE(screen_test::PumpUntil([&] { return calls > 0; }, kInputLandsMs)) << "the event fired";
      screen_test::WaitUntilQueueHandled();
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(view, nullptr);
      ASSERT_EQ(form == nullptr, freeTheForm);
      if (form) {
        EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "layer-freed"), 0);
      }
    }
}

}  // namespace
