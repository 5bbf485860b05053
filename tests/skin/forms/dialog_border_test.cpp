// The extended border of windows that are no forms: with the manager's extended borders a
// skinned dialog frame gets a layered border window that shows its frame image (wide frame,
// title, buttons and the soft shadow around them) while the window keeps only its client area;
// the border window hit-tests the dialog's title for it, passes its clicks on, follows it
// through moves, sizes, activation and hiding, and goes with the extended borders. A skin that
// centres its title draws the frame from the border image. The desktop's composition answer
// is stubbed to "composing", where the layered path runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/layered_windows.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/show_animations.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/border_form.h"
#include "skin/forms/title_animation.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/skin/forms/dialog_frame_fixture.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/modal_visit.h"

using namespace skin;

namespace dialog_border_test {

LPARAM PointParam(POINT p) { return MAKELPARAM(p.x, p.y); }

RECT WindowBox(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

uint8_t AlphaAt(vcl::TBitmap* image, int x, int y) {
  GdiFlush();
  return static_cast<const uint8_t*>(image->ScanLine(y))[4 * x + 3];
}

// ---- A message box inspected from inside its own modal loop ----

// Opens a message box; `visit` gets its window once it shows. A cancel closes a box the
// visitor left open, so that a failing test does not hang.
int RunBorderedMessageBox(std::function<void(HWND)> visit) {
  return modal_test::RunModalAndVisit(
      [] { return MessageBoxA(nullptr, "The extended border", "Bordered box", MB_OKCANCEL); }, std::move(visit));
}

class DialogBorder : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDefault = DefaultManager;
    ThreadHookProcs.CompositionEnabled = +[] { return true; };
    manager = adapter_test::LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    manager->SetExtendedBorders(true);
    if (!manager->GetExtendedBorders()) GTEST_SKIP() << "no layered windows";
    DefaultManager = manager.get();
    InstallDialogsHook();
    // A title button under the pointer would turn hot as the dialog appears.
    SetCursorPos(0, 0);
  }
  void TearDown() override {
    dialog_frame_fixture::DetachAndDestroy(adapters, windows);
    RemoveDialogsHook();
    manager.reset();
    DefaultManager = previousDefault;
    ThreadHookProcs.CompositionEnabled = nullptr;
  }

