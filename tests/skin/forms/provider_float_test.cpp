// A skinned form docked in a dock site and dropped away from every site floats as a window of
// its own; its provider hears it float and refreshes the form in the window it has now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "skin/engine/skin_types.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/messages.h"
#include "vcl/controls/window_proc_chain.h"

using namespace skin;
using namespace provider_test;

namespace {

TEST_F(ProviderTest, AFormFloatedOutOfItsDockSiteIsRefreshedInItsOwnWindow) {
  // Made first, so that it goes first: still docked, it would go with its host.
  vcl::TForm* docked = NewSkinnedForm(200, 120, vcl::bsNone);
  vcl::TForm* host = NewSkinnedForm(400, 300);
  auto* site = new vcl::TScrollBox(host);
  site->SetParent(host);
  site->SetBounds(0, 0, 300, 200);
  site->SetDockSite(true);
  host->SetBounds(100, 100, 400, 300);
  ShowForm(host);
  docked->SetDragKind(vcl::dkDock);
  docked->SetParent(site);
  docked->SetBounds(20, 20, 200, 120);
  docked->Show();
  ProcessMessages();
  const HWND dockedWindow = docked->Handle();
  ASSERT_EQ(GetParent(dockedWindow), site->Handle());

  std::vector<std::string> heard;
  vcl::TWindowProcLink link = docked->WindowProc.Install([&](vcl::TMessage& m, const vcl::TWindowProcNext& next) {
    if (m.Msg == vcl::CM_FLOAT) heard.push_back("float");
    if (m.Msg == SM_ALPHACMD && HIWORD(m.WParam) == cmdSkinRefresh && m.LParam == LPARAM(manager))
      heard.push_back(docked->Parent() ? "refresh while docked" : "refresh");
    next(m);
  });
  const vcl::TPoint taken = docked->ClientToScreen(vcl::TPoint{5, 5});
  SetCursorPos(taken.x, taken.y);
  docked->BeginDrag(true);
  // Away from every dock site, right of the host, and released there.
  POINT away{host->Left() + host->Width() + 60, host->Top() + 40};
  ASSERT_TRUE(screen_test::DropDragAt(away));
  ProcessMessages();

  EXPECT_EQ(heard, (std::vector<std::string>{"float", "refresh"}));
  EXPECT_EQ(docked->Parent(), nullptr);
  EXPECT_EQ(docked->HostDockSite(), nullptr);
  ASSERT_TRUE(docked->HandleAllocated());
  EXPECT_NE(docked->Handle(), dockedWindow);
  EXPECT_FALSE(GetWindowLongA(docked->Handle(), GWL_STYLE) & WS_CHILD);
  EXPECT_TRUE(IsWindowVisible(docked->Handle()));
  RECT placed{};
  GetWindowRect(docked->Handle(), &placed);
  EXPECT_EQ(placed.left, away.x - 5);
  EXPECT_EQ(placed.top, away.y - 5);
  SetCursorPos(0, 0);
}

}  // namespace
