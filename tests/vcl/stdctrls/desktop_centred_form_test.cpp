// Forms centred for their user (a message box, a form centred on the screen, one centred on the
// main form) open on the monitor of the form they belong to, wholly inside its work area: on the
// primary, on a monitor right of it and on one left of it, whose coordinates are negative. Run on
// three monitors (tests/CMakeLists.txt): the primary between a smaller one on each side.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/dialog_answerer.h"
#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/dialogs.h"

using namespace vcl;

using desktop_session::RectText;

namespace {

BOOL CALLBACK CollectMonitorRect(HMONITOR, HDC, LPRECT rect, LPARAM list) {
  reinterpret_cast<std::vector<RECT>*>(list)->push_back(*rect);
  return TRUE;
}

bool LiesInside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT WorkAreaOf(HWND wnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoA(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

enum class TCentredKind { MessageBox, ScreenCenter, MainFormCenter };

struct TCentredCase {
  const char* name;
  TCentredKind kind;
  POINT ownerAt;  // the owner's top left corner, on the monitor it names
};

class DesktopCentredForm : public ::testing::TestWithParam<TCentredCase> {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    // The desktop asked for, as the platform sees it: the test means nothing on another.
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitorRect, reinterpret_cast<LPARAM>(&monitors));
    std::vector<std::string> seen;
    for (const RECT& r : monitors) seen.push_back(RectText(r));
    ASSERT_EQ(seen, (std::vector<std::string>{"0,0 - 1280,1024", "-1024,0 - 0,768", "1280,0 - 2304,768"}))
        << "the platform does not see the three monitors asked for";
  }
  void TearDown() override {
    delete owner;
    Application->ProcessMessages();
  }

  // The form the centred one belongs to: the application's main form, on its monitor, active.
  void ShowOwnerAt(POINT at) {
    Application->CreateForm(owner);
    ASSERT_EQ(Application->MainForm(), owner);
    owner->SetCaption("Owner");
    owner->SetBounds(at.x, at.y, 700, 500);
    owner->Show();
    SetForegroundWindow(owner->Handle());
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetActiveWindow() == owner->Handle(); }, 5000));
  }

  // Where the centred form opened.
  RECT OpenCentred(TCentredKind kind) {
    RECT at{};
    if (kind == TCentredKind::MessageBox) {
      DialogAnswerer answerer([&](HWND dialog) {
        GetWindowRect(dialog, &at);
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        return true;
      });
      MessageDlg("Replace the file?", mtConfirmation, {mbYes, mbNo}, 0);
      return at;
    }
    auto centred = std::make_unique<TForm>(owner);
    centred->SetCaption("Centred");
    centred->SetBounds(0, 0, 500, 360);
    centred->SetPosition(kind == TCentredKind::ScreenCenter ? poScreenCenter : poMainFormCenter);
    centred->Show();
    Application->ProcessMessages();
    GetWindowRect(centred->Handle(), &at);
    return at;
  }

  TForm* owner = nullptr;
};

TEST_P(DesktopCentredForm, OpensInsideItsOwnersMonitor) {
  const TCentredCase& c = GetParam();
  ShowOwnerAt(c.ownerAt);
  const RECT work = WorkAreaOf(owner->Handle());
  RECT ownerRect{};
  GetWindowRect(owner->Handle(), &ownerRect);
  ASSERT_TRUE(LiesInside(ownerRect, work)) << "the owner " << RectText(ownerRect) << " is not on one monitor";
  const RECT opened = OpenCentred(c.kind);
  EXPECT_TRUE(LiesInside(opened, work)) << c.name << " opened at " << RectText(opened)
                                    << ", not inside its owner's monitor's work area " << RectText(work);
}

const TCentredCase kCentredCases[] = {
    {"MessageBoxOnThePrimary", TCentredKind::MessageBox, {300, 200}},
    {"MessageBoxOnTheRightMonitor", TCentredKind::MessageBox, {1500, 150}},
    {"MessageBoxOnTheLeftMonitor", TCentredKind::MessageBox, {-900, 150}},
    {"ScreenCentredOnThePrimary", TCentredKind::ScreenCenter, {300, 200}},
    {"ScreenCentredOnTheRightMonitor", TCentredKind::ScreenCenter, {1500, 150}},
    {"ScreenCentredOnTheLeftMonitor", TCentredKind::ScreenCenter, {-900, 150}},
    {"MainFormCentredOnThePrimary", TCentredKind::MainFormCenter, {300, 200}},
    {"MainFormCentredOnTheRightMonitor", TCentredKind::MainFormCenter, {1500, 150}},
    {"MainFormCentredOnTheLeftMonitor", TCentredKind::MainFormCenter, {-900, 150}},
};

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopCentredForm, ::testing::ValuesIn(kCentredCases),
                         [](const ::testing::TestParamInfo<TCentredCase>& info) { return std::string(info.param.name); });

}  // namespace
