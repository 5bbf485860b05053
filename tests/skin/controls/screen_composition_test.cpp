// The skin's own pictures of a form's controls against what the X display shows of them: each
// control composed alone (as the form show and skin-change animations compose it) equals its
// pixels on the screen after a full paint, and after a change of the skin's hue the adapted
// lists, boxes and grids show what a repaint draws, their corners in the parent's new colour.
// The captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/controls/mask_edit.h"
#include "skin/controls/num_edit.h"
#include "skin/controls/register_controls.h"
#include "skin/controls/skinned_edit.h"
#include "skin/controls/spin_edit.h"
#include "skin/engine/anim_effects.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/window_messages.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/grids.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;
using namespace controls_test;

namespace {

// The form and everything on it painted again, and the display settled.
void RepaintFully(HWND wnd) {
  RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GdiFlush();
  screen_test::WaitUntilDisplayStill(wnd);
}

RECT WindowRectOf(vcl::TWinControl* control) {
  RECT r{};
  GetWindowRect(control->Handle(), &r);
  return r;
}

class ScreenComposition : public SkinnedFormOnScreen {
 protected:
  void SetUp() override {
    SkinnedFormOnScreen::SetUp();
    if (IsSkipped()) return;
    RegisterSkinnedControls();
    // The platform's lists, boxes and grids are adapted by class name, as the program lists them.
    manager->ThirdPartyLists[0]->Add("TListBox");
    manager->ThirdPartyLists[4]->Add("TComboBox");
    manager->ThirdPartyLists[5]->Add("TStringGrid");
    manager->ThirdPartyLists[7]->Add("TListView");
    vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
      ADD_FAILURE() << "unhandled exception: " << e->Message();
    };
  }
  void TearDown() override {
    owned.reset();
    SkinnedFormOnScreen::TearDown();
    vcl::Application->OnException = nullptr;
  }

  // A skinned form of the size at (60, 40) with the control `put` makes on it, shown in front
  // and settled: its provider adapts the platform's controls as the program's forms do.
  vcl::TWinControl* ShowFormWith(const std::function<vcl::TWinControl*(vcl::TForm*)>& put, int width = 420,
                                 int height = 300) {
    owned.reset(new vcl::TForm(nullptr));
    owned->SetBounds(60, 40, width, height);
    owned->SetCaption("Mergeon - composition");
    // A button below takes the focus: the control is composed and shown in its plain look.
    auto* focus = new vcl::TButton(owned.get());
    focus->SetParent(owned.get());
    focus->SetBounds(24, height - 90, 80, 26);
    focus->SetCaption("Focus");
    vcl::TWinControl* control = put(owned.get());
    vcl::New<TsSkinProvider>(owned.get());
    owned->Show();
    SetForegroundWindow(owned->Handle());
    focus->SetFocus();
    screen_test::WaitUntilDisplayStill(owned->Handle());
    return control;
  }

  std::unique_ptr<vcl::TForm> owned;
};

template <class T>
T* Put(vcl::TForm* form, int width, int height) {
  auto* control = vcl::New<T>(form);
  control->SetParent(form);
  control->SetBounds(24, 24, width, height);
  return control;
}

vcl::TComboBox* PutCombo(vcl::TForm* form, vcl::TComboBoxStyle style) {
  auto* combo = Put<vcl::TComboBox>(form, 150, 24);
  combo->SetStyle(style);
  combo->Items()->Add("One");
  combo->Items()->Add("Two");
  combo->SetItemIndex(0);
  return combo;
}

vcl::TListView* PutListView(vcl::TForm* form) {
  auto* view = Put<vcl::TListView>(form, 280, 140);
  view->SetViewStyle(vcl::vsReport);
  view->AddColumn("Name", 120);
  view->AddColumn("Size", 80);
  view->AddItem("Picture", {"13 KB"});
  view->AddItem("Drawing", {"2 KB"});
  return view;
}

vcl::TListBox* PutListBox(vcl::TForm* form) {
  auto* list = Put<vcl::TListBox>(form, 140, 140);
  for (const char* item : {"Red", "Green", "Blue"}) list->Items()->Add(item);
  return list;
}

vcl::TStringGrid* PutGrid(vcl::TForm* form) {
  auto* grid = Put<vcl::TStringGrid>(form, 180, 160);
  grid->SetCells(1, 1, "Cell");
  return grid;
}

struct ControlKind {
  const char* name;
  std::function<vcl::TWinControl*(vcl::TForm*)> put;
};

