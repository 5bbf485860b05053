// The names the program finds its own files by (its program file, the current folder, names made
// for the code page's calls) reach those files when their folders are named in letters the code
// page lacks: a program installed or cloned under a Cyrillic or Japanese folder, or started there.
// tests/own_folders_any_script_test.sh runs the cases again from a copy of this program in such
// folders, under more than one code page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace vcl;

namespace {

// Which file a handle is open on, by volume and file index; "" for no handle.
std::string IdentityOfOpenFile(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = GetFileInformationByHandle(file, &info);
  CloseHandle(file);
  if (!read) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%08lx:%08lx%08lx", static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  return text;
}

// The file or folder a name reaches through the code page's calls, and through the wide ones.
std::string IdentityOfAnsiName(const std::string& name) {
  return IdentityOfOpenFile(CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::string IdentityOfWideName(const std::u16string& name) {
  return IdentityOfOpenFile(CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), 0,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

void MakeWideFolder(const std::u16string& name) {
  ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(name.c_str()), nullptr)) << Utf16ToUtf8(name);
}

void MakeWideFile(const std::u16string& name) {
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(name.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Utf16ToUtf8(name);
  CloseHandle(file);
}

// Folder names of every script, each beside the look-alikes the code page's conversion makes of
// it, which exist too: a name made for the code page must never reach one of them.
struct TFolderOfAnyScript {
  std::u16string name;
  std::vector<std::u16string> lookAlikes;
};

const TFolderOfAnyScript kFoldersOfEveryScript[] = {
    {u"\u041F\u0440\u043E\u0435\u043A\u0442\u044B", {}},            // Cyrillic
    {u"\u753B\u50CF", {}},                                          // Japanese
    {u"\u0141\u00F3d\u017A", {u"L\u00F3dz", u"Lodz"}},              // Polish, beside its look-alikes
    {u"e\u0301te\u0301", {u"e\u00B4te\u00B4", u"\u00E9t\u00E9"}},  // decomposed accents
    {u"smile \U0001F600", {}},                                      // outside the basic plane
    {u"plain", {}},
};

class OwnFoldersOfAnyScript : public ::testing::Test {
 protected:
  // Run under a locale (tools/with-locale), the platform must have taken its code page from it.
  void SetUp() override {
    if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
      ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the platform did not take the locale's code page";
    }
    ASSERT_FALSE(folder.UnixPath().empty());
  }

  std::u16string WidePath(const std::u16string& name) const { return AnsiToUtf16(folder.Path()) + u"\\" + name; }

  TestTempFolder folder;
};

}  // namespace

// A folder of each script, a file in it, and a folder of another script inside it: the name made
// for the code page reaches that very file or folder, keeps every part the code page holds as it
// is, and is all in the code page.
TEST_F(OwnFoldersOfAnyScript, TheAnsiNameReachesTheFileItNames) {
  for (const TFolderOfAnyScript& entry : kFoldersOfEveryScript) {
    MakeWideFolder(WidePath(entry.name));
    for (const std::u16string& other : entry.lookAlikes) MakeWideFolder(WidePath(other));
  }
  for (const TFolderOfAnyScript& entry : kFoldersOfEveryScript) {
    SCOPED_TRACE(Utf16ToUtf8(entry.name));
    const std::u16string inner = WidePath(entry.name) + u"\\" + kFoldersOfEveryScript[0].name;
    MakeWideFolder(inner);
    MakeWideFile(WidePath(entry.name) + u"\\picture.bmp");
    MakeWideFile(inner + u"\\picture.bmp");
    for (const std::u16string& name : {WidePath(entry.name), WidePath(entry.name) + u"\\picture.bmp", inner,
                                       inner + u"\\picture.bmp"}) {
      const std::string ansi = AnsiFileName(name);
      SCOPED_TRACE(ansi);
      EXPECT_EQ(IdentityOfAnsiName(ansi), IdentityOfWideName(name));
      EXPECT_NE(IdentityOfAnsiName(ansi), "");
      EXPECT_EQ(ansi.rfind(folder.Path() + "\\", 0), 0u);
      std::string exact;
      EXPECT_TRUE(Utf16ToAnsiExactly(AnsiToUtf16(ansi), exact));
      if (name.ends_with(u"\\picture.bmp")) {
        EXPECT_EQ(ansi.substr(ansi.size() - 12), "\\picture.bmp");
      }
    }
    // The library's own calls take the name as well.
    EXPECT_TRUE(DirectoryExists(AnsiFileName(inner)));
    EXPECT_TRUE(FileExists(AnsiFileName(inner + u"\\picture.bmp")));
  }
}

// A file not made yet keeps its own name in a folder the name reaches: a file created by it lands
// there. A missing folder named in letters the code page lacks reaches no look-alike of it.
TEST_F(OwnFoldersOfAnyScript, ANameNotMadeYetLandsInItsFolderOrNowhere) {
  const std::u16string cyrillic = WidePath(kFoldersOfEveryScript[0].name);
  MakeWideFolder(cyrillic);
  const std::string created = AnsiFileName(cyrillic + u"\\new.bmp");
  HANDLE file = CreateFileA(created.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << created;
  CloseHandle(file);
  EXPECT_TRUE(FileExists(cyrillic + u"\\new.bmp"));

  MakeWideFolder(WidePath(u"Lodz"));
  MakeWideFolder(WidePath(u"L\u00F3dz"));
  EXPECT_FALSE(DirectoryExists(AnsiFileName(WidePath(u"\u0141\u00F3d\u017A"))));
  EXPECT_FALSE(FileExists(AnsiFileName(WidePath(u"\u0141\u00F3d\u017A\\picture.bmp"))));
}

// A folder on the way whose short name its siblings share (they differ from it only in letter
// case, as the host allows) is passed by its long name: the name reaches the file. Asked of the
// platform's short form of the whole path, the way led into whichever sibling came first.
TEST_F(OwnFoldersOfAnyScript, AFolderWhoseShortNameItsSiblingsShareStillLeadsToTheFile) {
  const std::u16string shared = WidePath(u"shared-short-name");
  const std::u16string inner = shared + u"\\" + kFoldersOfEveryScript[1].name;
  MakeWideFolder(shared);
  MakeWideFolder(inner);
  MakeWideFile(inner + u"\\picture.bmp");
  // Made by the host: the platform would take each for the folder already there.
  for (const char* sibling : {"SHARED-SHORT-NAME", "Shared-Short-Name", "sHARED-short-name", "shared-SHORT-name",
                              "Shared-short-NAME", "SHARED-short-NAME", "shared-short-NAME", "SHARED-SHORT-name"})
    ASSERT_EQ(mkdir((folder.UnixPath() + "/" + sibling).c_str(), 0700), 0) << sibling;
  for (const std::u16string& name : {inner, inner + u"\\picture.bmp"}) {
    const std::string ansi = AnsiFileName(name);
    EXPECT_EQ(IdentityOfAnsiName(ansi), IdentityOfWideName(name)) << ansi;
  }
}

// Started in a folder of each script, the current folder as the library gives it is that folder:
// a relative name reaches the file in it.
TEST_F(OwnFoldersOfAnyScript, TheCurrentFolderIsTheFolderStartedIn) {
  std::vector<WCHAR> saved(GetCurrentDirectoryW(0, nullptr));
  GetCurrentDirectoryW(static_cast<DWORD>(saved.size()), saved.data());
  for (const TFolderOfAnyScript& entry : kFoldersOfEveryScript) {
    SCOPED_TRACE(Utf16ToUtf8(entry.name));
    const std::u16string inner = WidePath(entry.name) + u"\\" + kFoldersOfEveryScript[1].name;
    MakeWideFolder(WidePath(entry.name));
    MakeWideFolder(inner);
    MakeWideFile(inner + u"\\picture.bmp");
    ASSERT_TRUE(SetCurrentDirectoryW(reinterpret_cast<LPCWSTR>(inner.c_str())));
    const std::string current = GetCurrentDir();
    EXPECT_EQ(IdentityOfAnsiName(current), IdentityOfWideName(inner)) << current;
    EXPECT_TRUE(DirectoryExists(current)) << current;
    EXPECT_TRUE(FileExists(ExpandFileName(std::string("picture.bmp")))) << ExpandFileName(std::string("picture.bmp"));
    EXPECT_TRUE(FileExists(IncludeTrailingPathDelimiter(current) + "picture.bmp"));
  }
  SetCurrentDirectoryW(saved.data());
}

// The program's own file name reaches the program file, wherever the program was put: its folder
// is where the program finds what it brings along.
TEST_F(OwnFoldersOfAnyScript, TheProgramFileNameReachesTheProgram) {
  std::vector<WCHAR> wide(32768);
  const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
  ASSERT_GT(length, 0u);
  const std::u16string program(reinterpret_cast<const char16_t*>(wide.data()), length);
  const std::string own = ParamStr(0);
  SCOPED_TRACE(Utf16ToUtf8(program) + " as " + own);
  EXPECT_EQ(IdentityOfAnsiName(own), IdentityOfWideName(program));
  EXPECT_TRUE(FileExists(own));
  EXPECT_TRUE(DirectoryExists(ExtractFilePath(own)));
  EXPECT_EQ(LowerCase(ExtractFileName(own)), "vcl_runtime_tests.exe");
  // A program in a folder the code page holds keeps its name as the code page spells it.
  std::string ansi;
  if (Utf16ToAnsiExactly(program, ansi)) {
    EXPECT_EQ(own, ansi);
  }
}

// Folders and files named in letters whose second byte in Japan's code page has the value of
// '\' (U+8868, U+30BD, U+5341): the library's file-name calls on the names made for the code page
// keep those letters whole, so that the folder part, the name part, and a name joined to the
// current folder reach the files meant.
TEST_F(OwnFoldersOfAnyScript, TheFileNameCallsKeepDoubleByteLettersWhole) {
  std::vector<WCHAR> saved(GetCurrentDirectoryW(0, nullptr));
  GetCurrentDirectoryW(static_cast<DWORD>(saved.size()), saved.data());
  for (const std::u16string name : {u"\u8868", u"\u30BD\u30D5\u30C8", u"\u5341"}) {
    const std::u16string wideFolder = WidePath(name);
    MakeWideFolder(wideFolder);
    MakeWideFile(wideFolder + u"\\" + name + u".bmp");
    const std::string ansiFolder = AnsiFileName(wideFolder);
    const std::string ansiFile = AnsiFileName(wideFolder + u"\\" + name + u".bmp");
    SCOPED_TRACE(Utf16ToUtf8(name) + " as " + ansiFile);
    ASSERT_EQ(ansiFile.rfind(ansiFolder + "\\", 0), 0u);
    const std::string ansiName = ansiFile.substr(ansiFolder.size() + 1);
    EXPECT_EQ(ExtractFileName(ansiFile), ansiName);
    EXPECT_EQ(ExtractFilePath(ansiFile), ansiFolder + "\\");
    EXPECT_EQ(ExtractFileDir(ansiFile), ansiFolder);
    EXPECT_EQ(ExcludeTrailingPathDelimiter(ansiFolder), ansiFolder);
    EXPECT_EQ(ChangeFileExt(ansiFolder, ".ini"), ansiFolder + ".ini");

    ASSERT_TRUE(SetCurrentDirectoryW(reinterpret_cast<LPCWSTR>(wideFolder.c_str())));
    const std::string current = GetCurrentDir();
    EXPECT_EQ(IncludeTrailingPathDelimiter(current), current + "\\");
    EXPECT_TRUE(FileExists(IncludeTrailingPathDelimiter(current) + ansiName));
  }
  SetCurrentDirectoryW(saved.data());
}

// Names given on the command line (tests/own_folders_any_script_test.sh starts the program with
// names of files of every script in the folder it starts in): each parameter reaches the file
// the wide command line names, under a code page that lacks its letters.
TEST_F(OwnFoldersOfAnyScript, TheCommandLinesNamesReachTheirFiles) {
  const std::vector<std::u16string> wide =
      detail::SplitCommandLine(std::u16string_view(reinterpret_cast<const char16_t*>(GetCommandLineW())));
  ASSERT_EQ(int(wide.size()), ParamCount() + 1);
  int named = 0;
  for (int i = 1; i <= ParamCount(); ++i) {
    if (ParamStr(i).rfind("--", 0) == 0) continue;  // the test program's own options
    SCOPED_TRACE(Utf16ToUtf8(wide[size_t(i)]));
    ++named;
    const std::string reached = IdentityOfWideName(wide[size_t(i)]);
    ASSERT_NE(reached, "") << "no file of that name";
    EXPECT_EQ(IdentityOfAnsiName(ParamStr(i)), reached);
    EXPECT_EQ(ParamStr(i).find('?'), std::string::npos);
  }
  if (named == 0) GTEST_SKIP() << "started with no names (tests/own_folders_any_script_test.sh gives them)";
}
