// The opacity bar worked by keys: once a click on its thumb has given it the keyboard, every
// arrow and page key given on the display (xdotool) moves it, and the picture follows each
// step. Under the X11 driver (skipped elsewhere), with the program started as WinMain starts it.
#include <gtest/gtest.h>

#include <string>

#include "app/main_form.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

class ScreenOpacityBarKeys : public ScreenMainFormTest {
 protected:
  // The middle of the bar's thumb on the screen.
  POINT ThumbCentre() {
    HWND bar = form->OpacityBar->Handle();
    RECT thumb{};
    SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    POINT at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    ClientToScreen(bar, &at);
    return at;
  }
};

}  // namespace

TEST_F(ScreenOpacityBarKeys, EveryKeyGivenToTheFocusedBarMovesItAndThePictureFollows) {
  const auto base = MakePicture(320, 240, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); });
  const auto overlay = MakePicture(320, 240, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y) << 16 | 0x40u; });
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *base));
  LoadWithoutDialog(&app::TForm1::LoadOverlay, PictureFile("overlay.bmp", *overlay));
  form->OverlayEditBtnClick(form->OverlayEditBtn);
  vcl::Application->ProcessMessages();
  skin::TsTrackBar* bar = form->OpacityBar;
  ASSERT_TRUE(bar->HandleAllocated() && IsWindowVisible(bar->Handle()));
  ASSERT_EQ(bar->Position(), 255);

  // A click on the thumb gives the bar the keyboard and leaves it where it stands.
  ASSERT_TRUE(display_input::ClickAt(ThumbCentre()));
  ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == bar->Handle(); }, 5000))
      << "the click on the thumb left the focus elsewhere";
  ASSERT_TRUE(display_input::WaitForKeyboardFocus(form->Handle(), 5000));
  ASSERT_EQ(bar->Position(), 255);

  // A page is the bar's PageSize, a line its LineSize; the bar starts at its maximum, so the
  // keys that lower it come first.
  const int page = bar->PageSize(), line = bar->LineSize();
  ASSERT_GT(page, line);
  struct Key {
    const char* name;
    int by;
  } const keys[] = {{"Left", -line}, {"Left", -line}, {"Left", -line}, {"Right", line},  {"Right", line},
                    {"Right", line}, {"Prior", -page}, {"Prior", -page}, {"Next", page}, {"Next", page}};
  int expected = bar->Position();
  int step = 0;
  for (const Key& key : keys) {
    SCOPED_TRACE("key " + std::to_string(++step) + " " + key.name);
    expected += key.by;
    ASSERT_TRUE(display_input::PressKey(key.name));
    ASSERT_TRUE(screen_test::PumpUntil([&] { return bar->Position() == expected; }, 5000))
        << "the bar stands at " << bar->Position() << ", not " << expected;
    EXPECT_EQ(GetFocus(), bar->Handle()) << "the keys went from the bar";
    ExpectResult(*Compose({base.get(), overlay.get(), nullptr, 0, static_cast<uint32_t>(expected), false}));
  }
}
