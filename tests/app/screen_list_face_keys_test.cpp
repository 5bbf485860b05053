// A list shows its focused face only while it has the keys: worked by keys, then left for the
// picture by a zoom command, the blend list looks as a full repaint of the window draws it, at
// whatever dpi the display has. Under the X11 driver (skipped elsewhere), with the program
// started as WinMain starts it.
#include <gtest/gtest.h>

#include <string>

#include "app/main_form.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/program_pump.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"

using namespace app_test;

TEST_F(ScreenMainFormTest, TheBlendListShowsItsFocusedFaceOnlyWithTheKeys) {
  const auto base =
      MakePicture(900, 700, [](int x, int y) { return 0xFF000000u | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF); });
  const auto overlay = MakePicture(900, 700, [](int x, int y) { return 0xFF000000u | uint32_t((x ^ y) & 0xFF) << 16; });
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *base));
  LoadWithoutDialog(&app::TForm1::LoadOverlay, PictureFile("overlay.bmp", *overlay));
  form->OverlayEditBtnClick(form->OverlayEditBtn);
  vcl::Application->ProcessMessages();
  skin::TsComboBox* combo = form->BlendComboBox;
  struct TStep {
    const char* name;
    skin::TsButton* command;
  } const steps[] = {{"100%", form->Zoom100Btn},
                     {"Fit Window", form->ZoomFitBtn},
                     {"100% again", form->Zoom100Btn},
                     {"Fit Window again", form->ZoomFitBtn}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.name);
    // The list worked by a key, then the command, which hands the keys to the picture.
    form->ImageView1->SetFocus();
    combo->SetFocus();
    ASSERT_TRUE(display_input::WaitForKeyboardFocus(form->Handle(), 5000));
    const int next = (combo->ItemIndex() + 1) % combo->Items()->Count();
    ASSERT_TRUE(display_input::PressKey(next == 0 ? "Home" : "Down"));
    ASSERT_TRUE(program_pump::PumpUntil([&] { return combo->ItemIndex() == next; }, 5000));
    SendMessageA(step.command->Handle(), BM_CLICK, 0, 0);
    ASSERT_TRUE(program_pump::PumpUntil([&] { return GetFocus() == form->ImageView1->Handle(); }, 5000))
        << "the command left the keys elsewhere";
    EXPECT_FALSE(combo->Focused());
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("list-face-after-") + step.name), 0);
  }
}
