// The display's own input, when it cannot be given: without xdotool, with xdotool failing (no
// display to give it to), or with a key name the shell would read as more than a name, the test
// that asked fails and says why, and nothing is given.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/display_input.h"

namespace {

// One variable of the process's environment, set for a scope and put back after it.
class DisplayInputEnvironment {
 public:
  DisplayInputEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~DisplayInputEnvironment() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  DisplayInputEnvironment(const DisplayInputEnvironment&) = delete;
  DisplayInputEnvironment& operator=(const DisplayInputEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

bool displayInputGiven = true;

TEST(DisplayInput, WithoutXdotoolFailsTheTestAndSaysSo) {
  DisplayInputEnvironment path("PATH", "/nonexistent");
  EXPECT_FALSE(display_input::Available());
  EXPECT_NONFATAL_FAILURE(displayInputGiven = display_input::MovePointerTo({10, 10}), "xdotool is not on the PATH");
  EXPECT_FALSE(displayInputGiven);
  EXPECT_NONFATAL_FAILURE(displayInputGiven = display_input::PressAndRelease(), "\"mousedown 1 mouseup 1\" was not given");
  EXPECT_FALSE(displayInputGiven);
}

TEST(DisplayInput, WhenXdotoolFailsTheTestFailsWithWhatItSaid) {
  if (!display_input::Available()) GTEST_SKIP() << "needs xdotool";
  DisplayInputEnvironment display("DISPLAY", "");
  EXPECT_NONFATAL_FAILURE(displayInputGiven = display_input::PressKey("Escape"), "Can't open display");
  EXPECT_FALSE(displayInputGiven);
  EXPECT_NONFATAL_FAILURE(displayInputGiven = display_input::ClickAt({10, 10}), "xdotool failed (exit status 1)");
  EXPECT_FALSE(displayInputGiven);
}

TEST(DisplayInput, AKeyNameTheShellWouldReadIsRefusedUnrun) {
  // Without xdotool on the PATH a run would fail otherwise: the refusal comes before any run.
  DisplayInputEnvironment path("PATH", "/nonexistent");
  for (const char* name : {"", "Escape; true", "a b", "$(true)", "'Down'"}) {
    SCOPED_TRACE(name);
    static std::string refused;
    refused = name;
    EXPECT_NONFATAL_FAILURE(displayInputGiven = display_input::PressKey(refused), "that is no key name");
    EXPECT_FALSE(displayInputGiven);
  }
}

}  // namespace
