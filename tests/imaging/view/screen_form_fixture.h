// The base of the views' screen tests: a test runs only where the X11 driver shows its form,
// an exception any handler raised fails it, and its form goes, with the windows' last messages
// handled, before the next test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

namespace screen_test {

class TScreenFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
  }
  void TearDown() override {
    if (!OnScreen()) return;
    form.reset();
    WaitUntilQueueHandled();
    vcl::Application->OnException = nullptr;
    EXPECT_TRUE(errors.empty()) << errors.front();
  }

  std::unique_ptr<vcl::TForm> form;
  std::vector<std::string> errors;
};

}  // namespace screen_test
