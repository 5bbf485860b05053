// Saving by name through a temporary file: whatever the target's name, through symbolic links,
// keeping the replaced file's permission bits, and on a disk that is full in either way, the old
// file stays whole until the new one is, no temporary file is left, and a failure raises an
// error that names the file and gives the platform's reason.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/save_checks.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace vcl;
using test_files::Bytes;
using test_files::FolderNames;

namespace {

// The platform's name of a file given by its host path.
std::u16string PlatformName(const std::string& unixPath) {
  // A host path such as "/tmp/x/a.bin" becomes "Z:\tmp\x\a.bin": the drive prefix is prepended and
  // every slash is turned into a backslash before the name is widened.
  std::string name = "Z:" + unixPath;
  std::replace(name.begin(), name.end(), '/', '\\');
  return vcl::AnsiToUtf16(name);
}

void SaveBytes(const std::u16string& name, const Bytes& bytes) {
  // The whole buffer goes out in one WriteBuffer call; the size is narrowed to int32_t, which
  // holds every buffer these tests save (the largest is 256 KiB).
  WriteFileSafely(name, [&](vcl::TStream* stream) { stream->WriteBuffer(bytes.data(), int32_t(bytes.size())); });
}

// The message of the stream error the call raised ("no error" when it raised none).
template <class Call>
std::string StreamErrorOf(Call call) {
  // Handlers are tried in order, so a stream error yields its bare message, while any other
  // vcl::Exception is prefixed and so fails an exact comparison visibly; exceptions of other types
  // pass out to the test.
  try {
    call();
  } catch (const vcl::EStreamError& e) {
    return e.Message();
  } catch (const vcl::Exception& e) {
    return "another error: " + e.Message();
  }
  return "no error";
}

unsigned ModeOf(const std::string& unixPath) {
  struct stat info {};
  // stat follows links, so this is the mode of the file a link leads to; the 07777 mask keeps the
  // permission bits with setuid, setgid and sticky, and 0 stands for a path that cannot be read.
  return stat(unixPath.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

}  // namespace

TEST(SafeFileSave, EveryLegalNameIsSavedOverItsOldFile) {
  TestTempFolder folder;
  struct Case {
    const char* what;
    std::u16string name;
  } cases[] = {
      {"one letter", u"a"},
      {"the longest whose temporary name fitted before", std::u16string(241, u'b')},
      {"one more", std::u16string(242, u'c')},
      {"the longest a folder takes", std::u16string(255, u'd')},
      {"two bytes a letter, 254 in all", std::u16string(127, u'\u00E9')},
      {"three bytes a letter, 255 in all", std::u16string(85, u'\u20AC')},
      {"a pair of units a letter, 252 bytes in all", [] {
         std::u16string name;
         // U+20BB7 is four UTF-8 bytes and two UTF-16 units, so 63 of them make 252 host bytes and
         // 126 units.
         for (int letter = 0; letter < 63; ++letter) name += u"\U00020BB7";
         return name;
       }()},
      {"letters of one and two units mixed, 255 bytes in all", [] {
         std::u16string name = u"abc";
         // Even letters get U+20BB7 and odd ones U+1F600, both four bytes, so 3 + 63 × 4 = 255
         // bytes, the full name length.
         for (int letter = 0; letter < 63; ++letter) name += letter % 2 ? u"\U0001F600" : u"\U00020BB7";
         return name;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The host name is the UTF-8 form of the same letters, so 127 × "é" is 254 bytes and 85 × "€"
    // is 255.
    const std::string unixName = Utf16ToUtf8(c.name);
    const std::string unixFile = folder.UnixFile(unixName);
    test_files::WriteFileBytes(unixFile, test_files::ToBytes("old"));
    const Bytes saved = test_files::ToBytes("the new content");
    const std::u16string name = vcl::AnsiToUtf16(folder.Path() + "\\") + c.name;
    // Each case first writes "old" under the name, so every save here replaces an existing file
    // rather than creating one.
    EXPECT_EQ(StreamErrorOf([&] { SaveBytes(name, saved); }), "no error");
    EXPECT_EQ(test_files::ReadFileBytes(unixFile), saved);
    // Only the target may remain in the folder; any temporary name left beside it would show up in
    // this list.
    EXPECT_EQ(FolderNames(folder.UnixPath()), std::vector<std::string>{unixName});
    // The file is removed so that the next case starts from an empty folder, which the listing
    // check above relies on.
    remove(unixFile.c_str());
  }
}

// A file deep in folders, its path far past the platform's usual limit and its names outside the
// basic plane, is saved over and read back as any other.
TEST(SafeFileSave, AFileDeepPastTheLongestPathIsSavedOverItsOldFile) {
  TestTempFolder folder;
  std::string unixName;
  // The platform name and the host path of the deepest folder are built side by side, and an empty
  // return means the folders could not be made.
  std::u16string name = folder.MakeDeepFolders(u"\U00020BB7\U0001F600 " + std::u16string(60, u'f'), 400, unixName);
  ASSERT_FALSE(name.empty());
  name += u"\\picture \U00020BB7.JPG";
  // The host path must name the same file as the platform name, so the same leaf is appended to
  // both in their own forms.
  unixName += "/" + Utf16ToUtf8(u"picture \U00020BB7.JPG");
  test_files::WriteFileBytes(unixName, test_files::ToBytes("old"));
  const Bytes saved = test_files::ToBytes("the new content");
  EXPECT_EQ(StreamErrorOf([&] { SaveBytes(name, saved); }), "no error");
  EXPECT_EQ(test_files::ReadFileBytes(unixName), saved);
  // Opening by the platform name shows that the long path is reached from that side as well, not
  // only through the host path.
  vcl::TFileStream read(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(read.Size(), int64_t(saved.size()));
}

// Host names whose bytes are no UTF-8 are shown with U+FFFD in their place: two folders or two
// files that differ only there have one name, and a save or an open by it would reach whichever
// the platform meets first. Both are refused with the file's name; one such file is saved and
// opened as any other.
TEST(SafeFileSave, ANameOfSeveralHostFilesIsRefusedAndTouchesNone) {
  struct Case {
    const char* what;
    std::vector<std::string> made;  // host paths below the folder, for printf in the shell
    std::string shownFolder;        // where the name shown leads: its folder, then its file
    bool refused;
  } cases[] = {
      {"one file", {"caf\\351.bin"}, "", false},
      {"two files", {"caf\\351.bin", "caf\\350.bin"}, "", true},
      {"two folders", {"dir\\351/caf.bin", "dir\\350/caf.bin"}, "dir\uFFFD", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder folder;
    for (const std::string& made : c.made) {
      // The path is wrapped in a shell printf so that its octal escapes become single raw bytes at
      // or above 0x80 that stand alone and are not UTF-8.
      const std::string path = "\"$(printf '" + folder.UnixPath() + "/" + made + "')\"";
      // dirname and mkdir -p create the folder first, which the "two folders" case needs before
      // its file can be written.
      ASSERT_EQ(test_files::RunShell("mkdir -p \"$(dirname " + path + ")\" && printf old > " + path), 0);
    }
    std::u16string name = vcl::AnsiToUtf16(folder.Path() + "\\");
    // In the folder case the U+FFFD sits in the folder part of the name; in the other cases it
    // sits in the file name itself.
    if (!c.shownFolder.empty()) name += Utf8ToUtf16(c.shownFolder) + u"\\caf.bin";
    else name += u"caf\uFFFD.bin";
    // The save is tried first and the open second, so in the refused cases the open meets the
    // files exactly as they were made.
    const std::string error = StreamErrorOf([&] { SaveBytes(name, test_files::ToBytes("new")); });
    const std::string opened = StreamErrorOf([&] { vcl::TFileStream read(name, fmOpenRead | fmShareDenyWrite); });
    std::string contents;
    // Every file's contents are joined in sorted order: "oldold" shows that both clashing files
    // are untouched, and "new" shows that the one file was replaced with nothing left beside it.
    ASSERT_EQ(test_files::RunShell("cd '" + folder.UnixPath() + "' && find . -type f | sort | xargs cat", &contents), 0);
    if (c.refused) {
      EXPECT_NE(error.find("Cannot create file"), std::string::npos) << error;
      EXPECT_NE(error.find("Several files in its folder"), std::string::npos) << error;
      EXPECT_NE(opened.find("Cannot open file"), std::string::npos) << opened;
      EXPECT_EQ(contents, "oldold");
    } else {
      EXPECT_EQ(error, "no error");
      EXPECT_EQ(opened, "no error");
      EXPECT_EQ(contents, "new");
    }
  }
}

TEST(SafeFileSave, ANameTheFolderCannotHoldIsAnErrorThatNamesIt) {
  TestTempFolder folder;
  // A name of 256 bytes is one past the 255 a folder entry can hold.
  const std::string name(256, 'e');
  const std::string error = StreamErrorOf([&] { SaveBytes(vcl::AnsiToUtf16(folder.File(name)), Bytes{1, 2}); });
  const std::string named = "Cannot create file \"" + folder.File(name) + "\". ";
  // The message must begin with exactly this prefix, and the check below requires that a reason
  // follows it.
  EXPECT_EQ(error.compare(0, named.size(), named), 0) << error;
  EXPECT_GT(error.size(), named.size()) << "the platform's reason is missing";
  EXPECT_TRUE(FolderNames(folder.UnixPath()).empty());
}

TEST(SafeFileSave, WritesThroughLinksAndKeepsThePermissionBits) {
  TestTempFolder folder;
  ASSERT_EQ(mkdir(folder.UnixFile("real").c_str(), 0755), 0);
  const std::string real = folder.UnixFile("real/picture.bin");
  struct Case {
    const char* what;
    std::string saved;  // the host path the save is given
    unsigned mode;
  } cases[] = {
      {"the file itself", real, 0640},
      {"a link beside it", folder.UnixFile("real/link.bin"), 0600},
      {"a link in another folder", folder.UnixFile("link.bin"), 0604},
      {"a link to a link", folder.UnixFile("second.bin"), 0751},
  };
  // The first link uses an absolute path, the next a path relative to the link's own folder, and
  // the third leads to the second link.
  ASSERT_EQ(symlink(real.c_str(), cases[1].saved.c_str()), 0);
  ASSERT_EQ(symlink("real/picture.bin", cases[2].saved.c_str()), 0);
  ASSERT_EQ(symlink(cases[2].saved.c_str(), cases[3].saved.c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The content and mode are reset in each case, so every case starts from "old" with its own
    // mode.
    test_files::WriteFileBytes(real, test_files::ToBytes("old"));
    ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
    const Bytes saved = test_files::ToBytes(std::string("saved through ") + c.what);
    EXPECT_EQ(StreamErrorOf([&] { SaveBytes(PlatformName(c.saved), saved); }), "no error");
    EXPECT_EQ(test_files::ReadFileBytes(real), saved);
    // Distinct modes per case show that the bits survive the save and are not a default the save
    // happens to give.
    EXPECT_EQ(ModeOf(real), c.mode);
    struct stat link {};
    ASSERT_EQ(lstat(c.saved.c_str(), &link), 0);
    // The saved path must still be a link unless it is the file itself; a save that put a regular
    // file in place of the link would fail here.
    EXPECT_EQ(S_ISLNK(link.st_mode), c.saved != real);
    // Both folders must hold only their original entries, so no temporary file may remain beside
    // the link or beside the real file.
    EXPECT_EQ(FolderNames(folder.UnixFile("real")), (std::vector<std::string>{"link.bin", "picture.bin"}));
    EXPECT_EQ(FolderNames(folder.UnixPath()), (std::vector<std::string>{"link.bin", "real", "second.bin"}));
  }
}

TEST(SafeFileSave, AFolderRenamedDuringTheSaveKeepsNoTemporaryFile) {
  TestTempFolder folder;
  ASSERT_EQ(mkdir(folder.UnixFile("work").c_str(), 0755), 0);
  const Bytes old = test_files::ToBytes("old");
  test_files::WriteFileBytes(folder.UnixFile("work/kept.bin"), old);
  const std::u16string target = PlatformName(folder.UnixFile("work/kept.bin"));
  const std::string error = StreamErrorOf([&] {
    WriteFileSafely(target, [&](vcl::TStream* stream) {
      stream->WriteBuffer("new", 3);
      // The folder is moved while the new bytes are still being written, so the save's final step
      // can no longer find "work\kept.bin"; an ASSERT failure here leaves only this lambda.
      ASSERT_EQ(rename(folder.UnixFile("work").c_str(), folder.UnixFile("moved").c_str()), 0);
    });
  });
  // Losing the folder is reported as a failure to create the file, naming the path as it was
  // given.
  const std::string named = "Cannot create file \"" + folder.File("work\\kept.bin") + "\". ";
  EXPECT_EQ(error.compare(0, named.size(), named), 0) << error;
  // The moved folder must hold only the untouched old file, so the temporary file is gone even
  // though its folder changed name.
  EXPECT_EQ(FolderNames(folder.UnixPath()), std::vector<std::string>{"moved"});
  EXPECT_EQ(FolderNames(folder.UnixFile("moved")), std::vector<std::string>{"kept.bin"});
  EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("moved/kept.bin")), old);
}

TEST(SafeFileSave, AFullDiskRaisesWithThePlatformsReasonAndKeepsTheOldFile) {
  // The first pass limits file size to twice the old file, 6000 bytes, and the second leaves 4096
  // bytes free on a real file system; the 64 KiB save exceeds both.
  const Bytes old(3000, 0x5A);
  const Bytes saved(64 * 1024, 0xA5);
  for (const bool realDisk : {false, true}) {
    SCOPED_TRACE(realDisk ? "a small file system with 4 KiB free" : "a file-size limit");
    TestTempFolder folder;
    test_files::TSmallDisk disk(256 * 1024);
    if (realDisk && !disk.Mounted()) {
      std::printf("[  SKIPPED ] no right to mount a file system here\n");
      // The second pass is skipped by continue rather than GTEST_SKIP, so the result of the first
      // pass still counts.
      continue;
    }
    const std::string unixFile = realDisk ? disk.UnixFile("kept.bin") : folder.UnixFile("kept.bin");
    test_files::WriteFileBytes(unixFile, old);
    std::string error;
    {
      // The limit lives only inside this block, so it is lifted before the file is read back and
      // its folder is listed.
      std::unique_ptr<test_files::TFullDiskScope> limit;
      if (realDisk)
        disk.LeaveFree(4096);
      else
        limit = std::make_unique<test_files::TFullDiskScope>(old.size() * 2);
      error = StreamErrorOf([&] { SaveBytes(PlatformName(unixFile), saved); });
    }
    // Cutting at the last slash gives the folder that holds the file in either pass.
    const std::string unixFolder = unixFile.substr(0, unixFile.rfind('/'));
    // The reason is the platform's: a full file system says so; past a size limit the
    // platform gives a reason of its own.
    const std::string named = "Cannot write file \"" + vcl::Utf16ToAnsi(PlatformName(unixFile)) + "\". ";
    if (realDisk) {
      // Only a real full file system is expected to report exactly the disk-full reason; under the
      // size limit, any reason after the name is accepted.
      EXPECT_EQ(error, named + vcl::SysErrorMessage(ERROR_DISK_FULL));
    }
    EXPECT_EQ(error.compare(0, named.size(), named), 0) << error;
    EXPECT_GT(error.size(), named.size()) << "no reason given";
    EXPECT_EQ(test_files::ReadFileBytes(unixFile), old);
    EXPECT_EQ(FolderNames(unixFolder), std::vector<std::string>{"kept.bin"});
  }
}

// A disk that takes the new bytes as they are written but refuses them as they go out to its
// store (a thinly provisioned disk whose store is full): the save fails with the platform's
// reason instead of passing for done, and the disk, mounted afresh, still holds the old file.
TEST(SafeFileSave, ADiskThatRefusesTheBytesAsTheyGoOutKeepsTheOldFile) {
  test_files::TSmallDisk disk(1024 * 1024, test_files::TSmallDisk::Kind::ThinExt4);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
  const std::string file = disk.UnixFile("kept.bin");
  Bytes old(3000), saved(256 * 1024);
  // Patterned bytes make any mix of old and new data, or any cut-short file, differ from both
  // buffers.
  for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 7 + 1);
  for (size_t i = 0; i < saved.size(); ++i) saved[i] = uint8_t(i * 13 + 5);
  test_files::WriteFileBytes(file, old);
  // Remounting before the disk is filled ensures the old file is on the store, so what the test
  // checks after the save is what the disk actually held.
  ASSERT_TRUE(disk.Remount()) << "the old file did not reach the disk";
  disk.LeaveFree(0);
  const std::string error = StreamErrorOf([&] { SaveBytes(PlatformName(file), saved); });
  const std::string named = "Cannot write file \"" + disk.File("kept.bin") + "\". ";
  EXPECT_EQ(error.compare(0, named.size(), named), 0) << error;
  EXPECT_GT(error.size(), named.size()) << "no reason given";
  // Mounting afresh drops cached pages, so the read shows what reached the store rather than what
  // the save left in memory.
  ASSERT_TRUE(disk.Remount());
  EXPECT_EQ(test_files::ReadFileBytes(file), old);
  EXPECT_EQ(FolderNames(disk.UnixFile("")), std::vector<std::string>{"kept.bin"});
}

// A stream whose resize fails as a full disk's does.
class TResizeRefusingStream : public vcl::TMemoryStream {
 public:
  // Every resize fails with the disk-full code, whatever size is asked for.
  void SetSize(int64_t) override { throw vcl::EOSError("System Error.  Code: 112.", ERROR_DISK_FULL); }
};

TEST(SaveWriteCheck, AResizeTheTargetRefusesIsAFailedWrite) {
  TResizeRefusingStream target;
  TSaveWriteCheck checked(&target);
  bool passedOn = false;
  // The write goes through, and the failed resize inside the call is noted on the checker rather
  // than thrown, which is why passedOn is set and the failure is recorded with its code.
  WriteChecked(checked, [&] {
    checked.WriteBuffer("abc", 3);
    passedOn = true;
    checked.SetSize(0);
  });
  EXPECT_TRUE(passedOn);
  EXPECT_TRUE(checked.WriteFailed());
  EXPECT_EQ(checked.FailureCode(), uint32_t(ERROR_DISK_FULL));
  // Without a failure noted, the same error is the caller's.
  TResizeRefusingStream other;
  TSaveWriteCheck untouched(&other);
  // An error the callback throws itself, with nothing noted as failed, leaves WriteChecked
  // unchanged.
  EXPECT_THROW(WriteChecked(untouched, [] { throw vcl::EOSError("elsewhere", 5); }), vcl::EOSError);
}

TEST(SafeFileSave, AReadOnlyTargetIsRefusedAndKept) {
  TestTempFolder folder;
  const Bytes old = test_files::ToBytes("old");
  const std::string unixFile = folder.UnixFile("kept.bin");
  test_files::WriteFileBytes(unixFile, old);
  // With mode 0444 the save must fail at creation with access denied, and the old bytes and the
  // folder must stay as they were.
  ASSERT_EQ(chmod(unixFile.c_str(), 0444), 0);
  EXPECT_EQ(StreamErrorOf([&] { SaveBytes(PlatformName(unixFile), test_files::ToBytes("new")); }),
            "Cannot create file \"" + folder.File("kept.bin") + "\". " + vcl::SysErrorMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(test_files::ReadFileBytes(unixFile), old);
  EXPECT_EQ(FolderNames(folder.UnixPath()), std::vector<std::string>{"kept.bin"});
}

namespace {

struct TSavedIdentity {
  ino_t inode;
  nlink_t links;
  uid_t owner;
  gid_t group;
  unsigned mode;
};

TSavedIdentity IdentityOf(const std::string& unixPath) {
  struct stat info {};
  // A failed stat leaves the zero-initialised record, so the identity then reads as all zeros.
  stat(unixPath.c_str(), &info);
  return {info.st_ino, info.st_nlink, info.st_uid, info.st_gid, unsigned(info.st_mode & 07777)};
}

}  // namespace

TEST(SafeFileSave, TheSavedFileKeepsItsLinksOwnerAndGroup) {
  // Another user's ids; only a privileged test can give a file to them.
  const uid_t otherUser = 65534;
  const gid_t otherGroup = 65534;
  struct Case {
    const char* what;
    std::function<void(const std::string& file, const std::string& other)> prepare;
  } cases[] = {
      {"a second hard link",
       [](const std::string& file, const std::string& other) { ASSERT_EQ(link(file.c_str(), other.c_str()), 0); }},
      {"another user's file",
       [&](const std::string& file, const std::string&) {
         // GTEST_SKIP returns from this lambda only; the case then goes on with the file as it
         // stands.
         if (chown(file.c_str(), otherUser, otherGroup) != 0) GTEST_SKIP() << "no right to give a file away";
       }},
      {"another user's file with a second hard link",
       [&](const std::string& file, const std::string& other) {
         ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
         if (chown(file.c_str(), otherUser, otherGroup) != 0) GTEST_SKIP() << "no right to give a file away";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder folder;
    const std::string file = folder.UnixFile("picture.bin");
    const std::string other = folder.UnixFile("other name.bin");
    test_files::WriteFileBytes(file, test_files::ToBytes("the old picture"));
    // A known mode of 0664 is set before the snapshot, so the comparison of modes after the save
    // is meaningful.
    ASSERT_EQ(chmod(file.c_str(), 0664), 0);
    c.prepare(file, other);
    const TSavedIdentity before = IdentityOf(file);
    // The new content is longer than the old, so a write in place has to grow the file.
    const Bytes saved = test_files::ToBytes("the new picture, longer than the old one");
    EXPECT_EQ(StreamErrorOf([&] { SaveBytes(PlatformName(file), saved); }), "no error");
    EXPECT_EQ(test_files::ReadFileBytes(file), saved);
    const TSavedIdentity after = IdentityOf(file);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.mode, before.mode);
    // Only with a second link must the file keep its inode, and then the other name must read the
    // new bytes, which holds only if the same file was written in place.
    if (before.links > 1) {
      EXPECT_EQ(after.inode, before.inode);
      EXPECT_EQ(test_files::ReadFileBytes(other), saved);
    }
  }
}

TEST(SafeFileSave, ALinkToNoFileYetMakesTheFileItNames) {
  TestTempFolder folder;
  ASSERT_EQ(mkdir(folder.UnixFile("real").c_str(), 0755), 0);
  const std::string link = folder.UnixFile("link.bin");
  // The relative target does not exist yet, so the link dangles until the save creates
  // "real/named.bin".
  ASSERT_EQ(symlink("real/named.bin", link.c_str()), 0);
  const Bytes saved = test_files::ToBytes("saved through a dangling link");
  EXPECT_EQ(StreamErrorOf([&] { SaveBytes(PlatformName(link), saved); }), "no error");
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  // The link must survive as a link, and the file it names must be the only entry in "real".
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("real/named.bin")), saved);
  EXPECT_EQ(FolderNames(folder.UnixFile("real")), std::vector<std::string>{"named.bin"});
}

TEST(SafeFileSave, AWriteInPlaceThatRunsOutOfRoomPutsTheOldBytesBack) {
  // Room for the new file beside the old one and for the copy of the old bytes, but not for
  // the old file to grow to the new size.
  const Bytes old(3000, 0x5A);
  const Bytes saved(20000, 0xA5);
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(kind == Kind::Ext4 ? "ext4" : "memory file system");
    // The memory file system gets 256 KiB and ext4 gets 8 MiB; a mount failure skips the whole
    // test, including the ext4 pass.
    test_files::TSmallDisk disk(kind == Kind::Ext4 ? 8 * 1024 * 1024 : 256 * 1024, kind);
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    const std::string file = disk.UnixFile("picture.bin");
    test_files::WriteFileBytes(file, old);
    // The second hard link makes the save write the old file in place, as the hard-link test above
    // shows.
    ASSERT_EQ(link(file.c_str(), disk.UnixFile("second.bin").c_str()), 0);
    // Seven 4 KiB blocks leave 28672 bytes free; the check below requires at least 20000 + 4096 =
    // 24096, so the new file fits beside the old.
    disk.LeaveFree(7 * 4096);
    struct statvfs room {};
    ASSERT_EQ(statvfs(disk.UnixFile("").c_str(), &room), 0);
    ASSERT_GE(uint64_t(room.f_bavail) * room.f_frsize, saved.size() + 4096) << "the new file must fit beside the old";
    const std::string error = StreamErrorOf([&] { SaveBytes(PlatformName(file), saved); });
    // Running out of room while growing in place must raise disk full, restore the old 3000 bytes
    // and keep both links.
    EXPECT_EQ(error, "Cannot write file \"" + disk.File("picture.bin") + "\". " + vcl::SysErrorMessage(ERROR_DISK_FULL));
    EXPECT_EQ(test_files::ReadFileBytes(file), old);
    EXPECT_EQ(IdentityOf(file).links, nlink_t(2));
    EXPECT_EQ(FolderNames(disk.UnixFile("")), (std::vector<std::string>{"picture.bin", "second.bin"}));
  }
}

namespace {

std::string UserTagOf(const std::string& unixPath) {
  char value[64] = {};
  // A missing attribute or a failed read gives a negative size, shown as "(none)"; any value is
  // read into at most 64 bytes.
  const ssize_t size = getxattr(unixPath.c_str(), "user.tag", value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, size_t(size));
}

}  // namespace

TEST(SafeFileSave, TheSavedFileKeepsItsPlatformAndExtendedAttributes) {
  const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  const DWORD hiddenSystem = hidden | FILE_ATTRIBUTE_SYSTEM;
  for (const bool secondLink : {false, true}) {
    // Each attribute set is tried on a plain file and on a file with a second link, giving four
    // cases.
    for (const DWORD attributes : {hidden, hiddenSystem}) {
      SCOPED_TRACE(std::string(secondLink ? "a second hard link" : "a plain file") + ", attributes " +
                   std::to_string(attributes));
      TestTempFolder folder;
      const std::string file = folder.UnixFile("picture.bin");
      test_files::WriteFileBytes(file, test_files::ToBytes("the old picture"));
      if (secondLink) {
        ASSERT_EQ(link(file.c_str(), folder.UnixFile("other.bin").c_str()), 0);
      }
      ASSERT_EQ(setxattr(file.c_str(), "user.tag", "kept", 4, 0), 0);
      ASSERT_TRUE(SetFileAttributesW(reinterpret_cast<const WCHAR*>(PlatformName(file).c_str()), attributes));
      const DWORD before = GetFileAttributesW(reinterpret_cast<const WCHAR*>(PlatformName(file).c_str()));
      // The attributes read back must equal the ones set, so the comparison after the save tests
      // the save and not the set-up.
      ASSERT_EQ(before, attributes);
      const Bytes saved = test_files::ToBytes("the new picture");
      EXPECT_EQ(StreamErrorOf([&] { SaveBytes(PlatformName(file), saved); }), "no error");
      EXPECT_EQ(test_files::ReadFileBytes(file), saved);
      EXPECT_EQ(GetFileAttributesW(reinterpret_cast<const WCHAR*>(PlatformName(file).c_str())), before);
      // The user extended attribute set before the save must still read "kept" afterwards.
      EXPECT_EQ(UserTagOf(file), "kept");
    }
  }
}

TEST(SafeFileSave, AFolderIsRefusedBeforeAnythingIsWritten) {
  TestTempFolder folder;
  const std::string target = folder.UnixFile("folder.jpg");
  ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
  // The folder is given an entry so that any attempt to remove or replace it would fail visibly,
  // not pass unnoticed.
  ASSERT_EQ(mkdir(folder.UnixFile("folder.jpg/inside").c_str(), 0755), 0);
  bool written = false;
  const std::string error = StreamErrorOf([&] {
    WriteFileSafely(PlatformName(target), [&](vcl::TStream* stream) {
      written = true;
      stream->WriteBuffer("new", 3);
    });
  });
  EXPECT_EQ(error, "Cannot create file \"" + folder.File("folder.jpg") + "\". " +
                       vcl::SysErrorMessage(ERROR_ACCESS_DENIED));
  // The callback must never run, so the refusal comes before any byte is written.
  EXPECT_FALSE(written);
  EXPECT_EQ(FolderNames(folder.UnixPath()), std::vector<std::string>{"folder.jpg"});
  // The folder's own contents must be untouched, holding only "inside".
  EXPECT_EQ(FolderNames(target), std::vector<std::string>{"inside"});
}
