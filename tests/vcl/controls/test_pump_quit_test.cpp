// The tests' own message pumps (the screen tests' waits, the desktop tests' commands run while
// messages are handled) leave a quit message to the program's loop: a main form closed while a
// test waits (the window manager's close, say) posts the quit, and the program must still end.
// Taken and dispatched by a pump, the quit was lost and the program went on.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/support/desktop_session.h"
#include "tests/support/screen_capture.h"
#include "vcl/runtime/win.h"

namespace {

struct TQuitPumpCase {
  const char* name;
  std::function<void()> pump;
};

void PrintTo(const TQuitPumpCase& c, std::ostream* out) { *out << c.name; }

class TestPumpQuit : public ::testing::TestWithParam<TQuitPumpCase> {
 protected:
  void TearDown() override {
    MSG left;
    while (PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) continue;
  }
};

TEST_P(TestPumpQuit, LeavesTheQuitToTheProgramsLoop) {
  PostQuitMessage(7);
  GetParam().pump();
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the pump took the quit";
  EXPECT_EQ(msg.wParam, WPARAM(7));
  // Handed back once: nothing else is left behind.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

const TQuitPumpCase kQuitPumpCases[] = {
    {"PumpForATime", [] { screen_test::Pump(30); }},
    {"PumpUntilAStateHolds", [] { screen_test::PumpUntil([] { return true; }, 5000); }},
    {"PumpUntilTheTimeIsOut", [] { screen_test::PumpUntil([] { return false; }, 30); }},
    {"CommandRunWhileMessagesAreHandled", [] { desktop_session::RunPumping("true"); }},
};

INSTANTIATE_TEST_SUITE_P(Pumps, TestPumpQuit, ::testing::ValuesIn(kQuitPumpCases),
                         [](const ::testing::TestParamInfo<TQuitPumpCase>& info) { return std::string(info.param.name); });

}  // namespace
