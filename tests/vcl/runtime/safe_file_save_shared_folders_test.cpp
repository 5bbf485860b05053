// A user's loads and saves in folders another user may write too: the system's temporary folder
// (sticky, anyone may write) and a group's (setgid). The other user cannot write the user's
// file, but may put files beside it under the names a killed save's leftovers have, and links
// under the names the user saves by. Neither chooses the bytes of a file of the user's: the
// user's file holds the user's bytes, or the save is refused by a message naming the link; no
// other file of the user's changes, and the other user's files stay as they were.
//
// The other user is a user id the test gives its files to, which needs root; run by anyone else
// the cases skip.
#include <gtest/gtest.h>

#include <stdio.h>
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

// The other user, and a third one owning a folder: ids no file of the machine's need belong to.
constexpr uid_t kOtherUser = 54321;
constexpr uid_t kFolderOwner = 54322;

std::u16string SharedFolderPlatformName(const std::string& unixPath) {
  std::string name = "Z:" + unixPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return vcl::AnsiToUtf16(name);
}

Bytes SharedFolderPicture(uint8_t seed) {
  Bytes bytes(70 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 13 + i / 509) ^ seed);
  return bytes;
}

// What a name of the folder holds, told apart enough to see that nobody changed it.
std::string SharedFolderEntry(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "missing";
  if (S_ISFIFO(info.st_mode)) return "FIFO of " + std::to_string(info.st_uid);
  if (S_ISLNK(info.st_mode)) {
    char target[4096] = {};
    const ssize_t got = readlink(path.c_str(), target, sizeof target - 1);
    return "link to " + std::string(target, got > 0 ? size_t(got) : 0) + " of " + std::to_string(info.st_uid);
  }
  const Bytes bytes = test_files::ReadFileBytes(path);
  uint32_t digest = 2166136261u;
  for (const uint8_t b : bytes) digest = (digest ^ b) * 16777619u;
  return "file of " + std::to_string(info.st_uid) + ", " + std::to_string(bytes.size()) + " bytes, digest " +
         std::to_string(digest);
}

// A folder of the user's (the user's home, for the files outside the shared folder) and a
// shared one of a kind, both inside a test folder.
struct TSharedFolders {
  TestTempFolder root;
  std::string home = root.UnixFile("home");
  std::string shared = root.UnixFile("shared");

  // False when the folders could not be given their kinds (a user other than root).
  bool Make(unsigned sharedMode, uid_t sharedOwner = 0) {
    return mkdir(home.c_str(), 0755) == 0 && mkdir(shared.c_str(), 0755) == 0 &&
           chown(shared.c_str(), sharedOwner, sharedOwner == 0 ? 0 : sharedOwner) == 0 &&
           chmod(shared.c_str(), sharedMode) == 0;
  }
};

// Gives a name (a link itself, not what it leads to) to a user.
bool GiveTo(const std::string& path, uid_t user) { return lchown(path.c_str(), user, user) == 0; }

#define SKIP_UNLESS_ROOT()                                                                          \
  if (geteuid() != 0)                                                                               \
  GTEST_SKIP() << "another user's files are made by giving them away, which only root may; run as " \
                  "root for these cases"

