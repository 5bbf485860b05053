// A skinned form floated out of its dock site, as the X display shows it: its new window shows
// the skinned frame where it was dropped, as a full repaint of it paints it.
#include <gtest/gtest.h>

#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/forms.h"

using namespace provider_test;

namespace {

class ScreenFloat : public ProviderTest {};

TEST_F(ScreenFloat, AFloatedFormShowsItsSkinnedFrameWhereItWasDropped) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  // Made first, so that it goes first: still docked, it would go with its host.
  vcl::TForm* floated = NewSkinnedForm(240, 150, vcl::bsSizeToolWin);
  floated->SetCaption("Mergeon - floated");
  vcl::TForm* host = NewSkinnedForm(420, 300);
  host->SetCaption("Mergeon - dock site");
  auto* site = new vcl::TScrollBox(host);
  site->SetParent(host);
  site->SetBounds(8, 8, 300, 220);
  site->SetDockSite(true);
  host->SetBounds(60, 60, 420, 300);
  ShowForm(host);
  floated->SetDragKind(vcl::dkDock);
  floated->SetParent(site);
  floated->SetBounds(10, 10, 240, 150);
  floated->Show();
  screen_test::WaitUntilQueueHandled();

  const vcl::TPoint taken = floated->ClientToScreen(vcl::TPoint{30, 30});
  SetCursorPos(taken.x, taken.y);
  floated->BeginDrag(true);
  const POINT away{host->Left() + host->Width() + 80, host->Top() + 60};
  ASSERT_TRUE(screen_test::DropDragAt(away));
  SetCursorPos(0, 0);
  ASSERT_EQ(floated->Parent(), nullptr);
  ASSERT_TRUE(screen_test::PumpUntil([&] { return IsWindowVisible(floated->Handle()) != FALSE; }, 2000));
  screen_test::WaitUntilQueueHandled();
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(floated->Handle(), "floated-form"), 0);
  screen_test::SaveCapture(screen_test::CaptureDisplay(RECT{0, 0, 900, 500}), "floated-form-desktop");
}

}  // namespace
