// File names and stored folders in any script, through the real dialogs: the file picked is the
// file loaded, the name given is the name written, and a stored folder comes back unchanged.
// The test programs run under the platform's Western code page (1252), which lacks most of
// these letters and turns several into look-alikes of other files' names ("Ł" into "L").
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/drawn_on_white.h"
#include "tests/support/file_helpers.h"
#include "skin/engine/skin_utils.h"
#include "skin/forms/skinned_menus.h"
#include "vcl/controls/controls.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/desktop_fonts.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace app_test;

namespace {

// The names of the set-up, each beside the look-alikes the code page's conversion makes of it.
struct TNamedFile {
  std::u16string name;
  std::vector<const char16_t*> lookAlikes;
};

// The longest name a Linux file system holds: 255 bytes in UTF-8 (83 three-byte characters).
std::u16string LongestName() { return std::u16string(83, u'\u6771') + u"ab.bmp"; }

const TNamedFile kNamesOfEveryScript[] = {
    {u"\u0141\u00F3d\u017A.bmp", {u"L\u00F3dz.bmp", u"Lodz.bmp"}},  // Polish, beside its look-alikes
    {u"Gr\u00FC\u00DFe.bmp", {u"Gruse.bmp"}},                        // German
    {u"e\u0301te\u0301.bmp", {u"e\u00B4te\u00B4.bmp", u"\u00E9t\u00E9.bmp"}},  // decomposed accents
    {u"\u6771\u4EAC.bmp", {}},                                       // Japanese
    {u"\u8868\u30BD.bmp", {}},  // Japanese whose double-byte letters end in the byte of "\\"
    {u"\u03A9\u03BC\u03AD\u03B3\u03B1.bmp", {u"Omega.bmp"}},         // Greek
    {u"\u041C\u043E\u0441\u043A\u0432\u0430.bmp", {}},               // Cyrillic
    {u"smile \U0001F600.bmp", {u"smile ?.bmp"}},                     // outside the basic plane
    {u"\U00020BB7\u91CE\u5BB6.BMP", {u"?\u91CE\u5BB6.BMP"}},           // CJK Extension B, upper case
    {u"x.png.bmp", {u"x.bmp"}},                                         // doubled extension
    {LongestName(), {}},
};

std::string Utf8(const std::u16string& text) { return vcl::Utf16ToUtf8(text); }

// Types a wide name into the file dialog's name field and presses its OK button.
void TypeWideFileNameAndAccept(HWND dialog, const std::u16string& name) {
  SendMessageW(FileNameEdit(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PressDialogButton(dialog, IDOK);
}

bitmap::TColor32 ColourOfEntry(size_t entry, size_t lookAlike) {
  // Distinct flat colours: the picture's own, then one for each look-alike.
  return bitmap::TColor32(0x100000u * (entry + 1) + 0x40u * (lookAlike + 1));
}

class FileNamesOfAnyScript : public MainFormTest {
 protected:
  // Run under a locale (tools/with-locale), the platform must have taken its code page from it:
  // a run under another one would pass without testing what it names.
  void SetUp() override {
    if (const char* expected = std::getenv("MERGEON_EXPECT_CODE_PAGE")) {
      ASSERT_EQ(GetACP(), UINT(std::atoi(expected))) << "the platform did not take the locale's code page";
    }
    MainFormTest::SetUp();
  }

  std::u16string WidePath(const std::u16string& name) const { return vcl::AnsiToUtf16(folder.Path()) + u"\\" + name; }
  std::string UnixPath(const std::u16string& name) const { return folder.UnixFile(Utf8(name)); }

  // Presses `button` and, in its file dialog, selects the entry of the name in the file list as a
  // click would, then presses Open.
  void ClickAndPickInList(vcl::TWinControl* button, const std::u16string& name) {
    DialogAnswerer answerer([&](HWND dialog) {
      for (int round = 0; round < 100; ++round) {
        HWND list = FindDescendant(dialog, "SysListView32");
        const int count = list ? int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
        // The entry of exactly that name before one shown without its extension: a name with a
        // trailing dot would match the look-alike beside it.
        int match = -1;
        for (int item = 0; item < count; ++item) {
          const std::u16string shown = ListViewItemText(list, item);
          if (shown == name) match = item;
          if (match < 0 && shown == name.substr(0, name.rfind(u'.'))) match = item;
        }
        if (match >= 0) {
          const int item = match;
          LVITEMW state{};
          state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
          state.state = LVIS_SELECTED | LVIS_FOCUSED;
          SendMessageW(list, LVM_SETITEMSTATE, WPARAM(item), LPARAM(&state));
          Sleep(50);
          PressDialogButton(dialog, IDOK);
          return true;
        }
        Sleep(20);
      }
      std::string entries;
      if (HWND list = FindDescendant(dialog, "SysListView32"))
        for (int item = 0; item < int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); ++item)
          entries += " [" + Utf8(ListViewItemText(list, item)) + "]";
      ADD_FAILURE() << "no entry in the file list:" << entries;
      PressDialogButton(dialog, IDCANCEL);
      return true;
    });
    Click(button);
  }

  // Presses `button` and answers its file dialog with the wide name; then, when one comes, the
  // overwrite question with `answer`, keeping the question's text as the message form's label
  // holds it.
  void ClickAndGiveWideName(vcl::TWinControl* button, const std::u16string& fileName, const std::string& answer = {},
                            std::u16string* asked = nullptr) {
    DialogAnswerer answerer([&](HWND dialog) {
      if (ClassNameOf(dialog) == "#32770" && FileNameEdit(dialog)) {
        TypeWideFileNameAndAccept(dialog, fileName);
        return answer.empty();
      }
      if (auto* messageForm = dynamic_cast<vcl::TForm*>(vcl::FindControl(dialog))) {
        if (auto* label = dynamic_cast<vcl::TLabel*>(messageForm->FindComponent("Message")); label && asked)
          *asked = label->WideText();
      }
      for (HWND b = GetWindow(dialog, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
        if (WindowText(b) == "&" + answer || WindowText(b) == answer) PressButton(b);
      return true;
    });
    Click(button);
  }
};

}  // namespace

// Each name, picked by its full path in the Open dialog, loads that very file: never one of the
// look-alikes the code page makes of it, which sit in the same folder with colours of their own.
TEST_F(FileNamesOfAnyScript, TheFilePickedIsTheFileLoaded) {
  for (size_t entry = 0; entry < std::size(kNamesOfEveryScript); ++entry) {
    const TNamedFile& file = kNamesOfEveryScript[entry];
    const bitmap::TColor32 own = ColourOfEntry(entry, 99);
    WriteBmp(UnixPath(file.name), *MakePicture(8, 8, [&](int, int) { return own; }));
    for (size_t i = 0; i < file.lookAlikes.size(); ++i) {
      const bitmap::TColor32 other = ColourOfEntry(entry, i);
      WriteBmp(UnixPath(file.lookAlikes[i]), *MakePicture(8, 8, [&](int, int) { return other; }));
    }
  }
  // Typed (or pasted) as a full path, and clicked in the list of the folder.
  form->OpenDialogBase->SetWideInitialDir(vcl::AnsiToUtf16(folder.Path()));
  for (const bool inList : {false, true}) {
    for (size_t entry = 0; entry < std::size(kNamesOfEveryScript); ++entry) {
      const TNamedFile& file = kNamesOfEveryScript[entry];
      SCOPED_TRACE(Utf8(file.name) + (inList ? " (in the list)" : " (typed)"));
      errors.clear();
      form->BaseImg->Bitmap()->SetSize(0, 0);
      if (inList)
        ClickAndPickInList(form->BaseBtn, file.name);
      else
        ClickAndGiveWideName(form->BaseBtn, WidePath(file.name));
      EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
      bitmap::TBitmap32* base = form->BaseImg->Bitmap();
      ASSERT_EQ(base->Width(), 8);
      EXPECT_EQ(*base->PixelPtr(3, 3) & 0xFFFFFF, ColourOfEntry(entry, 99) & 0xFFFFFF);
    }
  }
}

// Save As under a name the code page lacks letters of: the folder then holds a file of exactly
// that name (as the file system's bytes, UTF-8), the question names that file in its own letters,
// and Yes replaces only it: the look-alike beside it keeps its bytes.
TEST_F(FileNamesOfAnyScript, TheNameGivenIsTheNameWrittenAndOnlyItIsOverwritten) {
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *MakePicture(40, 30, [](int x, int y) {
                                                  return bitmap::TColor32(x * 5 << 16 | y * 7 << 8 | 90);
                                                })));
  const std::u16string names[] = {u"\u0141\u00F3d\u017A.jpg", u"e\u0301te\u0301.jpg", u"\u6771\u4EAC.jpg",
                                  u"smile \U0001F600.jpg",        u"\U00020BB7\u91CE\u5BB6.JPG", u"x.png.jpg"};
  const test_files::Bytes keep = test_files::ToBytes("keep me");
  test_files::WriteFileBytes(UnixPath(u"L\u00F3dz.jpg"), keep);
  test_files::WriteFileBytes(UnixPath(u"e\u00B4te\u00B4.jpg"), keep);
  for (const std::u16string& name : names) {
    SCOPED_TRACE(Utf8(name));
    errors.clear();
    // A new file: written under the name given.
    ClickAndGiveWideName(form->SaveBtn, WidePath(name));
    ASSERT_TRUE(errors.empty()) << errors.front();
    std::string listing;
    ASSERT_EQ(test_files::RunShell("python3 -c 'import os,sys; sys.stdout.buffer.write(b\"\\n\".join(sorted(os.listdir(b\"" +
                                       folder.UnixPath() + "\"))))'",
                                   &listing),
              0);
    EXPECT_NE(("\n" + listing + "\n").find("\n" + Utf8(name) + "\n"), std::string::npos) << listing;
    std::string ppm;
    ASSERT_EQ(test_files::RunShell("djpeg -pnm '" + UnixPath(name) + "' | head -c 2", &ppm), 0);
    EXPECT_EQ(ppm, "P6");

    // Present now: the question names it, No leaves it, Yes writes it again.
    test_files::WriteFileBytes(UnixPath(name), keep);
    std::u16string asked;
    ClickAndGiveWideName(form->SaveBtn, WidePath(name), "No", &asked);
    EXPECT_EQ(asked, u"OK to overwrite " + WidePath(name));
    EXPECT_EQ(test_files::ReadFileBytes(UnixPath(name)), keep);
    ClickAndGiveWideName(form->SaveBtn, WidePath(name), "Yes", &asked);
    EXPECT_EQ(asked, u"OK to overwrite " + WidePath(name));
    EXPECT_NE(test_files::ReadFileBytes(UnixPath(name)), keep);
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(test_files::ReadFileBytes(UnixPath(u"L\u00F3dz.jpg")), keep);
  EXPECT_EQ(test_files::ReadFileBytes(UnixPath(u"e\u00B4te\u00B4.jpg")), keep);
}

// A save the file system refuses says why and names the file in its own letters, never as "?":
// a read-only file is never replaced.
TEST_F(FileNamesOfAnyScript, ARefusedSaveNamesTheFileInItsOwnLetters) {
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *MakePicture(8, 8, [](int, int) { return 0x336699u; })));
  const std::u16string name = u"\u6771\u4EAC \u0141\u00F3d\u017A \u03A9.jpg";
  const test_files::Bytes keep = test_files::ToBytes("read only");
  test_files::WriteFileBytes(UnixPath(name), keep);
  ASSERT_EQ(test_files::RunShell("chmod 444 '" + UnixPath(name) + "'"), 0);
  auto handler = vcl::Application->OnException;
  std::u16string shown;
  vcl::Application->OnException = [&](vcl::TObject*, vcl::Exception* e) { shown = e->WideMessage(); };
  ClickAndGiveWideName(form->SaveBtn, WidePath(name), "Yes");
  vcl::Application->OnException = handler;
  EXPECT_NE(shown.find(u"\"" + WidePath(name) + u"\""), std::u16string::npos) << Utf8(shown);
  EXPECT_EQ(shown.find(u'?'), std::u16string::npos) << Utf8(shown);
  EXPECT_EQ(test_files::ReadFileBytes(UnixPath(name)), keep);
}

