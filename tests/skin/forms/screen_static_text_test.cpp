// A static text on a skinned form, on a real display (skipped elsewhere): drawn as the skin draws
// a dialog's static, in the skin's font colour on the skin's background, not in the platform's
// black, whatever its alignment or border; the display shows what a full repaint shows, also
// after its text changes.
#include <gtest/gtest.h>

#include <string>

#include "skin/engine/window_messages.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/support/screen_capture.h"
#include "vcl/graphics/colours.h"
#include "vcl/stdctrls/stdctrls.h"

namespace {

using ScreenStaticText = adapter_test::ScreenSkinAndFormTest;

int Brightness(uint32_t rgb) { return int(rgb >> 16 & 0xFF) + int(rgb >> 8 & 0xFF) + int(rgb & 0xFF); }

// The pixels of the control on the display darker than the colour: a text drawn in the colour,
// smoothed or not, has none.
int PixelsDarkerThan(vcl::TWinControl* control, uint32_t rgb) {
  const screen_test::Capture shown = screen_test::CaptureDisplayClient(control->Handle());
  int darker = 0;
  for (uint32_t pixel : shown.pixels) darker += Brightness(pixel) + 6 < Brightness(rgb);
  return darker;
}

// The display's pixels of the control's lowest rows, below its one line of text: the background
// it is drawn on.
screen_test::Capture BackgroundBelowTheText(vcl::TWinControl* control) {
  RECT client{};
  GetClientRect(control->Handle(), &client);
  POINT topLeft{0, client.bottom - 8};
  ClientToScreen(control->Handle(), &topLeft);
  return screen_test::CaptureDisplay({topLeft.x, topLeft.y, topLeft.x + client.right, topLeft.y + 8});
}

TEST_F(ScreenStaticText, IsDrawnOnTheSkinsBackgroundAndAsAFullRepaintDrawsIt) {
  LoadSkinAndMakeForm(420, 220);
  form->SetBounds(60, 40, 420, 220);
  form->SetCaption("Static text");
  const struct {
    const char* name;
    vcl::TAlignment alignment;
    vcl::TStaticBorderStyle border;
  } rows[] = {{"left", vcl::taLeftJustify, vcl::sbsNone},
              {"centred", vcl::taCenter, vcl::sbsNone},
              {"right", vcl::taRightJustify, vcl::sbsNone},
              {"framed", vcl::taLeftJustify, vcl::sbsSingle}};
  auto* text = new vcl::TStaticText(form.get());
  text->SetParent(form.get());
  text->SetBounds(20, 30, 240, 44);
  adapter_test::AdaptFormControls(form.get(), manager.get());
  form->Show();
  SetForegroundWindow(form->Handle());
  screen_test::WaitUntilShownInFront(form->Handle());

  const uint32_t fontColour = screen_test::ShownOnDisplay(screen_test::Rgb(vcl::ColorToRGB(manager->GetGlobalFontColor())));
  ASSERT_GT(Brightness(fontColour), 6) << "the skin's font colour is the platform's black";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    text->SetAlignment(row.alignment);
    text->SetBorderStyle(row.border);
    text->SetCaption(std::string("Static text, ") + row.name);
    // A new alignment or border makes the window anew: it announces itself and is adapted again.
    ASSERT_TRUE(screen_test::WaitUntilDisplayStill(form->Handle()));
    EXPECT_TRUE(skin::WndAnswersAlphaCmd(text->Handle(), skin::cmdIsSkinned)) << "the static text was not adapted";

    const screen_test::Capture shown = BackgroundBelowTheText(text);
    text->SetVisible(false);
    screen_test::WaitUntilDrawnOnDisplay();
    const screen_test::Capture skinBehind = BackgroundBelowTheText(text);
    text->SetVisible(true);
    screen_test::WaitUntilDrawnOnDisplay();
    screen_test::SaveCapture(screen_test::CaptureDisplayClient(form->Handle()), std::string("static-text-") + row.name);
    EXPECT_EQ(screen_test::DifferingPixels(shown, skinBehind), 0) << "not drawn on the skin's background";
    EXPECT_EQ(PixelsDarkerThan(text, fontColour), 0) << "not drawn in the skin's font colour";
    if (row.border != vcl::sbsNone) {
      const screen_test::Capture window = screen_test::CaptureDisplayWindow(text->Handle());
      ASSERT_FALSE(window.pixels.empty());
      EXPECT_LT(Brightness(window.pixels[0]) + 60, Brightness(skinBehind.pixels[0])) << "its border is not drawn";
    }
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("static-text-repaint-") + row.name), 0);

    text->SetCaption("Changed");
    screen_test::WaitUntilDrawnOnDisplay();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("static-text-changed-") + row.name), 0);
  }
}

}  // namespace
