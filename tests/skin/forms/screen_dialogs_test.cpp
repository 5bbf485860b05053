// The program's own dialogs on the screen, opened exactly as the program opens them (from its
// active skinned form, which becomes their owner): the open, save and colour dialogs and both
// kinds of message box show the skin's frame (the title band is the frame image the skin
// composed), their texts in the controls' own fonts (still alive: a deleted one leaves the
// fallback bitmap font on the screen) and no black area. The captures are saved for a look
// (MERGEON_SCREEN_SHOTS).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "skin/engine/window_messages.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/adapters/main_wnd.h"
#include "skin/forms/adapters/scroll_wnd.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_fit.h"
#include "vcl/controls/application.h"
#include "vcl/controls/screen.h"
#include "vcl/stdctrls/dialogs.h"

using namespace skin;
using namespace provider_test;

namespace {

// What the timer saw of the dialog while it was open.
struct DialogLook {
  bool found = false;
  bool skinned = false;
  std::string className;
  double titleMismatch = 1.0;  // share of title-band pixels unlike the frame image
  double darkShare = 1.0;      // share of (nearly) black pixels
  std::vector<std::string> textFaults;
  int texts = 0;
  std::string outside;                 // how far the window reaches past the work area
  std::vector<std::string> fitFaults;  // that, and the controls outside their parent or cut
  int repaintChanges = -1;             // pixels a full repaint changed (when measured)
};

struct Watch {
  DialogLook look;
  int ticks = 0;
  int seenAt = -1;
  std::string shotName;
  screen_test::Capture (*capture)(HWND) = screen_test::CaptureWindow;
  bool measureRepaint = false;
  bool inspecting = false;  // the repaint's measure handles messages: the ticks wait meanwhile
};
Watch* watch = nullptr;

// The frame image the skin composed for the window: the dialog adapter's, or the provider's
// of a form.
vcl::TBitmap* FrameImageOf(HWND wnd) {
  if (TacMainWnd* adapter = GetWndAdapter(wnd))
    return adapter->SkinLink ? adapter->SkinLink->CacheBitmap.get() : nullptr;
  for (int i = 0; vcl::Screen && i < vcl::Screen->CustomFormCount(); ++i) {
    vcl::TCustomForm* form = vcl::Screen->CustomForms(i);
    if (form->HandleAllocated() && form->WindowHandle() == wnd)
      if (TsSkinProvider* provider = TsSkinProvider::FromForm(form))
        return provider->SkinData()->CacheBitmap.get();
  }
  return nullptr;
}

std::string Plain(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
  return text;
}

struct TextCheck {
  DialogLook* look;
};

// Statics and push buttons with a text draw it in their own font: a font that is still alive
// (a deleted one leaves the platform's fallback bitmap font on the screen).
BOOL CALLBACK CheckText(HWND child, LPARAM param) {
  auto* check = reinterpret_cast<TextCheck*>(param);
  if (!IsWindowVisible(child)) return TRUE;
  const std::string cls = ClassNameOf(child);
  const LONG style = GetWindowLongA(child, GWL_STYLE);
  const bool label = lstrcmpiA(cls.c_str(), "Static") == 0 && (style & SS_TYPEMASK) <= SS_RIGHT;
  const bool button = (lstrcmpiA(cls.c_str(), "Button") == 0 || cls == "TButton") && (style & 0xF) <= BS_DEFPUSHBUTTON;
  const std::string text = Plain(WindowText(child));
  if ((!label && !button) || text.empty()) return TRUE;
  ++check->look->texts;
  HFONT font = HFONT(SendMessageA(child, WM_GETFONT, 0, 0));
  if (font && GetObjectType(font) != OBJ_FONT)
    check->look->textFaults.push_back("\"" + text + "\" (" + cls + ") draws in a font that was deleted");
  return TRUE;
}

void Inspect(HWND dialog) {
  DialogLook& look = watch->look;
  look.found = true;
  look.className = ClassNameOf(dialog);
  look.skinned = WndAnswersAlphaCmd(dialog, cmdIsSkinned);
  look.outside = screen_test::OutsideWorkArea(dialog);
  look.fitFaults = screen_test::WindowFitFaults(dialog);
  const screen_test::Capture shot = watch->capture(dialog);
  screen_test::SaveCapture(shot, watch->shotName);
  if (shot.Empty()) return;
  long dark = 0;
  for (uint32_t p : shot.pixels) dark += screen_test::NearlyBlack(p) ? 1 : 0;
  look.darkShare = double(dark) / double(shot.pixels.size());
  // The title band, under the top border, against the frame image.
  if (vcl::TBitmap* frame = FrameImageOf(dialog); frame && frame->Width() == shot.width) {
    const int top = GetSystemMetrics(SM_CYFRAME), bottom = GetSystemMetrics(SM_CYCAPTION);
    long total = 0, differ = 0;
    for (int y = top; y < bottom && y < frame->Height(); ++y)
      for (int x = 0; x < shot.width; ++x) {
        const uint32_t p = PixelAt(frame, x, y);
        const uint32_t want = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
        ++total;
        differ += shot.At(shot.left + x, shot.top + y) != want ? 1 : 0;
      }
    look.titleMismatch = total ? double(differ) / double(total) : 1.0;
  }
  TextCheck check{&look};
  EnumChildWindows(dialog, CheckText, reinterpret_cast<LPARAM>(&check));
  if (watch->measureRepaint) {
    watch->inspecting = true;
    look.repaintChanges = screen_test::PixelsAFullRepaintChanges(dialog, watch->shotName);
    watch->inspecting = false;
  }
}

// Runs in the dialog's modal loop: lets the dialog show and paint, looks at it, closes it.
void CALLBACK WatchTick(HWND, UINT, UINT_PTR, DWORD) {
  if (!watch || watch->inspecting) return;
  ++watch->ticks;
  const std::vector<HWND> dialogs = ThreadDialogs(GetCurrentThreadId());
  HWND dialog = dialogs.empty() ? nullptr : dialogs.back();
  if (!dialog) return;
  if (watch->seenAt < 0) watch->seenAt = watch->ticks;
  if (watch->ticks - watch->seenAt == 8 && !watch->look.found) Inspect(dialog);
  if (watch->ticks - watch->seenAt >= 8) {
    const bool messageForm = ClassNameOf(dialog) == "TMessageForm";
    if (messageForm)
      PostMessageA(dialog, WM_CLOSE, 0, 0);
    else  // the platform's message box with only OK does not take IDCANCEL
      PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(watch->shotName == "dialog-message-box" ? IDOK : IDCANCEL, BN_CLICKED),
                   0);
  }
}

