// A skinned dialog's extended border as the X display shows it: after the dialog shows, after a
// click on its client area and after the user drags it by the title the border shows, the
// display holds the border's picture around the dialog (its frame and title buttons) and the
// dialog's own client area over it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/border_form.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/skin/forms/dialog_frame_fixture.h"
#include "tests/support/image_on_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace skin;

namespace screen_dialog_border_test {

// The child that fills the dialog's client area paints this colour; nothing of the skin has it.
const COLORREF kClientColour = RGB(0xFF, 0x00, 0xFF);
const uint32_t kClientRgb = 0xFF00FF;

LRESULT CALLBACK ClientPainterProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(wnd, &ps);
    HBRUSH brush = CreateSolidBrush(kClientColour);
    RECT client{};
    GetClientRect(wnd, &client);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    EndPaint(wnd, &ps);
    return 0;
  }
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(wnd, msg, wParam, lParam);
}

class ScreenDialogBorder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    previousDefault = DefaultManager;
    manager = adapter_test::LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    manager->SetExtendedBorders(true);
    if (!manager->GetExtendedBorders()) GTEST_SKIP() << "no layered windows";
    DefaultManager = manager.get();
    InstallDialogsHook();
    screen_test::MovePointerAway();
  }
  void TearDown() override {
    if (!manager) return;
    if (dialog) dialog->Detach(IsWindow(dialog->Wnd) != FALSE, false);
    adapter.reset();
    if (IsWindow(wnd)) DestroyWindow(wnd);
    RemoveDialogsHook();
    manager.reset();
    DefaultManager = previousDefault;
  }

  // A shown sizeable dialog frame whose client area a child paints in the test colour.
  void ShowDialog() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MergeonScreenBorderedDialog";
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    RegisterClassA(&wc);
    WNDCLASSA painter{};
    painter.lpfnWndProc = ClientPainterProc;
    painter.hInstance = GetModuleHandleA(nullptr);
    painter.lpszClassName = "MergeonScreenClientPainter";
    RegisterClassA(&painter);
    wnd = CreateWindowExA(0, wc.lpszClassName, "Bordered", WS_OVERLAPPEDWINDOW, 160, 140, 360, 240, nullptr, nullptr,
                          GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    RECT client{};
    GetClientRect(wnd, &client);
    CreateWindowExA(0, painter.lpszClassName, "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, wnd,
                    nullptr, GetModuleHandleA(nullptr), nullptr);
    dialog = dialog_frame_fixture::NewDialogFrameAdapter(wnd, manager.get());
    adapter.reset(dialog);
    ShowWindow(wnd, SW_SHOW);
    UpdateWindow(wnd);
    SetForegroundWindow(wnd);
    screen_test::WaitUntilShownInFront(wnd);
    ASSERT_NE(dialog->BorderForm, nullptr);
  }

  // The share of the opaque pixels of a part of the frame image that the display shows alike.
  double ShareOfImageOnDisplay(const RECT& part, const std::string& shotName) {
    HWND border = dialog->BorderForm->Handle();
    if (!border) return 0.0;
    RECT box{};
    GetWindowRect(border, &box);
    return screen_test::ShareOfOpaqueImageShown(dialog->FrameImage(), part, {box.left, box.top}, shotName);
  }

  // The display shows the border's frame and title buttons and the dialog's client area over it.
  void ExpectDialogInSight(const std::string& shotName) {
    SCOPED_TRACE(shotName);
    RECT client{};
    GetClientRect(wnd, &client);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const screen_test::Capture shown = screen_test::CaptureDisplay(client);
    screen_test::SaveCapture(screen_test::CaptureDisplayWindow(dialog->BorderForm->Handle()), shotName);
    ASSERT_FALSE(shown.Empty()) << "the display could not be read";
    EXPECT_GT(shown.ShareOf(kClientRgb, client), 0.98) << "the client area shows over the border";
    const vcl::TRect m = dialog->GetShadowMargins();
    vcl::TBitmap* image = dialog->FrameImage();
    const RECT leftBorder{m.left, image->Height() / 3, m.left + dialog->WndBorderWidth(true), 2 * image->Height() / 3};
    EXPECT_GT(ShareOfImageOnDisplay(leftBorder, shotName + "-left"), 0.9) << "the left border";
    EXPECT_GT(ShareOfImageOnDisplay(dialog->CloseButton.Rect, shotName + "-close"), 0.9) << "the close button";
    EXPECT_GT(ShareOfImageOnDisplay(dialog->MaxButton.Rect, shotName + "-max"), 0.9) << "the maximise button";
    // What the display shows equals what a full repaint of the dialog and its border shows.
    RECT area{};
    GetWindowRect(dialog->BorderForm->Handle(), &area);
    const screen_test::Capture before = screen_test::CaptureDisplay(area);
    dialog->SkinLink->CacheStale = true;
    RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    dialog->UpdateBorderWindow(true);
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture repainted = screen_test::CaptureDisplay(area);
    ASSERT_FALSE(before.Empty() || repainted.Empty());
    int differing = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) differing += before.At(x, y) != repainted.At(x, y);
    EXPECT_EQ(differing, 0) << "pixels that a full repaint changes";
  }

  TsSkinManager* previousDefault = nullptr;
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<TacDialogWnd> adapter;
  TacDialogWnd* dialog = nullptr;
  HWND wnd = nullptr;
};

