// TIniFile writes through the platform's profile writer into a copy that replaces the file only
// when whole: on a full disk, a read-only file or any other failure the file stays byte for byte
// and the error names it and gives the reason; on success the file is what the platform alone
// would have written, comments and other sections included.
#include <gtest/gtest.h>

#include <stdio.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/save_checks.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_helpers.h"
#include "vcl/classes/inifiles.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace vcl;
using test_files::Bytes;

namespace {

// A settings file as a user and the program leave it: comments, blank lines, blanks around
// names, several sections, the program's own last.
std::string SettingsText(size_t padding) {
  std::string text =
      "; kept by hand\r\n"
      "[Paths]\r\n"
      "Base = C:\\pictures\r\n"
      "; the overlay folder\r\n"
      "Overlay=D:\\overlays\r\n"
      "\r\n"
      "[Recent]\r\n"
      "File1=one.png\r\n"
      "Padding=" + std::string(padding, 'p') + "\r\n"
      "\r\n"
      "[User]\r\n"
      "FormVersion=3\r\n"
      "NormPos=10,10,400,300\r\n";
  return text;
}

struct IniChangeCase {
  const char* what;
  std::function<void(TIniFile&)> byComponent;
  std::function<void(const char* file)> byPlatform;
};

std::vector<IniChangeCase> IniChanges() {
  return {
      {"a new value of a key", [](TIniFile& ini) { ini.WriteString("User", "FormVersion", "4"); },
       [](const char* f) { WritePrivateProfileStringA("User", "FormVersion", "4", f); }},
      {"a new key", [](TIniFile& ini) { ini.WriteString("Paths", "Mask", "E:\\masks"); },
       [](const char* f) { WritePrivateProfileStringA("Paths", "Mask", "E:\\masks", f); }},
      {"a new section", [](TIniFile& ini) { ini.WriteInteger("Grid", "Columns", 5); },
       [](const char* f) { WritePrivateProfileStringA("Grid", "Columns", "5", f); }},
      {"a deleted key", [](TIniFile& ini) { ini.DeleteKey("Paths", "Base"); },
       [](const char* f) { WritePrivateProfileStringA("Paths", "Base", nullptr, f); }},
      {"an erased section", [](TIniFile& ini) { ini.EraseSection("Recent"); },
       [](const char* f) { WritePrivateProfileStringA("Recent", nullptr, nullptr, f); }},
  };
}

std::string IniDiskFullMessage(const std::string& file) {
  return "Unable to write to " + file + ". " + SysErrorMessage(ERROR_DISK_FULL);
}

}  // namespace

TEST(TIniFileSafeWrite, TheFileIsWhatThePlatformWritesCommentsAndSectionsIncluded) {
  TestTempFolder folder;
  const Bytes original = test_files::ToBytes(SettingsText(20));
  for (const IniChangeCase& c : IniChanges()) {
    SCOPED_TRACE(c.what);
    test_files::WriteFileBytes(folder.UnixFile("platform.ini"), original);
    test_files::WriteFileBytes(folder.UnixFile("component.ini"), original);
    c.byPlatform(folder.File("platform.ini").c_str());
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, folder.File("platform.ini").c_str());
    {
      TIniFile ini(folder.File("component.ini"));
      c.byComponent(ini);
    }
    const Bytes expected = test_files::ReadFileBytes(folder.UnixFile("platform.ini"));
    EXPECT_NE(expected, original);
    EXPECT_EQ(test_files::ToText(test_files::ReadFileBytes(folder.UnixFile("component.ini"))),
              test_files::ToText(expected));
    EXPECT_EQ(test_files::FolderNames(folder.UnixPath()),
              (std::vector<std::string>{"component.ini", "platform.ini"}));
  }
}

TEST(TIniFileSafeWrite, AFullDiskRaisesAndKeepsEverySectionOfTheFile) {
  // About 4,000 bytes, the program's own section last: a cut file loses it first.
  const Bytes original = test_files::ToBytes(SettingsText(3800));
  TestTempFolder roomy;
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    for (const uint64_t room : {uint64_t(0), uint64_t(2048)}) {
      for (const IniChangeCase& c : IniChanges()) {
        SCOPED_TRACE(std::string(kind == Kind::Ext4 ? "ext4" : "memory file system") + ", free bytes " +
                     std::to_string(room) + ", " + c.what);
        test_files::WriteFileBytes(roomy.UnixFile("expected.ini"), original);
        c.byPlatform(roomy.File("expected.ini").c_str());
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, roomy.File("expected.ini").c_str());
        const Bytes expected = test_files::ReadFileBytes(roomy.UnixFile("expected.ini"));

        test_files::TSmallDisk disk(kind == Kind::Ext4 ? 8 * 1024 * 1024 : 256 * 1024, kind);
        if (!disk.Mounted()) {
          GTEST_SKIP() << "no right to mount a file system here";
        }
        test_files::WriteFileBytes(disk.UnixFile("Mergeon.ini"), original);
        disk.LeaveFree(room);
        const std::string file = disk.File("Mergeon.ini");
        std::string message;
        {
          TIniFile ini(file);
          message = MessageOf<EIniFileException>([&] { c.byComponent(ini); });
        }
        // Either the whole change or none of it, and a failure says why.
        const Bytes now = test_files::ReadFileBytes(disk.UnixFile("Mergeon.ini"));
        if (message == "(no error)") {
          EXPECT_EQ(test_files::ToText(now), test_files::ToText(expected));
        } else {
          EXPECT_EQ(message, IniDiskFullMessage(file));
          EXPECT_EQ(now, original);
        }
        // A new value needs more room than is left in every case.
        if (std::string(c.what) == IniChanges().front().what) {
          EXPECT_NE(message, "(no error)");
        }
        EXPECT_EQ(test_files::FolderNames(disk.UnixFile("")), std::vector<std::string>{"Mergeon.ini"});
      }
    }
  }
}

