// Saves where a folder refuses new files: a file of the user's that the user may write, in a
// folder the user may not, is saved over in place (as `cp` writes it); and where the user's
// folder of records of saves over a file in place cannot be made (a home that cannot be
// written), such a save is refused by a message naming that folder and why, not as a fault of
// the disk. Either way the file and its other names hold whole pictures.
//
// Run by an ordinary user, the folders are made unwritable by their permission bits; root writes
// whatever the bits say, so for root they are made immutable (which only the file system's own
// flag stops root from changing), and the cases skip where the file system has no such flag.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using test_files::Bytes;

namespace {

// The file system's flags of a file (FS_IOC_GETFLAGS, FS_IOC_SETFLAGS) and its immutable flag.
constexpr unsigned long kGetFileSystemFlags = 0x80086601ul;
constexpr unsigned long kSetFileSystemFlags = 0x40086602ul;
constexpr int kImmutableFlag = 0x10;

std::u16string UnwritableFolderPlatformName(const std::string& unixPath) {
  std::string name = "Z:" + unixPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return vcl::AnsiToUtf16(name);
}

Bytes UnwritableFolderPicture(uint8_t seed) {
  Bytes bytes(90 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 29 + i / 331) ^ seed);
  return bytes;
}

bool SetImmutable(const std::string& folder, bool immutable) {
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ioctl(descriptor, kGetFileSystemFlags, &flags) == 0;
  flags = immutable ? flags | kImmutableFlag : flags & ~kImmutableFlag;
  done = done && ioctl(descriptor, kSetFileSystemFlags, &flags) == 0;
  close(descriptor);
  return done;
}

// A folder that refuses new files to this user for as long as it lives; the files in it keep
// their own permission bits.
class TUnwritableFolder {
 public:
  explicit TUnwritableFolder(std::string path) : path_(std::move(path)) {
    if (geteuid() == 0)
      made_ = immutable_ = SetImmutable(path_, true);
    else
      made_ = chmod(path_.c_str(), 0555) == 0;
  }
  ~TUnwritableFolder() {
    if (immutable_) SetImmutable(path_, false);
    chmod(path_.c_str(), 0755);
  }
  TUnwritableFolder(const TUnwritableFolder&) = delete;
  TUnwritableFolder& operator=(const TUnwritableFolder&) = delete;
  bool Made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false, immutable_ = false;
};

// The error message a save by name raised ("no error" when it raised none).
std::string UnwritableFolderSaveError(const std::u16string& name, const Bytes& bytes) {
  try {
    vcl::WriteFileSafely(name, [&](vcl::TStream* stream) { stream->WriteBuffer(bytes.data(), int32_t(bytes.size())); });
  } catch (const vcl::Exception& e) {
    return e.Message();
  }
  return "no error";
}

// The names in the user's temporary folder that a save of `base` may have left.
std::vector<std::string> TemporaryNamesOf(const std::string& base) {
  WCHAR folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, folder);
  std::unique_ptr<char, void (*)(void*)> host(wine_get_unix_file_name(folder),
                                              [](void* p) { HeapFree(GetProcessHeap(), 0, p); });
  std::vector<std::string> left;
  if (!host) return left;
  for (const std::string& name : test_files::FolderNames(host.get()))
    if (name.rfind("~" + base + ".", 0) == 0) left.push_back(name);
  return left;
}

