// The three slot palettes open together, at the screen's dpi (96 in the plain run, 120 to 288 on
// the desktops tests/CMakeLists.txt lists), in the window as the first start sizes it: every
// enabled control each palette shows lies inside the view's client and is the one a click at its
// centre reaches, and the opacity bar's thumb is drawn across its track. On a screen smaller than
// the scaled form the palettes, each clamped alone from its scaled place, lay on each other (the
// mask palette over the overlay's modes and buttons), and from 240 dpi on the bar's thumb, 23
// pixels long at any dpi, stood above its track.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_fit.h"
#include "vcl/controls/application.h"

using namespace app_test;
using desktop_session::RectText;

namespace {

int ScreenDpiOfDisplay() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

RECT ScreenClientRect(HWND wnd) {
  RECT rect{};
  GetClientRect(wnd, &rect);
  MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The control's rectangle on the screen: a graphic control's lies in its parent's client.
RECT ScreenRectOf(vcl::TControl* control) {
  RECT rect{};
  if (auto* windowed = dynamic_cast<vcl::TWinControl*>(control)) {
    GetWindowRect(windowed->Handle(), &rect);
    return rect;
  }
  const vcl::TRect bounds = control->BoundsRect();
  rect = RECT{bounds.left, bounds.top, bounds.right, bounds.bottom};
  MapWindowPoints(control->Parent()->Handle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Every control the user sees shown and enabled below `parent`, parents before their children.
void ShownControls(vcl::TWinControl* parent, std::vector<vcl::TControl*>& found) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (!control->Visible() || !control->Enabled()) continue;
    found.push_back(control);
    if (auto* windowed = dynamic_cast<vcl::TWinControl*>(control)) ShownControls(windowed, found);
  }
}

// The window a click on the control reaches: its own, or for a graphic control its parent's.
bool ReachedBy(HWND answered, vcl::TControl* control) {
  auto* windowed = dynamic_cast<vcl::TWinControl*>(control);
  const HWND own = windowed ? windowed->Handle() : control->Parent()->Handle();
  return answered == own || IsChild(own, answered);
}

class ScreenDpiPalettes : public ScreenMainFormTest {
 protected:
  void SetUp() override {
    ScreenMainFormTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    dpi = ScreenDpiOfDisplay();
    screen_test::WaitUntilDrawnOnDisplay();
  }

  std::string Name(const std::string& what) const {
    RECT work = screen_test::PrimaryWorkArea();
    return "palettes-dpi" + std::to_string(dpi) + "-" + std::to_string(work.right) + "x" +
           std::to_string(work.bottom) + "-" + what;
  }

  // Every fault of reach: a control outside the view's client or covered where it is clicked.
  std::vector<std::string> ReachFaults() {
    std::vector<std::string> faults;
    const RECT view = ScreenClientRect(form->ImageView1->Handle());
    for (vcl::TWinControl* palette : {static_cast<vcl::TWinControl*>(form->BaseEditPanel),
                                      static_cast<vcl::TWinControl*>(form->OverlayEditPanel),
                                      static_cast<vcl::TWinControl*>(form->MaskEditPanel)}) {
      std::vector<vcl::TControl*> controls{palette};
      ShownControls(palette, controls);
      for (vcl::TControl* control : controls) {
        const RECT place = ScreenRectOf(control);
        const std::string name = palette->Name() + "." + (control->Name().empty() ? control->ClassName() : control->Name());
        if (!desktop_session::RectInside(place, view))
          faults.push_back(name + " at " + RectText(place) + " outside the view's client " + RectText(view));
        const POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
        const HWND answered = WindowFromPoint(centre);
        if (!ReachedBy(answered, control)) {
          vcl::TControl* other = vcl::FindControl(answered);
          faults.push_back(name + " at " + RectText(place) + ": a click at its centre reaches " +
                           (other ? other->Name() + " (" + other->ClassName() + ")" : std::string("another window")));
        }
      }
    }
    return faults;
  }

  int dpi = 96;
};

std::string Listed(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += "\n  " + fault;
  return text;
}

}  // namespace

// Opened in the slots' order, as a user goes down the column, and again in the reverse order; and
// after the window was made smaller and as large again.
TEST_F(ScreenDpiPalettes, EveryControlOfTheOpenPalettesIsInsideTheViewAndReachedWhereItIsClicked) {
  struct TOrder {
    const char* name;
    std::vector<void (app::TForm1::*)(vcl::TObject*)> opens;
  };
  const TOrder orders[] = {
      {"down", {&app::TForm1::BaseEditBtnClick, &app::TForm1::OverlayEditBtnClick, &app::TForm1::MaskEditBtnClick}},
      {"up", {&app::TForm1::MaskEditBtnClick, &app::TForm1::OverlayEditBtnClick, &app::TForm1::BaseEditBtnClick}}};
  for (const TOrder& order : orders) {
    SCOPED_TRACE(order.name);
    form->MergeImgClick(form->MergeImg);
    for (auto open : order.opens) {
      (form->*open)(form);
      vcl::Application->ProcessMessages();
    }
    screen_test::WaitUntilDrawnOnDisplay();
    const std::vector<std::string> faults = ReachFaults();
    EXPECT_TRUE(faults.empty()) << faults.size() << " of the palettes' controls out of reach:" << Listed(faults);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), Name(order.name)), 0);
  }
  // Made shorter and as tall again: the palettes move with the view. Shorter by a quarter of the
  // view, or less where that leaves no room for the tallest palette.
  const RECT start = [this] {
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    return r;
  }();
  form->Constraints()->SetMinHeight(0);
  form->Constraints()->SetMinWidth(0);
  const int viewHeight = form->ImageView1->ClientHeight();
  const int tallest = std::max({form->BaseEditPanel->Height(), form->OverlayEditPanel->Height(), form->MaskEditPanel->Height()});
  const int lessHeight = std::max(0, std::min(viewHeight / 4, viewHeight - tallest));
  for (const bool smaller : {true, false}) {
    SCOPED_TRACE(smaller ? "shorter" : "as tall again");
    const int width = start.right - start.left;
    const int height = start.bottom - start.top - (smaller ? lessHeight : 0);
    form->SetBounds(start.left, start.top, width, height);
    vcl::Application->ProcessMessages();
    screen_test::WaitUntilDrawnOnDisplay();
    const std::vector<std::string> faults = ReachFaults();
    EXPECT_TRUE(faults.empty()) << faults.size() << " out of reach:" << Listed(faults);
  }
}

