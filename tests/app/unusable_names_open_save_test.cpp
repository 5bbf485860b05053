// Files whose Unix names the platform cannot hold in a path, met through the program's own
// buttons: chosen in Load Base's Open dialog (picked in its list where the list shows the file,
// and typed as listed) the file loads as itself, never the file its name would be read as; given
// as listed to "Save Merged Image", it is asked about by its own name and written over. A name the
// platform cannot reach is refused by a message naming it. Either way no other file of the folder
// is read as it, made or changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/unusable_file_names.h"
#include "vcl/controls/controls.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"
#include "vcl/stdctrls/dialogs.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace app_test;

namespace {

using TFolderContent = std::map<std::string, test_files::Bytes>;

// What a user met in a file dialog: the texts of the refusal it showed, and the questions the
// program asked after it.
struct TUnusableNameAnswer {
  std::string refusal;
  std::vector<std::string> asked;
};

BOOL CALLBACK AppendUnusableNameBoxText(HWND child, LPARAM texts) {
  if (ClassNameOf(child) == "Static") *reinterpret_cast<std::string*>(texts) += WindowText(child) + "\n";
  return TRUE;
}

class UnusableNamesThroughTheProgram : public MainFormTest {
 protected:
  // Every file of the folder with its bytes.
  TFolderContent Content() const {
    TFolderContent content;
    for (const auto& entry : std::filesystem::directory_iterator(folder.UnixPath())) {
      const std::string name = entry.path().filename().string();
      content[name] = test_files::ReadFileBytes(folder.UnixFile(name));
    }
    return content;
  }

  // A file of a flat colour under `name`.
  void WriteFlat(const std::string& name, bitmap::TColor32 colour) {
    WriteBmp(folder.UnixFile(name), *MakePicture(kSide, kSide, [&](int, int) { return colour; }));
  }

  // The names whose files differ between two contents of the folder, or are in one only.
  static std::string Differences(const TFolderContent& now, const TFolderContent& before) {
    std::string names;
    for (const auto& [name, bytes] : now)
      if (!before.count(name) || before.at(name) != bytes) names += " [" + unusable_names::Shown(name) + "]";
    for (const auto& [name, bytes] : before)
      if (!now.count(name)) names += " [" + unusable_names::Shown(name) + "] gone";
    return names;
  }

  bitmap::TColor32 ShownBaseColour() {
    bitmap::TBitmap32* base = form->BaseImg->Bitmap();
    return base->Width() > 0 ? *base->PixelPtr(base->Width() / 2, base->Height() / 2) & 0xFFFFFF : 0xFFFFFFFFu;
  }