struct DialogCase {
  const char* name;
  std::function<void(vcl::TForm* owner)> open;
};

const DialogCase kDialogs[] = {
    {"open",
     [](vcl::TForm* owner) {
       vcl::TOpenDialog dialog(owner);
       dialog.SetFilter("Pictures|*.bmp;*.jpg|All files|*.*");
       dialog.Execute();
     }},
    {"save",
     [](vcl::TForm* owner) {
       vcl::TSaveDialog dialog(owner);
       dialog.SetFilter("Bitmaps|*.bmp");
       dialog.Execute();
     }},
    {"colour",
     [](vcl::TForm* owner) {
       vcl::TColorDialog dialog(owner);
       dialog.Execute();
     }},
    {"message-form", [](vcl::TForm*) { vcl::MessageDlg("Skinned?", vcl::mtInformation, {vcl::mbOK}, 0); }},
    {"message-box", [](vcl::TForm*) { vcl::Application->MessageBox("Skinned?", "Mergeon", MB_OK); }},
};

class ScreenDialogs : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
    InstallDialogsHook();
  }
  void TearDown() override {
    RemoveDialogsHook();
    ProviderTest::TearDown();
  }
  // The program's main window: skinned, shown and active, as when a command opens a dialog.
  vcl::TForm* ShowMainWindow() {
    vcl::TForm* main = NewSkinnedForm(640, 480);
    main->SetCaption("Mergeon");
    ShowForm(main);
    SetForegroundWindow(main->Handle());
    screen_test::WaitUntilShownInFront(main->Handle());
    return main;
  }
};

