// A track bar whose position is set by code, or moved by a key, shows the thumb at its new place
// only: on the display it equals what a full repaint shows, for a single step, a jump across the
// bar and a return.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/stdctrls/comctrls.h"

using namespace vcl;

namespace {

class ScreenTrackBarPosition : public StdCtrlsScreenTest {};

}  // namespace

TEST_F(ScreenTrackBarPosition, APositionSetByCodeShowsWhatAFullRepaintShows) {
  const struct {
    const char* name;
    int width, height, frequency, thumbLength;
  } cases[] = {{"plain", 300, 40, 1, 0}, {"short thumb, ticks every 10", 230, 24, 10, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TForm* form = NewForm(360, 120);
    auto* bar = Place<TTrackBar>(form, 10, 10, c.width, c.height);
    bar->SetMax(100);
    bar->SetFrequency(c.frequency);
    if (c.thumbLength > 0) bar->SetThumbLength(c.thumbLength);
    bar->SetPosition(80);
    form->Show();
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    for (const int position : {81, 20, 100, 0, 50}) {
      SCOPED_TRACE(position);
      bar->SetPosition(position);
      screen_test::WaitUntilQueueHandled();
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "track-bar-" + std::to_string(position)), 0);
    }
    // A user's step by key moves the thumb in the platform's own code.
    bar->SetFocus();
    if (display_input::Available() && display_input::WaitForKeyboardFocus(form->Handle(), 5000)) {
      for (const char* key : {"Right", "Left", "Next"}) {
        SCOPED_TRACE(key);
        const int before = bar->Position();
        display_input::PressKey(key);
        EXPECT_TRUE(screen_test::PumpUntil([&] { return bar->Position() != before; }, 3000));
        screen_test::WaitUntilQueueHandled();
        EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("track-bar-") + key), 0);
      }
    }
    form->Hide();
  }
}
