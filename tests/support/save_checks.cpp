/*
 * Runs a caller's save in two hard settings and checks the files on disk afterwards. SaveErrorOf
 * turns the save's vcl::Exception into a message to compare. One check fills the disk, first by a
 * file-size limit and then, where mounting is allowed, by a nearly full small file system. The
 * other check saves through symbolic links. Both compare folder listings to show that no extra
 * file was left behind.
 */
#include "tests/support/save_checks.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/support/full_disk.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace test_files {

namespace {

std::string ProgramNameOf(const std::string& unixPath) {
  // For example, "/tmp/x/kept.bin" becomes "Z:\tmp\x\kept.bin".
  std::string name = "Z:" + unixPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The message of the error the save raised ("no error" when it raised none).
std::string SaveErrorOf(const TSaveByName& save, const std::string& name) {
  try {
    save(name);
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace

std::vector<std::string> FolderNames(const std::string& unixFolder) {
  std::vector<std::string> names;
  if (DIR* folder = opendir(unixFolder.c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      // ".filler" is left out because it belongs to the small disk, not to the save.
      if (name != "." && name != ".." && name != ".filler") names.push_back(name);
    }
    closedir(folder);
  }
  // The names are sorted because readdir returns them in no fixed order; a folder that cannot be
  // opened gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

void ExpectFullDiskSaveKeepsOldFile(const TSaveByName& save, const Bytes& saved) {
  const Bytes old(3000, 0x5A);
  constexpr uint64_t kRoomOnDisk = 4096;
  const uint64_t roomInFile = old.size() * 2;
  // With the old file at 3000 bytes, a limit of 6000 and 4096 bytes left free, saved must exceed
  // 6000 bytes so that neither setting can hold the whole new file.
  ASSERT_GT(saved.size(), std::max(kRoomOnDisk, roomInFile)) << "the save fits on the full disk";
  for (const bool realDisk : {false, true}) {
    SCOPED_TRACE(realDisk ? "a small file system with 4 KiB free" : "a file-size limit");
    TestTempFolder folder;
    TSmallDisk disk(256 * 1024);
    // Without the right to mount, the real-disk round is skipped rather than failed.
    if (realDisk && !disk.Mounted()) {
      std::printf("[  SKIPPED ] no right to mount a file system here\n");
      continue;
    }
    const std::string unixFile = realDisk ? disk.UnixFile("kept.bin") : folder.UnixFile("kept.bin");
    WriteFileBytes(unixFile, old);
    std::string error;
    {
      std::unique_ptr<TFullDiskScope> limit;
      if (realDisk)
        disk.LeaveFree(kRoomOnDisk);
      else
        limit = std::make_unique<TFullDiskScope>(roomInFile);
      error = SaveErrorOf(save, ProgramNameOf(unixFile));
    }
    const std::string named = "Cannot write file \"" + ProgramNameOf(unixFile) + "\". ";
    if (realDisk) {
      // Only the real disk gives a known system reason; under the file-size limit, any reason
      // after the file name passes.
      EXPECT_EQ(error, named + vcl::SysErrorMessage(ERROR_DISK_FULL));
    }
    EXPECT_EQ(error.compare(0, named.size(), named), 0) << error;
    EXPECT_GT(error.size(), named.size()) << "no reason given";
    EXPECT_EQ(ReadFileBytes(unixFile), old);
    // Exactly one entry must remain, so no partly written file is left beside the old one.
    EXPECT_EQ(FolderNames(unixFile.substr(0, unixFile.rfind('/'))), std::vector<std::string>{"kept.bin"});
  }
}

void ExpectSaveThroughLinksReplacesLinkedFile(const TSaveByName& save, const Bytes& saved) {
  TestTempFolder folder;
  ASSERT_EQ(mkdir(folder.UnixFile("real").c_str(), 0755), 0);
  const std::string real = folder.UnixFile("real/saved.bin");
  // The three links are an absolute link beside the file, a relative link in the parent folder,
  // and a link to that second link.
  const std::string links[] = {folder.UnixFile("real/link.bin"), folder.UnixFile("link.bin"),
                               folder.UnixFile("second.bin")};
  ASSERT_EQ(symlink(real.c_str(), links[0].c_str()), 0);
  ASSERT_EQ(symlink("real/saved.bin", links[1].c_str()), 0);
  ASSERT_EQ(symlink(links[1].c_str(), links[2].c_str()), 0);
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    // Each round starts from the same old content, so the previous round's result cannot carry
    // over.
    WriteFileBytes(real, ToBytes("old"));
    EXPECT_EQ(SaveErrorOf(save, ProgramNameOf(link)), "no error");
    EXPECT_EQ(ReadFileBytes(real), saved);
    struct stat entry {};
    ASSERT_EQ(lstat(link.c_str(), &entry), 0);
    // The link must still be a link and both folders must keep exactly their entries, showing that
    // the save wrote through the link instead of replacing it.
    EXPECT_TRUE(S_ISLNK(entry.st_mode));
    EXPECT_EQ(FolderNames(folder.UnixFile("real")), (std::vector<std::string>{"link.bin", "saved.bin"}));
    EXPECT_EQ(FolderNames(folder.UnixPath()), (std::vector<std::string>{"link.bin", "real", "second.bin"}));
  }
}

}  // namespace test_files
