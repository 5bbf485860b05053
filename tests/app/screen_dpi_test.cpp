// The program at the screen's dpi (96, and 120, 144 and 192 where the run's prefix is set to them):
// each button's caption is measured in the font it is drawn in and shows whole, the
// new-image panel's label ends each of its halves before the spin edit that follows it, and the
// window's contents fit the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"

using namespace app_test;

namespace {

// The dpi this run's desktop was set to (tools/x11-test, MERGEON_X11_DPI); 96 when none was.
int AskedDpi() {
  const char* asked = std::getenv("MERGEON_X11_DPI");
  return asked && *asked ? std::atoi(asked) : 96;
}

int DesktopDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The bounding box of the pixels where two captures of one rectangle differ (capture
// coordinates); empty when none do.
RECT DifferenceBox(const screen_test::Capture& a, const screen_test::Capture& b) {
  RECT box{a.width, a.height, 0, 0};
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (a.pixels[size_t(y) * a.width + x] == b.pixels[size_t(y) * b.width + x]) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  if (box.right <= box.left) box = RECT{0, 0, 0, 0};
  return box;
}

// The ink of `text` drawn black on white in `font` inside `width` with `flags`: its bounding box.
RECT InkOfText(HFONT font, const std::string& text, int width, UINT flags) {
  HDC dc = CreateCompatibleDC(nullptr);
  const int height = 200;
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, dib);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, text.c_str(), -1, &all, flags);
  GdiFlush();
  RECT box{width, height, 0, 0};
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if ((pixels[size_t(y) * width + x] & 0xFFFFFF) == 0xFFFFFF) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(dib);
  DeleteDC(dc);
  return box;
}

int LineHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  DeleteDC(dc);
  return metrics.tmHeight;
}

int TextWidth(HFONT font, const std::string& text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  return size.cx;
}

class ScreenDpi : public MainFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    // A desktop that did not take the dpi asked for would test nothing: that fails.
    ASSERT_EQ(DesktopDpi(), AskedDpi()) << "the desktop's dpi is not the one this run asked for";
    MainFormTest::SetUp();
    // The whole form on the screen, whatever its size at this dpi, the pointer away from it.
    form->SetBounds(0, 0, form->Width(), form->Height());
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    form->ImageView1->SetFocus();
    screen_test::WaitUntilQueueHandled();
  }

  std::string Name(const std::string& what) const { return "dpi" + std::to_string(AskedDpi()) + "-" + what; }
};

}  // namespace

TEST_F(ScreenDpi, ButtonCaptionsAreMeasuredInTheirFontAndShowWhole) {
  struct TCaptionCase {
    skin::TsButton* button;
    const char* caption;
  };
  const TCaptionCase cases[] = {
      {form->NewBaseBtn, "New Image"}, {form->BaseBtn, "Load"}, {form->BaseEditBtn, "Edit >>"},
      {form->CopyBtn, "Copy To Clipboard"}};
  for (const TCaptionCase& c : cases) {
    SCOPED_TRACE(c.caption);
    skin::TsButton* button = c.button;
    ASSERT_EQ(button->Caption(), c.caption);
    // Every button's text is 11 pixels high at 96 dpi (the form's font, or the default where the
    // form data gives none), so scaled once to this dpi, give or take a rounding.
    EXPECT_LE(-button->Font()->Height(), MulDiv(11, AskedDpi(), 96) + 1) << "the button's font is scaled twice";
    // The caption's room holds the text as the button's own font measures it.
    const UINT flags = DT_EXPANDTABS | DT_CENTER | (button->WordWrap() ? DT_WORDBREAK : DT_SINGLELINE);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, button->Font()->Handle());
    RECT measured{0, 0, button->Width() - 2, 0};
    DrawTextA(dc, c.caption, -1, &measured, flags | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    const vcl::TRect room = button->CaptionRect();
    EXPECT_GE(room.right - room.left, measured.right - measured.left);
    EXPECT_GE(room.bottom - room.top, measured.bottom - measured.top);

    // What the screen shows of the caption: where the button with it differs from the button
    // without it, against the ink of the whole caption drawn in the button's font.
    const screen_test::Capture shown = screen_test::CaptureDisplayClient(button->Handle());
    screen_test::SaveCapture(shown, Name(std::string(c.caption) + "-shown"));
    button->SetCaption("");
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture bare = screen_test::CaptureDisplayClient(button->Handle());
    button->SetCaption(c.caption);
    screen_test::WaitUntilQueueHandled();
    ASSERT_FALSE(shown.Empty());
    ASSERT_EQ(shown.width, bare.width);
    const RECT ink = DifferenceBox(shown, bare);
    const RECT whole = InkOfText(button->Font()->Handle(), c.caption, button->Width() - 2, flags);
    // The skin's text may add a pixel of shadow or glow around the letters, never lose them.
    EXPECT_GE(ink.right - ink.left, whole.right - whole.left) << "the caption's ink on the screen is narrower";
    EXPECT_LE(ink.right - ink.left, whole.right - whole.left + 2);
    EXPECT_GE(ink.bottom - ink.top, whole.bottom - whole.top) << "the caption's ink on the screen is lower";
    EXPECT_LE(ink.bottom - ink.top, whole.bottom - whole.top + 2);
    // Each caption fits one line at 96 dpi and must at every dpi.
    EXPECT_LE(ink.bottom - ink.top, LineHeight(button->Font()->Handle())) << "the caption wraps";
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0);
  }
}