  // A shown top-level window of the styles with a dialog frame adapter, as the hook makes one.
  TacDialogWnd* NewDialog(DWORD style, DWORD exStyle = 0, int width = 320, int height = 200) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MergeonBorderedDialog";
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    RegisterClassA(&wc);
    HWND wnd = CreateWindowExA(exStyle, wc.lpszClassName, "Bordered", style, 120, 100, width, height, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(wnd, nullptr);
    windows.push_back(wnd);
    auto* adapter = dialog_frame_fixture::NewDialogFrameAdapter(wnd, manager.get());
    adapters.emplace_back(adapter);
    ShowWindow(wnd, SW_SHOWNA);
    UpdateWindow(wnd);
    return adapter;
  }
  static HWND BorderWnd(TacDialogWnd* dialog) { return dialog->BorderForm ? dialog->BorderForm->Handle() : nullptr; }
  // The screen point of a point of the frame image (the border window's coordinates).
  static POINT OnBorder(TacDialogWnd* dialog, int x, int y) {
    RECT r = WindowBox(BorderWnd(dialog));
    return POINT{r.left + x, r.top + y};
  }
  static POINT Centre(TacDialogWnd* dialog, const vcl::TRect& r) {
    return OnBorder(dialog, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // The border window lies around the dialog where its offsets say, as large as the image.
  static void ExpectBorderAroundDialog(TacDialogWnd* dialog, const std::string& what) {
    SCOPED_TRACE(what);
    HWND border = BorderWnd(dialog);
    ASSERT_NE(border, nullptr);
    EXPECT_TRUE(IsWindowVisible(border));
    const RECT owner = WindowBox(dialog->Wnd), box = WindowBox(border);
    EXPECT_EQ(box.left, owner.left - dialog->BorderForm->LeftOffset());
    EXPECT_EQ(box.top, owner.top - dialog->BorderForm->TopOffset());
    vcl::TBitmap* image = dialog->FrameImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(box.right - box.left, image->Width());
    EXPECT_EQ(box.bottom - box.top, image->Height());
    const vcl::TRect m = dialog->GetShadowMargins();
    EXPECT_EQ(image->Width(), owner.right - owner.left + 2 * dialog->ExtBorderExcess() + m.left + m.right);
    EXPECT_EQ(image->Height(),
              owner.bottom - owner.top + dialog->ExtTitleExcess() + dialog->ExtBorderExcess() + m.top + m.bottom);
  }

  TsSkinManager* previousDefault = nullptr;
  std::unique_ptr<TsSkinManager> manager;
  std::vector<std::unique_ptr<TacDialogWnd>> adapters;
  std::vector<HWND> windows;
};

const DWORD kFrame = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

TEST_F(DialogBorder, MessageBoxGetsTheBorderAndClosesThroughItsCloseButtonThere) {
  struct Seen {
    bool adapted = false, bordered = false, borderAround = false, closed = false;
    LRESULT closeCode = 0;
    HWND border = nullptr;
  } seen;
  const int answer = RunBorderedMessageBox([&](HWND box) {
    auto* dialog = dynamic_cast<TacDialogWnd*>(GetWndAdapter(box));
    seen.adapted = dialog != nullptr;
    if (!dialog || !dialog->BorderForm) return;
    seen.border = BorderWnd(dialog);
    seen.bordered = seen.border && IsWindowVisible(seen.border);
    const RECT owner = WindowBox(box), around = WindowBox(seen.border);
    seen.borderAround = around.left == owner.left - dialog->BorderForm->LeftOffset() &&
                        around.top == owner.top - dialog->BorderForm->TopOffset();
    // The user clicks the close button the border window shows.
    const POINT at = Centre(dialog, dialog->CloseButton.Rect);
    seen.closeCode = dialog->BorderForm->HitTest(vcl::TPoint{at.x, at.y});
    SendMessageA(seen.border, WM_NCLBUTTONDOWN, HTOBJECT, PointParam(at));
    if (IsWindow(seen.border)) SendMessageA(seen.border, WM_NCLBUTTONUP, HTOBJECT, PointParam(at));
    modal_test::HandleQueuedWhileShown(box);
    seen.closed = !IsWindowVisible(box);
  });
  ASSERT_TRUE(seen.adapted);
  EXPECT_TRUE(seen.bordered);
  EXPECT_TRUE(seen.borderAround);
  EXPECT_EQ(seen.closeCode, HTCLOSE);
  EXPECT_TRUE(seen.closed);
  EXPECT_EQ(answer, IDCANCEL);
  // The border window went with the box.
  FreeReleasedProviders();
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_FALSE(seen.border && IsWindow(seen.border) && IsWindowVisible(seen.border));
}

TEST_F(DialogBorder, BorderWindowShowsTheFrameWithItsShadowAndTheWindowOnlyItsClientArea) {
  struct Case {
    const char* name;
    DWORD style, exStyle;
  };
  const Case cases[] = {
      {"sizeable with all buttons", kFrame | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, 0},
      {"modal frame", WS_POPUP | kFrame | DS_MODALFRAME, 0},
      {"help button", kFrame, WS_EX_CONTEXTHELP},
      {"popup with a border only", WS_POPUP | WS_BORDER | WS_SYSMENU, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TacDialogWnd* dialog = NewDialog(c.style, c.exStyle);
    ASSERT_NE(dialog->BorderForm, nullptr);
    const vcl::TRect m = dialog->GetShadowMargins();
    // The composing desktop's built-in shadow is one pixel wider on each side.
    EXPECT_GT(m.left, 0);
    EXPECT_GT(m.top, 0);
    ExpectBorderAroundDialog(dialog, "shown");
    vcl::TBitmap* image = dialog->FrameImage();
    EXPECT_EQ(image->PixelFormat(), vcl::pf32bit);
    EXPECT_EQ(AlphaAt(image, 0, 0), 0) << "the outer corner of the shadow";
    const uint8_t nextToFrame = AlphaAt(image, m.left - 1, image->Height() / 2);
    EXPECT_GT(nextToFrame, 0) << "the shadow next to the frame";
    EXPECT_LT(nextToFrame, 255);
    EXPECT_EQ(AlphaAt(image, image->Width() / 2, m.top + 2), 255) << "the title";
    EXPECT_EQ(AlphaAt(image, m.left + 1, image->Height() / 2), 255) << "the left border";
    // The skin's frame has rounded corners: its key-coloured corner pixels show the shadow.
    if (manager->IsMaskIndexValid(dialog->SkinLink->BorderMaskIndex)) {
      const int right = image->Width() - m.right - 1, bottom = image->Height() - m.bottom - 1;
      EXPECT_LT(AlphaAt(image, m.left, m.top), 255) << "top left corner";
      EXPECT_LT(AlphaAt(image, right, m.top), 255) << "top right corner";
      EXPECT_LT(AlphaAt(image, m.left, bottom), 255) << "bottom left corner";
      EXPECT_LT(AlphaAt(image, right, bottom), 255) << "bottom right corner";
    }
    // The title buttons and the icon lie in the title band of the image, below the shadow.
    if (dialog->CaptionHeight(true) != 0) {
      EXPECT_GE(dialog->CloseButton.Rect.top, m.top);
      EXPECT_LE(dialog->CloseButton.Rect.right, image->Width() - m.right);
      EXPECT_GE(dialog->TitleIconRect().left, m.left);
    }
    // The window's region is its client area; the client offsets count from the image's corner.
    RECT client{};
    GetClientRect(dialog->Wnd, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog->Wnd, &origin);
    const RECT window = WindowBox(dialog->Wnd);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(dialog->Wnd, region), ERROR);
    RECT shown{};
    GetRgnBox(region, &shown);
    DeleteObject(region);
    EXPECT_EQ(shown.left, origin.x - window.left);
    EXPECT_EQ(shown.top, origin.y - window.top);
    EXPECT_EQ(shown.right - shown.left, client.right);
    EXPECT_EQ(shown.bottom - shown.top, client.bottom);
    const RECT box = WindowBox(BorderWnd(dialog));
    EXPECT_EQ(box.left + dialog->ClientOffsetX(), origin.x);
    EXPECT_EQ(box.top + dialog->ClientOffsetY(), origin.y);
  }
}

TEST_F(DialogBorder, BorderWindowHitTestsTheDialogsTitleAndEdges) {
  TacDialogWnd* dialog = NewDialog(kFrame | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX, WS_EX_CONTEXTHELP);
  ASSERT_NE(dialog->BorderForm, nullptr);
  TacBorderForm* border = dialog->BorderForm.get();
  const vcl::TRect m = border->GetShadowMargins();
  vcl::TBitmap* image = dialog->FrameImage();
  const int w = image->Width(), h = image->Height();
  const int f = dialog->WndBorderWidth(false);
  const int titleMiddle = (dialog->CloseButton.Rect.top + dialog->CloseButton.Rect.bottom) / 2;
  struct Case {
    const char* name;
    POINT at;
    int32_t code;
  };
  const Case cases[] = {
      {"close", Centre(dialog, dialog->CloseButton.Rect), HTCLOSE},
      {"maximise", Centre(dialog, dialog->MaxButton.Rect), HTMAXBUTTON},
      {"minimise", Centre(dialog, dialog->MinButton.Rect), HTMINBUTTON},
      {"help", Centre(dialog, dialog->HelpButton.Rect), HTHELP},
      {"icon", Centre(dialog, dialog->TitleIconRect()), HTSYSMENU},
      {"title", OnBorder(dialog, w / 2, titleMiddle), HTCAPTION},
      {"left edge", OnBorder(dialog, m.left + f / 2, h / 2), HTLEFT},
      {"right edge", OnBorder(dialog, w - m.right - f / 2, h / 2), HTRIGHT},
      {"bottom edge", OnBorder(dialog, w / 2, h - m.bottom - f / 2), HTBOTTOM},
      {"bottom right corner", OnBorder(dialog, w - m.right - f / 2, h - m.bottom - f / 2), HTBOTTOMRIGHT},
      {"top left corner", OnBorder(dialog, m.left + f / 2, m.top + f / 2), HTTOPLEFT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(border->HitTest(vcl::TPoint{c.at.x, c.at.y}), c.code);
    // The border window tells the platform the dialog answers for the frame.
    EXPECT_EQ(SendMessageA(BorderWnd(dialog), WM_NCHITTEST, 0, PointParam(c.at)), HTOBJECT);
  }
  // A title button under the mouse turns hot; the title clears it again.
  border->HitTest(vcl::TPoint{cases[0].at.x, cases[0].at.y});
  EXPECT_EQ(dialog->HotItem, HTCLOSE);
  EXPECT_EQ(dialog->CloseButton.State, 1);
  border->HitTest(vcl::TPoint{cases[5].at.x, cases[5].at.y});
  EXPECT_EQ(dialog->HotItem, 0);
  EXPECT_EQ(dialog->CloseButton.State, 0);
  // The shadow lets the mouse through.
  const POINT shadow = OnBorder(dialog, 1, h / 2);
  EXPECT_TRUE(border->InShadow(WM_NCHITTEST, PointParam(shadow)));
  EXPECT_FALSE(border->InShadow(WM_NCHITTEST, PointParam(cases[5].at)));
}

// Records what the platform is given to show in one layered window, at one part of the picture.
HWND recordedWindow = nullptr;
vcl::TRect recordedRect{};
std::unique_ptr<vcl::TBitmap> recordedPart;
TUpdateLayeredWindowFunc platformUpdate = nullptr;

BOOL WINAPI RecordingUpdate(HWND wnd, HDC screen, POINT* position, SIZE* size, HDC source, POINT* from, COLORREF key,
                            BLENDFUNCTION* blend, DWORD flags) {
  if (wnd == recordedWindow && source) {
    recordedPart =
        provider_test::NewSurface(recordedRect.right - recordedRect.left, recordedRect.bottom - recordedRect.top);
    BitBlt(recordedPart->Canvas()->Handle(), 0, 0, recordedPart->Width(), recordedPart->Height(), source,
           recordedRect.left, recordedRect.top, SRCCOPY);
  }
  return platformUpdate(wnd, screen, position, size, source, from, key, blend, flags);
}

void RecordBorderPicture(HWND wnd, const vcl::TRect& part) {
  recordedWindow = wnd;
  recordedRect = part;
  recordedPart.reset();
  platformUpdate = UpdateLayeredWindowFunc;
  UpdateLayeredWindowFunc = RecordingUpdate;
}

void StopRecordingBorderPicture() {
  UpdateLayeredWindowFunc = platformUpdate;
  recordedWindow = nullptr;
}

// Under the pointer a title button the border shows turns hot: where the manager allows glowing
// a fade window over the border blends its hot picture in and out; otherwise the frame image
// itself shows the hot picture, and the border window shows the image again.
TEST_F(DialogBorder, TitleButtonsTurnHotOverTheBorder) {
  for (bool glowing : {true, false}) {
    SCOPED_TRACE(glowing ? "fading" : "static");
    manager->SetAllowGlowing(glowing);
    if (glowing && !manager->GetAllowGlowing()) continue;
    TacDialogWnd* dialog = NewDialog(kFrame | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME);
    ASSERT_NE(dialog->BorderForm, nullptr);
    TitleButtonData& button = dialog->CloseButton;
    const vcl::TRect rect = button.Rect;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    auto normal = provider_test::NewSurface(w, h);
    dialog->PaintButtonImage(button, 0, normal.get());
    auto hot = provider_test::NewSurface(w, h);
    dialog->PaintButtonImage(button, 1, hot.get());
    const RECT whole{0, 0, w, h};
    ASSERT_NE(provider_test::Differences(hot.get(), normal.get(), whole), "") << "the hot picture looks normal";
    // What the border window is given to show, at the button's place.
    RecordBorderPicture(BorderWnd(dialog), rect);
    const POINT centre = Centre(dialog, rect);
    const int32_t code = dialog->BorderForm->HitTest(vcl::TPoint{centre.x, centre.y});
    StopRecordingBorderPicture();
    ASSERT_EQ(code, HTCLOSE);
    if (glowing) {
      TacSBAnimation* fade = button.Timer;
      ASSERT_NE(fade, nullptr) << "no fade";
      EXPECT_EQ(fade->BorderForm, dialog->BorderForm.get());
      ASSERT_NE(fade->GlowWindow, nullptr);
      RECT at{};
      GetWindowRect(fade->GlowWindow->Handle(), &at);
      const RECT box = WindowBox(BorderWnd(dialog));
      EXPECT_EQ(at.left - box.left, rect.left) << "the fade lies over the button the border shows";
      EXPECT_EQ(at.top - box.top, rect.top);
      ASSERT_NE(fade->Image, nullptr);
      EXPECT_EQ(provider_test::Differences(fade->Image.get(), hot.get(), whole), "");
      // Over the shadow the pointer has left the button: the picture fades out.
      const POINT shadow = OnBorder(dialog, 1, dialog->FrameImage()->Height() / 2);
      EXPECT_TRUE(dialog->BorderForm->InShadow(WM_NCHITTEST, PointParam(shadow)));
      EXPECT_EQ(fade->State, 0);
    } else {
      EXPECT_EQ(button.Timer, nullptr);
      auto shown = provider_test::NewSurface(w, h);
      BitBlt(shown->Canvas()->Handle(), 0, 0, w, h, dialog->FrameImage()->Canvas()->Handle(), rect.left, rect.top,
             SRCCOPY);
      EXPECT_EQ(provider_test::Differences(shown.get(), hot.get(), whole), "") << "the frame shows the hot picture";
      ASSERT_NE(recordedPart, nullptr) << "the border window was not given the new picture";
      EXPECT_EQ(provider_test::Differences(recordedPart.get(), hot.get(), whole), "")
          << "the border shows the hot picture";
    }
    ShowWindow(dialog->Wnd, SW_HIDE);
  }
}

TEST_F(DialogBorder, ClicksOnTheBorderWindowActForTheDialog) {
  struct Case {
    const char* name;
    const TitleButtonData TacDialogWnd::*button;
    bool doubleClick;
    // What the dialog is afterwards: maximised, minimised, or gone.
    bool zoomed, iconic, closed;
  };
  const Case cases[] = {
      {"maximise button", &TacDialogWnd::MaxButton, false, true, false, false},
      {"minimise button", &TacDialogWnd::MinButton, false, false, true, false},
      {"close button", &TacDialogWnd::CloseButton, false, false, false, true},
      {"double click on the title", nullptr, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TacDialogWnd* dialog = NewDialog(kFrame | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX);
    HWND wnd = dialog->Wnd, border = BorderWnd(dialog);
    ASSERT_NE(border, nullptr);
    const vcl::TRect rect = c.button ? (dialog->*c.button).Rect : vcl::TRect{};
    const POINT at = c.button ? Centre(dialog, rect)
                              : OnBorder(dialog, dialog->FrameImage()->Width() / 2,
                                         (dialog->CloseButton.Rect.top + dialog->CloseButton.Rect.bottom) / 2);
    ASSERT_EQ(SendMessageA(border, WM_NCHITTEST, 0, PointParam(at)), HTOBJECT);
    if (c.doubleClick) {
      SendMessageA(border, WM_NCLBUTTONDBLCLK, HTOBJECT, PointParam(at));
    } else {
      SendMessageA(border, WM_NCLBUTTONDOWN, HTOBJECT, PointParam(at));
      if (c.button && IsWindow(wnd)) {
        EXPECT_EQ((dialog->*c.button).State, 2) << "pressed";
      }
      if (IsWindow(border)) SendMessageA(border, WM_NCLBUTTONUP, HTOBJECT, PointParam(at));
    }
    EXPECT_EQ(!IsWindow(wnd), c.closed);
    if (c.closed) continue;
    EXPECT_EQ(IsZoomed(wnd) != FALSE, c.zoomed);
    EXPECT_EQ(IsIconic(wnd) != FALSE, c.iconic);
    ShowWindow(wnd, SW_HIDE);
  }
}

TEST_F(DialogBorder, BorderFollowsTheDialogThroughMovesSizesActivationAndHiding) {
  TacDialogWnd* dialog = NewDialog(kFrame | WS_THICKFRAME | WS_MAXIMIZEBOX);
  HWND wnd = dialog->Wnd;
  ASSERT_NE(BorderWnd(dialog), nullptr);
  ExpectBorderAroundDialog(dialog, "shown");
  SetWindowPos(wnd, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ExpectBorderAroundDialog(dialog, "moved");
  SetWindowPos(wnd, nullptr, 0, 0, 420, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ExpectBorderAroundDialog(dialog, "sized");
  const vcl::TRect m = dialog->GetShadowMargins();
  EXPECT_EQ(dialog->CloseButton.Rect.right,
            dialog->FrameImage()->Width() - manager->SkinData()->BiRight - m.right - dialog->WndBorderWidth(true))
      << "the buttons follow the new width";
  // Activation chooses the border image.
  SendMessageA(wnd, WM_NCACTIVATE, FALSE, 0);
  EXPECT_FALSE(dialog->Active);
  EXPECT_EQ(dialog->BorderForm->BorderImage, manager->ShadowInactive.get());
  SendMessageA(wnd, WM_NCACTIVATE, TRUE, 0);
  EXPECT_EQ(dialog->BorderForm->BorderImage, manager->ShadowActive.get());
  // Maximised and restored, the border stays around it; the restore picture takes the maximise
  // button's place.
  ShowWindow(wnd, SW_SHOWMAXIMIZED);
  ASSERT_TRUE(IsZoomed(wnd));
  ExpectBorderAroundDialog(dialog, "maximised");
  EXPECT_EQ(dialog->BorderForm->HitTest(vcl::TPoint{Centre(dialog, dialog->MaxButton.Rect).x,
                                                    Centre(dialog, dialog->MaxButton.Rect).y}),
            HTMAXBUTTON);
  ShowWindow(wnd, SW_RESTORE);
  ASSERT_FALSE(IsZoomed(wnd));
  ExpectBorderAroundDialog(dialog, "restored");
  // Hidden, the dialog shows no border; shown again, the border comes back around it.
  ShowWindow(wnd, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(BorderWnd(dialog)));
  ShowWindow(wnd, SW_SHOWNA);
  UpdateWindow(wnd);
  ExpectBorderAroundDialog(dialog, "shown again");
}

TEST_F(DialogBorder, AnimatedShowFadesInThePictureWhereTheBorderThenShowsIt) {
  TacDialogShow* show = manager->AnimEffects()->DialogShow();
  show->Active = true;
  show->Time = 24;
  show->Mode = atFading;
  RECT overlay{};
  int width = 0, height = 0, cornerAlpha = -1, frameAlpha = -1;
  AnimOverlayObserver = [&](const TAnimOverlayUpdate& update) {
    if (update.Overlay) GetWindowRect(update.Overlay, &overlay);
    width = update.Bitmap->Width();
    height = update.Bitmap->Height();
    GdiFlush();
    auto alpha = [&](int x, int y) { return static_cast<const uint8_t*>(update.Bitmap->ScanLine(y))[4 * x + 3]; };
    cornerAlpha = alpha(0, 0);
    frameAlpha = alpha(width / 2, height / 2);
  };
  TacDialogWnd* dialog = NewDialog(kFrame | WS_THICKFRAME);
  AnimOverlayObserver = nullptr;
  show->Active = false;
  ASSERT_NE(dialog->BorderForm, nullptr);
  ASSERT_GT(width, 0) << "the show was not animated";
  // The overlay lies where the border window then lies, and shows its picture with the shadow.
  const vcl::TPoint origin = dialog->FrameOrigin();
  EXPECT_EQ(overlay.left, origin.x);
  EXPECT_EQ(overlay.top, origin.y);
  EXPECT_EQ(width, dialog->FrameImage()->Width());
  EXPECT_EQ(height, dialog->FrameImage()->Height());
  EXPECT_EQ(cornerAlpha, 0) << "the outer corner of the shadow stays clear";
  EXPECT_EQ(frameAlpha, 255);
  ExpectBorderAroundDialog(dialog, "after the show");
  EXPECT_FALSE(AnimationInProgress);
}

// Whether the window was layered while its own procedure handled its last show.
int layeredAtShow = -1;
LRESULT CALLBACK NoteLayeredAtShow(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SHOWWINDOW && wParam) layeredAtShow = (GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
  return DefWindowProcA(wnd, message, wParam, lParam);
}

TEST_F(DialogBorder, AComposingDesktopHandsTheShowOverLayeredAndOnlyThatLayerGoesAgain) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = NoteLayeredAtShow;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "MergeonLayerNotingDialog";
  RegisterClassA(&wc);
  const struct {
    const char* name;
    bool composing, layeredBefore, layeredAtShow;
  } cases[] = {
      {"composing", true, false, true},
      {"composing, layered by its own code", true, true, true},
      {"not composing", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreadHookProcs.CompositionEnabled = c.composing ? +[] { return true; } : +[] { return false; };
    HWND wnd = CreateWindowExA(c.layeredBefore ? WS_EX_LAYERED : 0, wc.lpszClassName, "Layered at show", kFrame, 120,
                               100, 320, 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wnd, nullptr);
    windows.push_back(wnd);
    adapters.emplace_back(dialog_frame_fixture::NewDialogFrameAdapter(wnd, manager.get()));
    layeredAtShow = -1;
    ShowWindow(wnd, SW_SHOWNA);
    EXPECT_EQ(layeredAtShow, int(c.layeredAtShow));
    EXPECT_EQ((GetWindowLongA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, c.layeredBefore);
  }
}

TEST_F(DialogBorder, TheBorderShowingLeavesTheKeyboardFocusWhereTheUserHasIt) {
  // The user types into a window of their own while a dialog appears beside it, not activated.
  HWND typing = CreateWindowExA(0, "EDIT", "", WS_POPUP | WS_BORDER | WS_VISIBLE, 500, 100, 200, 60, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(typing, nullptr);
  windows.push_back(typing);
  SetActiveWindow(typing);
  SetFocus(typing);
  ASSERT_EQ(GetFocus(), typing);
  TacDialogWnd* dialog = NewDialog(kFrame);
  ASSERT_NE(dialog->BorderForm, nullptr);
  EXPECT_TRUE(IsWindowVisible(BorderWnd(dialog)));
  EXPECT_EQ(GetFocus(), typing);
  // Hidden and shown again, its border window shows anew.
  ShowWindow(dialog->Wnd, SW_HIDE);
  ShowWindow(dialog->Wnd, SW_SHOWNA);
  UpdateWindow(dialog->Wnd);
  ASSERT_NE(dialog->BorderForm, nullptr);
  EXPECT_TRUE(IsWindowVisible(BorderWnd(dialog)));
  EXPECT_EQ(GetFocus(), typing);
}

TEST_F(DialogBorder, TurningTheExtendedBordersOffGivesTheWindowItsWholeFrameBack) {
  TacDialogWnd* dialog = NewDialog(kFrame | WS_THICKFRAME);
  ASSERT_NE(dialog->BorderForm, nullptr);
  const RECT window = WindowBox(dialog->Wnd);
  manager->SetExtendedBorders(false);
  SendMessageA(dialog->Wnd, SM_ALPHACMD, MAKEWPARAM(0, cmdSkinSet), LPARAM(manager.get()));
  EXPECT_EQ(dialog->BorderForm, nullptr);
  EXPECT_EQ(dialog->GetShadowMargins().left, 0);
  UpdateWindow(dialog->Wnd);
  dialog->RenderFrameCache();
  vcl::TBitmap* image = dialog->FrameImage();
  EXPECT_EQ(image->Width(), window.right - window.left);
  EXPECT_EQ(image->Height(), window.bottom - window.top);
  // The region is the whole window again (less the skin's corner cut-outs).
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  RECT shown{};
  if (GetWindowRgn(dialog->Wnd, region) != ERROR) GetRgnBox(region, &shown);
  DeleteObject(region);
  EXPECT_EQ(shown.top, 0);
  EXPECT_EQ(shown.bottom, window.bottom - window.top);
}

// A skin's extended-border picture: two frames (inactive, active) of an opaque ring of the
// colour, `ring` pixels wide, around a see-through centre.
void AddBorderPicture(TsSkinManager* manager, uint32_t colour, int ring) {
  const int size = 64;
  auto image = std::shared_ptr<vcl::TBitmap>(CreateBmp32(2 * size, size).release());
  GdiFlush();
  for (int y = 0; y < size; ++y) {
    auto* row = static_cast<uint32_t*>(image->ScanLine(y));
    for (int x = 0; x < 2 * size; ++x) {
      const int fx = x % size;
      const bool onRing = fx < ring || fx >= size - ring || y < ring || y >= size - ring;
      row[x] = onRing ? (0xFF000000u | colour) : 0;
    }
  }
  TsMaskData mask;
  mask.Image = image;
  mask.SectionName = "GLOBALINFO";
  mask.PropertyName = "EXBORDER";
  mask.ImageRect = vcl::TRect{0, 0, 2 * size, size};
  mask.ImageCount = 2;
  mask.WL = mask.WT = mask.WR = mask.WB = int16_t(ring);
  mask.Manager = manager;
  manager->Masks.push_back(mask);
  manager->CommonIndexes.ExBorderMask = int16_t(manager->Masks.size() - 1);
}

TEST_F(DialogBorder, CentredTitleIsDrawnFromTheBorderImage) {
  TsSkinData* data = manager->SkinData();
  const uint32_t ringColour = 0x1EC81E;  // a green no part of the skin has
  const int ring = 24;
  AddBorderPicture(manager.get(), ringColour, ring);
  struct Case {
    const char* name;
    int16_t mode, centreOffset;
  };
  const Case cases[] = {{"title over the frame", 0, 0}, {"centred title", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    data->BorderMode = c.mode;
    data->CenterOffset = c.centreOffset;
    manager->PrepareShadowImages();
    TacDialogWnd* dialog = NewDialog(kFrame | WS_THICKFRAME);
    ASSERT_NE(dialog->BorderForm, nullptr);
    const bool centred = c.mode == 1;
    EXPECT_EQ(dialog->CenterMode(), centred);
    vcl::TBitmap* image = dialog->FrameImage();
    const vcl::TRect m = dialog->GetShadowMargins();
    GdiFlush();
    auto pixel = [&](int x, int y) { return static_cast<const uint32_t*>(image->ScanLine(y))[x]; };
    // Centred, the border picture draws the frame and the title band; the client area keeps the
    // dialog's own background where the picture is see-through.
    const uint32_t leftBorder = pixel(m.left + 1, image->Height() / 2);
    const uint32_t title = pixel(image->Width() / 2, m.top + 2);
    EXPECT_EQ(leftBorder == (0xFF000000u | ringColour), centred) << std::hex << leftBorder;
    EXPECT_EQ(title == (0xFF000000u | ringColour), centred) << std::hex << title;
    const uint32_t client = pixel(dialog->ClientOffsetX() + 40, dialog->ClientOffsetY() + 40);
    EXPECT_EQ(client >> 24, 255u) << "the client area is opaque";
    EXPECT_NE(client & 0xFFFFFF, ringColour) << "the client area shows the dialog's background";
    // The title's buttons and icon move down by the skin's offset in the centred mode.
    const int height = dialog->CloseButton.Rect.bottom - dialog->CloseButton.Rect.top;
    if (!dialog->CloseButton.BigIcon || data->BiVAlign != 1) {
      EXPECT_EQ(dialog->CloseButton.Rect.top,
                (dialog->CaptionHeight(true) - height) / 2 + m.top + c.centreOffset);
    }
    const int iconHeight = GetSystemMetrics(SM_CYSMICON);
    EXPECT_EQ(dialog->TitleIconRect().top, (dialog->CaptionHeight(true) - iconHeight) / 2 + m.top + c.centreOffset);
    ShowWindow(dialog->Wnd, SW_HIDE);
  }
  data->BorderMode = 0;
  data->CenterOffset = 0;
}

}  // namespace dialog_border_test