// A folder of mixed scripts stored as a dialog's folder, in a settings file the platform reads
// as Unicode (UTF-8 with its byte-order mark, or UTF-16): the dialog opens there, and the value
// is written back as it was, in the file's own encoding.
TEST_F(FileNamesOfAnyScript, AStoredFolderOfMixedScriptsComesBackUnchanged) {
  const std::u16string folderName = u"\u00DCn\u00EFc\u00F6d\u00E9 \u6771\u4EAC \u03A9\u03BC\u03AD\u03B3\u03B1 "
                                    u"\u041C\u043E\u0441\u043A\u0432\u0430 \U00020BB7\U0001F600";
  ASSERT_EQ(test_files::RunShell("mkdir '" + UnixPath(folderName) + "'"), 0);
  const std::u16string stored = WidePath(folderName);
  const std::u16string line = u"OpenDialogBase_InitialDir=" + stored;
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, MAX_PATH);
  for (const bool utf16 : {false, true}) {
    SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
    DestroyForm();
    const std::u16string text = u"[User]\r\n" + line + u"\r\n";
    std::string bytes;
    if (utf16) {
      bytes = "\xFF\xFE";
      for (char16_t c : text) bytes += {char(c & 0xFF), char(c >> 8)};
    } else {
      bytes = "\xEF\xBB\xBF" + Utf8(text);
    }
    WriteSettingsFile(bytes);
    // Two starts and closes: the second from the file as the program wrote it.
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start);
      CreateForm();
      EXPECT_EQ(form->OpenDialogBase->WideInitialDir(), stored);
      std::u16string opened;
      {
        DialogAnswerer answerer([&](HWND dialog) {
          WCHAR folder[MAX_PATH] = {};
          SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
          opened = reinterpret_cast<const char16_t*>(folder);
          PressDialogButton(dialog, IDCANCEL);
          return true;
        });
        Click(form->BaseBtn);
      }
      EXPECT_EQ(opened, stored);
      DestroyForm();
      std::string written;
      {
        HANDLE file = CreateFileA(SettingsFile().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) written.append(chunk, got);
        CloseHandle(file);
      }
      std::u16string read;
      if (utf16) {
        ASSERT_EQ(written.compare(0, 2, "\xFF\xFE"), 0);
        for (size_t at = 2; at + 1 < written.size(); at += 2)
          read += char16_t(uint8_t(written[at]) | uint8_t(written[at + 1]) << 8);
      } else {
        ASSERT_EQ(written.compare(0, 3, "\xEF\xBB\xBF"), 0);
        read = vcl::Utf8ToUtf16(written.substr(3));
      }
      EXPECT_NE(read.find(line + u"\r\n"), std::u16string::npos) << Utf8(read);
    }
  }
  CreateForm();
}