// What another user may put beside the user's photo.png under the names of a killed save's
// leftovers ("~photo.png." is their stem).
// A second name of a file of the user's is the user's own file: where the system lets another
// user link one (fs.protected_hardlinks off), he can put it there without giving it away.
enum class TPlanted { OtherPicture, CopyOfPhoto, Fifo, LinkToUsersFile, SecondNameOfUsersFile, SecondNameOfPhoto };
struct TPlantedEntry {
  const char* suffix;
  TPlanted what;
};
struct TPlantedCase {
  const char* what;
  std::vector<TPlantedEntry> entries;
};
const TPlantedCase kPlantedCases[] = {
    {"complete new bytes and a copy of the photo",
     {{"00000000.tmp.new", TPlanted::OtherPicture}, {"00000000.tmp.bak", TPlanted::CopyOfPhoto}}},
    {"complete new bytes alone", {{"0000abcd.tmp.new", TPlanted::OtherPicture}}},
    {"a temporary file and a copy of the photo",
     {{"00000001.tmp", TPlanted::OtherPicture}, {"00000001.tmp.bak", TPlanted::CopyOfPhoto}}},
    {"a temporary file alone", {{"FFFFFFFF.tmp", TPlanted::OtherPicture}}},
    {"a FIFO as the new bytes, a copy of the photo beside it",
     {{"00000002.tmp.new", TPlanted::Fifo}, {"00000002.tmp.bak", TPlanted::CopyOfPhoto}}},
    {"a FIFO as the temporary file", {{"00000003.tmp", TPlanted::Fifo}}},
    {"a link to a file of the user's as the new bytes",
     {{"00000004.tmp.new", TPlanted::LinkToUsersFile}, {"00000004.tmp.bak", TPlanted::CopyOfPhoto}}},
    {"second names of a file of the user's as the new bytes and of the photo as the old",
     {{"00000005.tmp.new", TPlanted::SecondNameOfUsersFile}, {"00000005.tmp.bak", TPlanted::SecondNameOfPhoto}}},
};

struct TSharedFolderKind {
  const char* what;
  unsigned mode;
};
const TSharedFolderKind kSharedFolderKinds[] = {
    {"sticky, anyone may write", 01777},
    {"a group's, setgid", 02775},
    {"the user's own", 0755},
};

enum class TUsersOperation { LoadByStream, LoadByRecovery, SaveOver };

}  // namespace

