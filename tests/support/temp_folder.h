// A fresh folder of the test's own under /tmp, removed with everything in it at the end. The
// program sees it through the Z: drive that maps the Unix root (Z:\tmp\...); tools run from the
// shell see the Unix path.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "vcl/runtime/sysutils.h"

class TestTempFolder {
 public:
  TestTempFolder() {
    char pattern[] = "/tmp/mergeon-test-XXXXXX";
    if (const char* made = mkdtemp(pattern)) unixPath_ = made;
  }
  TestTempFolder(const TestTempFolder&) = delete;
  TestTempFolder& operator=(const TestTempFolder&) = delete;
  // Removed by the program itself: a shell and rm started for each of a test program's hundreds
  // of folders made its end take seconds.
  ~TestTempFolder() {
    std::error_code ignored;
    if (!unixPath_.empty()) std::filesystem::remove_all(unixPath_, ignored);
  }

  // The folder and the full name of a file in it, for the program.
  std::string Path() const {
    std::string path = "Z:" + unixPath_;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  std::string File(const std::string& name) const { return Path() + "\\" + name; }
  // The same for a shell command.
  std::string UnixFile(const std::string& name) const { return unixPath_ + "/" + name; }
  // The folder's Unix path; empty when it could not be made.
  const std::string& UnixPath() const { return unixPath_; }

  // Folders named `part`, one inside another in this folder, until the program's path to the
  // deepest is longer than `longerThan` characters (paths past the platform's usual limit). That
  // path for the program, and in `unixDeepest` for the shell; empty when they cannot be made.
  std::u16string MakeDeepFolders(const std::u16string& part, size_t longerThan, std::string& unixDeepest) const {
    std::u16string deepest = vcl::AnsiToUtf16(Path());
    unixDeepest = unixPath_;
    while (deepest.size() <= longerThan) {
      deepest += u"\\" + part;
      unixDeepest += "/" + vcl::Utf16ToUtf8(part);
    }
    std::error_code failed;
    std::filesystem::create_directories(unixDeepest, failed);
    if (failed) unixDeepest.clear();
    return failed ? std::u16string() : deepest;
  }

 private:
  std::string unixPath_;
};
