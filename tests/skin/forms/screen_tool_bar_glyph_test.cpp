// The images of a skinned tool bar's buttons as the display shows them under the X11 driver
// (skipped elsewhere): placed where the bar's layout puts them (five pixels in on a list-style
// bar, one more while pressed; centred otherwise), taken from HotImages while the pointer is over
// the button or holds it down, and from Images again once it has left.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/skin/forms/adapter_skin_fixture.h"
#include "skin/forms/adapters/tool_bar_vcl_adapter.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/imagelist.h"
#include "vcl/stdctrls/comctrls.h"

using namespace skin;

namespace {

constexpr uint32_t kNormalImage = 0xE01010;  // 0xRRGGBB as the display reads it
constexpr uint32_t kHotImage = 0x10C010;

// A list of one 16 x 16 image of one colour.
vcl::TImageList* SolidImageList(vcl::TComponent* owner, uint32_t rgb) {
  auto* list = new vcl::TImageList(owner, 16, 16);
  vcl::TBitmap picture;
  picture.SetPixelFormat(vcl::pf24bit);
  picture.SetSize(16, 16);
  HBRUSH brush = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  RECT all{0, 0, 16, 16};
  FillRect(picture.Canvas()->Handle(), &all, brush);
  DeleteObject(brush);
  list->Add(&picture, nullptr);
  return list;
}

void MovePointer(int x, int y) {
  if (display_input::Available()) {
    display_input::MovePointerTo({x, y});
    return;
  }
  SetCursorPos(x, y);
}

void PressButton(bool down) {
  if (display_input::Available()) {
    if (down)
      display_input::PressLeft();
    else
      display_input::ReleaseLeft();
    return;
  }
  screen_test::SendMouseInput(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
}

// Where the display shows a colour inside a rectangle: the top-left corner of its pixels,
// relative to the rectangle; (-1, -1) when it shows none.
POINT FirstOf(const screen_test::Capture& shot, uint32_t rgb) {
  POINT found{-1, -1};
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      if (shot.pixels[size_t(y * shot.width + x)] != rgb) continue;
      if (found.x < 0 || x < found.x) found.x = x;
      if (found.y < 0 || y < found.y) found.y = y;
    }
  return found;
}

class ScreenToolBarGlyph : public adapter_test::SkinAndFormTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MovePointer(1270, 790);
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    MovePointer(1270, 790);
    form.reset();
    manager.reset();
  }

  RECT ButtonOnScreen(vcl::TToolBar* bar, int index) const {
    RECT r{};
    SendMessageA(bar->Handle(), TB_GETITEMRECT, WPARAM(index), LPARAM(&r));
    MapWindowPoints(bar->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
};

TEST_F(ScreenToolBarGlyph, ImagesArePlacedByTheBarsLayoutAndTakenFromTheHotListUnderThePointer) {
  struct Case {
    const char* what;
    bool list, captions;
    // Where the 16 x 16 image's top-left corner lies in a button of the size, when not pressed
    // (pressed it lies one pixel further right and down).
    POINT (*place)(int width, int height);
  };
  const Case cases[] = {
      {"list style with captions", true, true, [](int, int h) { return POINT{5, (h - 16) / 2}; }},
      {"images only", false, false, [](int w, int h) { return POINT{(w - 16) / 2 + 1, (h - 16) / 2}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadSkinAndMakeForm(420, 200);
    form->SetBounds(60, 60, 420, 200);
    auto* bar = new vcl::TToolBar(form.get());
    bar->SetParent(form.get());
    bar->SetAlign(vcl::alTop);
    bar->SetList(c.list);
    bar->SetShowCaptions(c.captions);
    bar->SetImages(SolidImageList(form.get(), kNormalImage));
    bar->SetHotImages(SolidImageList(form.get(), kHotImage));
    for (const char* caption : {"Open", "Save"}) {
      auto* button = new vcl::TToolButton(form.get());
      button->SetParent(bar);
      button->SetCaption(caption);
      button->SetImageIndex(0);
    }
    bar->SetButtonWidth(80);
    bar->SetButtonHeight(26);
    // The bar's own height is 96-dpi pixels: scaled as form data's would be, it holds buttons
    // the platform grows to hold the screen's text (at 240 dpi a list-style button outgrows it).
    bar->SetHeight(vcl::AtScreenDpi(bar->Height()));
    form->Show();
    TacCtrlAdapter* adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
    ASSERT_NE(dynamic_cast<TacToolBarVCLWnd*>(adapter_test::ItemAdapterOf(adapters, bar)), nullptr);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    const RECT button = ButtonOnScreen(bar, 0);
    const POINT place = c.place(button.right - button.left, button.bottom - button.top);

    screen_test::Capture shot = screen_test::CaptureDisplay(button);
    screen_test::SaveCapture(shot, std::string("tool-glyph-normal-") + c.what);
    POINT at = FirstOf(shot, kNormalImage);
    EXPECT_EQ(at.x, place.x) << "normal";
    EXPECT_EQ(at.y, place.y) << "normal";
    EXPECT_EQ(FirstOf(shot, kHotImage).x, -1) << "a button away from the pointer shows the hot image";

    MovePointer(button.right - 6, button.bottom - 4);
    screen_test::WaitUntilQueueHandled();
    shot = screen_test::CaptureDisplay(button);
    screen_test::SaveCapture(shot, std::string("tool-glyph-hot-") + c.what);
    at = FirstOf(shot, kHotImage);
    EXPECT_EQ(at.x, place.x) << "hot: not the hot list's image";
    EXPECT_EQ(at.y, place.y) << "hot";
    EXPECT_EQ(FirstOf(shot, kNormalImage).x, -1) << "hot";

    PressButton(true);
    screen_test::WaitUntilQueueHandled();
    shot = screen_test::CaptureDisplay(button);
    screen_test::SaveCapture(shot, std::string("tool-glyph-pressed-") + c.what);
    at = FirstOf(shot, kHotImage);
    EXPECT_EQ(at.x, place.x + 1) << "pressed";
    EXPECT_EQ(at.y, place.y + 1) << "pressed";
    PressButton(false);
    screen_test::WaitUntilQueueHandled();

    // The bar learns that the pointer left from the platform's leave notice, which a timer's look
    // at the pointer sends some time later: the normal image is awaited on the display (the bound
    // only guards against a hang).
    MovePointer(1270, 790);
    screen_test::PumpUntil(
        [&] {
          screen_test::WaitUntilDrawnOnDisplay();
          shot = screen_test::CaptureDisplay(button);
          return FirstOf(shot, kHotImage).x == -1 && FirstOf(shot, kNormalImage).x == place.x;
        },
        5000);
    screen_test::SaveCapture(shot, std::string("tool-glyph-left-") + c.what);
    EXPECT_EQ(FirstOf(shot, kNormalImage).x, place.x) << "after the pointer left";
    EXPECT_EQ(FirstOf(shot, kHotImage).x, -1) << "after the pointer left";
    form.reset();
    manager.reset();
    screen_test::WaitUntilQueueHandled();
  }
}

}  // namespace
