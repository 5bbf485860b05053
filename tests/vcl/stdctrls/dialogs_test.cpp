// The common dialogs and the message dialogs, answered through their real dialog windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dialog_answerer.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unusable_file_names.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/controls/screen.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;

namespace {

// A fresh folder under the temporary path, removed with the files made in it.
class TempFolder {
 public:
  TempFolder() {
    const std::string base = TemporaryFolder();
    // Bounded: a temporary folder the platform cannot make folders in fails the tests, never hangs them.
    for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
      std::string candidate =
          base + "dlg-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
      if (CreateDirectoryA(candidate.c_str(), nullptr)) path_ = candidate;
    }
  }
  ~TempFolder() {
    for (const std::string& file : files_) DeleteFileA(file.c_str());
    RemoveDirectoryA(path_.c_str());
  }
  std::string File(const std::string& name, bool create) {
    files_.push_back(path_ + "\\" + name);
    if (create) {
      HANDLE file = CreateFileA(files_.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      DWORD written = 0;
      WriteFile(file, "x", 1, &written, nullptr);
      CloseHandle(file);
    }
    return files_.back();
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace

TEST(OpenDialog, ReturnsTheTypedFileAndFiresShowAndClose) {
  TempFolder folder;
  std::string existing = folder.File("picture.bmp", true);
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path());
  dialog.SetFilter("Bitmaps (*.bmp)|*.bmp|All files|*.*");
  dialog.SetFilterIndex(2);
  dialog.SetTitle("Choose a picture");
  dialog.SetOptions(dialog.Options() + TOpenOptions{ofFileMustExist});
  std::vector<std::string> events;
  HWND shownHandle = nullptr;
  dialog.OnShow = [&](TObject*) {
    events.push_back("show");
    shownHandle = dialog.Handle();
  };
  dialog.OnClose = [&](TObject*) { events.push_back("close"); };

  DialogAnswerer answerer([&](HWND dlg) {
    TypeFileNameAndAccept(dlg, existing);
    return true;
  });
  ASSERT_TRUE(dialog.Execute());

  EXPECT_EQ(lstrcmpiA(dialog.FileName().c_str(), existing.c_str()), 0) << dialog.FileName();
  ASSERT_EQ(dialog.Files()->Count(), 1);
  EXPECT_EQ(dialog.Files()->Strings(0), dialog.FileName());
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"show", "close"}));
  ASSERT_EQ(answerer.Captions().size(), 1u);
  EXPECT_EQ(answerer.Captions()[0], "Choose a picture");
  ASSERT_NE(shownHandle, nullptr);
  EXPECT_EQ(dialog.Handle(), nullptr);
}

