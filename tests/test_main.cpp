// Entry point shared by every test executable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/file_helpers.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  test_files::RemoveTempDirs();
  // Ended here rather than by returning: after a return the platform runs the destructors of
  // static objects only once it has taken the process's libraries down, and one that still calls
  // the platform then (the application object destroys its window) makes the process end with
  // code 0, so a failed run would count as passed. Here they run while the platform is whole.
  std::exit(result);
}
