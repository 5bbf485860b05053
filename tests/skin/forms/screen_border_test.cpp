// The extended border as the X display shows it: the border window lies below its form on the
// display too, so the form's client area shows over the border after the form is shown, after
// a click on it and after a click brings it back in front of another window; and the title
// buttons the border draws stay in sight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/layered_windows.h"
#include "skin/forms/border_form.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/image_on_display.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace skin;
using namespace provider_test;

namespace {

// The form paints its client area in this colour; nothing of the skin has it.
const vcl::TColor kBorderTestClientColour = vcl::TColor(0xFF00FF);
const uint32_t kBorderTestClientRgb = 0xFF00FF;
// The window put in front of the form: a colour of its own too.
const vcl::TColor kBorderTestCoverColour = vcl::TColor(0x00C000);

// Counts the times the border window changes its place in the platform's stack while it lives:
// a border that fought the display for its place would restack again and again.
class BorderRestackCounter {
 public:
  explicit BorderRestackCounter(HWND border) {
    border_ = border;
    restacks_ = 0;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &BorderRestackCounter::Hook, nullptr, GetCurrentThreadId());
  }
  ~BorderRestackCounter() {
    if (hook_) UnhookWindowsHookEx(hook_);
    border_ = nullptr;
  }
  BorderRestackCounter(const BorderRestackCounter&) = delete;
  BorderRestackCounter& operator=(const BorderRestackCounter&) = delete;
  int Restacks() const { return restacks_; }
  void Reset() { restacks_ = 0; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->hwnd == border_ && sent->message == WM_WINDOWPOSCHANGED) {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
      if (!(pos->flags & SWP_NOZORDER)) ++restacks_;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static inline HWND border_ = nullptr;
  static inline int restacks_ = 0;
  HHOOK hook_ = nullptr;
};

class ScreenBorderForm : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
    if (!CanUseLayeredWindows()) GTEST_SKIP() << "no layered windows";
    manager->SetExtendedBorders(true);
    // The cursor stays off the form, so that no title button turns hot and fades in.
    screen_test::MovePointerAway();
  }
  void TearDown() override {
    if (!manager) return;
    forms.clear();
    manager->SetExtendedBorders(false);
    ProviderTest::TearDown();
  }

  // A shown skinned form with its extended border, its client area painted in the test colour.
  vcl::TForm* NewPaintedForm() {
    vcl::TForm* form = NewSkinnedForm(360, 260);
    form->SetBounds(140, 120, 360, 260);
    form->OnPaint = [form](vcl::TObject*) {
      RECT client{};
      GetClientRect(form->Handle(), &client);
      PaintSolidRect(form->Canvas()->Handle(), vcl::TRect{0, 0, client.right, client.bottom}, kBorderTestClientColour);
    };
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    return form;
  }

  static RECT ClientOnScreen(vcl::TForm* form) {
    RECT client{};
    GetClientRect(form->Handle(), &client);
    MapWindowPoints(form->Handle(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
  }

  // The share of a title button's pixels that the display shows as the frame image has them.
  static double ShareOfButtonOnDisplay(vcl::TForm* form, const RECT& button, const std::string& shotName) {
    TsSkinProvider* provider = TsSkinProvider::FromForm(form);
    TacBorderForm* border = provider->BorderForm();
    if (!border) return 0.0;
    RECT box{};
    GetWindowRect(border->Handle(), &box);
    return screen_test::ShareOfOpaqueImageShown(provider->SkinData()->CacheBitmap.get(), button, {box.left, box.top},
                                                shotName);
  }

  // What the display shows of the form's client area: the form's own colour, never the border.
  static void ExpectClientInSightOverTheBorder(vcl::TForm* form, const std::string& shotName) {
    SCOPED_TRACE(shotName);
    const RECT client = ClientOnScreen(form);
    const screen_test::Capture shown = screen_test::CaptureDisplay(client);
    screen_test::SaveCapture(screen_test::CaptureDisplayWindow(TsSkinProvider::FromForm(form)->BorderForm()->Handle()),
                             shotName);
    ASSERT_FALSE(shown.Empty()) << "the display could not be read";
    EXPECT_GT(shown.ShareOf(kBorderTestClientRgb, client), 0.98) << "the client area shows over the border";
  }
  // What the display shows of the close and maximise buttons: the border's picture.
  static void ExpectTitleButtonsInSight(vcl::TForm* form, const std::string& shotName) {
    SCOPED_TRACE(shotName);
    TsSkinProvider* provider = TsSkinProvider::FromForm(form);
    provider->LayoutTitleButtons();
    EXPECT_GT(ShareOfButtonOnDisplay(form, provider->ButtonClose.Rect, shotName + "-close"), 0.9);
    EXPECT_GT(ShareOfButtonOnDisplay(form, provider->ButtonMax.Rect, shotName + "-max"), 0.9);
  }

  // Shows a window of another colour in front of the form, over its title buttons and a part of
  // its client area, then clicks on what stays in sight of the form.
  void CoverThenClickTheForm(vcl::TForm* form, std::unique_ptr<vcl::TForm>& cover) {
    RECT frame{};
    GetWindowRect(form->Handle(), &frame);
    cover = std::make_unique<vcl::TForm>(nullptr);
    cover->SetTag(kAuxiliaryTag);
    cover->SetBorderStyle(vcl::bsNone);
    cover->SetColor(kBorderTestCoverColour);
    cover->SetBounds(frame.left + (frame.right - frame.left) / 2, frame.top - 40, 400, 160);
    cover->Show();
    SetForegroundWindow(cover->Handle());
    screen_test::WaitUntilDisplayStill(cover->Handle());
    const RECT client = ClientOnScreen(form);
    ASSERT_LT(screen_test::CaptureDisplay(client).ShareOf(kBorderTestClientRgb, client), 0.9)
        << "the other window covers a part of the form";
    ClickOnScreenAt(client.left + 20, client.bottom - 20);
    EXPECT_EQ(GetForegroundWindow(), form->Handle());
  }

  static void ClickOnScreenAt(int x, int y);

  // The platform's stack holds the border just below its form, as the display does.
  // The display's driver restacks asynchronously, so a loaded machine is given time to catch up.
  static void ExpectBorderJustBelowTheForm(vcl::TForm* form, const std::string& what) {
    SCOPED_TRACE(what);
    HWND border = TsSkinProvider::FromForm(form)->BorderForm()->Handle();
    auto visibleBelow = [&] {
      HWND below = GetWindow(form->Handle(), GW_HWNDNEXT);
      while (below && below != border && !IsWindowVisible(below)) below = GetWindow(below, GW_HWNDNEXT);
      return below;
    };
    screen_test::PumpUntil([&] { return visibleBelow() == border; }, 3000);
    EXPECT_EQ(visibleBelow(), border) << "the border lies just below its form in the platform's stack";
  }
  // The screen point of the centre of a title button.
  static POINT ButtonCentreOnScreen(vcl::TForm* form, const RECT& button) {
    RECT box{};
    GetWindowRect(TsSkinProvider::FromForm(form)->BorderForm()->Handle(), &box);
    return POINT{box.left + (button.left + button.right) / 2, box.top + (button.top + button.bottom) / 2};
  }
};

void ScreenBorderForm::ClickOnScreenAt(int x, int y) {
  screen_test::ClickAt({x, y}, 100, 300);
  screen_test::MovePointerAway();
  screen_test::WaitUntilQueueHandled();
}

TEST_F(ScreenBorderForm, ClientAreaShowsOverTheBorderAfterShowAndClicks) {
  vcl::TForm* form = NewPaintedForm();
  ExpectClientInSightOverTheBorder(form, "border-shown");

  // A click on the client area keeps the form in front of its border.
  const RECT client = ClientOnScreen(form);
  ClickOnScreenAt((client.left + client.right) / 2, (client.top + client.bottom) / 2);
  ExpectClientInSightOverTheBorder(form, "border-clicked");

  // A click brings the form back in front of another window, its border right below it.
  std::unique_ptr<vcl::TForm> cover;
  CoverThenClickTheForm(form, cover);
  ExpectClientInSightOverTheBorder(form, "border-in-front-again");
}

TEST_F(ScreenBorderForm, TitleButtonsShowAfterShow) {
  vcl::TForm* form = NewPaintedForm();
  ExpectTitleButtonsInSight(form, "buttons-shown");
}

// A click that brings the form back in front of the window that covered its title brings the
// border (and with it the title and its buttons) in front of that window on the display too.
// The platform's stack ends as the display shows it: form, border, then the other window, and
// the border settles there (a few restacks at the click, none afterwards).
TEST_F(ScreenBorderForm, TitleButtonsShowAfterAClickBringsTheFormInFront) {
  vcl::TForm* form = NewPaintedForm();
  HWND border = TsSkinProvider::FromForm(form)->BorderForm()->Handle();
  BorderRestackCounter counter(border);
  std::unique_ptr<vcl::TForm> cover;
  CoverThenClickTheForm(form, cover);
  screen_test::WaitUntilQueueHandled();
  ExpectTitleButtonsInSight(form, "buttons-in-front-again");
  ExpectBorderJustBelowTheForm(form, "in front again");
  // The display's driver restacks asynchronously: the wait is for that state, and its bound only
  // ends a run where it never comes (a busy machine took more than three seconds).
  auto coverBelow = [&] {
    for (HWND below = GetWindow(border, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
      if (below == cover->Handle()) return true;
    return false;
  };
  screen_test::PumpUntil(coverBelow, 15000);
  EXPECT_TRUE(coverBelow()) << "the other window lies below the border";
  EXPECT_LE(counter.Restacks(), 4);
  counter.Reset();
  // A second with nothing to do: a border that still restacks itself does so within it.
  screen_test::Pump(1000);
  EXPECT_EQ(counter.Restacks(), 0) << "the border keeps its place once the display has caught up";
  ExpectBorderJustBelowTheForm(form, "a second later");
}

// A click on the maximise button and then on the restore button, with the pointer moved there
// as a user moves it (the button turns hot and its glow shows first): the form changes its
// state, its client area shows over the border, and the border stays below it in the
// platform's stack too, though the display reports the pointer on the border where the glow
// and the form's old shape were.
TEST_F(ScreenBorderForm, MaximiseAndRestoreButtonsKeepTheBorderBelowTheForm) {
  vcl::TForm* form = NewPaintedForm();
  TsSkinProvider* provider = TsSkinProvider::FromForm(form);
  BorderRestackCounter counter(provider->BorderForm()->Handle());
  for (bool maximised : {true, false}) {
    const std::string what = maximised ? "maximised" : "restored";
    provider->LayoutTitleButtons();
    const POINT button = ButtonCentreOnScreen(form, provider->ButtonMax.Rect);
    SetCursorPos(button.x, button.y);
    screen_test::WaitUntilQueueHandled();
    screen_test::PressAndReleaseLeft();
    // Until the window has its new size and the display shows its client area: on a busy
    // machine the server can take longer than any fixed pause.
    screen_test::PumpUntil(
        [&] {
          if ((IsZoomed(form->Handle()) != 0) != maximised) return false;
          const RECT client = ClientOnScreen(form);
          const screen_test::Capture shown = screen_test::CaptureDisplay(client);
          return !shown.Empty() && shown.ShareOf(kBorderTestClientRgb, client) > 0.98;
        },
        5000);
    EXPECT_EQ(IsZoomed(form->Handle()) != 0, maximised) << what;
    ExpectBorderJustBelowTheForm(form, what);
    ExpectClientInSightOverTheBorder(form, "border-" + what);
  }
  counter.Reset();
  // A second with nothing to do: a border that still restacks itself does so within it.
  screen_test::Pump(1000);
  EXPECT_EQ(counter.Restacks(), 0) << "the border keeps its place once the display has caught up";
  screen_test::MovePointerAway();
}

}  // namespace