// Sets an environment variable of the C library (which the host's side of the save reads) for
// as long as it lives.
class TLibraryVariable {
 public:
  TLibraryVariable(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value.c_str(), 1);
  }
  ~TLibraryVariable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  TLibraryVariable(const TLibraryVariable&) = delete;
  TLibraryVariable& operator=(const TLibraryVariable&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST(SafeFileSaveUnwritableFolder, AWritableFileInAFolderThatRefusesNewFilesIsSavedOverInPlace) {
  TestTempFolder folder;
  const std::string rofolder = folder.UnixFile("rofolder");
  ASSERT_EQ(mkdir(rofolder.c_str(), 0755), 0);
  const std::string file = rofolder + "/exists.jpg";
  const Bytes old = UnwritableFolderPicture(0x33), saved = UnwritableFolderPicture(0xB1);
  test_files::WriteFileBytes(file, old);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  TUnwritableFolder unwritable(rofolder);
  if (!unwritable.Made()) GTEST_SKIP() << "this file system cannot refuse new files to root (no immutable flag)";
  EXPECT_EQ(UnwritableFolderSaveError(UnwritableFolderPlatformName(file), saved), "no error");
  EXPECT_TRUE(test_files::ReadFileBytes(file) == saved);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not written over";
  EXPECT_EQ(test_files::FolderNames(rofolder), std::vector<std::string>{"exists.jpg"});
  EXPECT_EQ(TemporaryNamesOf("exists.jpg"), std::vector<std::string>{}) << "the save's temporary data stayed";
  // A new name there is still refused: no file of the user's is there to write over.
  const std::u16string fresh = UnwritableFolderPlatformName(rofolder + "/new.jpg");
  EXPECT_EQ(UnwritableFolderSaveError(fresh, saved), "Cannot create file \"" + vcl::FileNameForMessage(fresh) + "\". " +
                                                         vcl::SysErrorMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(test_files::FolderNames(rofolder), std::vector<std::string>{"exists.jpg"});
}

// The records folder cannot be made: below a file, or in a home that refuses new folders. A save
// over a file with a second name (which must be written over in place) names the folder and the
// reason; the file and its other name stay whole; a save that replaces a file needs no record.
TEST(SafeFileSaveUnwritableFolder, ASaveInPlaceWithoutItsRecordsFolderNamesTheFolder) {
  const Bytes old = UnwritableFolderPicture(0x44), saved = UnwritableFolderPicture(0xD2);
  struct Case {
    const char* what;
    bool underAFile;
    const char* reason;
  } cases[] = {
      {"the state folder's place is a file", true, "Not a directory"},
      {"a home that cannot be written", false, geteuid() == 0 ? "Operation not permitted" : "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder folder;
    const std::string home = folder.UnixFile("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    if (c.underAFile) test_files::WriteFileBytes(home + "/.local", Bytes{1});
    const std::string records = home + "/.local/state/mergeon/saves-in-place";
    const std::string pictures = folder.UnixFile("pictures");
    ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
    const std::string file = pictures + "/hardlink.jpg", other = pictures + "/second name.jpg";
    const std::string plain = pictures + "/plain.jpg";
    test_files::WriteFileBytes(file, old);
    test_files::WriteFileBytes(plain, old);
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    TLibraryVariable noState("XDG_STATE_HOME", "");
    TLibraryVariable inHome("HOME", home);
    std::unique_ptr<TUnwritableFolder> unwritable;
    if (!c.underAFile) {
      unwritable = std::make_unique<TUnwritableFolder>(home);
      if (!unwritable->Made()) {
        std::cout << "skipped: this file system cannot refuse new folders to root (no immutable flag)\n";
        continue;
      }
    }
    const std::u16string name = UnwritableFolderPlatformName(file);
    EXPECT_EQ(UnwritableFolderSaveError(name, saved),
              "Cannot write file \"" + vcl::FileNameForMessage(name) +
                  "\". The folder that keeps the records of saves over a file in place, \"" +
                  vcl::FileNameForMessage(UnwritableFolderPlatformName(records)) +
                  "\", could not be made or written (" + c.reason +
                  "); XDG_STATE_HOME may name a folder that can be written.");
    EXPECT_TRUE(test_files::ReadFileBytes(file) == old);
    EXPECT_TRUE(test_files::ReadFileBytes(other) == old);
    EXPECT_EQ(test_files::FolderNames(pictures),
              (std::vector<std::string>{"hardlink.jpg", "plain.jpg", "second name.jpg"}));
    EXPECT_EQ(UnwritableFolderSaveError(UnwritableFolderPlatformName(plain), saved), "no error");
    EXPECT_TRUE(test_files::ReadFileBytes(plain) == saved);
  }
}
