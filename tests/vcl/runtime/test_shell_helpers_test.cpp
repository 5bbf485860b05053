// The test helpers that run shell commands and keep temporary folders: a command's output and
// status come back with nothing left for the end of the run, and a folder goes with its content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/support/child_test.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

namespace {

bool PathExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

constexpr char kStartFolderVariable[] = "MERGEON_TEST_START_FOLDER";

std::string CurrentFolder() {
  char folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
  return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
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

// A test that leaves the current folder in a folder it removes, as a file dialog and a test's
// folder do, does not hand that to the next test: it starts in the program's own folder, and a
// program it starts is not told to start in a folder that is gone.
TEST(TestStartFolder, ATestStartsWhereTheProgramStartedWhateverTheOneBeforeLeft) {
  const std::string start = CurrentFolder();
  ASSERT_FALSE(start.empty());
  uint32_t exitCode = 1;
  ASSERT_TRUE(test_support::RunOwnTestInChild("TestStartFolderChild.DISABLED_*", {{kStartFolderVariable, start}},
                                              exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(TestStartFolderChild, DISABLED_LeavesARemovedFolderCurrent) {
  TestTempFolder folder;
  ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
  EXPECT_EQ(CurrentFolder(), folder.Path());
}

TEST(TestStartFolderChild, DISABLED_StartsInTheProgramsFolder) {
  EXPECT_EQ(CurrentFolder(), test_support::ChildVariable(kStartFolderVariable));
}

// A case run in a child that fails ends the child with a failing code its parent reads: the C
// library's exit once ended it without telling the platform, and every parent read 0.
TEST(TestChildRun, AFailedCaseEndsTheChildWithAFailingCode) {
  uint32_t exitCode = 0;
  ASSERT_TRUE(test_support::RunOwnTestInChild("TestChildRunChild.DISABLED_FailsOnPurpose", {}, exitCode));
  EXPECT_EQ(exitCode, 1u);
}

TEST(TestChildRunChild, DISABLED_FailsOnPurpose) { ADD_FAILURE() << "fails on purpose: its parent reads the code"; }