TEST(TIniFileSafeWrite, AFileSizeLimitRaisesAndKeepsTheFile) {
  TestTempFolder folder;
  const Bytes original = test_files::ToBytes(SettingsText(3800));
  ASSERT_LT(original.size(), 4096u);
  // Below the old file's size, and between it and the new one's: there the platform's own
  // writer cuts its file at the limit.
  for (const uint64_t limit : {uint64_t(2048), uint64_t(4096)}) {
    SCOPED_TRACE("files cut at " + std::to_string(limit) + " bytes");
    test_files::WriteFileBytes(folder.UnixFile("Mergeon.ini"), original);
    std::string message;
    {
      test_files::TFullDiskScope fileSizeLimit(limit);
      TIniFile ini(folder.File("Mergeon.ini"));
      message = MessageOf<EIniFileException>([&] { ini.WriteString("User", "NormPos", std::string(300, '7')); });
    }
    const std::string named = "Unable to write to " + folder.File("Mergeon.ini") + ". ";
    EXPECT_EQ(message.compare(0, named.size(), named), 0) << message;
    EXPECT_GT(message.size(), named.size()) << "no reason given";
    EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("Mergeon.ini")), original);
    EXPECT_EQ(test_files::FolderNames(folder.UnixPath()), std::vector<std::string>{"Mergeon.ini"});
  }
}

TEST(TIniFileSafeWrite, AWriteCutWhereALineEndsRaisesAndKeepsTheFile) {
  // Ten lines of 100 bytes after a 5-byte header, 1,005 bytes. Under a limit of exactly that
  // size the copy of the old file fits, and the platform's longer file is cut where a line ends:
  // it reads as a file with a key fewer, or as the old file itself.
  std::string text = "[A]\r\n";
  for (int i = 0; i < 10; ++i) text += "k" + std::to_string(i) + "=" + std::string(95, 'v') + "\r\n";
  const Bytes original = test_files::ToBytes(text);
  ASSERT_EQ(original.size(), 1005u);
  struct Case {
    const char* what;
    uint64_t limit;
    std::function<void(TIniFile&)> change;
  } cases[] = {
      {"a new key cut off whole", 1005, [](TIniFile& ini) { ini.WriteString("A", "k10", std::string(94, 'n')); }},
      {"a longer value, the last key cut off whole", 1005,
       [](TIniFile& ini) { ini.WriteString("A", "k0", std::string(195, 'w')); }},
      {"a longer value, cut within a line", 1050,
       [](TIniFile& ini) { ini.WriteString("A", "k0", std::string(195, 'w')); }},
  };
  TestTempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_files::WriteFileBytes(folder.UnixFile("Mergeon.ini"), original);
    std::string message;
    {
      test_files::TFullDiskScope fileSizeLimit(c.limit);
      TIniFile ini(folder.File("Mergeon.ini"));
      message = MessageOf<EIniFileException>([&] { c.change(ini); });
    }
    const std::string named = "Unable to write to " + folder.File("Mergeon.ini") + ". ";
    EXPECT_EQ(message.compare(0, named.size(), named), 0) << message;
    EXPECT_GT(message.size(), named.size()) << "no reason given";
    EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("Mergeon.ini")), original);
    EXPECT_EQ(test_files::FolderNames(folder.UnixPath()), std::vector<std::string>{"Mergeon.ini"});
  }
}

TEST(TIniFileSafeWrite, AReadOnlyFileIsRefusedAndKept) {
  TestTempFolder folder;
  const Bytes original = test_files::ToBytes(SettingsText(10));
  test_files::WriteFileBytes(folder.UnixFile("Mergeon.ini"), original);
  ASSERT_EQ(chmod(folder.UnixFile("Mergeon.ini").c_str(), 0444), 0);
  TIniFile ini(folder.File("Mergeon.ini"));
  EXPECT_EQ(MessageOf<EIniFileException>([&] { ini.WriteString("User", "FormVersion", "4"); }),
            "Unable to write to " + folder.File("Mergeon.ini") + ". " + SysErrorMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("Mergeon.ini")), original);
  EXPECT_EQ(ini.ReadString("User", "FormVersion", ""), "3");
}

TEST(TIniFileSafeWrite, AFileWithASecondNameKeepsBothNames) {
  TestTempFolder folder;
  test_files::WriteFileBytes(folder.UnixFile("Mergeon.ini"), test_files::ToBytes(SettingsText(10)));
  ASSERT_EQ(link(folder.UnixFile("Mergeon.ini").c_str(), folder.UnixFile("second.ini").c_str()), 0);
  {
    TIniFile ini(folder.File("Mergeon.ini"));
    ini.WriteString("User", "FormVersion", "5");
  }
  TIniFile second(folder.File("second.ini"));
  EXPECT_EQ(second.ReadString("User", "FormVersion", ""), "5");
  EXPECT_EQ(second.ReadString("Paths", "Overlay", ""), "D:\\overlays");
}