const ControlKind kComposedKinds[] = {
    {"edit",
     [](vcl::TForm* f) {
       auto* edit = Put<TsEdit>(f, 150, 24);
       edit->SetText("Skinned edit");
       return edit;
     }},
    {"spin-edit",
     [](vcl::TForm* f) {
       auto* spin = Put<TsSpinEdit>(f, 100, 24);
       spin->SetMaxValue(10000);
       spin->SetValue(640);
       return spin;
     }},
    {"mask-edit",
     [](vcl::TForm* f) {
       auto* edit = Put<TsMaskEdit>(f, 150, 24);
       edit->SetText("Masked");
       return edit;
     }},
    {"currency-edit",
     [](vcl::TForm* f) {
       auto* edit = Put<TsCurrencyEdit>(f, 150, 24);
       edit->SetValue(12.5);
       return edit;
     }},
    {"combo-drop-down", [](vcl::TForm* f) { return PutCombo(f, vcl::csDropDown); }},
    {"combo-drop-down-list", [](vcl::TForm* f) { return PutCombo(f, vcl::csDropDownList); }},
    {"list-view-report", [](vcl::TForm* f) { return PutListView(f); }},
    {"list-box", [](vcl::TForm* f) { return PutListBox(f); }},
    {"string-grid", [](vcl::TForm* f) { return PutGrid(f); }},
};

// Each control composed alone equals what the display shows of it after a full paint: the
// animations that fade from this picture show the controls as they are.
TEST_F(ScreenComposition, EachControlComposedAloneEqualsTheScreen) {
  for (const ControlKind& kind : kComposedKinds) {
    const std::string name = std::string("composed-") + kind.name;
    SCOPED_TRACE(name);
    vcl::TWinControl* control = ShowFormWith(kind.put);
    // A focused field's caret blinks on the screen only.
    const bool caretHidden = HideCaret(nullptr) != FALSE;
    RepaintFully(owned->Handle());
    const RECT r = WindowRectOf(control);
    const screen_test::Capture shown = screen_test::CaptureDisplay(r);
    auto composed = CreateBmp24(control->Width(), control->Height());
    PaintControlToBitmap(composed.get(), control, 0, nullptr, 0);
    const screen_test::Capture picture = screen_test::CaptureOfBitmapIn(composed->Canvas()->Handle(), r.left, r.top);
    screen_test::SaveCapture(shown, name + "-shown");
    screen_test::SaveCapture(picture, name + "-composed");
    EXPECT_EQ(screen_test::DifferingPixels(shown, picture), 0);
    if (caretHidden) ShowCaret(nullptr);
  }
}

// After a change of the skin's hue, each adapted list, box and grid shows what a repaint of it
// draws, its corners in the parent's new colour; with the skin-change animation and without.
TEST_F(ScreenComposition, HueChangeLeavesAdaptedControlsAsARepaintDrawsThem) {
  const ControlKind kinds[] = {
      {"list-view", [](vcl::TForm* f) { return PutListView(f); }},
      {"list-box", [](vcl::TForm* f) { return PutListBox(f); }},
      {"combo-box", [](vcl::TForm* f) { return PutCombo(f, vcl::csDropDown); }},
      {"string-grid", [](vcl::TForm* f) { return PutGrid(f); }},
  };
  for (const ControlKind& kind : kinds) {
    for (const int animation : {0, 100}) {
      manager->AnimEffects()->SkinChanging()->Time = animation;
      vcl::TWinControl* control = ShowFormWith(kind.put);
      HWND wnd = control->Handle();
      for (const int hue : {90, 0}) {
        const std::string name =
            std::string("hue-") + kind.name + "-" + std::to_string(hue) + "-anim-" + std::to_string(animation);
        SCOPED_TRACE(name);
        manager->SetHueOffset(hue);
        screen_test::WaitUntilDisplayStill(owned->Handle());
        const RECT r = WindowRectOf(control);
        const screen_test::Capture shown = screen_test::CaptureDisplay(r);
        RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        GdiFlush();
        screen_test::WaitUntilDisplayStill(owned->Handle());
        const screen_test::Capture repainted = screen_test::CaptureDisplay(r);
        screen_test::SaveCapture(shown, name + "-shown");
        screen_test::SaveCapture(repainted, name + "-repainted");
        EXPECT_EQ(screen_test::DifferingPixels(shown, repainted), 0);
        // The parent's colour just outside the control, on its left, at the top corner's row.
        const uint32_t parent =
            screen_test::CaptureDisplay({r.left - 2, r.top, r.left - 1, r.top + 1}).At(r.left - 2, r.top);
        EXPECT_EQ(shown.At(r.left, r.top), parent) << "the top left corner shows the parent";
        EXPECT_EQ(shown.At(r.right - 1, r.bottom - 1), parent) << "the bottom right corner shows the parent";
      }
      owned.reset();
      screen_test::WaitUntilQueueHandled();
    }
  }
}

}  // namespace
