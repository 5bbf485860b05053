// The stock glyphs of the bit button kinds: each kind brings its picture (normal and disabled
// look), which is not stored with the button, and the display shows it on the button, the
// olive surround left out, as a full repaint shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screen_capture.h"
#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/classes/filer.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/buttons.h"

using namespace vcl;

namespace {

class BitBtnKinds : public StdCtrlsTest {};

struct KindLook {
  TBitBtnKind kind;
  const char* name;
  uint32_t colour;  // 0xRRGGBB of the glyph's main colour
};

const KindLook kKindLooks[] = {
    {bkOK, "ok", 0x00E000},       {bkCancel, "cancel", 0xFF0000}, {bkHelp, "help", 0x0000FF},
    {bkYes, "yes", 0x00E000},     {bkNo, "no", 0xFF0000},         {bkClose, "close", 0x008080},
    {bkAbort, "abort", 0xFF0000}, {bkRetry, "retry", 0x00E000},   {bkIgnore, "ignore", 0x0000FF},
    {bkAll, "all", 0x00E000},
};

constexpr uint32_t kGlyphSurround = 0x808000;  // olive, left transparent

uint32_t GlyphPixel(TBitmap* glyph, int x, int y) { return screen_test::Rgb(glyph->Canvas()->Pixels(x, y)); }

}  // namespace

TEST_F(BitBtnKinds, EachKindBringsItsStockGlyphWhichIsNotStored) {
  TForm* form = NewForm();
  auto* button = Place<TBitBtn>(form, 10, 10, 90, 30);
  for (const KindLook& look : kKindLooks) {
    SCOPED_TRACE(look.name);
    button->SetKind(look.kind);
    TBitmap* glyph = button->Glyph();
    ASSERT_EQ(36, glyph->Width());
    ASSERT_EQ(18, glyph->Height());
    EXPECT_EQ(2, button->NumGlyphs());
    EXPECT_EQ(kGlyphSurround, GlyphPixel(glyph, 0, 17));  // the transparent colour
    bool normalHasColour = false, disabledHasColour = false;
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 18; ++x) {
        normalHasColour = normalHasColour || GlyphPixel(glyph, x, y) == look.colour;
        disabledHasColour = disabledHasColour || GlyphPixel(glyph, 18 + x, y) == look.colour;
      }
    EXPECT_TRUE(normalHasColour);
    EXPECT_FALSE(disabledHasColour);
    EXPECT_TRUE(button->HasCustomGlyph() == false);
  }
  // Stored by its kind alone; read back, the kind brings the glyph again.
  button->SetName("Ok");
  button->SetKind(bkOK);
  TStringStream out;
  WriteComponent(&out, button);
  const std::string text = out.DataString();
  EXPECT_NE(text.find("Kind = bkOK"), std::string::npos) << text;
  EXPECT_EQ(text.find("Glyph"), std::string::npos) << text;
  EXPECT_EQ(text.find("NumGlyphs"), std::string::npos) << text;
  // Back to bkCustom: no glyph until one is given.
  button->SetKind(bkCustom);
  EXPECT_EQ(0, button->Glyph()->Width());
  EXPECT_EQ(1, button->NumGlyphs());
}

class ScreenBitBtnKinds : public StdCtrlsTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    StdCtrlsTest::SetUp();
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
  }
};

TEST_F(ScreenBitBtnKinds, TheStockGlyphsShowOnTheButtons) {
  TForm* form = NewForm(520, 200);
  form->SetColor(clBtnFace);
  std::vector<TBitBtn*> buttons;
  int index = 0;
  for (const KindLook& look : kKindLooks) {
    auto* button = Place<TBitBtn>(form, 10 + (index % 5) * 100, 10 + (index / 5) * 40, 92, 30);
    button->SetKind(look.kind);
    buttons.push_back(button);
    ++index;
  }
  // One disabled button: its disabled look, without the colour of the normal one.
  auto* disabled = Place<TBitBtn>(form, 10, 100, 92, 30);
  disabled->SetKind(bkOK);
  disabled->SetEnabled(false);
  form->Show();
  screen_test::WaitUntilQueueHandled();

  auto check = [&](const std::string& when) {
    for (size_t i = 0; i < buttons.size(); ++i) {
      const KindLook& look = kKindLooks[i];
      SCOPED_TRACE(std::string(look.name) + " " + when);
      const screen_test::Capture shown = screen_test::CaptureDisplayWindow(buttons[i]->Handle());
      ASSERT_FALSE(shown.Empty());
      screen_test::SaveCapture(shown, std::string("bitbtn-") + look.name + "-" + when);
      const RECT all{shown.left, shown.top, shown.left + shown.width, shown.top + shown.height};
      EXPECT_GT(shown.ShareOf(look.colour, all), 0.002);  // a dozen pixels or more
      EXPECT_EQ(0.0, shown.ShareOf(kGlyphSurround, all));
    }
    const screen_test::Capture grey = screen_test::CaptureDisplayWindow(disabled->Handle());
    screen_test::SaveCapture(grey, "bitbtn-disabled-" + when);
    const RECT all{grey.left, grey.top, grey.left + grey.width, grey.top + grey.height};
    EXPECT_EQ(0.0, grey.ShareOf(0x00E000, all));
    EXPECT_GT(grey.ShareOf(0x808080, all), 0.01);
    EXPECT_EQ(0.0, grey.ShareOf(kGlyphSurround, all));
  };
  check("shown");
  std::vector<screen_test::Capture> before;
  for (TBitBtn* button : buttons) before.push_back(screen_test::CaptureDisplayWindow(button->Handle()));
  // What a full repaint shows is what was shown.
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  screen_test::WaitUntilQueueHandled();
  check("repainted");
  for (size_t i = 0; i < buttons.size(); ++i)
    EXPECT_TRUE(before[i].pixels == screen_test::CaptureDisplayWindow(buttons[i]->Handle()).pixels)
        << kKindLooks[i].name;
}