// Opens the case's dialog from the main window, watched by a timer while it is modal.
void OpenWatched(const DialogCase& c, vcl::TForm* main, Watch& seen) {
  watch = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, WatchTick);
  c.open(main);
  KillTimer(nullptr, timer);
  watch = nullptr;
}

// Opens each of the program's dialogs from the shown, active main window and looks at it
// through the capture given.
void ExpectProgramsDialogsSkinned(vcl::TForm* main, screen_test::Capture (*capture)(HWND), const std::string& prefix) {
  for (const DialogCase& c : kDialogs) {
    SCOPED_TRACE(c.name);
    Watch seen;
    seen.shotName = prefix + c.name;
    seen.capture = capture;
    OpenWatched(c, main, seen);
    const DialogLook& look = seen.look;
    ASSERT_TRUE(look.found);
    EXPECT_TRUE(look.skinned) << look.className;
    EXPECT_LT(look.titleMismatch, 0.02) << "the title band is the skin's frame image";
    EXPECT_LT(look.darkShare, 0.08) << "a black area";
    EXPECT_GE(look.texts, 1);
    for (const std::string& fault : look.textFaults) ADD_FAILURE() << fault;
    screen_test::WaitUntilQueueHandled();
    FreeReleasedProviders();
  }
}

TEST_F(ScreenDialogs, ProgramsDialogsShowSkinnedInTheirFonts) {
  ExpectProgramsDialogsSkinned(ShowMainWindow(), screen_test::CaptureWindow, "dialog-");
}

// The dialogs as the X server's screen shows them. They open wholly inside their owner, where
// reading the root window back through the protocol returns black: the screen memory is read.
TEST_F(ScreenDialogs, DisplayShowsTheProgramsDialogs) {
  ExpectProgramsDialogsSkinned(ShowMainWindow(), screen_test::CaptureDisplayWindow, "display-dialog-");
}

// A message long enough to wrap over many lines, as a list of files the program names.
std::string LongMessage() {
  std::string text = "These pictures could not be read:";
  for (int i = 1; i <= 40; ++i) text += "\nC:\\Pictures\\Holidays\\picture number " + std::to_string(i) + ".png";
  return text + "\nRead the others?";
}

const DialogCase kOtherDialogs[] = {
    {"font",
     [](vcl::TForm* owner) {
       vcl::TFontDialog dialog(owner);
       dialog.Execute();
     }},
    {"input", [](vcl::TForm*) {
       std::string value = "Layer";
       vcl::InputQuery("Layer", "The layer's name:", value);
     }},
    {"long-message",
     [](vcl::TForm*) { vcl::MessageDlg(LongMessage(), vcl::mtConfirmation, vcl::mbYesNoCancel, 0); }},
    {"long-path-error", [](vcl::TForm*) {
       std::string path = "C:\\Pictures";
       while (path.size() < 230) path += "\\Holidays_by_the_sea_" + std::to_string(path.size());
       vcl::Exception error("Cannot open file \"" + path + ".png\". The system cannot find the path specified");
       vcl::Application->ShowException(&error);
     }},
    {"long-path-message", [](vcl::TForm*) {
       std::string path = "C:\\Pictures";
       while (path.size() < 230) path += "\\Holidays_by_the_sea_" + std::to_string(path.size());
       vcl::MessageDlg("The file " + path + ".png exists. Replace it?", vcl::mtConfirmation, {vcl::mbYes, vcl::mbNo}, 0);
     }},
};

// Every dialog the libraries show, the program's and the others, at the screen's text size: the
// whole window inside the work area, each control whole inside it with its caption whole, and the
// display after it opened what a full repaint shows. On a short screen at a raised text size a
// dialog that grew with its text could reach below the screen's edge.
TEST_F(ScreenDialogs, EveryDialogFitsTheScreen) {
  vcl::TForm* main = ShowMainWindow();
  auto expectFits = [main](const DialogCase& c) {
    SCOPED_TRACE(c.name);
    Watch seen;
    seen.shotName = std::string("fit-") + c.name;
    seen.measureRepaint = true;
    OpenWatched(c, main, seen);
    ASSERT_TRUE(seen.look.found);
    // The platform's colour dialog keeps its right half beyond its frame until the user opens
    // it: its window alone is measured.
    if (std::string(c.name) == "colour")
      EXPECT_EQ(seen.look.outside, "");
    else
      for (const std::string& fault : seen.look.fitFaults) ADD_FAILURE() << fault;
    EXPECT_EQ(seen.look.repaintChanges, 0) << "the display after the dialog opened is not its full repaint";
    screen_test::WaitUntilQueueHandled();
    FreeReleasedProviders();
  };
  for (const DialogCase& c : kDialogs) expectFits(c);
  for (const DialogCase& c : kOtherDialogs) expectFits(c);
}

