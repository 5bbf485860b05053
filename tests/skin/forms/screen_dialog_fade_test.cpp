// A system dialog's title buttons under the pointer, as the display shows them under the X11
// driver (skipped elsewhere): the pointer over a button fades its hot picture in over the frame,
// and once it has left, the display shows the button as a full repaint of the window does.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "skin/forms/title_animation.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/skin/forms/dialog_frame_fixture.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"

using namespace skin;

namespace {

LRESULT CALLBACK FadeTestWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

void MovePointerTo(int x, int y) {
  if (display_input::Available()) {
    display_input::MovePointerTo({x, y});
    return;
  }
  SetCursorPos(x, y);
}

// The pixels of a screen rectangle that differ from a picture of its size; the display draws the
// pointer (with a soft edge of a few pixels) into its screen memory, so the part right of and
// below `pointer` (relative to the rectangle) is left out.
int DifferingFrom(const screen_test::Capture& shot, vcl::TBitmap* picture, POINT pointer = POINT{1 << 20, 1 << 20}) {
  if (shot.Empty() || shot.width != picture->Width() || shot.height != picture->Height()) return -1;
  int differing = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (x < pointer.x - 3 || y < pointer.y - 3)
        differing += shot.pixels[size_t(y * shot.width + x)] != screen_test::Rgb(provider_test::PixelAt(picture, x, y));
  return differing;
}

class ScreenDialogFade : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    MovePointerTo(1270, 790);
    previousDefault = DefaultManager;
    manager = adapter_test::LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    if (!manager->GetAllowGlowing()) GTEST_SKIP() << "no layered windows";
    DefaultManager = manager.get();
  }
  void TearDown() override {
    // A skipped test made nothing to undo (and took no default manager to put back).
    if (!manager) return;
    MovePointerTo(1270, 790);
    if (adapter) adapter->Detach(IsWindow(adapter->Wnd) != FALSE, false);
    adapter.reset();
    if (wnd && IsWindow(wnd)) DestroyWindow(wnd);
    manager.reset();
    DefaultManager = previousDefault;
  }

  void ShowFramedWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = FadeTestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MergeonFadeFrame";
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    RegisterClassA(&wc);
    wnd = CreateWindowExA(0, wc.lpszClassName, "Fading title buttons",
                          WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 120, 120, 360,
                          220, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    adapter.reset(dialog_frame_fixture::NewDialogFrameAdapter(wnd, manager.get()));
    ShowWindow(wnd, SW_SHOW);
    SetForegroundWindow(wnd);
    UpdateWindow(wnd);
    screen_test::WaitUntilShownInFront(wnd);
  }

  RECT OnScreen(const vcl::TRect& r) const {
    RECT window{};
    GetWindowRect(wnd, &window);
    return RECT{window.left + r.left, window.top + r.top, window.left + r.right, window.top + r.bottom};
  }

  TsSkinManager* previousDefault = nullptr;
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<TacDialogWnd> adapter;
  HWND wnd = nullptr;
};

TEST_F(ScreenDialogFade, TheHotPictureFadesInUnderThePointerAndTheButtonComesBackAfter) {
  ShowFramedWindow();
  struct Case {
    const char* name;
    TitleButtonData TacDialogWnd::*button;
  };
  const Case cases[] = {{"close", &TacDialogWnd::CloseButton},
                        {"maximise", &TacDialogWnd::MaxButton},
                        {"minimise", &TacDialogWnd::MinButton}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TitleButtonData& button = (*adapter).*c.button;
    const RECT place = OnScreen(button.Rect);
    const int w = place.right - place.left, h = place.bottom - place.top;
    auto hot = provider_test::NewSurface(w, h), normal = provider_test::NewSurface(w, h);
    adapter->PaintButtonImage(button, 1, hot.get());
    adapter->PaintButtonImage(button, 0, normal.get());
    ASSERT_GT(DifferingFrom(screen_test::CaptureDisplay(place), hot.get()), 0) << "hot before the pointer came";

    // The pointer on the button's lower right part, so that it hides little of the picture.
    const POINT pointer{w - 3, h - 3};
    MovePointerTo(place.left + pointer.x, place.top + pointer.y);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return button.Timer != nullptr; }, 2000)) << "no fade started";
    // The fade runs its steps; then the display shows the hot picture over the button. A span of
    // time: the fade's timer stays with the button once it has run, and nothing tells its end.
    screen_test::Pump(500);
    screen_test::Capture shot = screen_test::CaptureDisplay(place);
    screen_test::SaveCapture(shot, std::string("dialog-fade-hot-") + c.name);
    EXPECT_EQ(DifferingFrom(shot, hot.get(), pointer), 0) << "the hot picture does not show";

    MovePointerTo(1270, 790);
    // A span of time: the fade back may start late or end at once, and nothing shows which the
    // display is to hold before it has run.
    screen_test::Pump(700);
    shot = screen_test::CaptureDisplay(place);
    screen_test::SaveCapture(shot, std::string("dialog-fade-left-") + c.name);
    EXPECT_EQ(DifferingFrom(shot, normal.get()), 0) << "the button does not come back after the pointer left";
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture repainted = screen_test::CaptureDisplay(place);
    ASSERT_EQ(repainted.pixels.size(), shot.pixels.size());
    EXPECT_TRUE(repainted.pixels == shot.pixels) << "the display differs from a full repaint";
  }
}

}  // namespace
