// The image library's parameters preview dialog, shown through its real entry
// (TImageIO::DoPreviews) with every page and the "Apply" button, full and simplified, walked by
// the display's keys alone (keyboard_walk.h): each page in turn, reached by Ctrl+Tab, has its
// stops walked by Tab and Shift+Tab, its values stepped by their keys (its colour fields open the
// palette dialog or the colour chooser, walked by an arrow and Enter) and its access keys
// checked; then every page is turned by Ctrl+Tab and Ctrl+Shift+Tab, and Escape closes the
// dialog. The dialog's modal loop runs on the test's thread as a program's would; the walk gives
// its keys from a thread of its own. Under the desktop the run gives (tools/x11-test).
#include <gtest/gtest.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/base/startup.h"
#include "imaging/dialogs/io_previews.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/file_formats.h"
#include "tests/support/desktop_session.h"
#include "tests/support/display_input.h"
#include "tests/support/keyboard_walk.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/timer.h"

namespace {

using imaging::TIEBitmap;
using imaging::TImageIO;

constexpr int32_t kEveryPage = imaging::ieDialogPageJPEG | imaging::ieDialogPageTIFF | imaging::ieDialogPageGIF |
                               imaging::ieDialogPageBMP | imaging::ieDialogPagePCX | imaging::ieDialogPagePNG |
                               imaging::ieDialogPageTGA | imaging::ieDialogPageJPEG2000;

struct TPreviewWalkCase {
  const char* name;
  bool simplified;
};

// The walk, run on a thread of its own while the dialog's modal loop holds the test's thread.
struct TDialogWalk {
  DWORD dialogThread = 0;
  std::string name;
  std::atomic<HWND> dialog{nullptr};
  std::atomic<bool> done{false};

  static BOOL CALLBACK FindDialog(HWND wnd, LPARAM param) {
    auto* self = reinterpret_cast<TDialogWalk*>(param);
    if (!IsWindowVisible(wnd) || keyboard_walk::ReadControl(wnd).cls != "TfIOPreviews") return TRUE;
    self->dialog = wnd;
    return FALSE;
  }

  static HWND PagesOf(HWND dialog) {
    for (const keyboard_walk::TControl& stop : keyboard_walk::FocusableInVisualOrder(dialog))
      if (keyboard_walk::KindOf(stop) == keyboard_walk::TKind::Pages) return stop.wnd;
    return nullptr;
  }

  void Run() {
    screen_test::PumpUntil(
        [&] {
          EnumThreadWindows(dialogThread, FindDialog, LPARAM(this));
          return dialog.load() != nullptr;
        },
        30000);
    const HWND wnd = dialog;
    if (!wnd) {
      ADD_FAILURE() << name << ": the dialog never showed";
      return;
    }
    if (!screen_test::PumpUntil([&] { return GetForegroundWindow() == wnd && keyboard_walk::KeysOnProgramOf(wnd); }, 10000))
      ADD_FAILURE() << name << ": the dialog never had the display's keys";
    HDC screen = GetDC(nullptr);
    keyboard_walk::TWalk walk(wnd, name, GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    const HWND pages = PagesOf(wnd);
    const int count = pages ? int(SendMessageA(pages, TCM_GETITEMCOUNT, 0, 0)) : 1;
    for (int page = 0; page < count; ++page) {
      walk.Retarget(wnd, name + " page " + std::to_string(page));
      walk.TabRound();
      walk.StepValues();
      walk.AccessKeys();
      if (page + 1 == count || !pages) break;
      // Ctrl+Tab turns the pages from a control on them.
      if (!keyboard_walk::TabToControl(wnd, pages)) ADD_FAILURE() << name << ": Tab never reached the pages";
      const int was = int(SendMessageA(pages, TCM_GETCURSEL, 0, 0));
      display_input::PressKey("ctrl+Tab");
      if (!screen_test::PumpUntil([&] { return int(SendMessageA(pages, TCM_GETCURSEL, 0, 0)) != was; }, 5000)) {
        ADD_FAILURE() << name << ": Ctrl+Tab did not turn page " << was;
        break;
      }
    }
    walk.Retarget(wnd, name);
    walk.TurnPages();
    display_input::PressKey("Escape");
    if (!screen_test::PumpUntil([&] { return !IsWindowVisible(wnd); }, 10000)) ADD_FAILURE() << name << ": Escape did not close the dialog";
  }

  static DWORD WINAPI Thread(void* param) {
    auto* self = static_cast<TDialogWalk*>(param);
    self->Run();
    self->done = true;
    return 0;
  }
};

class DesktopPreviewWalk : public ::testing::TestWithParam<TPreviewWalkCase> {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_EQ(desktop_session::WindowManagerMissing(), "");
    ASSERT_TRUE(display_input::Available()) << "xdotool is missing";
    // Started as a program starts the library: its words (the captions with their access keys)
    // come with it.
    imaging::IEStaticInitialize();
    started = true;
    imaging::ImageIOStaticInit();
    imaging::RegisterPreviewsDialog();
    picture = std::make_unique<TIEBitmap>(48, 32, imaging::ie24RGB);
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 48; ++x)
        picture->SetPixel24(x, y, imaging::TRGB{uint8_t(x * 5), uint8_t(y * 7), uint8_t(x ^ y)});
    io = TImageIO::CreateFromBitmap(picture.get());
  }

  void TearDown() override {
    io.reset();
    picture.reset();
    if (started) imaging::IEStaticFinalize();
  }

  bool started = false;
  std::unique_ptr<TIEBitmap> picture;
  std::unique_ptr<TImageIO> io;
};

TEST_P(DesktopPreviewWalk, EveryPageByKeys) {
  io->SetSimplifiedParamsDialogs(GetParam().simplified);
  io->SetPreviewsParams(imaging::ioppApplyButton);
  TDialogWalk walk;
  walk.dialogThread = GetCurrentThreadId();
  walk.name = std::string("previews (") + GetParam().name + ")";
  HANDLE thread = CreateThread(nullptr, 0, TDialogWalk::Thread, &walk, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // A dialog the walk leaves open is closed once the walk has ended, so that the case ends.
  vcl::TTimer closer(nullptr);
  closer.SetInterval(200);
  closer.OnTimer = [&](vcl::TObject*) {
    if (walk.done && walk.dialog.load() && IsWindowVisible(walk.dialog)) PostMessageA(walk.dialog, WM_CLOSE, 0, 0);
  };
  io->DoPreviews(kEveryPage);
  screen_test::PumpUntil([&] { return walk.done.load(); }, 600000);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

const TPreviewWalkCase kPreviewWalkCases[] = {
    {"Full", false},
    {"Simplified", true},
};

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopPreviewWalk, ::testing::ValuesIn(kPreviewWalkCases),
                         [](const ::testing::TestParamInfo<TPreviewWalkCase>& info) { return std::string(info.param.name); });

}  // namespace