// The open dialog's file list after the user goes to a folder with more files than it shows
// (typed into the file name and confirmed, as the program's user does): the list the dialog
// makes for that folder shows the skinned scroll bar on the display, not the platform's.
struct FolderWatch {
  int ticks = 0;
  int seenAt = -1;
  HWND list = nullptr;
  bool adapted = false;
  bool barShown = false;
  RECT bar{};
  std::vector<uint32_t> before, after;
};
FolderWatch* folderWatch = nullptr;

BOOL CALLBACK FindFileList(HWND child, LPARAM param) {
  if (IsWindowVisible(child) && ClassNameOf(child) == "SysListView32") {
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
  }
  return TRUE;
}

void CALLBACK FolderTick(HWND, UINT, UINT_PTR, DWORD) {
  FolderWatch* w = folderWatch;
  if (!w) return;
  ++w->ticks;
  const std::vector<HWND> dialogs = ThreadDialogs(GetCurrentThreadId());
  HWND dialog = dialogs.empty() ? nullptr : dialogs.back();
  if (!dialog) return;
  if (w->seenAt < 0) w->seenAt = w->ticks;
  const int at = w->ticks - w->seenAt;
  if (at == 5) {
    constexpr int kFileNameBox = 0x47C;
    // The dialog runs wide: its own messages take wide text.
    SendMessageW(dialog, CDM_SETCONTROLTEXT, kFileNameBox, LPARAM(u"C:\\windows\\system32"));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  } else if (at == 20) {
    EnumChildWindows(dialog, FindFileList, LPARAM(&w->list));
    auto* adapter = w->list ? dynamic_cast<TacScrollWnd*>(GetWndAdapter(w->list)) : nullptr;
    w->adapted = adapter != nullptr;
    if (adapter) {
      const bool horz = adapter->HorzBar && adapter->HorzBar->Shown;
      w->barShown = horz || (adapter->VertBar && adapter->VertBar->Shown);
      if (w->barShown) {
        w->bar = horz ? adapter->HorzBarRect() : adapter->VertBarRect();
        w->before = screen_test::CaptureDisplay(w->bar).pixels;
        adapter->UpdateScrollInfo(true);
      }
    }
  } else if (at == 24) {
    if (w->barShown) w->after = screen_test::CaptureDisplay(w->bar).pixels;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

TEST_F(ScreenDialogs, OpenDialogsFileListShowsSkinnedBarsAfterGoingToAFolder) {
  vcl::TForm* main = ShowMainWindow();
  FolderWatch seen;
  folderWatch = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, FolderTick);
  {
    vcl::TOpenDialog dialog(main);
    dialog.SetFilter("All files|*.*");
    dialog.Execute();
  }
  KillTimer(nullptr, timer);
  folderWatch = nullptr;
  ASSERT_NE(seen.list, nullptr) << "no file list";
  ASSERT_TRUE(seen.adapted) << "the file list of the folder has no scroll adapter";
  ASSERT_TRUE(seen.barShown) << "the folder's list shows no scroll bar";
  ASSERT_FALSE(seen.before.empty());
  ASSERT_EQ(seen.before.size(), seen.after.size());
  int differing = 0;
  for (size_t i = 0; i < seen.before.size(); ++i) differing += seen.before[i] != seen.after[i];
  EXPECT_EQ(differing, 0) << "the platform's bar was on the display";
  screen_test::WaitUntilQueueHandled();
  FreeReleasedProviders();
}

}  // namespace