TEST_F(ScreenDialogBorder, BorderAndClientAreaShowAfterShowClickAndDrag) {
  ShowDialog();
  ExpectDialogInSight("dialog-border-shown");

  // A click on the client area keeps the dialog in front of its border.
  RECT client{};
  GetClientRect(wnd, &client);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&client), 2);
  SetCursorPos((client.left + client.right) / 2, (client.top + client.bottom) / 2);
  screen_test::WaitUntilQueueHandled();
  screen_test::SendMouseInput(MOUSEEVENTF_LEFTDOWN);
  screen_test::SendMouseInput(MOUSEEVENTF_LEFTUP);
  screen_test::WaitUntilQueueHandled();
  ExpectDialogInSight("dialog-border-clicked");

  // The user drags the dialog by the title the border shows: dialog and border move together.
  RECT before{};
  GetWindowRect(wnd, &before);
  RECT box{};
  GetWindowRect(dialog->BorderForm->Handle(), &box);
  const int titleY = box.top + (dialog->CloseButton.Rect.top + dialog->CloseButton.Rect.bottom) / 2;
  const int titleX = box.left + dialog->FrameImage()->Width() / 2;
  SetCursorPos(titleX, titleY);
  screen_test::WaitUntilQueueHandled();
  // The whole drag goes in at once: the press starts the platform's move loop, which reads the
  // moves and the release from the queue.
  const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  std::vector<INPUT> drag;
  auto add = [&](DWORD flags, int x, int y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
      // The platform maps back by dx * width / 65536, rounded down: rounded up here, the pointer
      // lands on the very pixel on any screen (to the nearest, it fell one short on 1920 pixels).
      input.mi.dx = LONG((x * 65536LL + screenW - 1) / screenW);
      input.mi.dy = LONG((y * 65536LL + screenH - 1) / screenH);
    }
    drag.push_back(input);
  };
  add(MOUSEEVENTF_LEFTDOWN, 0, 0);
  for (int step = 1; step <= 4; ++step)
    add(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, titleX + 15 * step, titleY + 10 * step);
  add(MOUSEEVENTF_LEFTUP, 0, 0);
  SendInput(UINT(drag.size()), drag.data(), sizeof(INPUT));
  screen_test::WaitUntilQueueHandled();
  screen_test::MovePointerAway();
  screen_test::WaitUntilQueueHandled();
  RECT after{};
  GetWindowRect(wnd, &after);
  EXPECT_EQ(after.left - before.left, 60) << "the dialog followed the drag";
  EXPECT_EQ(after.top - before.top, 40);
  GetWindowRect(dialog->BorderForm->Handle(), &box);
  EXPECT_EQ(box.left, after.left - dialog->BorderForm->LeftOffset());
  EXPECT_EQ(box.top, after.top - dialog->BorderForm->TopOffset());
  ExpectDialogInSight("dialog-border-dragged");

  // A quick click on the close button the border shows closes the dialog, border and all.
  GetWindowRect(dialog->BorderForm->Handle(), &box);
  const vcl::TRect& close = dialog->CloseButton.Rect;
  HWND border = dialog->BorderForm->Handle();
  screen_test::ClickAt({box.left + (close.left + close.right) / 2, box.top + (close.top + close.bottom) / 2}, 100, 400);
  screen_test::MovePointerAway();
  EXPECT_FALSE(IsWindow(wnd)) << "the dialog closed";
  EXPECT_FALSE(IsWindow(border) && IsWindowVisible(border)) << "its border went with it";
}

}  // namespace screen_dialog_border_test
