// Skinned controls freed by their own events: a colour panel by OnChange after a click, a combo
// edit by OnButtonClick (the button and the click key), a track bar by OnUserChange after the
// wheel. Skinned and not, the step ends without repainting or opening anything of the freed
// control, and the form goes on.
#include <gtest/gtest.h>

#include <string>

#include "skin/controls/colours_panel.h"
#include "skin/controls/combo_edit.h"
#include "skin/controls/track_bar.h"
#include "tests/skin/controls/controls_fixture.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/screen.h"

using namespace skin;
using controls_test::SkinnedControls;

namespace {

// A combo edit with a plain popup form, which a click of its button shows.
class TFreedPopupEdit : public TsCustomComboEdit {
 public:
  explicit TFreedPopupEdit(vcl::TComponent* owner) : TsCustomComboEdit(owner) {
    auto* popup = new vcl::TForm(this);
    popup->SetBorderStyle(vcl::bsNone);
    popup->SetHeight(80);
    SetPopup(popup);
    SetDefaultGlyphIndex(dgEllipsis);
  }
};

class SkinnedEventEdit : public SkinnedControls {};

TEST_F(SkinnedEventEdit, AControlFreedByItsOwnEventEndsTheStep) {
  enum class Kind { ColoursPanelClick, ComboEditButton, ComboEditKey, TrackBarWheel };
  const struct {
    const char* name;
    Kind kind;
  } rows[] = {
      {"a colour panel's OnChange after a click", Kind::ColoursPanelClick},
      {"a combo edit's OnButtonClick from its button", Kind::ComboEditButton},
      {"a combo edit's OnButtonClick from its click key", Kind::ComboEditKey},
      {"a track bar's OnUserChange after the wheel", Kind::TrackBarWheel},
  };
  for (bool skinned : {false, true}) {
    if (skinned) ActivateSkin();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(skinned ? "skinned " : "plain ") + row.name);
      vcl::TWinControl* control = nullptr;
      bool freed = false;
      auto freeIt = [&](vcl::TObject*) {
        if (freed) return;
        freed = true;
        delete control;
      };
      switch (row.kind) {
        case Kind::ColoursPanelClick: {
          auto* panel = Add<TsColorsPanel>(nullptr, 10, 10, 140, 60);
          panel->OnChange = freeIt;
          control = panel;
          break;
        }
        case Kind::ComboEditButton:
        case Kind::ComboEditKey: {
          auto* edit = vcl::New<TFreedPopupEdit>(form.get());
          edit->SetParent(form.get());
          edit->SetBounds(10, 10, 150, 21);
          edit->OnButtonClick = freeIt;
          control = edit;
          break;
        }
        case Kind::TrackBarWheel: {
          auto* bar = Add<TsTrackBar>(nullptr, 10, 10, 182, 40);
          bar->SetMax(10);
          bar->SetPosition(5);
          bar->OnUserChange = freeIt;
          control = bar;
          break;
        }
      }
      Pump();
      const HWND wnd = control->Handle();
      switch (row.kind) {
        case Kind::ColoursPanelClick:
          SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
          if (IsWindow(wnd)) SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
          break;
        case Kind::ComboEditButton: static_cast<TFreedPopupEdit*>(control)->DoButtonClick(); break;
        case Kind::ComboEditKey:
          control->SetFocus();
          SendMessageA(wnd, WM_SYSKEYDOWN, VK_DOWN, 1 | (1 << 29));
          break;
        case Kind::TrackBarWheel:
          control->SetFocus();
          SendMessageA(wnd, WM_MOUSEWHEEL, WPARAM(WORD(-WHEEL_DELTA)) << 16, 0);
          break;
      }
      Pump();
      EXPECT_TRUE(freed);
      EXPECT_FALSE(IsWindow(wnd));
      EXPECT_EQ(form->ControlCount(), 0);
      // No popup of the freed edit is left showing.
      for (int i = 0; i < vcl::Screen->FormCount(); ++i)
        EXPECT_FALSE(vcl::Screen->Forms(i) != form.get() && vcl::Screen->Forms(i)->Visible());
      if (!freed) delete control;
    }
  }
}

}  // namespace
