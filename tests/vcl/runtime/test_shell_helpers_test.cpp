// The test helpers that run shell commands and keep temporary folders: a command's output and
// status come back with nothing left for the end of the run, and a folder goes with its content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"

namespace {

bool PathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(TestShellHelpers, ACommandGivesItsOutputAndStatusAndLeavesNoFolderForTheEnd) {
  const size_t listed = test_files::TempDirsToRemove();
  std::string output;
  EXPECT_EQ(test_files::RunShell("echo out; echo err >&2; exit 3", &output), 3);
  EXPECT_EQ(output, "out\nerr\n");
  EXPECT_EQ(test_files::RunShell("true"), 0);
  EXPECT_TRUE(test_files::HaveTool("sh"));
  EXPECT_EQ(test_files::TempDirsToRemove(), listed);
}

TEST(TestShellHelpers, AFolderGoesWithEverythingInIt) {
  std::string path;
  {
    TestTempFolder folder;
    path = folder.UnixPath();
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(test_files::RunShell("mkdir -p '" + path + "/a/b' && echo x > '" + path + "/a/b/f'"), 0);
  }
  EXPECT_FALSE(PathExists(path));
}