// The bar's thumb, on the screen: where the bar with the thumb at one end differs from the bar
// with it at the other end, in the thumb's columns, reaches across the rows of the track.
TEST_F(ScreenDpiPalettes, TheOpacityBarsThumbLiesAcrossItsTrack) {
  form->OverlayEditBtnClick(form->OverlayEditBtn);
  vcl::Application->ProcessMessages();
  skin::TsTrackBar* bar = form->OpacityBar;
  ASSERT_TRUE(IsWindowVisible(bar->Handle()));
  const HWND wnd = bar->Handle();
  auto capture = [&](int position) {
    SendMessageA(wnd, TBM_SETPOS, TRUE, position);
    bar->Repaint();
    screen_test::WaitUntilDrawnOnDisplay();
    return screen_test::CaptureDisplayClient(wnd);
  };
  RECT thumb{};
  const screen_test::Capture atEnd = capture(255);
  SendMessageA(wnd, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  const screen_test::Capture atStart = capture(0);
  capture(255);
  ASSERT_FALSE(atEnd.Empty());
  ASSERT_EQ(atEnd.width, atStart.width);
  screen_test::SaveCapture(atEnd, Name("opacity-bar"));
  // The rows the thumb's columns change in, and the rows the track is drawn in: those that
  // differ from the bar's background at the bar's horizontal middle with the thumb away.
  int thumbTop = atEnd.height, thumbBottom = -1;
  for (int y = 0; y < atEnd.height; ++y)
    for (int x = std::max<int>(0, thumb.left); x < std::min<int>(atEnd.width, thumb.right); ++x)
      if (atEnd.pixels[size_t(y) * atEnd.width + x] != atStart.pixels[size_t(y) * atStart.width + x]) {
        thumbTop = std::min(thumbTop, y);
        thumbBottom = std::max(thumbBottom, y);
      }
  ASSERT_GE(thumbBottom, thumbTop) << "no thumb drawn in " << RectText(thumb);
  const int middle = atStart.width / 2;
  const uint32_t background = atStart.pixels[size_t(1) * atStart.width + middle];
  int trackTop = atStart.height, trackBottom = -1;
  for (int y = 2; y < atStart.height - 2; ++y)
    if (atStart.pixels[size_t(y) * atStart.width + middle] != background) {
      trackTop = std::min(trackTop, y);
      trackBottom = std::max(trackBottom, y);
    }
  ASSERT_GE(trackBottom, trackTop) << "no track drawn at the bar's middle";
  EXPECT_LE(thumbTop, trackTop) << "the thumb (rows " << thumbTop << "-" << thumbBottom << ") starts below the track (rows "
                                << trackTop << "-" << trackBottom << ")";
  EXPECT_GE(thumbBottom, trackBottom) << "the thumb (rows " << thumbTop << "-" << thumbBottom
                                      << ") ends above the track (rows " << trackTop << "-" << trackBottom << ")";
  // Drawn inside the platform's rectangle for it, which takes the clicks.
  EXPECT_GE(thumbTop, thumb.top);
  EXPECT_LE(thumbBottom, thumb.bottom - 1);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle()), 0);
}