namespace {

// A letter of the code page's own script: what a title, a menu or a file name under that locale
// shows.
char16_t LetterOfTheCodePage() {
  switch (GetACP()) {
    case 932: return u'\u958B';   // Japanese
    case 936: return u'\u6587';   // Simplified Chinese
    case 949: return u'\uD55C';   // Korean
    case 1251: return u'\u0416';  // Cyrillic
    case 1253: return u'\u03A9';  // Greek
    default: return u'\u00E9';    // Western
  }
}

// The pixels the font draws for the letter, or, with `glyphZero`, for the font's glyph 0: the
// box drawn where a font has no glyph.
std::vector<uint32_t> DrawnInFont(HFONT font, char16_t letter, bool glyphZero) {
  return test_drawing::DrawnOnWhite(64, 64, [&](HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, font);
    const WCHAR glyph = glyphZero ? 0 : WCHAR(letter);
    ExtTextOutW(dc, 4, 4, glyphZero ? ETO_GLYPH_INDEX : 0, nullptr, &glyph, 1, nullptr);
    SelectObject(dc, oldFont);
  });
}

}  // namespace

// The fonts the program takes from the desktop for the text it draws itself (skinned captions,
// menus, hints, icon titles, message links) draw the letters of the user's locale, not boxes: a
// dialog's caption in the user's language, or a name in the locale's script, must be readable.
TEST_F(FileNamesOfAnyScript, TheDesktopsFontsDrawTheLettersOfTheLocale) {
  const char16_t letter = LetterOfTheCodePage();
  NONCLIENTMETRICSW metrics;
  ASSERT_TRUE(vcl::DesktopNonClientMetrics(metrics));
  // The font the skinned menus measure and draw an item of a menu of the main form in.
  vcl::TPopupMenu menu(form);
  auto* item = new vcl::TMenuItem(&menu);
  item->SetCaption("Item");
  menu.Items()->Add(item);
  vcl::TBitmap surface;
  surface.SetWidth(8);
  surface.SetHeight(8);
  skin::TsSkinableMenus* menus = skin::SkinableMenus(form->sSkinManager1);
  ASSERT_NE(menus, nullptr);
  menus->ItemHeight(surface.Canvas(), item);
  struct TDrawnFont {
    const char* what;
    HFONT font;
    bool owned;
  };
  const std::vector<TDrawnFont> fonts = {
      {"the skinned caption", skin::CreateCaptionFont(), true},
      {"the menus", vcl::Screen->MenuFont()->Handle(), false},
      {"the skinned menus", surface.Canvas()->Font()->Handle(), false},
      {"the hints", vcl::Screen->HintFont()->Handle(), false},
      {"the icon titles", vcl::Screen->IconFont()->Handle(), false},
      {"the messages", CreateFontIndirectW(&metrics.lfMessageFont), true},
      {"the small captions", CreateFontIndirectW(&metrics.lfSmCaptionFont), true},
  };
  for (const TDrawnFont& drawn : fonts) {
    SCOPED_TRACE(drawn.what);
    ASSERT_NE(drawn.font, nullptr);
    const std::vector<uint32_t> shown = DrawnInFont(drawn.font, letter, false);
    const std::vector<uint32_t> box = DrawnInFont(drawn.font, letter, true);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(std::count(shown.begin(), shown.end(), 0xFFFFFFu), std::ptrdiff_t(shown.size())) << "nothing drawn";
    EXPECT_NE(shown, box) << "the letter U+" << std::hex << int(letter) << " drew as the font's box";
  }
  for (const TDrawnFont& drawn : fonts)
    if (drawn.owned) DeleteObject(drawn.font);
}