// A user who types a path longer than the platform can open and presses Return: the field
// takes no more than the platform can open, and the dialog says the name is too long instead
// of returning what is left of it (or taking the program down).
TEST(OpenDialog, TheFileNameFieldTakesNoMoreThanThePlatformCanOpen) {
  TempFolder folder;
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path());
  const std::string typed = folder.Path() + "\\" + std::string(400, 'n');
  int taken = -1;
  bool accepted = false;
  std::string refusal;
  {
    HWND fileDialog = nullptr;
    DialogAnswerer answerer([&](HWND dlg) {
      if (fileDialog == nullptr) {
        fileDialog = dlg;
        HWND edit = FileNameEdit(dlg);
        for (char c : typed) SendMessageA(edit, WM_CHAR, WPARAM(uint8_t(c)), 0);
        taken = GetWindowTextLengthA(edit);
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        PostMessageA(edit, WM_KEYUP, VK_RETURN, 0);
        return false;
      }
      // A name cut at the field's limit is not opened as some other file: the user is told
      // that the name is too long, and the dialog stays.
      char text[256] = {};
      GetDlgItemTextA(dlg, 0xFFFF, text, sizeof text);
      refusal = text;
      PressDialogButton(dlg, IDOK);
      PressDialogButton(fileDialog, IDCANCEL);
      return true;
    });
    accepted = dialog.Execute();
  }
  EXPECT_EQ(taken, MAX_PATH - 1);
  EXPECT_FALSE(accepted) << dialog.FileName();
  EXPECT_EQ(refusal, "The file name is too long: a name may have at most 259 characters.");

  // A proposed name is cut to the same length before the dialog shows it.
  dialog.SetFileName(std::string(400, 'p'));
  int shown = -1;
  DialogAnswerer proposal([&](HWND dlg) {
    shown = GetWindowTextLengthA(FileNameEdit(dlg));
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(shown, MAX_PATH - 1);
}

// A name with letters the code page lacks comes back as the user gave it; its code-page form
// has "?" for those letters, never a look-alike that would name another file. Typed names are
// counted in UTF-16 units, as the platform counts a path: a character outside the basic plane
// takes two of the field's 259.
TEST(OpenDialog, ANameOfAnyScriptComesBackAsGiven) {
  TempFolder folder;
  const std::u16string names[] = {u"\u0141\u00F3d\u017A.txt", u"\u6771\u4EAC.txt", u"e\u0301te\u0301.txt",
                                  u"smile \U0001F600.txt"};
  for (const std::u16string& name : names) {
    const std::u16string path = AnsiToUtf16(folder.Path()) + u"\\" + name;
    TSaveDialog dialog(nullptr);
    DialogAnswerer answerer([&](HWND dlg) {
      SendMessageW(FileNameEdit(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
      PressDialogButton(dlg, IDOK);
      return true;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_TRUE(dialog.WideFileName() == path) << Utf16ToUtf8(dialog.WideFileName());
    ASSERT_EQ(dialog.WideFiles().size(), 1u);
    EXPECT_TRUE(dialog.WideFiles()[0] == path);
    // The code page's form is the name as the code page spells it where it holds every letter
    // (Japan's holds the Japanese one), and marks a letter it lacks with "?", never a look-alike.
    std::string exact;
    if (Utf16ToAnsiExactly(path, exact)) {
      EXPECT_EQ(dialog.FileName(), exact);
    } else {
      EXPECT_NE(dialog.FileName().find('?'), std::string::npos) << dialog.FileName();
    }
    EXPECT_EQ(dialog.FileName().find("Lodz"), std::string::npos) << dialog.FileName();
    EXPECT_EQ(dialog.FileName().find("L\xF3" "dz"), std::string::npos) << dialog.FileName();
  }

  // 128 emoji are 256 units: with the folder they pass the field's limit, and the dialog says so.
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path());
  std::u16string emoji;
  for (int i = 0; i < 128; ++i) emoji += u"\U0001F600";
  dialog.SetWideFileName(emoji + emoji);
  int shown = -1;
  DialogAnswerer proposal([&](HWND dlg) {
    shown = GetWindowTextLengthW(FileNameEdit(dlg));
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(dialog.Execute());
  // Cut at the field's limit, never inside a pair.
  EXPECT_EQ(shown, MAX_PATH - 2);
}

namespace {
// The pixels a text takes drawn in a font, as '#' (ink) and '.' (paper).
std::string InkOfText(HFONT font, const std::u16string& text) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT r{0, 0, 64, 32};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &r, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_SINGLELINE);
  std::string ink;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ink += GetPixel(dc, x, y) == RGB(255, 255, 255) ? '.' : '#';
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}
}  // namespace

// The file dialog's list draws names of other scripts with their glyphs, not as the empty box
// of a character its font lacks: Greek, combining marks and Chinese or Japanese come from the
// fonts the prefix links to the dialogs' font.
TEST(OpenDialog, TheFileListDrawsNamesOfOtherScripts) {
  TOpenDialog dialog(nullptr);
  std::vector<std::string> missing;
  DialogAnswerer answerer([&](HWND dlg) {
    HWND list = FindDescendant(dlg, "SysListView32");
    auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
    if (!font) font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
    // U+FFFF is a character no font has: it draws as the missing glyph's box.
    const std::string box = InkOfText(font, u"\uFFFF");
    const struct {
      const char* what;
      std::u16string text, without;
    } cases[] = {
        {"Chinese or Japanese", u"\u6771", u"\uFFFF"},
        {"Greek", u"\u03A9", u"\uFFFF"},
        {"Greek with tonos", u"\u03AD", u"\uFFFF"},
        {"a combining acute", u"e\u0301", u"e\uFFFF"},
    };
    for (const auto& c : cases)
      if (InkOfText(font, c.text) == InkOfText(font, c.without)) missing.push_back(c.what);
    if (InkOfText(font, u"A") == box) missing.push_back("Latin");
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(missing.empty()) << "drawn as boxes: " << ::testing::PrintToString(missing);
}

TEST(OpenDialog, CancelLeavesTheFileNameAlone) {
  TOpenDialog dialog(nullptr);
  dialog.SetFileName("keep.txt");
  DialogAnswerer answerer([](HWND dlg) {
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "keep.txt");
}

TEST(OpenDialog, MultipleFilesComeWithTheirFolder) {
  TempFolder folder;
  std::string a = folder.File("a.txt", true);
  std::string b = folder.File("b.txt", true);
  TOpenDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path());
  dialog.SetOptions(dialog.Options() + TOpenOptions{ofAllowMultiSelect});
  DialogAnswerer answerer([&](HWND dlg) {
    TypeFileNameAndAccept(dlg, "\"a.txt\" \"b.txt\"");
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  ASSERT_EQ(dialog.Files()->Count(), 2);
  EXPECT_EQ(lstrcmpiA(dialog.Files()->Strings(0).c_str(), a.c_str()), 0) << dialog.Files()->Strings(0);
  EXPECT_EQ(lstrcmpiA(dialog.Files()->Strings(1).c_str(), b.c_str()), 0) << dialog.Files()->Strings(1);
  EXPECT_EQ(dialog.FileName(), dialog.Files()->Strings(0));
}

// Files chosen in a folder named in letters the code page lacks: the byte-string names reach
// them through the code page's calls (once they came with "?" for each such letter, naming no
// file), and the wide names are the names as chosen.
TEST(OpenDialog, FilesChosenInAFolderOfAnyScriptAreReachedByTheirByteStringNames) {
  TempFolder folder;
  const std::u16string wideFolder = AnsiToUtf16(folder.Path()) + u"\\\u0424\u043e\u0442\u043e \u5199\u771f";
  ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<LPCWSTR>(wideFolder.c_str()), nullptr));
  const std::u16string names[] = {u"a.txt", u"b.txt"};
  for (const std::u16string& name : names) {
    const std::u16string path = wideFolder + u"\\" + name;
    HANDLE file =
        CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  TOpenDialog dialog(nullptr);
  dialog.SetWideInitialDir(wideFolder);
  dialog.SetOptions(dialog.Options() + TOpenOptions{ofAllowMultiSelect});
  DialogAnswerer answerer([&](HWND dlg) {
    TypeFileNameAndAccept(dlg, "\"a.txt\" \"b.txt\"");
    return true;
  });
  const bool chosen = dialog.Execute();
  if (chosen) {
    ASSERT_EQ(dialog.Files()->Count(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(FileExists(dialog.Files()->Strings(i))) << dialog.Files()->Strings(i);
      EXPECT_EQ(dialog.WideFiles()[size_t(i)], wideFolder + u"\\" + names[i]);
    }
    EXPECT_TRUE(FileExists(dialog.FileName())) << dialog.FileName();
  }
  for (const std::u16string& name : names) {
    const std::u16string path = wideFolder + u"\\" + name;
    DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str()));
  }
  RemoveDirectoryW(reinterpret_cast<LPCWSTR>(wideFolder.c_str()));
  ASSERT_TRUE(chosen);
}

TEST(OpenDialog, AnExceptionOfOnShowClosesTheDialogAndReachesTheCaller) {
  TOpenDialog dialog(nullptr);
  dialog.OnShow = [](TObject*) { throw EInvalidOperation("no show"); };
  EXPECT_THROW(dialog.Execute(), EInvalidOperation);
  EXPECT_EQ(dialog.Handle(), nullptr);
}

// A dialog freed by its own OnShow or OnClose while its Execute runs: Execute answers false
// and touches nothing more; a dialog freed as it shows cancels its window itself.
TEST(CommonDialogEventEdit, ADialogFreedByItsShowOrCloseEventEndsItsExecute) {
  enum class Kind { Open, Colour, Font };
  for (Kind kind : {Kind::Open, Kind::Colour, Kind::Font}) {
    for (bool onClose : {false, true}) {
      SCOPED_TRACE(std::string(kind == Kind::Open ? "open" : kind == Kind::Colour ? "colour" : "font") +
                   (onClose ? " dialog freed by OnClose" : " dialog freed by OnShow"));
      TCommonDialog* dialog = nullptr;
      switch (kind) {
        case Kind::Open: dialog = new TOpenDialog(nullptr); break;
        case Kind::Colour: dialog = new TColorDialog(nullptr); break;
        case Kind::Font: dialog = new TFontDialog(nullptr); break;
      }
      int events = 0;
      auto freeIt = [&](TObject*) {
        if (events++ == 0) delete dialog;
      };
      if (onClose)
        dialog->OnClose = freeIt;
      else
        dialog->OnShow = freeIt;
      bool accepted = true;
      {
        // Closes a dialog still up; one freed as it shows has gone by itself.
        DialogAnswerer answerer([](HWND dlg) {
          if (IsWindow(dlg)) PressDialogButton(dlg, IDCANCEL);
          return true;
        });
        accepted = dialog->Execute();
      }
      EXPECT_FALSE(accepted);
      EXPECT_EQ(events, 1);
      EXPECT_TRUE(ThreadDialogs(GetCurrentThreadId()).empty());
    }
  }
}

// A font dialog whose OnApply, as the user presses its Apply button, frees the dialog (by
// itself, or raising after it) or the form that owns it: the dialog goes as if cancelled,
// Execute answers false and touches nothing more, and the other windows go on.
TEST(CommonDialogEventEdit, AFontDialogFreedByItsApplyEndsItsExecute) {
  enum class Edit { FreeDialog, FreeDialogAndRaise, FreeOwnerForm };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"OnApply frees the dialog", Edit::FreeDialog},
      {"OnApply frees the dialog and raises", Edit::FreeDialogAndRaise},
      {"OnApply frees the form that owns the dialog", Edit::FreeOwnerForm},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* owner = new TForm(nullptr);
    auto* dialog = new TFontDialog(owner);
    dialog->SetOptions(dialog->Options() + TFontDialogOptions{fdApplyButton});
    int applies = 0;
    dialog->OnApply = [&](TObject*, HWND) {
      if (applies++ > 0) return;
      if (row.edit == Edit::FreeOwnerForm) {
        delete owner;
        owner = nullptr;
        return;
      }
      delete dialog;
      if (row.edit == Edit::FreeDialogAndRaise) throw EInvalidOperation("applied and gone");
    };
    bool accepted = true;
    {
      // Apply, then Cancel for a dialog still up after it.
      DialogAnswerer answerer([](HWND dlg) {
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(0x402, BN_CLICKED), 0);
        PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
      });
      accepted = dialog->Execute();
    }
    EXPECT_FALSE(accepted);
    EXPECT_EQ(applies, 1);
    EXPECT_TRUE(ThreadDialogs(GetCurrentThreadId()).empty());
    delete owner;
  }
}

// A Unix path typed or pasted into "File name" (as a file manager copies a file's path) opens or
// saves the file of that path, named by its drive path, whatever folder the dialog shows.
TEST(FileDialogs, AUnixPathGivenAsTheNameIsTakenAsItsDrivePath) {
  TestTempFolder folder, elsewhere;
  const struct {
    bool save;
    std::u16string name;
  } cases[] = {
      {false, u"base image.png"},
      {true, u"new picture.png"},
      {false, u"\u00DCberbild \u0391\u0392\u0393 \u6771\u4EAC.png"},
      {true, u"\u041C\u043E\u0441\u043A\u0432\u0430 \U0001F600.png"},
  };
  for (const auto& c : cases)
    if (!c.save) std::ofstream(folder.UnixFile(Utf16ToUtf8(c.name))) << "x";
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    std::unique_ptr<TOpenDialog> dialog(c.save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
    dialog->SetWideInitialDir(AnsiToUtf16(elsewhere.Path()));
    const std::u16string unixPath = Utf8ToUtf16(folder.UnixFile(Utf16ToUtf8(c.name)));
    DialogAnswerer answerer([&](HWND dlg) {
      SendMessageW(FileNameEdit(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(unixPath.c_str()));
      PressDialogButton(dlg, IDOK);
      return true;
    });
    ASSERT_TRUE(dialog->Execute()) << "the dialog refused the path";
    EXPECT_EQ(Utf16ToUtf8(dialog->WideFileName()), Utf16ToUtf8(AnsiToUtf16(folder.Path()) + u"\\" + c.name));
  }
}

namespace {
// What the file a dialog's answer names holds; empty when it opens nothing.
std::string ContentOfDialogFile(const std::u16string& path) {
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  char buffer[64] = {};
  DWORD read = 0;
  ReadFile(file, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(file);
  return std::string(buffer, read);
}

// The texts of a dialog's controls, one a line: a message box's message among them.
std::string TextsOfDialog(HWND dlg) {
  std::string texts;
  for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::vector<WCHAR> wide(std::size_t(GetWindowTextLengthW(child)) + 1, 0);
    GetWindowTextW(child, wide.data(), int(wide.size()));
    texts += Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide.data())) + "\n";
  }
  return texts;
}

std::set<std::string> NamesInUnixFolder(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The name given in a file dialog's name field and accepted, as a user types it: whether the
// dialog chose a file, and the texts of the refusal it showed instead (then the user cancels).
struct TNameGiven {
  bool chosen = false;
  std::string refusal;
};
TNameGiven GiveNameToFileDialog(TOpenDialog& dialog, const std::u16string& given) {
  TNameGiven result;
  HWND fileDialog = nullptr;
  DialogAnswerer answerer([&](HWND dlg) {
    if (!fileDialog) {
      fileDialog = dlg;
      SendMessageW(FileNameEdit(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(given.c_str()));
      PressDialogButton(dlg, IDOK);
      return false;  // a refusal may come, or the dialog closes
    }
    result.refusal = TextsOfDialog(dlg);
    PressDialogButton(dlg, IDOK);
    PressDialogButton(fileDialog, IDCANCEL);
    return true;
  });
  result.chosen = dialog.Execute();
  return result;
}
}  // namespace

// A file whose Unix name the platform cannot hold in a path (a quote, which the dialog reads as
// the start of a list; "<", "|", a backslash; "?" and "*", read as a pattern; a trailing dot or
// blank, which a path drops) opens and is saved over as itself, never as the file its name would
// be read as ("quote".png" as ".png", "trail.png." as "trail.png"), whether it is given as listed,
// by its Unix path or by its drive path; so does a name the platform takes for a device ("con.tar.png",
// which would open the console). A colon, which the platform's dialog refuses in any name it is
// handed (the file's short name keeps it), and a device's name that has no short name of its own
// ("CON.png", "nul.png", "LPT1") are refused by name.
TEST(FileDialogs, ANameThePlatformCannotHoldIsTheFileItNamesOrRefusedByName) {
  TestTempFolder folder, elsewhere;
  const std::vector<unusable_names::TUnusableName> cases = unusable_names::NamesOfEveryKind(".png");
  for (const std::string& lookAlike : unusable_names::LookAlikesOf(".png"))
    std::ofstream(folder.UnixFile(lookAlike)) << "decoy " << lookAlike;
  for (const auto& c : cases) std::ofstream(folder.UnixFile(c.name)) << "own " << c.name;
  const std::set<std::string> before = NamesInUnixFolder(folder.UnixPath());
  for (const auto& c : cases)
    for (const bool save : {false, true})
      for (const int way : {0, 1, 2}) {
        const std::u16string own = Utf8ToUtf16(c.name);
        const std::u16string given = way == 0   ? own
                                     : way == 1 ? Utf8ToUtf16(folder.UnixFile(c.name))
                                                : AnsiToUtf16(folder.Path()) + u"\\" + own;
        SCOPED_TRACE(c.name + (save ? ", saved over" : ", opened") +
                     (way == 0 ? " as listed" : way == 1 ? " by Unix path" : " by drive path"));
        std::unique_ptr<TOpenDialog> dialog(save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
        dialog->SetWideInitialDir(AnsiToUtf16((way == 0 ? folder : elsewhere).Path()));
        const auto [chosen, refusal] = GiveNameToFileDialog(*dialog, given);
        if (c.opens) {
          ASSERT_TRUE(chosen) << "refused: " << refusal;
          EXPECT_EQ(ContentOfDialogFile(dialog->WideFileName()), "own " + c.name) << Utf16ToUtf8(dialog->WideFileName());
        } else {
          EXPECT_FALSE(chosen) << Utf16ToUtf8(dialog->WideFileName());
          EXPECT_NE(refusal.find("\"" + c.name + "\" cannot be used"), std::string::npos) << refusal;
        }
      }
  EXPECT_EQ(NamesInUnixFolder(folder.UnixPath()), before) << "a file was made";
}

// Every character of 0x01-0x7F that the platform refuses in a path (asked of the platform itself,
// not listed here), at the start, the middle and the end of a name's stem and in its extension:
// the file, written under that Unix name and given in the dialog as listed, opens and is saved over
// as itself, or is refused by name. Opened and saved over are tests of their own, which the
// program's shards share.
class FileDialogsOpenedOrSaved : public testing::TestWithParam<bool> {};

TEST_P(FileDialogsOpenedOrSaved, EveryCharacterThePlatformRefusesInANameIsTheFileOrRefusedByName) {
  const bool save = GetParam();
  TestTempFolder folder, probe;
  const std::vector<char> refused = unusable_names::CharactersThePlatformRefuses(probe.Path());
  ASSERT_GE(refused.size(), 8u) << "the platform refused fewer characters than a path cannot hold";
  const std::vector<std::string> names = unusable_names::NamesWithEachCharacter(refused, ".png");
  for (const std::string& name : names) std::ofstream(folder.UnixFile(name)) << "own " << name;
  const std::set<std::string> before = NamesInUnixFolder(folder.UnixPath());
  for (const std::string& name : names) {
    SCOPED_TRACE(unusable_names::Shown(name) + (save ? ", saved over" : ", opened"));
    std::unique_ptr<TOpenDialog> dialog(save ? new TSaveDialog(nullptr) : new TOpenDialog(nullptr));
    dialog->SetWideInitialDir(AnsiToUtf16(folder.Path()));
    const auto [chosen, refusal] = GiveNameToFileDialog(*dialog, Utf8ToUtf16(name));
    if (chosen) {
      EXPECT_EQ(ContentOfDialogFile(dialog->WideFileName()), "own " + name) << Utf16ToUtf8(dialog->WideFileName());
    } else {
      EXPECT_NE(refusal.find("\"" + name + "\" cannot be used"), std::string::npos) << "refused, not by name: " << refusal;
    }
  }
  EXPECT_EQ(NamesInUnixFolder(folder.UnixPath()), before) << "a file was made";
}

INSTANTIATE_TEST_SUITE_P(FileDialogs, FileDialogsOpenedOrSaved, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "SavedOver" : "Opened"; });

// A new name the platform cannot hold is refused by name, and no other file is made for it.
TEST(SaveDialog, ANewNameThePlatformCannotHoldIsRefusedByName) {
  TestTempFolder folder;
  const std::set<std::string> before = NamesInUnixFolder(folder.UnixPath());
  for (const std::string name :
       {"new\"one.jpg", "new:one.jpg", "new<one>.jpg", "new|one.jpg", "new.jpg.", "new.jpg ", "CON.jpg", "lpt9.jpg"}) {
    SCOPED_TRACE(name);
    TSaveDialog dialog(nullptr);
    dialog.SetInitialDir(folder.Path());
    std::vector<std::string> messages;
    HWND fileDialog = nullptr;
    DialogAnswerer answerer([&](HWND dlg) {
      if (!fileDialog) {
        fileDialog = dlg;
        const std::u16string text = Utf8ToUtf16(name);
        SendMessageW(FileNameEdit(dlg), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        PressDialogButton(dlg, IDOK);
        return false;
      }
      messages.push_back(TextsOfDialog(dlg));
      PressDialogButton(dlg, IDOK);
      // Back in the file dialog, which kept the name: the user gives up.
      PressDialogButton(fileDialog, IDCANCEL);
      return true;
    });
    EXPECT_FALSE(dialog.Execute());
    const bool named = std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
      return m.find("\"" + name + "\" cannot be used") != std::string::npos;
    });
    EXPECT_TRUE(named) << "no message names it";
  }
  EXPECT_EQ(NamesInUnixFolder(folder.UnixPath()), before) << "a file was made";
}

TEST(SaveDialog, AddsTheDefaultExtensionWrittenAsAPattern) {
  TempFolder folder;
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path());
  dialog.SetFilter("JPEG Files (*.jpg)|*.jpg");
  dialog.SetDefaultExt("*.jpg");
  DialogAnswerer answerer([&](HWND dlg) {
    TypeFileNameAndAccept(dlg, folder.Path() + "\\merged");
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_EQ(lstrcmpiA(dialog.FileName().c_str(), (folder.Path() + "\\merged.jpg").c_str()), 0)
      << dialog.FileName();
}

TEST(SaveDialog, AsksBeforeOverwritingAnExistingFile) {
  TempFolder folder;
  std::string existing = folder.File("old.jpg", true);
  TSaveDialog dialog(nullptr);
  dialog.SetInitialDir(folder.Path());
  dialog.SetOptions(dialog.Options() + TOpenOptions{ofOverwritePrompt});
  HWND fileDialog = nullptr;
  bool prompted = false;
  DialogAnswerer answerer([&](HWND dlg) {
    if (fileDialog == nullptr) {
      fileDialog = dlg;
      TypeFileNameAndAccept(dlg, existing);
      return false;  // the prompt comes next
    }
    prompted = true;
    PressDialogButton(dlg, IDYES);
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_TRUE(prompted);
  EXPECT_EQ(lstrcmpiA(dialog.FileName().c_str(), existing.c_str()), 0) << dialog.FileName();
}

TEST(FileDialogHelpers, FilterAndDefaultExtension) {
  EXPECT_EQ(MakeFilterList("A|*.a|B|*.b"), std::string("A\0*.a\0B\0*.b\0\0", 13));
  struct Case {
    const char* given;
    const char* plain;
  } cases[] = {{"*.jpg", "jpg"}, {".png", "png"}, {"bmp", "bmp"}, {"", ""}, {"*", ""}};
  for (const Case& c : cases) EXPECT_EQ(PlainExtension(c.given), c.plain) << c.given;
}

TEST(ColorDialog, ReturnsTheColourAndTheCustomColours) {
  TColorDialog dialog(nullptr);
  dialog.SetColor(0x123456);
  dialog.CustomColors()->Add("ColorB=abcdef");
  bool shown = false;
  dialog.OnShow = [&](TObject*) { shown = true; };
  DialogAnswerer answerer([](HWND dlg) {
    PressDialogButton(dlg, IDOK);
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  EXPECT_TRUE(shown);
  EXPECT_EQ(dialog.Color(), 0x123456);
  ASSERT_EQ(dialog.CustomColors()->Count(), 16);
  EXPECT_EQ(dialog.CustomColors()->Values("ColorA"), "FFFFFF");
  EXPECT_EQ(dialog.CustomColors()->Values("ColorB"), "ABCDEF");
}

TEST(FontDialog, TakesTheFontChosenInTheDialog) {
  TFontDialog dialog(nullptr);
  dialog.Font()->SetColor(clRed);
  std::string face;
  DialogAnswerer answerer([&](HWND dlg) {
    constexpr int kFaceCombo = 0x470;
    face = WindowText(GetDlgItem(dlg, kFaceCombo));
    PressDialogButton(dlg, IDOK);
    return true;
  });
  ASSERT_TRUE(dialog.Execute());
  ASSERT_FALSE(face.empty());
  EXPECT_EQ(dialog.Font()->Name(), face);
  EXPECT_EQ(dialog.Font()->Color(), clRed);
}

TEST(CommonDialogs, PublishTheirSettings) {
  TSaveDialog dialog(nullptr);
  SetPropValue(&dialog, "DefaultExt", "*.jpg");
  SetPropValue(&dialog, "Filter", "JPEG Files (*.jpg)|*.jpg");
  SetPropValue(&dialog, "InitialDir", "C:\\pictures");
  SetPropValue(&dialog, "Options", "[ofOverwritePrompt,ofEnableSizing]");
  EXPECT_EQ(dialog.DefaultExt(), "*.jpg");
  EXPECT_EQ(dialog.Filter(), "JPEG Files (*.jpg)|*.jpg");
  EXPECT_EQ(GetPropValue(&dialog, "InitialDir"), "C:\\pictures");
  EXPECT_TRUE(dialog.Options().Contains(ofOverwritePrompt));
  EXPECT_FALSE(dialog.Options().Contains(ofHideReadOnly));

  TColorDialog colors(nullptr);
  SetPropValue(&colors, "Color", "255");
  SetPropValue(&colors, "Options", "[cdFullOpen]");
  EXPECT_EQ(colors.Color(), clRed);
  EXPECT_TRUE(colors.Options().Contains(cdFullOpen));
  EXPECT_EQ(GetPropValue(&colors, "Ctl3D"), "True");
}

// ---- Message and input dialogs ---------------------------------------------------------------

// The button of a message dialog with this caption.
HWND MessageButton(HWND dialog, TMsgDlgBtn button) {
  return FindDescendant(dialog, "TButton", MsgDlgButtonCaption(button));
}

TEST(MessageDlg, EachButtonReturnsItsModalResult) {
  struct Case {
    TMsgDlgButtons buttons;
    TMsgDlgBtn press;
    int expected;
  } cases[] = {
      {mbYesNoCancel, mbYes, mrYes},
      {mbYesNoCancel, mbNo, mrNo},
      {mbYesNoCancel, mbCancel, mrCancel},
      {mbOKCancel, mbOK, mrOk},
      {mbAbortRetryIgnore, mbRetry, mrRetry},
      {mbYesAllNoAllCancel, mbYesToAll, mrYesToAll},
      {mbYesAllNoAllCancel, mbNoToAll, mrNoToAll},
  };
  for (const Case& c : cases) {
    DialogAnswerer answerer([&](HWND dlg) {
      PressButton(MessageButton(dlg, c.press));
      return true;
    });
    EXPECT_EQ(MessageDlg("Save the changes?", mtConfirmation, c.buttons, 0), c.expected) << c.press;
    EXPECT_EQ(answerer.Captions(), std::vector<std::string>{"Confirm"});
  }
}

// The window is a form of the class TMessageForm, as code watching for message dialogs by
// class name expects.
TEST(MessageDlg, ShowsAFormOfClassTMessageForm) {
  DialogAnswerer answerer([](HWND dlg) {
    PressButton(MessageButton(dlg, mbOK));
    return true;
  });
  MessageDlg("Done", mtInformation, {mbOK}, 0);
  EXPECT_EQ(answerer.ClassNames(), std::vector<std::string>{"TMessageForm"});
}

TEST(MessageDlg, ButtonsCarryThePlatformTextsInThePlatformsOrder) {
  std::vector<std::string> texts;
  DialogAnswerer answerer([&](HWND dlg) {
    // Left to right as the buttons stand.
    std::vector<std::pair<LONG, std::string>> found;
    for (HWND child = GetWindow(dlg, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(child, &r);
      if (ClassNameOf(child) == "TButton") found.emplace_back(r.left, WindowText(child));
    }
    std::sort(found.begin(), found.end());
    for (auto& button : found) texts.push_back(button.second);
    PressButton(MessageButton(dlg, mbCancel));
    return true;
  });
  MessageDlg("Replace?", mtWarning, mbYesAllNoAllCancel, 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"&Yes", "&No", "Cancel", "N&o to All", "Yes to &All"}));
  EXPECT_EQ(answerer.Captions(), std::vector<std::string>{"Warning"});
}

TEST(MessageDlg, EnterPressesTheDefaultAndEscapeTheCancelButton) {
  struct Case {
    TMsgDlgButtons buttons;
    WPARAM key;
    int expected;
  } cases[] = {
      {TMsgDlgButtons{mbYes, mbNo}, VK_RETURN, mrYes},
      {TMsgDlgButtons{mbYes, mbNo}, VK_ESCAPE, mrNo},
      {mbOKCancel, VK_RETURN, mrOk},
      {mbOKCancel, VK_ESCAPE, mrCancel},
      {TMsgDlgButtons{mbOK}, VK_ESCAPE, mrOk},
      {mbAbortRetryIgnore, VK_RETURN, mrRetry},
      {mbAbortRetryIgnore, VK_ESCAPE, mrCancel},  // no cancel button: closed as "Cancel"
  };
  for (const Case& c : cases) {
    DialogAnswerer answerer([&](HWND dlg) {
      // The key goes to the focused button, the default one, through the modal loop.
      HWND focused = MessageButton(dlg, c.buttons.Contains(mbYes)  ? mbYes
                                        : c.buttons.Contains(mbOK) ? mbOK
                                                                   : mbRetry);
      PostMessageA(focused, WM_KEYDOWN, c.key, 0);
      return true;
    });
    EXPECT_EQ(MessageDlg("Go on?", mtInformation, c.buttons, 0), c.expected) << c.key;
  }
}

TEST(MessageDlg, ClosingTheWindowGivesCancelAndHelpDoesNotClose) {
  DialogAnswerer answerer([](HWND dlg) {
    PressButton(MessageButton(dlg, mbHelp));
    PostMessageA(dlg, WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(MessageDlg("Stop?", mtWarning, TMsgDlgButtons{mbYes, mbNo, mbHelp}, 0), mrCancel);
}

TEST(MessageDlg, NoButtonsStillGivesOK) {
  DialogAnswerer answerer([](HWND dlg) {
    EXPECT_NE(MessageButton(dlg, mbOK), nullptr);
    PressButton(MessageButton(dlg, mbOK));
    return true;
  });
  EXPECT_EQ(MessageDlg("Done", mtError, TMsgDlgButtons{}, 0), mrOk);
  EXPECT_EQ(answerer.Captions(), std::vector<std::string>{"Error"});
}

TEST(MessageDlg, ComesAtTheGivenPosition) {
  RECT at{};
  DialogAnswerer answerer([&](HWND dlg) {
    GetWindowRect(dlg, &at);
    PressButton(MessageButton(dlg, mbOK));
    return true;
  });
  MessageDlgPos("Here", mtCustom, {mbOK}, 0, 40, 30);
  EXPECT_EQ(at.left, 40);
  EXPECT_EQ(at.top, 30);
}

// The form as the platform lays it out: icon, text beside it, the buttons centred below,
// named for their kind; the default button is the active control.
TEST(CreateMessageDialog, BuildsTheNamedComponentsOfTheDialog) {
  std::unique_ptr<TMessageForm> form(
      CreateMessageDialog("A longer text & more", mtConfirmation, mbYesNoCancel, mbNo));
  EXPECT_EQ(form->ClassName(), "TMessageForm");
  EXPECT_EQ(form->BorderStyle(), bsDialog);
  EXPECT_EQ(form->Caption(), "Confirm");
  auto* image = dynamic_cast<TImage*>(form->FindComponent("Image"));
  auto* message = dynamic_cast<TLabel*>(form->FindComponent("Message"));
  ASSERT_TRUE(image && message);
  EXPECT_FALSE(image->Picture()->Icon()->Empty());
  EXPECT_EQ(message->Caption(), "A longer text & more");
  EXPECT_GT(message->Left(), image->Left() + image->Width());
  std::vector<TButton*> buttons;
  for (const char* name : {"Yes", "No", "Cancel"}) {
    auto* button = dynamic_cast<TButton*>(form->FindComponent(name));
    ASSERT_NE(button, nullptr) << name;
    buttons.push_back(button);
  }
  EXPECT_EQ(buttons[0]->ModalResult(), mrYes);
  EXPECT_TRUE(buttons[1]->Default());
  EXPECT_EQ(form->ActiveControl(), buttons[1]);
  EXPECT_TRUE(buttons[2]->Cancel());
  EXPECT_LT(buttons[0]->Left(), buttons[1]->Left());
  EXPECT_EQ(buttons[0]->Top(), buttons[2]->Top());
  EXPECT_GT(buttons[0]->Top(), message->Top() + message->Height() - 1);
  int groupLeft = buttons[0]->Left();
  int groupRight = form->ClientWidth() - (buttons[2]->Left() + buttons[2]->Width());
  EXPECT_LE(std::abs(groupLeft - groupRight), 1);
  // A custom message has no icon.
  std::unique_ptr<TMessageForm> custom(CreateMessageDialog("x", mtCustom, {mbOK}));
  EXPECT_EQ(custom->FindComponent("Image"), nullptr);
  EXPECT_EQ(custom->Caption(), ApplicationTitle());
}

// A text of more lines than the screen holds, and a path longer than the screen is wide with no
// space to wrap at: the dialog stays inside the work area with its buttons below the text, which
// scrolls in a box of the room left; the label keeps its name and its whole text. A short text
// keeps the plain layout.
TEST(CreateMessageDialog, ATextLargerThanTheWorkAreaScrollsAboveTheButtons) {
  std::string lines = "These files could not be read:";
  for (int i = 1; i <= 200; ++i) lines += "\nC:\\Pictures\\picture " + std::to_string(i) + ".png";
  std::string path = "The file C:\\Pictures";
  while (path.size() < 600) path += "\\Holidays_by_the_sea_" + std::to_string(path.size());
  const TRect area = Screen->MonitorWorkAreaRect(GetActiveWindow());
  for (const std::string& text : {lines, path + " exists. Replace it?"}) {
    SCOPED_TRACE(text.substr(0, 40));
    std::unique_ptr<TMessageForm> form(CreateMessageDialog(text, mtWarning, mbYesNoCancel));
    EXPECT_LE(form->Height(), area.bottom - area.top);
    EXPECT_LE(form->Width(), area.right - area.left);
    auto* message = dynamic_cast<TLabel*>(form->FindComponent("Message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Caption(), text);
    auto* box = dynamic_cast<TScrollBox*>(message->Parent());
    ASSERT_NE(box, nullptr) << "the text does not scroll";
    EXPECT_TRUE(message->Height() > box->ClientHeight() || message->Width() > box->ClientWidth());
    EXPECT_GE(box->VertScrollBar()->Range(), message->Height());
    EXPECT_GE(box->HorzScrollBar()->Range(), message->Width());
    EXPECT_LE(box->Left() + box->Width(), form->ClientWidth());
    EXPECT_LE(box->Top() + box->Height(), form->ClientHeight());
    for (const char* name : {"Yes", "No", "Cancel"}) {
      auto* button = dynamic_cast<TButton*>(form->FindComponent(name));
      ASSERT_NE(button, nullptr) << name;
      EXPECT_GE(button->Top(), box->Top() + box->Height()) << name;
      EXPECT_LE(button->Top() + button->Height(), form->ClientHeight()) << name;
    }
  }
  std::unique_ptr<TMessageForm> shortText(CreateMessageDialog("Overwrite?", mtConfirmation, mbYesNoCancel));
  auto* shortMessage = dynamic_cast<TLabel*>(shortText->FindComponent("Message"));
  ASSERT_NE(shortMessage, nullptr);
  EXPECT_EQ(shortMessage->Parent(), shortText.get());
}

TEST(ShowMessage, UsesTheApplicationTitle) {
  DialogAnswerer answerer([&](HWND dlg) {
    PressButton(MessageButton(dlg, mbOK));
    return true;
  });
  ShowMessage("Hello");
  EXPECT_EQ(answerer.Captions(), std::vector<std::string>{ApplicationTitle()});
  EXPECT_FALSE(ApplicationTitle().empty());
}

TEST(InputQuery, ReturnsTheTypedTextOnOK) {
  std::string value = "640";
  DialogAnswerer answerer([](HWND dlg) {
    HWND edit = FindDescendant(dlg, "Edit");
    EXPECT_EQ(WindowText(edit), "640");
    SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("800"));
    PressDialogButton(dlg, IDOK);
    return true;
  });
  EXPECT_TRUE(InputQuery("New width", "Width:", value));
  EXPECT_EQ(value, "800");
  EXPECT_EQ(answerer.Captions(), std::vector<std::string>{"New width"});
}

TEST(InputQuery, CancelKeepsTheValue) {
  std::string value = "640";
  DialogAnswerer answerer([](HWND dlg) {
    SendMessageA(FindDescendant(dlg, "Edit"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("800"));
    PressDialogButton(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(InputQuery("New width", "Width:", value));
  EXPECT_EQ(value, "640");
}

TEST(InputBox, GivesTheDefaultWhenCancelled) {
  DialogAnswerer answerer([](HWND dlg) {
    PostMessageA(FindDescendant(dlg, "Edit"), WM_KEYDOWN, VK_ESCAPE, 0);
    return true;
  });
  EXPECT_EQ(InputBox("Name", "Layer name:", "Layer 1"), "Layer 1");
}
