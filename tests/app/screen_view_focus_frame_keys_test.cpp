// The result view shows where the keys are: a frame in the highlight colour along its client
// edge while it has the focus, as wide as the dpi makes two pixels at 96, drawn and removed
// without a paint of the picture, and the display equal to a full repaint either way. Under
// the X11 driver (skipped elsewhere), with the program started as WinMain starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/main_form.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/thread_paint_counter.h"
#include "tests/support/display_input.h"
#include "tests/support/program_pump.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

class ScreenViewFocusFrame : public ScreenMainFormTest {
 protected:
  // The view's client area as the display shows it, once what the program drew is there.
  screen_test::Capture ShownView() {
    vcl::Application->ProcessMessages();
    screen_test::WaitUntilDrawnOnDisplay();
    return screen_test::CaptureDisplayClient(form->ImageView1->Handle());
  }
  // Pixels `from`..`to` pixels in from the client's edge, all round, that are (or, with
  // `unlike`, are not) `rgb`.
  static int BandPixels(const screen_test::Capture& shown, int from, int to, uint32_t rgb, bool unlike) {
    int count = 0;
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) {
        const int in = std::min({x, y, shown.width - 1 - x, shown.height - 1 - y});
        if (in < from || in >= to) continue;
        const bool same = shown.pixels[size_t(y) * shown.width + x] == rgb;
        if (same != unlike) ++count;
      }
    return count;
  }
  // Where the band first shows another colour than `rgb`, for a message.
  static std::string FirstUnlike(const screen_test::Capture& shown, int band, uint32_t rgb) {
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x) {
        const uint32_t pixel = shown.pixels[size_t(y) * shown.width + x];
        if (std::min({x, y, shown.width - 1 - x, shown.height - 1 - y}) < band && pixel != rgb) {
          char text[80];
          snprintf(text, sizeof text, ": at %d,%d of %dx%d it shows %06X", x, y, shown.width, shown.height, pixel);
          return text;
        }
      }
    return "";
  }
  // Pixels that differ between two captures of the view, inside the band of `band` pixels.
  static int DifferingInside(const screen_test::Capture& a, const screen_test::Capture& b, int band) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        const int in = std::min({x, y, a.width - 1 - x, a.height - 1 - y});
        const size_t at = size_t(y) * a.width + x;
        if (in >= band && a.pixels[at] != b.pixels[at]) ++count;
      }
    return count;
  }
};

}  // namespace

TEST_F(ScreenViewFocusFrame, TheFocusedViewIsFramedAndTheFrameGoesWithTheFocusWithoutAPaintOfThePicture) {
  const auto base =
      MakePicture(800, 600, [](int x, int y) { return 0xFF400000u | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF); });
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *base));
  HWND view = form->ImageView1->Handle();
  // The pointer off the view (its rest at the screen's corner may lie over a large form).
  RECT frame{};
  GetWindowRect(form->Handle(), &frame);
  ASSERT_TRUE(display_input::MovePointerTo(POINT{frame.left + 4, frame.top + 4}));
  ASSERT_EQ(GetFocus(), view) << "a load hands the keys to the picture";
  const uint32_t highlight = [] {
    const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
  }();
  HDC screen = GetDC(nullptr);
  const int band = std::max(1, MulDiv(2, GetDeviceCaps(screen, LOGPIXELSY), 96));
  ReleaseDC(nullptr, screen);

  const screen_test::Capture focused = ShownView();
  screen_test::SaveCapture(focused, "view-focused");
  ASSERT_FALSE(focused.Empty());
  EXPECT_EQ(BandPixels(focused, 0, band, highlight, true), 0)
      << "the frame is not whole" << FirstUnlike(focused, band, highlight);
  EXPECT_EQ(BandPixels(focused, band, band + 1, highlight, false), 0) << "the frame is wider than " << band;
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "view-focused"), 0);

  TThreadPaintCounter paints({WM_PAINT});
  struct TMove {
    const char* name;
    vcl::TWinControl* to;
    bool framed;
  } const moves[] = {{"to the 100% button", form->Zoom100Btn, false},
                     {"back to the view", form->ImageView1, true},
                     {"to the zoom button", form->ZoomFitBtn, false}};
  for (const TMove& move : moves) {
    SCOPED_TRACE(move.name);
    paints.Start();
    move.to->SetFocus();
    ASSERT_TRUE(program_pump::PumpUntil([&] { return GetFocus() == move.to->Handle(); }, 5000));
    const screen_test::Capture shown = ShownView();
    paints.SetCounting(false);
    EXPECT_EQ(paints.ByWindow()[view], 0) << "the picture was painted again";
    if (move.framed) {
      EXPECT_EQ(screen_test::DifferingPixels(shown, focused), 0);
    } else {
      // The picture whole again under the band (no pixel of the picture or the background has
      // the highlight's colour), unchanged inside it, and as a repaint shows it.
      EXPECT_EQ(BandPixels(shown, 0, band, highlight, false), 0) << "the frame stayed";
      EXPECT_EQ(DifferingInside(shown, focused, band), 0) << "pixels inside the band changed";
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "view-unfocused"), 0);
    }
  }
}