namespace {

// The cases whose names the code page does not change run once, under the test programs' own code
// page, not again under each locale of the runs of the cases above.
class HostFileNames : public FileNamesOfAnyScript {};

// Names made on the host's side that the platform shows in the list of their folder: bytes that
// are no UTF-8 (shown as U+FFFD, so that two such names can look the same), and a trailing dot
// or space (names the platform strips when it opens a file by them).
// kNotListed: the dialog's list shows only the look-alike, which is then what a user picks.
enum THostOnlyLoad { kLoadsOwnFile, kRefused, kOwnFileOrRefused, kNotListed };

struct THostOnlyName {
  const char* label;
  const char* shellName;     // for printf in the shell
  const char* lookAlike;     // another host file beside it that the platform may take for it
  // What a load does when the name is typed as a full path, and when it is picked in the list.
  THostOnlyLoad typed, picked;
};

const THostOnlyName kHostOnlyNames[] = {
    {"a Latin-1 byte", "caf\\351.bmp", nullptr, kLoadsOwnFile, kLoadsOwnFile},
    {"two Latin-1 bytes shown alike", "caf\\350.bmp", "caf\\351.bmp", kRefused, kRefused},
    // Typed, the platform drops a trailing dot or space as it opens a file: the name then has
    // no extension the loader knows, or names the look-alike, which must not be read.
    {"a trailing dot", "dot.bmp.", "dot.bmp", kOwnFileOrRefused, kNotListed},
    {"a trailing space", "space.bmp ", "space.bmp", kOwnFileOrRefused, kNotListed},
};

// The names the platform lists in a folder.
std::vector<std::u16string> ListedNames(const std::u16string& folder) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>((folder + u"\\*").c_str()), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::u16string name = reinterpret_cast<const char16_t*>(entry.cFileName);
    if (name != u"." && name != u"..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

}  // namespace

// A file whose host name the platform shows in its own way is the file loaded when picked in the
// list, and a name the platform shows for two files loads neither: a clear error, never the
// other file.
TEST_F(HostFileNames, AHostOnlyNameLoadsItsOwnFileOrNone) {
  for (size_t at = 0; at < std::size(kHostOnlyNames); ++at) {
    const THostOnlyName& entry = kHostOnlyNames[at];
    SCOPED_TRACE(entry.label);
    const std::string sub = "host" + std::to_string(at);
    ASSERT_EQ(test_files::RunShell("mkdir '" + folder.UnixFile(sub) + "'"), 0);
    const bitmap::TColor32 own = ColourOfEntry(at, 1), other = ColourOfEntry(at, 2);
    WriteBmp(folder.UnixFile(sub + "/own"), *MakePicture(8, 8, [&](int, int) { return own; }));
    ASSERT_EQ(test_files::RunShell("cd '" + folder.UnixFile(sub) + "' && mv own \"$(printf '" + entry.shellName + "')\""), 0);
    if (entry.lookAlike) {
      // Made after the file itself: the platform meets it first in the folder's list.
      WriteBmp(folder.UnixFile(sub + "/other"), *MakePicture(8, 8, [&](int, int) { return other; }));
      ASSERT_EQ(test_files::RunShell("cd '" + folder.UnixFile(sub) + "' && mv other \"$(printf '" + entry.lookAlike + "')\""), 0);
    }
    const std::u16string subFolder = vcl::AnsiToUtf16(folder.File(sub));
    std::u16string shown;
    for (const std::u16string& name : ListedNames(subFolder))
      if (name.rfind(u"caf", 0) == 0 || name.back() == u'.' || name.back() == u' ') shown = name;
    ASSERT_FALSE(shown.empty());
    for (const bool inList : {false, true}) {
      if (inList && entry.picked == kNotListed) continue;
      SCOPED_TRACE(inList ? "in the list" : "typed");
      errors.clear();
      form->BaseImg->Bitmap()->SetSize(0, 0);
      if (inList) {
        form->OpenDialogBase->SetWideInitialDir(subFolder);
        ClickAndPickInList(form->BaseBtn, shown);
      } else {
        ClickAndGiveWideName(form->BaseBtn, subFolder + u"\\" + shown);
      }
      bitmap::TBitmap32* base = form->BaseImg->Bitmap();
      const THostOnlyLoad expected = inList ? entry.picked : entry.typed;
      const bool refused = !errors.empty();
      if (expected != kRefused && !(expected == kOwnFileOrRefused && refused)) {
        EXPECT_TRUE(errors.empty()) << errors.front();
        ASSERT_EQ(base->Width(), 8);
        EXPECT_EQ(*base->PixelPtr(3, 3) & 0xFFFFFF, own & 0xFFFFFF);
      } else {
        ASSERT_TRUE(refused);
        EXPECT_EQ(base->Width(), 0);
        if (expected == kRefused) {
          EXPECT_NE(errors.front().find("Several files in its folder"), std::string::npos) << errors.front();
        }
      }
    }
  }
}

// Save Merged Image over a name the platform shows for two host files, or for one: two are a
// clear error that leaves both as they were; one is written over as any other file.
TEST_F(HostFileNames, AHostOnlyNameIsWrittenOnlyWhereItNamesOneFile) {
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *MakePicture(8, 8, [](int, int) { return 0x336699u; })));
  const test_files::Bytes keep = test_files::ToBytes("keep me");
  for (const bool twoFiles : {true, false}) {
    SCOPED_TRACE(twoFiles ? "two files shown alike" : "one file");
    const std::string sub = twoFiles ? "two" : "one";
    ASSERT_EQ(test_files::RunShell("mkdir '" + folder.UnixFile(sub) + "'"), 0);
    std::vector<std::string> hostNames = {"out\\351.jpg"};
    if (twoFiles) hostNames.push_back("out\\350.jpg");
    for (const std::string& hostName : hostNames) {
      test_files::WriteFileBytes(folder.UnixFile(sub + "/made"), keep);
      ASSERT_EQ(test_files::RunShell("cd '" + folder.UnixFile(sub) + "' && mv made \"$(printf '" + hostName + "')\""), 0);
    }
    const std::u16string subFolder = vcl::AnsiToUtf16(folder.File(sub));
    const std::vector<std::u16string> shown = ListedNames(subFolder);
    ASSERT_EQ(shown.size(), hostNames.size());
    errors.clear();
    ClickAndGiveWideName(form->SaveBtn, subFolder + u"\\" + shown.front(), "Yes");
    std::string kept;
    ASSERT_EQ(test_files::RunShell("cd '" + folder.UnixFile(sub) + "' && for f in *; do grep -qx 'keep me' \"$f\" && printf k || printf w; done", &kept), 0);
    if (twoFiles) {
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors.front().find("Several files in its folder"), std::string::npos) << errors.front();
      EXPECT_EQ(kept, "kk");
    } else {
      EXPECT_TRUE(errors.empty()) << errors.front();
      EXPECT_EQ(kept, "w");
    }
  }
}

