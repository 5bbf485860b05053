// A test that fails on purpose, run only by the check that a failed run of a test program with
// an application window ends with a failing exit code (tests/CMakeLists.txt): the whole test run
// counts on that code, and a window torn down as the program ends once turned it into success.
#include <gtest/gtest.h>

#include <memory>

#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

namespace {

TEST(FailedRun, DISABLED_FailsWithAFormAndTheApplicationWindowAlive) {
  vcl::Application->Handle();
  // Owned by the application: it goes with the application object as the program ends.
  auto* form = new vcl::TForm(vcl::Application);
  form->HandleNeeded();
  ADD_FAILURE() << "this failure must make the program's exit code a failure";
}

}  // namespace
