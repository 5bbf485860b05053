// The buttons that open a panel and go disabled while it shows ("New Image", "?"): pressed by the
// keys, they hand them on into the panel. Left on the disabled button, the keys were on no
// control in sight, and the next Tab started from nowhere a user could see.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/main_form_fixture.h"
#include "vcl/controls/application.h"

using namespace app_test;

TEST_F(MainFormTest, AButtonThatOpensAPanelHandsItsKeysIntoThePanel) {
  struct Case {
    const char* name;
    vcl::TWinControl* button;
    vcl::TWinControl* panel;
    vcl::TWinControl* takesTheKeys;
    vcl::TWinControl* close;
  };
  const Case cases[] = {
      {"New Image", form->NewBaseBtn, form->NewImgPanel, form->NewWidthSpin, form->NewCancelBtn},
      {"About", form->AboutBtn, form->PanelAbout, form->AboutCloseBtn, form->AboutCloseBtn},
  };
  for (const Case& c : cases) {
    for (const WPARAM key : {WPARAM(VK_SPACE), WPARAM(VK_RETURN)}) {
      SCOPED_TRACE(std::string(c.name) + (key == VK_SPACE ? ", Space" : ", Enter"));
      c.button->SetFocus();
      vcl::Application->ProcessMessages();
      Key(c.button->Handle(), key);
      ASSERT_TRUE(c.panel->Visible());
      EXPECT_FALSE(c.button->Enabled());
      const HWND focus = GetFocus();
      EXPECT_TRUE(focus == c.takesTheKeys->Handle() || IsChild(c.takesTheKeys->Handle(), focus))
          << "the keys are not in the panel";
      Click(c.close);
      EXPECT_FALSE(c.panel->Visible());
    }
  }
  // Opened by the mouse while the keys were on a load button, which the panel disables too.
  form->BaseBtn->SetFocus();
  vcl::Application->ProcessMessages();
  Click(form->NewBaseBtn);
  EXPECT_FALSE(form->BaseBtn->Enabled());
  const HWND focus = GetFocus();
  EXPECT_TRUE(focus == form->NewWidthSpin->Handle() || IsChild(form->NewWidthSpin->Handle(), focus))
      << "the keys stayed on the disabled load button";
  Click(form->NewCancelBtn);
  EXPECT_TRUE(errors.empty());
}
