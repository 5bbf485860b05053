// Saves where a folder refuses new files: a file of the user's that the user may write, in a
// folder the user may not, is saved over in place (as `cp` writes it); and where the user's
// state folder that keeps the records of saves over a file in place cannot be made (a home that
// cannot be written), such a save keeps its record in a folder of the user's own in the
// temporary folder, or is refused by a message naming the state folder and why, not as a fault
// of the disk. Either way the file and its other names hold whole pictures.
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
#include <cstring>
#include <string>
#include <vector>

#include "clib/host_files.h"
#include "clib/host_held_files.h"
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

namespace {

// What a save over a file in place has left once it began writing over the file: the files of
// its records folder and of the file's folder, with their bytes, as a save killed there leaves
// them.
struct TBegunSaveInPlace {
  std::string records, pictures;
  std::vector<std::pair<std::string, Bytes>> left;
  bool recordSeen = false;
};
TBegunSaveInPlace* begunSaveInPlace = nullptr;

void KeepBegunSaveInPlace(const char* step, int, const char*) {
  if (std::strcmp(step, HOST_STEP_WRITE_OVER_BEGUN) != 0 || !begunSaveInPlace) return;
  for (const std::string& folder : {begunSaveInPlace->records, begunSaveInPlace->pictures})
    for (const std::string& name : test_files::FolderNames(folder)) {
      begunSaveInPlace->left.emplace_back(folder + "/" + name, test_files::ReadFileBytes(folder + "/" + name));
      if (folder == begunSaveInPlace->records) begunSaveInPlace->recordSeen = true;
    }
}

}  // namespace

// The state folder that keeps the records of saves over a file in place cannot be made: below a
// file, or in a home that refuses new folders. A save over a file with a second name (which must
// be written over in place) keeps its record in a folder of the user's in the temporary folder
// instead, which only the user may enter; a save killed there is found and finished by a load
// through the file's other name. Where that place is not the user's own (a link, a folder others
// may enter), no record is kept there: the save is refused, naming the state folder and the
// reason. Either way the file and its other name hold whole pictures; a save that replaces a
// file needs no record.
TEST(SafeFileSaveUnwritableFolder, ASaveInPlaceWithoutItsStateFolderKeepsItsRecordInTheUsersTemporaryFolder) {
  const Bytes old = UnwritableFolderPicture(0x44), saved = UnwritableFolderPicture(0xD2);
  enum class Place { Usable, ALink, OpenToOthers };
  struct Case {
    const char* what;
    bool underAFile;
    Place temporary;
  } cases[] = {
      {"the state folder's place is a file", true, Place::Usable},
      {"a home that cannot be written", false, Place::Usable},
      {"the state folder's place is a file, the temporary place a link", true, Place::ALink},
      {"the state folder's place is a file, the temporary place open to others", true, Place::OpenToOthers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder folder;
    const std::string home = folder.UnixFile("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    if (c.underAFile) test_files::WriteFileBytes(home + "/.local", Bytes{1});
    const std::string state = home + "/.local/state/mergeon/saves-in-place";
    const std::string temporary = folder.UnixFile("tmp"), elsewhere = folder.UnixFile("elsewhere");
    const std::string place = temporary + "/mergeon-" + std::to_string(getuid());
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    if (c.temporary == Place::ALink) {
      ASSERT_EQ(symlink(elsewhere.c_str(), place.c_str()), 0);
    } else if (c.temporary == Place::OpenToOthers) {
      ASSERT_TRUE(mkdir(place.c_str(), 0700) == 0 && chmod(place.c_str(), 0777) == 0);
    }
    const std::string pictures = folder.UnixFile("pictures");
    ASSERT_EQ(mkdir(pictures.c_str(), 0755), 0);
    const std::string file = pictures + "/hardlink.jpg", other = pictures + "/second name.jpg";
    const std::string plain = pictures + "/plain.jpg";
    test_files::WriteFileBytes(file, old);
    test_files::WriteFileBytes(plain, old);
    ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
    TLibraryVariable noState("XDG_STATE_HOME", "");
    TLibraryVariable inHome("HOME", home);
    TLibraryVariable inTemporary("TMPDIR", temporary);
    std::unique_ptr<TUnwritableFolder> unwritable;
    if (!c.underAFile) {
      unwritable = std::make_unique<TUnwritableFolder>(home);
      if (!unwritable->Made()) {
        std::cout << "skipped: this file system cannot refuse new folders to root (no immutable flag)\n";
        continue;
      }
    }
    const std::u16string name = UnwritableFolderPlatformName(file);
    TBegunSaveInPlace begun{place + "/saves-in-place", pictures, {}, false};
    begunSaveInPlace = &begun;
    host_set_step_hook(KeepBegunSaveInPlace);
    const std::string error = UnwritableFolderSaveError(name, saved);
    host_set_step_hook(nullptr);
    begunSaveInPlace = nullptr;
    if (c.temporary == Place::Usable) {
      EXPECT_EQ(error, "no error");
      EXPECT_TRUE(begun.recordSeen) << "the save kept no record in " << begun.records;
      struct stat own {};
      ASSERT_EQ(lstat(place.c_str(), &own), 0);
      EXPECT_TRUE(S_ISDIR(own.st_mode) && (own.st_mode & 0777) == 0700) << std::oct << own.st_mode;
      EXPECT_TRUE(test_files::ReadFileBytes(file) == saved);
      EXPECT_TRUE(test_files::ReadFileBytes(other) == saved);
      // Killed where it began writing over the file: its files and record put back, the file mixed.
      for (const auto& [path, bytes] : begun.left) test_files::WriteFileBytes(path, bytes);
      ASSERT_FALSE(test_files::ReadFileBytes(file) == saved) << "the save had written the file whole";
      { vcl::TFileStream loaded(vcl::Utf16ToAnsi(UnwritableFolderPlatformName(other)), vcl::fmOpenRead); }
      EXPECT_TRUE(test_files::ReadFileBytes(file) == saved) << "the load did not finish the killed save";
      EXPECT_EQ(test_files::FolderNames(pictures),
                (std::vector<std::string>{"hardlink.jpg", "plain.jpg", "second name.jpg"}));
      EXPECT_EQ(test_files::FolderNames(begun.records), std::vector<std::string>{});
    } else {
      EXPECT_EQ(error, "Cannot write file \"" + vcl::FileNameForMessage(name) +
                           "\". The folder that keeps the records of saves over a file in place, \"" +
                           vcl::FileNameForMessage(UnwritableFolderPlatformName(state)) +
                           "\", could not be made or written (Not a directory); XDG_STATE_HOME may name a folder "
                           "that can be written.");
      EXPECT_FALSE(begun.recordSeen);
      EXPECT_EQ(test_files::FolderNames(elsewhere), std::vector<std::string>{}) << "a record went through the link";
      EXPECT_TRUE(test_files::ReadFileBytes(file) == old);
      EXPECT_TRUE(test_files::ReadFileBytes(other) == old);
    }
    EXPECT_EQ(UnwritableFolderSaveError(UnwritableFolderPlatformName(plain), saved), "no error");
    EXPECT_TRUE(test_files::ReadFileBytes(plain) == saved);
  }
}
