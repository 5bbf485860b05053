// The test helpers that run shell commands and keep temporary folders: a command's output and
// status come back with nothing left for the end of the run, and a folder goes with its content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/streams.h"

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

// A Unix path the build or the shell gives, under folders named in Cyrillic and Japanese (a
// checkout there), reaches its file through the platform under a code page that lacks them.
TEST(TestShellHelpers, AUnixPathOfAnyScriptReachesItsFile) {
  TestTempFolder folder;
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82\xD1\x8B";
  const std::string japanese = "\xE7\x94\xBB\xE5\x83\x8F";
  const std::string inner = folder.UnixPath() + "/" + cyrillic + "/" + japanese;
  ASSERT_EQ(test_files::RunShell("mkdir -p '" + inner + "'"), 0);
  test_files::WriteFileBytes(inner + "/skin.asz", test_files::ToBytes("packed"));
  const std::string name = test_files::PlatformPathOf(inner + "/skin.asz");
  EXPECT_EQ(name.rfind("Z:\\tmp\\", 0), 0u) << name;
  vcl::TFileStream stream(name, vcl::fmOpenRead);
  EXPECT_EQ(stream.Size(), 6);
}
