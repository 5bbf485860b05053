// The skin turned off or on while the open dialog is up (from a handler that runs inside the
// dialog's modal loop, as a timer of the program's would), as the X server's screen shows it under
// the X11 driver (skipped elsewhere): once the display has settled it shows the dialog exactly as
// a full repaint of the dialog, its frame and every child shows it, again after the user has
// activated another window and the dialog (which takes a skin that came meanwhile); with the
// skin off, the dialog looks as one opened without a skin. The captures are kept for a look
// (MERGEON_SCREEN_SHOTS).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "skin/engine/skin_convertor.h"
#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/form_skinning_startup.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/support/modal_visit.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/temp_folder.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/stdctrls/dialogs.h"

using namespace skin;

namespace {

BOOL CALLBACK NoteChildWaitingForPaint(HWND child, LPARAM param) {
  if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(param) = true;
    return FALSE;
  }
  return TRUE;
}

// Some part of the window or its children still waits for its WM_PAINT.
bool WaitsForPaint(HWND wnd) {
  bool waiting = GetUpdateRect(wnd, nullptr, FALSE) != FALSE;
  if (!waiting) EnumChildWindows(wnd, NoteChildWaitingForPaint, reinterpret_cast<LPARAM>(&waiting));
  return waiting;
}

// The window as the display shows it once everything has arrived: nothing of it waits for a
// paint and two readings of its rectangle in a row agree. Empty when it does not settle.
screen_test::Capture SettledDisplay(HWND wnd) {
  screen_test::Capture previous, settled;
  screen_test::PumpUntil(
      [&] {
        if (WaitsForPaint(wnd)) return false;
        GdiFlush();
        screen_test::Capture now = screen_test::CaptureDisplayWindow(wnd);
        const bool same = !now.Empty() && screen_test::DifferingPixels(now, previous) == 0;
        previous = std::move(now);
        if (same) settled = previous;
        return same;
      },
      20000);
  return settled;
}

// What the test saw of the dialog.
struct SwitchSeen {
  bool skinnedBefore = false;
  bool skinnedAfter = false;
  screen_test::Capture before, shown, repainted;
  // After the user went to another window and back to the dialog.
  bool skinnedReactivated = false;
  screen_test::Capture reactivated, reactivatedRepainted;
};

// The display of the dialog once settled, and once settled again after a full repaint of the
// dialog, its frame and every child.
void ReadShownAndRepainted(HWND dialog, screen_test::Capture& shown, screen_test::Capture& repainted) {
  shown = SettledDisplay(dialog);
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  repainted = SettledDisplay(dialog);
}

// The user activates another program's window, away from the dialog, and then the dialog again.
void ActivateElsewhereAndBack(HWND dialog) {
  HWND elsewhere = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "Elsewhere", WS_POPUP | WS_VISIBLE | WS_BORDER, 1000,
                                   600, 120, 80, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetForegroundWindow(elsewhere);
  screen_test::PumpUntil([&] { return GetForegroundWindow() == elsewhere; }, 5000);
  SetForegroundWindow(dialog);
  screen_test::PumpUntil([&] { return GetForegroundWindow() == dialog; }, 5000);
  DestroyWindow(elsewhere);
  // The name field has the focus again, with a new caret.
  HideCaret(nullptr);
}

struct SwitchCase {
  const char* name;
  bool skinAtOpening;
  bool skinAfterSwitch;
  // Whether the dialog shows the skin right after the switch (the hook skins a dialog as it is
  // made or activated: one that is open when the skin comes keeps its look until then).
  bool skinnedAfterSwitch;
};

class ScreenDialogSkinSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    vcl::Application->OnException = [this](vcl::TObject*, vcl::Exception* e) { errors.push_back(e->Message()); };
    // As the program starts: the default manager puts the dialogs hook in with its skin.
    RegisterFormSkinning();
    formerDefault = DefaultManager;
    manager = adapter_test::LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    programSkinDirectory = manager->SkinDirectory();
    programSkin = manager->SkinName();
    manager->SetIsDefault(true);
    ASSERT_TRUE(DialogsHookInstalled());
    // More files than the file list shows at once: the list has a scroll bar, skinned or not.
    for (int i = 0; i < 60; ++i)
      if (FILE* file = std::fopen(folder.UnixFile("picture-" + std::to_string(i) + ".bmp").c_str(), "wb"))
        std::fclose(file);
  }

  void TearDown() override {
    // A skipped test made nothing to undo.
    if (!manager) return;
    owner.reset();
    screen_test::Pump(0);
    // Freeing the default manager takes its skin and the hook away.
    manager.reset();
    FreeReleasedProviders();
    ThreadHookProcs = TThreadHookProcs{};
    DefaultManager = formerDefault;
    vcl::Application->OnException = nullptr;
    screen_test::MovePointerAway();
    for (const std::string& error : errors) ADD_FAILURE() << error;
  }

  // The program's window, shown and active, as when a command opens the dialog.
  void ShowOwner() {
    owner.reset(vcl::NewForm<vcl::TForm>(nullptr));
    owner->SetBounds(60, 40, 760, 560);
    owner->SetCaption("Mergeon");
    owner->Show();
    SetForegroundWindow(owner->Handle());
    screen_test::PumpUntil([&] { return !WaitsForPaint(owner->Handle()); }, 5000);
  }

  // Opens the open dialog with the skin as the case has it, switches the skin while the dialog
  // shows and reads the display before and after a full repaint of the dialog.
  SwitchSeen SwitchWhileOpen(const SwitchCase& c) {
    manager->SetActive(c.skinAtOpening);
    ShowOwner();
    SwitchSeen seen;
    modal_test::RunModalAndVisit(
        [&] {
          vcl::TOpenDialog dialog(owner.get());
          dialog.SetFilter("All files|*.*");
          dialog.SetInitialDir(folder.Path());
          return dialog.Execute() ? 1 : 0;
        },
        [&](HWND dialog) {
          // The caret of the name field blinks on its own time: it would differ between readings
          // (the dialog closes after the visit, so it is not shown again).
          HideCaret(nullptr);
          seen.skinnedBefore = WndAnswersAlphaCmd(dialog, cmdIsSkinned);
          seen.before = SettledDisplay(dialog);
          manager->SetActive(c.skinAfterSwitch);
          seen.skinnedAfter = WndAnswersAlphaCmd(dialog, cmdIsSkinned);
          ReadShownAndRepainted(dialog, seen.shown, seen.repainted);
          ActivateElsewhereAndBack(dialog);
          seen.skinnedReactivated = WndAnswersAlphaCmd(dialog, cmdIsSkinned);
          ReadShownAndRepainted(dialog, seen.reactivated, seen.reactivatedRepainted);
          const std::string name = std::string("dialog-skin-") + c.name;
          screen_test::SaveCapture(seen.before, name + "-before");
          screen_test::SaveCapture(seen.shown, name + "-shown");
          screen_test::SaveCapture(seen.repainted, name + "-repainted");
          screen_test::SaveCapture(seen.reactivated, name + "-reactivated");
          screen_test::SaveCapture(seen.reactivatedRepainted, name + "-reactivated-repainted");
        });
    return seen;
  }

  // The program's skin without its master picture, as a folder skin beside the files; its name.
  std::string WriteSkinWithoutMasterPicture() {
    std::unique_ptr<TacSkinConvertor> packed;
    TacSkinConvertor::LoadFromFile(test_files::PlatformPathOf(MERGEON_INTERNAL_SKIN), packed);
    EXPECT_TRUE(packed);
    if (!packed) return std::string();
    const std::string name = "Without master";
    CreateDirectoryA(folder.File(name).c_str(), nullptr);
    const auto write = [&](const std::string& file, vcl::TMemoryStream* data) {
      std::ofstream out(folder.UnixFile(name + "/" + file), std::ios::binary);
      out.write(static_cast<const char*>(data->Memory()), std::streamsize(data->Size()));
    };
    write("Options.dat", packed->OptionsStream.get());
    for (const TacImageItem& image : packed->ImageItems)
      if (!vcl::SameText(image.Name, "MASTER.BMP")) write(image.Name, image.Data.get());
    return name;
  }

  // Opens the open or the save dialog with the skin on, switches to another skin while the
  // dialog shows and reads the display after the switch and after a full repaint.
  SwitchSeen SwitchSkinWhileOpen(bool saveDialog, const std::string& otherSkin) {
    manager->SetActive(true);
    manager->SetSkinDirectory(programSkinDirectory);
    manager->SetSkinName(programSkin);
    ShowOwner();
    SwitchSeen seen;
    modal_test::RunModalAndVisit(
        [&] {
          std::unique_ptr<vcl::TOpenDialog> dialog(saveDialog ? new vcl::TSaveDialog(owner.get())
                                                              : new vcl::TOpenDialog(owner.get()));
          dialog->SetFilter("All files|*.*");
          dialog->SetInitialDir(folder.Path());
          return dialog->Execute() ? 1 : 0;
        },
        [&](HWND dialog) {
          HideCaret(nullptr);
          seen.before = SettledDisplay(dialog);
          manager->SetSkinDirectory(folder.Path());
          manager->SetSkinName(otherSkin);
          seen.skinnedAfter = WndAnswersAlphaCmd(dialog, cmdIsSkinned);
          ReadShownAndRepainted(dialog, seen.shown, seen.repainted);
          const std::string name = std::string("dialog-skin-switch-") + (saveDialog ? "save" : "open");
          screen_test::SaveCapture(seen.before, name + "-before");
          screen_test::SaveCapture(seen.shown, name + "-shown");
          screen_test::SaveCapture(seen.repainted, name + "-repainted");
        });
    return seen;
  }

  TestTempFolder folder;
  std::string programSkinDirectory, programSkin;
  TsSkinManager* formerDefault = nullptr;
  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<vcl::TForm> owner;
  std::vector<std::string> errors;
};