  // Presses `button` and gives `name` to its file dialog as a user does: typed into the name field,
  // or its entry picked in the list; answers a question with Yes. A refusal is read and closed, and
  // the dialog cancelled. With `listed`, whether the list showed the name.
  TUnusableNameAnswer GiveName(vcl::TWinControl* button, const std::string& name, bool pickInList,
                               bool* listed = nullptr) {
    TUnusableNameAnswer answer;
    HWND fileDialog = nullptr;
    DialogAnswerer answerer([&](HWND dialog) {
      if (!fileDialog && FileNameEdit(dialog)) {
        fileDialog = dialog;
        if (!pickInList) {
          const std::u16string text = vcl::Utf8ToUtf16(name);
          SendMessageW(FileNameEdit(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
          PressDialogButton(dialog, IDOK);
          return false;
        }
        const bool found = PickInList(dialog, vcl::Utf8ToUtf16(name));
        if (listed) *listed = found;
        PressDialogButton(dialog, found ? IDOK : IDCANCEL);
        return !found;
      }
      if (ClassNameOf(dialog) == "#32770") {
        EnumChildWindows(dialog, AppendUnusableNameBoxText, reinterpret_cast<LPARAM>(&answer.refusal));
        PressDialogButton(dialog, IDOK);
        PressDialogButton(fileDialog, IDCANCEL);
        return true;
      }
      if (auto* messageForm = dynamic_cast<vcl::TForm*>(vcl::FindControl(dialog)))
        if (auto* label = dynamic_cast<vcl::TLabel*>(messageForm->FindComponent("Message")))
          answer.asked.push_back(vcl::Utf16ToUtf8(label->WideText()));
      for (HWND b = GetWindow(dialog, GW_CHILD); b; b = GetWindow(b, GW_HWNDNEXT))
        if (WindowText(b) == "&Yes" || WindowText(b) == "Yes") PressButton(b);
      return true;
    });
    Click(button);
    return answer;
  }

  // Selects the list's entry of exactly `name`, as a click
  // does, and waits until the selection has reached the name field. False when no entry shows it.
  static bool PickInList(HWND dialog, const std::u16string& name) {
    HWND list = nullptr;
    int count = 0;
    // The list is filled after the dialog shows: waited for until it holds the folder's pictures.
    for (int round = 0; round < 500 && count == 0; ++round) {
      list = FindDescendant(dialog, "SysListView32");
      count = list ? int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
      if (count == 0) Sleep(10);
    }
    int match = -1;
    for (int item = 0; item < count && match < 0; ++item)
      if (ListViewItemText(list, item) == name) match = item;
    if (match < 0) return false;
    HWND field = FileNameEdit(dialog);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, WPARAM(match), LPARAM(&state));
    for (int round = 0; round < 500 && GetWindowTextLengthW(field) == 0; ++round) Sleep(10);
    return GetWindowTextLengthW(field) > 0;
  }

  // Each name as a user meets it: loaded as the base by the Open dialog (typed as listed, then
  // picked in the list where it shows) and saved over by "Save Merged Image"; what the program did
  // is checked against `opens`: the file itself, or a refusal naming it with nothing changed.
  // Without `opens`, either is sound, as the refusal shows; the file's load and save agree.
  void CheckOpenAndSave(const std::string& name, std::optional<bool> opens, bitmap::TColor32 own) {
    const std::string quoted = "\"" + name + "\"";
    const std::string kept = folder.File("kept base.bmp");
    for (const bool pickInList : {false, true}) {
      SCOPED_TRACE(pickInList ? "picked in the list" : "typed as listed");
      LoadWithoutDialog(&app::TForm1::LoadBase, kept);
      errors.clear();
      const TFolderContent before = Content();
      bool listed = true;
      const TUnusableNameAnswer answer = GiveName(form->BaseBtn, name, pickInList, &listed);
      if (!listed) continue;  // the Open dialog's picture filter does not list it: typed only
      EXPECT_TRUE(errors.empty()) << errors.front();
      if (!opens) opens = answer.refusal.empty();
      if (*opens) {
        EXPECT_EQ(answer.refusal, "");
        EXPECT_EQ(ShownBaseColour(), own & 0xFFFFFF) << "the base shows another file";
      } else {
        EXPECT_NE(answer.refusal.find(quoted + " cannot be used"), std::string::npos) << answer.refusal;
        EXPECT_EQ(ShownBaseColour(), kKeptColour) << "the base changed";
      }
      EXPECT_EQ(Differences(Content(), before), "") << "a file was made or changed by the load";
    }
    // Saved over with a result of another size, which shows in the file written.
    LoadWithoutDialog(&app::TForm1::LoadBase, folder.File("saved result.bmp"));
    errors.clear();
    TFolderContent expected = Content();
    const TUnusableNameAnswer answer = GiveName(form->SaveBtn, name, false);
    EXPECT_TRUE(errors.empty()) << errors.front();
    if (*opens) {
      EXPECT_EQ(answer.refusal, "");
      ASSERT_EQ(answer.asked.size(), 1u) << "no question before the file was replaced";
      EXPECT_EQ(answer.asked[0], "OK to overwrite " + folder.File(name));
      const test_files::Bytes written = test_files::ReadFileBytes(folder.UnixFile(name));
      ASSERT_GE(written.size(), 26u) << "the file was not written as a picture";
      int32_t width = 0, height = 0;
      std::memcpy(&width, &written[18], 4);
      std::memcpy(&height, &written[22], 4);
      EXPECT_EQ(std::string(written.begin(), written.begin() + 2) + " " + std::to_string(width) + "x" +
                    std::to_string(height),
                "BM " + std::to_string(kSavedWidth) + "x" + std::to_string(kSavedHeight))
          << "the file does not hold the saved result";
      expected[name] = written;
    } else {
      EXPECT_NE(answer.refusal.find(quoted + " cannot be used"), std::string::npos) << answer.refusal;
      EXPECT_EQ(answer.asked, std::vector<std::string>{});
    }
    EXPECT_EQ(Differences(Content(), expected), "") << "another file was made or changed by the save";
  }

  // The folder: each name a flat picture of its own colour, each look-alike of another, the base
  // a refused load must leave, and the result saved over the names.
  void MakeFolder(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) WriteFlat(names[i], ColourOfName(i));
    const std::vector<std::string> lookAlikes = unusable_names::LookAlikesOf(".bmp");
    for (size_t i = 0; i < lookAlikes.size(); ++i) WriteFlat(lookAlikes[i], bitmap::TColor32(0x0000F0u | (i + 1) << 8));
    WriteFlat("kept base.bmp", kKeptColour);
    WriteBmp(folder.UnixFile("saved result.bmp"),
             *MakePicture(kSavedWidth, kSavedHeight, [](int, int) { return bitmap::TColor32(0xC0FFEE); }));
    form->OpenDialogBase->SetWideInitialDir(vcl::AnsiToUtf16(folder.Path()));
    form->SaveDialog->SetWideInitialDir(vcl::AnsiToUtf16(folder.Path()));
  }