// A stored dialog folder past the longest path the platform's dialog takes (deep folders, names
// outside the basic plane) made the dialog fault: it opens, and the stored value survives the
// start and the close unchanged.
TEST_F(HostFileNames, AStoredFolderPastTheLongestPathOpensTheDialogAndStays) {
  std::string unixDeep;
  const std::u16string deep = folder.MakeDeepFolders(u"\U00020BB7\U0001F600 " + std::u16string(40, u'd'), 300, unixDeep);
  ASSERT_FALSE(deep.empty());
  DestroyForm();
  WriteSettingsFile("\xEF\xBB\xBF[User]\r\nOpenDialogBase_InitialDir=" + Utf8(deep) + "\r\n");
  CreateForm();
  EXPECT_EQ(form->OpenDialogBase->WideInitialDir(), deep);
  // The dialog opens, where it opens without a folder: the platform's shell shows none that long.
  bool opened = false;
  {
    DialogAnswerer answerer([&](HWND dialog) {
      opened = true;
      PressDialogButton(dialog, IDCANCEL);
      return true;
    });
    Click(form->BaseBtn);
  }
  EXPECT_TRUE(opened);
  EXPECT_TRUE(errors.empty()) << errors.front();
  DestroyForm();
  CreateForm();
  EXPECT_EQ(form->OpenDialogBase->WideInitialDir(), deep);
}

// Save Merged Image under names the host cannot spell or whose extension only looks known: half a
// surrogate pair (no character at all), and an extension after a full-width full stop, which the
// code page's conversion turns into a real one. The save fails with an error and writes nothing.
TEST_F(HostFileNames, ANameThatIsNoHostNameOrHasNoKnownExtensionWritesNothing) {
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *MakePicture(8, 8, [](int, int) { return 0x336699u; })));
  const std::u16string names[] = {u"half \xD842.jpg", u"half \xDFB7.jpg", u"photo.jpg\uFF0Epng", u"photo.png\uFF0Ejpg"};
  std::string before;
  ASSERT_EQ(test_files::RunShell("ls -A '" + folder.UnixPath() + "'", &before), 0);
  for (const std::u16string& name : names) {
    SCOPED_TRACE(vcl::Utf16ToUtf8(name));
    errors.clear();
    ClickAndGiveWideName(form->SaveBtn, WidePath(name));
    EXPECT_FALSE(errors.empty());
    std::string after;
    ASSERT_EQ(test_files::RunShell("ls -A '" + folder.UnixPath() + "'", &after), 0);
    EXPECT_EQ(after, before);
  }
}