// The about box's link and the credits below it are both 11 pixels high in the form data: at
// every dpi they draw in one size.
TEST_F(ScreenDpi, TheAboutBoxLinkScalesWithTheLabelsBesideIt) {
  const int credits = form->AboutCredits->Font()->Height();
  EXPECT_EQ(credits, MulDiv(-11, AskedDpi(), 96));
  EXPECT_EQ(form->sWebLabel1->NormalFont()->Height(), credits);
  // The form data gives no hover font: it is the screen's default, 8 points, within a pixel.
  EXPECT_NEAR(form->sWebLabel1->HoverFont()->Height(), credits, 1);
  EXPECT_EQ(form->sWebLabel1->GetCurrentFont()->Height(), credits);
}

TEST_F(ScreenDpi, TheNewImageLabelEndsEachHalfBeforeTheNextSpinEdit) {
  Click(form->NewBaseBtn);
  screen_test::WaitUntilQueueHandled();
  ASSERT_TRUE(form->NewImgPanel->Visible());
  skin::TsLabel* label = form->NewSizeLabel;
  const std::string caption = label->Caption();
  const size_t gapStart = caption.find(':') + 1;
  const size_t secondStart = caption.find_first_not_of(' ', gapStart);
  ASSERT_NE(secondStart, std::string::npos);
  // The halves' extents in the label's own font, in the panel's coordinates.
  HFONT font = label->Font()->Handle();
  const int firstEnd = label->Left() + TextWidth(font, caption.substr(0, gapStart));
  const int secondBegin = label->Left() + TextWidth(font, caption.substr(0, secondStart));
  const int secondEnd = label->Left() + TextWidth(font, caption);
  EXPECT_LT(firstEnd, form->NewWidthSpin->Left());
  EXPECT_GE(secondBegin, form->NewWidthSpin->Left() + form->NewWidthSpin->Width());
  EXPECT_LT(secondEnd, form->NewHeightSpin->Left());

  // On the screen: nothing of the text in the three columns left of each spin edit.
  for (vcl::TWinControl* spin : {static_cast<vcl::TWinControl*>(form->NewWidthSpin),
                                 static_cast<vcl::TWinControl*>(form->NewHeightSpin)}) {
    SCOPED_TRACE(spin->Name());
    RECT bounds{};
    GetWindowRect(spin->Handle(), &bounds);
    const int middle = (bounds.top + bounds.bottom) / 2;
    const RECT strip{bounds.left - 3, middle - 4, bounds.left, middle + 4};
    const screen_test::Capture shown = screen_test::CaptureDisplay(strip);
    screen_test::SaveCapture(screen_test::CaptureDisplayClient(form->NewImgPanel->Handle()), Name("new-image-panel"));
    ASSERT_FALSE(shown.Empty());
    int dark = 0;
    for (uint32_t pixel : shown.pixels)
      dark += ((pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80);
    EXPECT_EQ(dark, 0);
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0);
}

// At the first start the window fits the screen's work area; what it holds must fit the window
// too: every slot's thumbnail and buttons inside the layer palette, every command button inside
// its bar, no scroll bar over the empty view, and the about panel in the view's middle. At 192 dpi on a 1080-line screen the scaled
// column was taller than the window can be, the view's blank kept the size it had before the
// window was fitted (so it scrolled), and the panel was centred by its 96-dpi size.
TEST_F(ScreenDpi, TheLayerPaletteTheEmptyViewAndTheAboutPanelFitTheWindow) {
  const int workHeight = [] {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return int(work.bottom - work.top);
  }();
  ASSERT_LE(form->Height(), workHeight);
  ExpectLayerPaletteWhole();
  ExpectCommandBarWhole();
  ExpectNoScrollBarOverTheEmptyView();
  screen_test::SaveCapture(screen_test::CaptureDisplayClient(form->Handle()), Name("first-start"));
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0);

  // Made shorter, the groups still fit; made as tall as at the start again, they take their
  // places again: the designed ones wherever the start showed the designed height.
  const int startHeight = form->Height();
  const bool designedHeight = std::abs(startHeight - MulDiv(585, AskedDpi(), 96)) <= 1;
  form->Constraints()->SetMinHeight(0);
  form->SetBounds(0, 0, form->Width(), startHeight - MulDiv(100, AskedDpi(), 96));
  screen_test::WaitUntilQueueHandled();
  ExpectLayerPaletteWhole();
  form->SetBounds(0, 0, form->Width(), startHeight);
  screen_test::WaitUntilQueueHandled();
  ExpectLayerPaletteWhole();

  // Made narrower, the command bar wraps its buttons into another row; made as wide as at the
  // start again, it is one row again wherever the start showed the designed width.
  const int startWidth = form->Width();
  const bool designedWidth = std::abs(startWidth - MulDiv(850, AskedDpi(), 96)) <= 1;
  form->Constraints()->SetMinWidth(0);
  form->SetBounds(0, 0, startWidth - MulDiv(300, AskedDpi(), 96), form->Height());
  screen_test::WaitUntilQueueHandled();
  ExpectCommandBarWhole();
  EXPECT_GT(form->BottomPanel->Height(), MulDiv(43, AskedDpi(), 96) + 1) << "no second row";
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0);
  form->SetBounds(0, 0, startWidth, form->Height());
  screen_test::WaitUntilQueueHandled();
  ExpectCommandBarWhole();
  if (designedWidth) {
    EXPECT_NEAR(form->BottomPanel->Height(), MulDiv(43, AskedDpi(), 96), 1);
    EXPECT_NEAR(form->ZoomFitBtn->Left(), MulDiv(608, AskedDpi(), 96), 1);
  }
  if (designedHeight) {
    EXPECT_NEAR(form->MaskGroup->Top(), MulDiv(376, AskedDpi(), 96), 1);
    EXPECT_NEAR(form->MaskGroup->Height(), MulDiv(165, AskedDpi(), 96), 1);
    EXPECT_NEAR(form->MaskImg->Height(), MulDiv(100, AskedDpi(), 96), 1);
  }

  // The about panel's middle is the view's, within the rounding of a halved size.
  Click(form->AboutBtn);
  screen_test::WaitUntilQueueHandled();
  ASSERT_TRUE(form->PanelAbout->Visible());
  RECT panel{}, view{};
  GetWindowRect(form->PanelAbout->Handle(), &panel);
  GetClientRect(form->ScrollBox->Handle(), &view);
  MapWindowPoints(form->ScrollBox->Handle(), nullptr, reinterpret_cast<POINT*>(&view), 2);
  EXPECT_NEAR((panel.left + panel.right) / 2, (view.left + view.right) / 2, 1) << desktop_session::RectText(panel);
  EXPECT_NEAR((panel.top + panel.bottom) / 2, (view.top + view.bottom) / 2, 1) << desktop_session::RectText(panel);
  screen_test::SaveCapture(screen_test::CaptureDisplayClient(form->Handle()), Name("about"));
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0);
}
