// The new image's and the notice's panels, shown over the view while palettes are open: a palette
// the panel covers must not be worked unseen (its buttons under the panel took Tab and keys, and
// clicks meant for them landed on the panel). Where the view has room the panel moves clear and
// every palette stays in use; where it has none, the palettes under it are disabled until it goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/win.h"

using app_test::MainFormTest;

namespace {

struct TPanelReachCase {
  const char* name;
  int formWidth, formHeight;
  // Whether the view at this size has room for the panel beside the open palettes, one of them
  // dragged to the middle.
  bool room;
};

const TPanelReachCase kPanelReachCases[] = {
    {"smallest form", 850, 585, false},
    {"wide form", 1500, 700, true},
    {"large form", 1600, 1000, true},
};

RECT ScreenPlaceOf(vcl::TWinControl* control) {
  RECT place{};
  GetWindowRect(control->Handle(), &place);
  return place;
}

bool PlacesMeet(const RECT& a, const RECT& b) {
  RECT common{};
  return IntersectRect(&common, &a, &b) != FALSE;
}

class PanelReach : public MainFormTest {
 protected:
  std::vector<vcl::TWinControl*> Palettes() { return {form->BaseEditPanel, form->OverlayEditPanel, form->MaskEditPanel}; }

  // What fails in the form as it is now, with `panel` shown.
  std::vector<std::string> Faults(vcl::TWinControl* panel, bool room) {
    std::vector<std::string> faults;
    const RECT covering = ScreenPlaceOf(panel);
    for (vcl::TWinControl* palette : Palettes()) {
      if (!palette->Visible()) faults.push_back(palette->Name() + " was closed");
      const bool covered = PlacesMeet(covering, ScreenPlaceOf(palette));
      const bool inUse = IsWindowEnabled(palette->Handle()) != FALSE;
      if (covered && inUse) faults.push_back(palette->Name() + " lies under the panel in use");
      if (!covered && !inUse) faults.push_back(palette->Name() + " is out of use beside the panel");
      if (room && covered) faults.push_back(palette->Name() + " is covered where the view has room");
    }
    RECT view{};
    GetWindowRect(form->ScrollBox->Handle(), &view);
    RECT inside{};
    IntersectRect(&inside, &covering, &view);
    if (!EqualRect(&inside, &covering)) faults.push_back("the panel reaches past the view");
    return faults;
  }
};

TEST_F(PanelReach, APanelOverOpenPalettesMovesClearOrTakesThemOutOfUseUntilItGoes) {
  OpenPalettes();
  for (const TPanelReachCase& c : kPanelReachCases) {
    form->SetBounds(0, 0, c.formWidth, c.formHeight);
    vcl::Application->ProcessMessages();
    // The overlay palette dragged to the middle of the view, where the panels are centred.
    vcl::TWinControl* view = form->ImageView1;
    vcl::TWinControl* dragged = form->OverlayEditPanel;
    dragged->SetBounds((view->ClientWidth() - dragged->Width()) / 2, (view->ClientHeight() - dragged->Height()) / 2,
                       dragged->Width(), dragged->Height());
    struct {
      const char* name;
      vcl::TWinControl *open, *close, *panel;
    } panels[] = {{"notice", form->AboutBtn, form->AboutCloseBtn, form->PanelAbout},
                  {"new image", form->NewBaseBtn, form->NewCancelBtn, form->NewImgPanel}};
    for (const auto& p : panels) {
      SCOPED_TRACE(std::string(c.name) + ", " + p.name);
      Click(p.open);
      ASSERT_TRUE(p.panel->Visible());
      for (const std::string& fault : Faults(p.panel, c.room)) ADD_FAILURE() << fault;
      // Once it has gone, every palette is in use again.
      Click(p.close);
      ASSERT_FALSE(p.panel->Visible());
      for (vcl::TWinControl* palette : Palettes())
        EXPECT_TRUE(IsWindowEnabled(palette->Handle())) << palette->Name() << " stays out of use";
    }
  }
}

}  // namespace