TEST(SafeFileSaveSharedFolder, AnotherUsersLeftoverNamesNeverChooseTheUsersBytes) {
  SKIP_UNLESS_ROOT();
  const Bytes photo = SharedFolderPicture(0x5A), others = SharedFolderPicture(0xC3), saved = SharedFolderPicture(0x17);
  const Bytes usersOwn = SharedFolderPicture(0x77);
  for (const TSharedFolderKind& kind : kSharedFolderKinds) {
    for (const TPlantedCase& planted : kPlantedCases) {
      for (const TUsersOperation operation :
           {TUsersOperation::LoadByStream, TUsersOperation::LoadByRecovery, TUsersOperation::SaveOver}) {
        SCOPED_TRACE(std::string(kind.what) + " folder, " + planted.what + ", operation " +
                     std::to_string(int(operation)));
        TSharedFolders folders;
        ASSERT_TRUE(folders.Make(kind.mode, kOtherUser));
        const std::string file = folders.shared + "/photo.png";
        const std::string usersOther = folders.home + "/precious.png";
        test_files::WriteFileBytes(file, photo);
        test_files::WriteFileBytes(usersOther, usersOwn);
        std::vector<std::string> plantedNames;
        for (const TPlantedEntry& entry : planted.entries) {
          const std::string name = folders.shared + "/~photo.png." + entry.suffix;
          if (entry.what == TPlanted::OtherPicture) test_files::WriteFileBytes(name, others);
          if (entry.what == TPlanted::CopyOfPhoto) test_files::WriteFileBytes(name, photo);
          const bool secondName =
              entry.what == TPlanted::SecondNameOfUsersFile || entry.what == TPlanted::SecondNameOfPhoto;
          const bool made = entry.what == TPlanted::Fifo              ? mkfifo(name.c_str(), 0644) == 0
                            : entry.what == TPlanted::LinkToUsersFile ? symlink(usersOther.c_str(), name.c_str()) == 0
                            : entry.what == TPlanted::SecondNameOfUsersFile
                                ? link(usersOther.c_str(), name.c_str()) == 0
                            : entry.what == TPlanted::SecondNameOfPhoto ? link(file.c_str(), name.c_str()) == 0
                                                                        : true;
          ASSERT_TRUE(made) << name;
          ASSERT_TRUE(secondName || GiveTo(name, kOtherUser)) << name;
          plantedNames.push_back(name);
        }
        std::vector<std::string> plantedBefore;
        for (const std::string& name : plantedNames) plantedBefore.push_back(SharedFolderEntry(name));
        const std::u16string name = SharedFolderPlatformName(file);
        Bytes expected = photo;
        if (operation == TUsersOperation::LoadByStream) {
          vcl::TFileStream loaded(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
          EXPECT_TRUE(test_files::StreamBytes(&loaded) == photo) << "the load read other bytes";
        } else if (operation == TUsersOperation::LoadByRecovery) {
          vcl::RecoverInterruptedSaves(name);
        } else {
          vcl::WriteFileSafely(name,
                               [&](vcl::TStream* stream) { stream->WriteBuffer(saved.data(), int32_t(saved.size())); });
          expected = saved;
        }
        EXPECT_TRUE(test_files::ReadFileBytes(file) == expected) << "the user's file holds other bytes";
        EXPECT_TRUE(test_files::ReadFileBytes(usersOther) == usersOwn)
            << "a file of the user's outside the folder changed";
        for (size_t i = 0; i < plantedNames.size(); ++i) {
          // A second name of the photo holds what the photo holds.
          const bool ofPhoto = planted.entries[i].what == TPlanted::SecondNameOfPhoto;
          EXPECT_EQ(SharedFolderEntry(plantedNames[i]), ofPhoto ? SharedFolderEntry(file) : plantedBefore[i])
              << plantedNames[i];
        }
      }
    }
  }
}

// Links another user put in a sticky folder anyone may write, under the names the user saves by,
// lead to files of the user's (one there, one not yet) or to a folder of the user's. The save
// does not follow them, as the kernel's rule of protected links has it: it is refused with a
// message naming the link, and the user's files stay. A link of the user's own or of the
// folder's owner is followed, as the kernel follows it.
TEST(SafeFileSaveSharedFolder, AnotherUsersLinkInAStickyFolderIsRefusedByName) {
  SKIP_UNLESS_ROOT();
  const Bytes precious = SharedFolderPicture(0x21), saved = SharedFolderPicture(0x9E);
  struct Case {
    const char* what;
    uid_t folderOwner, linkOwner;
    const char* savedName;  // in the shared folder
    const char* linkName;
    const char* linkTarget;  // in the user's home
    bool followed;
    const char* written;  // in the user's home, when followed
  } cases[] = {
      {"another user's link to a file of the user's", 0, kOtherUser, "out.jpg", "out.jpg", "precious.jpg", false, ""},
      {"another user's link to a name with no file yet", 0, kOtherUser, "new.jpg", "new.jpg", "made-by-link.jpg", false,
       ""},
      {"another user's link to a folder of the user's", 0, kOtherUser, "pictures/out.jpg", "pictures", ".", false, ""},
      {"the folder owner's link in a folder the user does not own", kFolderOwner, kFolderOwner, "out.jpg", "out.jpg",
       "precious.jpg", true, "precious.jpg"},
      {"the user's own link", kFolderOwner, 0, "new.jpg", "new.jpg", "made-by-link.jpg", true, "made-by-link.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSharedFolders folders;
    ASSERT_TRUE(folders.Make(01777, c.folderOwner));
    test_files::WriteFileBytes(folders.home + "/precious.jpg", precious);
    const std::string link = folders.shared + "/" + c.linkName;
    ASSERT_EQ(symlink((folders.home + "/" + c.linkTarget).c_str(), link.c_str()), 0);
    ASSERT_TRUE(GiveTo(link, c.linkOwner));
    const std::u16string name = SharedFolderPlatformName(folders.shared + "/" + c.savedName);
    std::string error = "no error";
    try {
      vcl::WriteFileSafely(name,
                           [&](vcl::TStream* stream) { stream->WriteBuffer(saved.data(), int32_t(saved.size())); });
    } catch (const vcl::Exception& e) {
      error = e.Message();
    }
    const std::vector<std::string> home = test_files::FolderNames(folders.home);
    if (c.followed) {
      EXPECT_EQ(error, "no error");
      EXPECT_TRUE(test_files::ReadFileBytes(folders.home + "/" + c.written) == saved);
    } else {
      EXPECT_EQ(error, "Cannot create file \"" + vcl::FileNameForMessage(name) + "\". The symbolic link \"" +
                           vcl::FileNameForMessage(SharedFolderPlatformName(link)) +
                           "\" belongs to another user and lies in a folder anyone may write: it is not followed.");
      EXPECT_EQ(home, std::vector<std::string>{"precious.jpg"}) << "a file was made through the link";
      EXPECT_TRUE(test_files::ReadFileBytes(folders.home + "/precious.jpg") == precious);
      EXPECT_EQ(SharedFolderEntry(link),
                "link to " + folders.home + "/" + c.linkTarget + " of " + std::to_string(c.linkOwner));
    }
  }
}

// The same as real users meet it, run by tests/ordinary_user_file_tests.sh as an ordinary
// user: in each folder MERGEON_SHARED_FOLDERS names (":" between them; a sticky one anyone may
// write, a group's), photo.png is the user's and a second user put beside it the complete new
// bytes of a save and a copy of the photo under a leftover's names, and in the sticky one links
// out.jpg and new.jpg to precious.jpg and made-by-link.jpg in MERGEON_USERS_FOLDER.
TEST(SafeFileSaveSharedFolder, DISABLED_ASecondUsersPlantedFilesAndLinksAsAnOrdinaryUserMeetsThem) {
  const char* folders = getenv("MERGEON_SHARED_FOLDERS");
  const char* users = getenv("MERGEON_USERS_FOLDER");
  ASSERT_TRUE(folders && users) << "run by tests/ordinary_user_file_tests.sh";
  ASSERT_NE(geteuid(), 0u) << "the case is an ordinary user's";
  const std::string usersFolder = users;
  const Bytes precious = test_files::ReadFileBytes(usersFolder + "/precious.jpg");
  const Bytes saved = SharedFolderPicture(0x6B);
  std::string list = folders;
  for (size_t start = 0; start <= list.size();) {
    const size_t end = std::min(list.find(':', start), list.size());
    const std::string shared = list.substr(start, end - start);
    start = end + 1;
    SCOPED_TRACE(shared);
    struct stat folder {};
    ASSERT_EQ(stat(shared.c_str(), &folder), 0);
    const std::string file = shared + "/photo.png";
    const Bytes photo = test_files::ReadFileBytes(file);
    std::vector<std::string> planted, plantedBefore;
    for (const std::string& name : test_files::FolderNames(shared))
      if (name[0] == '~') {
        planted.push_back(shared + "/" + name);
        plantedBefore.push_back(SharedFolderEntry(planted.back()));
      }
    ASSERT_EQ(planted.size(), 2u);
    const std::u16string name = SharedFolderPlatformName(file);
    {
      vcl::TFileStream loaded(name, vcl::fmOpenRead | vcl::fmShareDenyWrite);
      EXPECT_TRUE(test_files::StreamBytes(&loaded) == photo) << "the load read another user's bytes";
    }
    EXPECT_TRUE(test_files::ReadFileBytes(file) == photo) << "the load wrote over the user's file";
    vcl::WriteFileSafely(name, [&](vcl::TStream* stream) { stream->WriteBuffer(saved.data(), int32_t(saved.size())); });
    EXPECT_TRUE(test_files::ReadFileBytes(file) == saved);
    for (size_t i = 0; i < planted.size(); ++i) EXPECT_EQ(SharedFolderEntry(planted[i]), plantedBefore[i]);
    if ((folder.st_mode & 01002) != 01002) continue;
    for (const char* link : {"out.jpg", "new.jpg"}) {
      const std::u16string linkName = SharedFolderPlatformName(shared + "/" + link);
      try {
        vcl::WriteFileSafely(linkName,
                             [&](vcl::TStream* stream) { stream->WriteBuffer(saved.data(), int32_t(saved.size())); });
        ADD_FAILURE() << "saved through another user's link " << link;
      } catch (const vcl::ESaveCreateError& e) {
        EXPECT_NE(e.Message().find("The symbolic link \"" + vcl::FileNameForMessage(linkName) + "\""),
                  std::string::npos)
            << e.Message();
      }
    }
  }
  EXPECT_TRUE(test_files::ReadFileBytes(usersFolder + "/precious.jpg") == precious);
  EXPECT_EQ(test_files::FolderNames(usersFolder), std::vector<std::string>{"precious.jpg"});
}