// Turned off, the skin leaves nothing of its look behind: the display shows the dialog as the
// display shows it when it opens without a skin (the controls' own frames and themes back).
TEST_F(ScreenDialogSkinSwitch, TheSkinTurnedOffLeavesTheDialogAsItOpensWithoutASkin) {
  const SwitchSeen plain = SwitchWhileOpen({"plain", false, false, false});
  owner.reset();
  const SwitchSeen switched = SwitchWhileOpen({"off-alone", true, false, false});
  ASSERT_FALSE(plain.before.Empty());
  ASSERT_FALSE(switched.shown.Empty());
  EXPECT_FALSE(switched.skinnedAfter);
  EXPECT_EQ(screen_test::DifferingPixels(switched.shown, plain.before), 0)
      << "the dialog differs from one opened without the skin";
}

TEST_F(ScreenDialogSkinSwitch, TheDisplayShowsTheDialogAsAFullRepaintDoesAfterTheSkinChanges) {
  const SwitchCase cases[] = {
      {"off", true, false, false},
      {"on", false, true, false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const SwitchSeen seen = SwitchWhileOpen(c);
    EXPECT_EQ(seen.skinnedBefore, c.skinAtOpening);
    EXPECT_EQ(seen.skinnedAfter, c.skinnedAfterSwitch);
    ASSERT_FALSE(seen.before.Empty()) << "the display did not settle before the switch";
    ASSERT_FALSE(seen.shown.Empty()) << "the display did not settle after the switch";
    ASSERT_FALSE(seen.repainted.Empty()) << "the display did not settle after the repaint";
    if (c.skinnedAfterSwitch != c.skinAtOpening) {
      EXPECT_GT(screen_test::DifferingPixels(seen.before, seen.repainted), 0) << "the dialog's look did not change";
    }
    EXPECT_EQ(screen_test::DifferingPixels(seen.shown, seen.repainted), 0)
        << "the display differs from a full repaint of the dialog";
    // Activated again, the dialog takes the skin that is on now (the hook skins it then).
    EXPECT_EQ(seen.skinnedReactivated, c.skinAfterSwitch);
    ASSERT_FALSE(seen.reactivated.Empty()) << "the display did not settle after the activation";
    if (c.skinAfterSwitch != c.skinAtOpening) {
      EXPECT_GT(screen_test::DifferingPixels(seen.before, seen.reactivatedRepainted), 0)
          << "the dialog's look did not follow the skin";
    }
    EXPECT_EQ(screen_test::DifferingPixels(seen.reactivated, seen.reactivatedRepainted), 0)
        << "after the activation the display differs from a full repaint of the dialog";
    owner.reset();
    FreeReleasedProviders();
  }
}

// Another skin taken while the open or the save dialog shows (the program's skin without its
// master picture): every window the switch touched, the file list among them, shows what a full
// repaint of the dialog shows.
TEST_F(ScreenDialogSkinSwitch, AnotherSkinTakenUnderTheFileDialogsShowsWhatAFullRepaintShows) {
  const std::string otherSkin = WriteSkinWithoutMasterPicture();
  ASSERT_FALSE(otherSkin.empty());
  for (bool saveDialog : {false, true}) {
    SCOPED_TRACE(saveDialog ? "save" : "open");
    const SwitchSeen seen = SwitchSkinWhileOpen(saveDialog, otherSkin);
    EXPECT_EQ(manager->SkinName(), otherSkin) << manager->LastLoadError();
    ASSERT_FALSE(seen.shown.Empty()) << "the display did not settle after the switch";
    ASSERT_FALSE(seen.repainted.Empty()) << "the display did not settle after the repaint";
    EXPECT_EQ(screen_test::DifferingPixels(seen.shown, seen.repainted), 0)
        << "the display differs from a full repaint of the dialog";
    owner.reset();
    FreeReleasedProviders();
  }
}

}  // namespace
