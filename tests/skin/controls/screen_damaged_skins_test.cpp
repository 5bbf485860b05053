// Damaged skins made from the program's own skin, as a folder and as a packed file, switched to
// under a skinned form of every control on the X11 driver's display (skipped elsewhere): each is
// refused in words that name its file, the skin in use staying, or it is taken and the form
// shows its close, maximise and minimise buttons, each answering a hit test where it shows;
// after every switch the display shows what a full repaint of the form shows. Each is switched to
// again while a dialog stands open over the form (the file dialogs, a message box, the toolkit's
// own colour picker), where the dialog and the form show what a full repaint shows. The captures
// are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin/controls/register_controls.h"
#include "skin/controls/skinned_dialogs.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_notices.h"
#include "skin/engine/skin_packer.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/form_skinning_startup.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/controls/screen_every_control_form.h"
#include "tests/support/modal_visit.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"
#include "vcl/stdctrls/dialogs.h"

using namespace skin;
using namespace controls_test;

namespace {

using SkinFiles = std::map<std::string, std::string>;

// The program's skin as the build draws it: each file's name and bytes.
SkinFiles ReadSoundSkinFiles() {
  SkinFiles files;
  for (const char* name : {"Options.dat", "MASTER.BMP", "BUTTON.BMP", "EDIT.BMP", "FORM.BMP", "TAB.BMP",
                           "TITLECLOSE.BMP", "TITLEHELP.BMP", "TITLEMAX.BMP", "TITLEMIN.BMP", "TITLENORM.BMP"}) {
    std::ifstream in(std::string(MERGEON_INTERNAL_SKIN_FOLDER) + "/" + name, std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
    EXPECT_FALSE(files[name].empty()) << name;
  }
  return files;
}

void WriteBytes(const std::string& unixFile, const std::string& bytes) {
  std::ofstream out(unixFile, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string PackedBytes(const SkinFiles& files) {
  std::vector<TacPackEntry> entries{{"Options.dat", files.at("Options.dat")}};
  for (const auto& [name, bytes] : files)
    if (name != "Options.dat" && !bytes.empty()) entries.push_back({name, bytes});
  vcl::TMemoryStream stream;
  PackSkin(entries, &stream);
  return std::string(static_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

std::string Flipped(std::string bytes, size_t at) {
  if (at < bytes.size()) bytes[at] = char(bytes[at] ^ 0xA5);
  return bytes;
}

// A BMP whose header claims a picture of 30000 x 30000 over its few bytes.
std::string WithLyingPictureSize(std::string bytes) {
  for (size_t at : {size_t(18), size_t(22)})
    if (bytes.size() >= at + 4) bytes.replace(at, 4, std::string("\x30\x75\x00\x00", 4));
  return bytes;
}

// One way to damage one file: the bytes it leaves (a file removed has none).
struct FileDamage {
  const char* name;
  std::function<std::string(const std::string&)> damage;
  bool removes = false;
};

const std::vector<FileDamage>& FileDamages() {
  static const std::vector<FileDamage> damages{
      {"removed", [](const std::string&) { return std::string(); }, true},
      {"empty", [](const std::string&) { return std::string(); }},
      {"cut after 200 bytes", [](const std::string& b) { return b.substr(0, 200); }},
      {"cut at half", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
      {"bit-flipped", [](const std::string& b) { return Flipped(Flipped(b, b.size() / 3), 2 * b.size() / 3); }},
      {"lying in its sizes", [](const std::string& b) { return WithLyingPictureSize(b); }},
  };
  return damages;
}

// A damaged skin: written under its name into the skin folder, as a folder or a packed file.
struct DamagedSkin {
  std::string name;
  std::string path;  // what a refusal must name
};

class ScreenDamagedSkins : public ScreenEveryControlForm {
 protected:
  void SetUp() override {
    ScreenEveryControlForm::SetUp();
    if (IsSkipped()) return;
    sound = ReadSoundSkinFiles();
    WriteFolderSkin("Sound", sound);
    ShowFormUnderSkin("Sound");
  }

  void WriteFolderSkin(const std::string& name, const SkinFiles& files) {
    CreateDirectoryA(temp.File(name).c_str(), nullptr);
    for (const auto& [file, bytes] : files)
      if (!bytes.empty() || file == "Options.dat") WriteBytes(temp.UnixFile(name + "/" + file), bytes);
  }

  // Every damage of every file, as a folder skin; every damage of the packed file, and a packed
  // skin of each damaged file.
  std::vector<DamagedSkin> MakeDamagedSkins() {
    std::vector<DamagedSkin> skins;
    int number = 0;
    for (const auto& [file, bytes] : sound)
      for (const FileDamage& d : FileDamages()) {
        SkinFiles files = sound;
        if (d.removes && file == "Options.dat") continue;  // no folder skin at all: nothing to load
        files[file] = d.removes ? std::string() : d.damage(bytes);
        if (!d.removes && files[file].empty() && file != "Options.dat") files[file] = std::string(1, '\0');
        const std::string name = "Folder " + std::to_string(++number) + " " + file + " " + d.name;
        WriteFolderSkin(name, files);
        skins.push_back({name, temp.File(name)});
        if (d.removes || files[file].empty()) continue;
        const std::string packedName = "Packed " + std::to_string(number) + " " + file + " " + d.name;
        WriteBytes(temp.UnixFile(packedName + ".asz"), PackedBytes(files));
        skins.push_back({packedName, temp.File(packedName + ".asz")});
      }
    const std::string packed = PackedBytes(sound);
    for (const FileDamage& d : FileDamages()) {
      if (d.removes) continue;
      const std::string name = "Container " + std::string(d.name);
      WriteBytes(temp.UnixFile(name + ".asz"), d.damage(packed));
      skins.push_back({name, temp.File(name + ".asz")});
    }
    for (size_t at : {size_t(8), size_t(8 + 4 + 11), size_t(8 + 4 + 11 + 3), packed.size() - 2}) {
      const std::string name = "Container flipped at " + std::to_string(at);
      WriteBytes(temp.UnixFile(name + ".asz"), Flipped(packed, at));
      skins.push_back({name, temp.File(name + ".asz")});
    }
    return skins;
  }

  SkinFiles sound;
};

// The title buttons a hit test finds where the window's title may be, whoever draws the frame
// (the skin, or the platform for a skin without a section for the form): the screen rectangle
// each of HTCLOSE, HTMAXBUTTON and HTMINBUTTON answers over. A hit test makes the skin's button
// under the point hot, as the pointer would: a last one in the client area leaves none so.
std::map<LRESULT, RECT> TitleButtonsFound(HWND wnd) {
  RECT window{};
  GetWindowRect(wnd, &window);
  std::map<LRESULT, RECT> found;
  for (int y = window.top; y < window.top + 48; y += 3)
    for (int x = window.right - 160; x < window.right; x += 3) {
      const LRESULT code = SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(x, y));
      if (code != HTCLOSE && code != HTMAXBUTTON && code != HTMINBUTTON) continue;
      const RECT point{x, y, x + 1, y + 1};
      auto [at, fresh] = found.try_emplace(code, point);
      if (!fresh) UnionRect(&at->second, &at->second, &point);
    }
  SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM((window.left + window.right) / 2, (window.top + window.bottom) / 2));
  return found;
}

// The pixels of a screen rectangle dark enough to be a glyph's ink on a title.
int InkPixels(const screen_test::Capture& capture, const RECT& area) {
  int ink = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const uint32_t p = capture.At(x, y);
      if ((p >> 16 & 0xFF) < 128 && (p >> 8 & 0xFF) < 128 && (p & 0xFF) < 128) ++ink;
    }
  return ink;
}

// Switches to the skin and judges the answer: a refusal names the skin's file and keeps the skin
// in use; a skin taken is active, and with `titleButtons` the form shows its three title
// buttons, each answering a hit test where it shows.
void SwitchAndJudge(TsSkinManager* manager, const DamagedSkin& skin, HWND wnd, bool titleButtons, std::string& inUse,
                    int& refused, int& taken) {
  try {
    manager->SetSkinName(skin.name);
  } catch (const vcl::Exception& e) {
    ++refused;
    EXPECT_NE(e.Message().find(skin.path), std::string::npos) << "the refusal names no file: " << e.Message();
    EXPECT_EQ(manager->SkinName(), inUse);
    EXPECT_TRUE(manager->SkinData()->Active);
  }
  if (manager->SkinName() != skin.name) return;
  ++taken;
  inUse = skin.name;
  ASSERT_TRUE(manager->SkinData()->Active);
  if (!titleButtons) return;
  screen_test::WaitUntilDrawnOnDisplay();
  const screen_test::Capture shown = screen_test::CaptureDisplayWindow(wnd);
  const std::map<LRESULT, RECT> buttons = TitleButtonsFound(wnd);
  for (const auto& [name, hit] : {std::pair{"close", HTCLOSE}, {"maximise", HTMAXBUTTON}, {"minimise", HTMINBUTTON}}) {
    SCOPED_TRACE(name);
    const auto button = buttons.find(hit);
    if (button == buttons.end()) {
      ADD_FAILURE() << "no hit test answers for the button";
      continue;
    }
    EXPECT_GE(InkPixels(shown, button->second), 6) << "no glyph drawn for the button";
  }
}

TEST_F(ScreenDamagedSkins, EachIsRefusedNamingItsFileOrShowsThreeAnsweringTitleButtons) {
  const std::vector<DamagedSkin> skins = MakeDamagedSkins();
  HWND wnd = form->Handle();
  std::string inUse = manager->SkinName();
  int refused = 0, taken = 0;
  for (const DamagedSkin& skin : skins) {
    SCOPED_TRACE(skin.name);
    SwitchAndJudge(manager.get(), skin, wnd, true, inUse, refused, taken);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, "damaged-skin-" + skin.name), 0);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}
}  // namespace

namespace {

// The form of the toolkit's own that a modal command shows (not a dialog of the platform's),
// looked at from inside its modal loop: a timer finds it once it is the active window, and it is
// closed after the visit until it goes.
struct TOwnFormVisit {
  HWND owner = nullptr;
  std::function<void(HWND)> visit;
  HWND visited = nullptr;
};
TOwnFormVisit* ownFormVisit = nullptr;

void CALLBACK VisitOwnForm(HWND, UINT, UINT_PTR, DWORD) {
  TOwnFormVisit& v = *ownFormVisit;
  if (v.visited) {
    if (IsWindow(v.visited) && IsWindowVisible(v.visited)) PostMessageA(v.visited, WM_CLOSE, 0, 0);
    return;
  }
  HWND active = GetActiveWindow();
  if (!active || active == v.owner || !IsWindowVisible(active)) return;
  v.visited = active;
  if (auto visit = std::move(v.visit)) visit(active);
  if (IsWindow(active) && IsWindowVisible(active)) PostMessageA(active, WM_CLOSE, 0, 0);
}

void RunOwnFormAndVisit(HWND owner, const std::function<void()>& open, std::function<void(HWND)> visit) {
  TOwnFormVisit v{owner, std::move(visit)};
  ownFormVisit = &v;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, VisitOwnForm);
  open();
  KillTimer(nullptr, timer);
  ownFormVisit = nullptr;
  EXPECT_NE(v.visited, nullptr) << "the form did not show";
}

// With the dialogs hook in, as the program runs: the platform's dialogs take the skin too.
class ScreenDamagedSkinsUnderDialogs : public ScreenDamagedSkins {
 protected:
  void SetUp() override {
    ScreenDamagedSkins::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    RegisterFormSkinning();
    formerDefault = DefaultManager;
    manager->SetIsDefault(true);
    ASSERT_TRUE(DialogsHookInstalled());
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    form.reset();
    screen_test::Pump(0);
    manager.reset();
    FreeReleasedProviders();
    ThreadHookProcs = TThreadHookProcs{};
    DefaultManager = formerDefault;
    ScreenDamagedSkins::TearDown();
  }
  TsSkinManager* formerDefault = nullptr;
};

// Each damaged skin is switched to while one of the dialogs a program shows over its form is
// open (in turn: the open and save dialogs, a message box, the toolkit's own colour picker), from
// inside the dialog's modal loop as a timer of the program's would: refused naming its file or
// taken, and then the dialog and the form each show what a full repaint shows; so does the form
// once the dialog has gone.
TEST_F(ScreenDamagedSkinsUnderDialogs, EachSwitchedUnderAnOpenDialogIsRefusedOrShownAsARepaintShows) {
  const std::vector<DamagedSkin> skins = MakeDamagedSkins();
  HWND wnd = form->Handle();
  std::string inUse = manager->SkinName();
  int refused = 0, taken = 0;
  const auto fileDialog = [&](bool save) {
    std::unique_ptr<vcl::TOpenDialog> dialog(save ? new vcl::TSaveDialog(form.get()) : new vcl::TOpenDialog(form.get()));
    dialog->SetFilter("All files|*.*");
    dialog->SetInitialDir(temp.Path());
    return dialog->Execute() ? 1 : 0;
  };
  const struct {
    const char* name;
    std::function<void(const std::function<void(HWND)>&)> openAndVisit;
  } dialogs[] = {
      {"open", [&](const auto& visit) { modal_test::RunModalAndVisit([&] { return fileDialog(false); }, visit); }},
      {"save", [&](const auto& visit) { modal_test::RunModalAndVisit([&] { return fileDialog(true); }, visit); }},
      {"message box",
       [&](const auto& visit) {
         modal_test::RunModalAndVisit([&] { return MessageBoxA(wnd, "Keep the picture?", "Mergeon", MB_OKCANCEL); },
                                      visit);
       }},
      {"colour picker",
       [&](const auto& visit) {
         TsColorDialog dialog(form.get());
         RunOwnFormAndVisit(wnd, [&] { dialog.Execute(); }, visit);
       }},
  };
  const size_t kinds = std::size(dialogs);
  for (size_t kind = 0; kind < kinds; ++kind) {
    SCOPED_TRACE(dialogs[kind].name);
    dialogs[kind].openAndVisit([&](HWND dialog) {
      for (size_t i = kind; i < skins.size(); i += kinds) {
        const DamagedSkin& skin = skins[i];
        SCOPED_TRACE(skin.name);
        SwitchAndJudge(manager.get(), skin, wnd, false, inUse, refused, taken);
        const std::string name = std::string("damaged-skin-under-") + dialogs[kind].name + "-" + skin.name;
        EXPECT_EQ(screen_test::PixelsAFullRepaintOfEachChanges({wnd, dialog}, name), 0);
      }
    });
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, std::string("damaged-skin-after-") + dialogs[kind].name), 0);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(taken, 0);
}

}  // namespace