  static bitmap::TColor32 ColourOfName(size_t index) { return bitmap::TColor32(uint32_t(index + 1) << 16 | 0x30u); }

  static constexpr int kSide = 6;
  static constexpr int kSavedWidth = 7, kSavedHeight = 5;
  static constexpr bitmap::TColor32 kKeptColour = 0x0A0B0C;
};

}  // namespace

// A name of every kind, each loaded and saved over through the program's buttons.
TEST_F(UnusableNamesThroughTheProgram, ANameOfEveryKindOpensAndSavesAsItselfOrIsRefusedByName) {
  const std::vector<unusable_names::TUnusableName> cases = unusable_names::NamesOfEveryKind(".bmp");
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  MakeFolder(names);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    CheckOpenAndSave(cases[i].name, cases[i].opens, ColourOfName(i));
  }
}

// Each character the platform refuses in a path, asked of the platform, once, at each place of a
// name's stem in turn (its start, middle and end): every printable one, and the first and last of
// the control characters, whose names the platform treats alike. The dialogs' own test takes
// every one at every place, inside the extension too, where it names no picture format.
TEST_F(UnusableNamesThroughTheProgram, EachCharacterThePlatformRefusesOpensAndSavesAsItselfOrIsRefusedByName) {
  TestTempFolder probe;
  const std::vector<char> refused = unusable_names::CharactersThePlatformRefuses(probe.Path());
  ASSERT_GE(refused.size(), 8u) << "the platform refused fewer characters than a path cannot hold";
  std::vector<char> chosen, controls;
  for (const char c : refused) (c < 0x20 ? controls : chosen).push_back(c);
  if (!controls.empty()) chosen.push_back(controls.front());
  if (controls.size() > 1) chosen.push_back(controls.back());
  std::vector<std::string> names;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const std::vector<std::string> placed = unusable_names::NamesWithEachCharacter({chosen[i]}, ".bmp");
    names.push_back(placed[i % 3]);  // the start, middle and end of the stem come first
  }
  MakeFolder(names);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(unusable_names::Shown(names[i]));
    CheckOpenAndSave(names[i], std::nullopt, ColourOfName(i));
  }
}
