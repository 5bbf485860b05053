// The program as ./run starts it, in a process of its own, walked by the display's keys alone,
// with another program's window beside it and the pointer over its window. Nothing here names a
// control: every window is read from its window tree (keyboard_walk.h) and walked as it is found.
// The main form is walked; then each of its buttons not pressed yet is reached by Tab and pressed
// by Space, and what that shows is walked in turn: controls shown in the form (panels, palettes)
// with the form, a window of its own (file dialogs, questions) by itself. A press that hides
// buttons not pressed yet (a palette's close, a panel's Cancel) has the button that showed them
// pressed again, so that every button is pressed once it is shown. After a press the focus is on
// a control in sight, and a button that shows a picture in place of words (a palette's edit)
// changes what the window shows beyond itself. A file dialog is
// cancelled by Escape the first time, opened again by its button, and then given a picture's name
// (Open) or an existing file's (Save, whose question follows) and confirmed by Enter; any other
// window is closed by Escape; after each the display's keys are on the program again. The system menu is opened by Alt+Space and closed by Escape alike.
// The desktop is the run's: MERGEON_X11_WINDOW_MANAGER and MERGEON_X11_DPI (tools/x11-test).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/desktop_session.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/display_input.h"
#include "tests/support/file_helpers.h"
#include "tests/support/keyboard_walk.h"
#include "tests/support/screen_capture.h"
#include "tests/support/shipped_program.h"

namespace {

using keyboard_walk::StopsOf;
using keyboard_walk::TControl;

constexpr int kWindowShowsMs = 30000;

// What the platform's file dialogs do otherwise than the walk asks, beyond the program's reach.
const keyboard_walk::TKnownDeparture kPlatformDepartures[] = {
    {"#32770", "SHELLDLL_DefView", 0, "focus look", "the platform's file list marks the focus on an item once one is chosen"},
    {"#32770", "ComboBox", 0x471, "values", "a folder chosen in the platform's list of folders opens at once, the list made anew"},
};

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// A picture that every edit of a slot changes: wider than high, no two of its pixels alike, none
// of them grey, without chroma subsampling.
bool WriteEditablePicture(const std::string& file) {
  const std::string pixels =
      "\\377\\0\\0\\0\\377\\0\\0\\0\\377\\377\\200\\0"
      "\\377\\377\\0\\0\\377\\377\\377\\0\\377\\200\\0\\377";
  return test_files::RunShell("bash -c \"printf 'P6 4 2 255\\n" + pixels + "' | cjpeg -quality 100 -sample 1x1 > '" + file +
                              "'\"") == 0 &&
         test_files::ReadFileBytes(file).size() > 4;
}

// Pixels that differ between two readings of the same area outside `kept` (screen coordinates).
size_t ChangedOutside(const screen_test::Capture& before, const screen_test::Capture& after, const RECT& kept) {
  if (before.pixels.size() != after.pixels.size() || before.width != after.width) return 0;
  size_t changed = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i) {
    if (before.pixels[i] == after.pixels[i]) continue;
    const POINT at{after.left + int(i % size_t(after.width)), after.top + int(i / size_t(after.width))};
    changed += !PtInRect(&kept, at);
  }
  return changed;
}

// The window as the display shows it once the program has painted all it had to.
screen_test::Capture SettledLook(HWND wnd) {
  SendMessageTimeoutA(wnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
  screen_test::WaitUntilDrawnOnDisplay();
  screen_test::Capture last = screen_test::CaptureDisplayWindow(wnd);
  for (int reading = 0, agreeing = 0; reading < 80 && agreeing < 2; ++reading) {
    screen_test::Pump(40);
    screen_test::Capture now = screen_test::CaptureDisplayWindow(wnd);
    agreeing = now.pixels == last.pixels ? agreeing + 1 : 0;
    last = std::move(now);
  }
  return last;
}

POINT CentreOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class DesktopKeyboardWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ASSERT_EQ(desktop_session::WindowManagerMissing(), "");
    ASSERT_TRUE(display_input::Available()) << "xdotool is missing";
    folder = test_files::MakeTempDir();
    ASSERT_TRUE(WriteEditablePicture(folder + "/picture.jpg")) << "cjpeg could not write the picture";
    test_files::WriteFileBytes(folder + "/saved.jpg", test_files::SmallJPEG(folder));
    // xlogo in the screen's corner, beside the program's window.
    const int right = GetSystemMetrics(SM_CXSCREEN), bottom = GetSystemMetrics(SM_CYSCREEN);
    other = std::make_unique<desktop_session::TOtherProgram>("100x100+" + std::to_string(right - 110) + "+" +
                                                             std::to_string(bottom - 110));
    ASSERT_NE(other->Window(), 0u) << "xlogo did not show";
    ASSERT_TRUE(program.Start()) << "the program did not show its window";
    ASSERT_TRUE(display_input::MovePointerTo(CentreOf(program.Main())));
    // A window manager gives a new window the keys as it maps it; some only on a click.
    if (!screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(program.Main()); }, 5000)) {
      ASSERT_TRUE(display_input::ClickAt(CentreOf(program.Main())));
    }
    ASSERT_TRUE(screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(program.Main()); }, 10000))
        << "the program never had the display's keys";
  }

  void TearDown() override {
    program.End();
    other.reset();
  }

  // A window met again (another copy of a dialog, the form with more controls shown) is walked
  // by the walk kept for it: the order of all its stops, the rest for what is new.
  void Walk(HWND wnd, const std::string& name) {
    keyboard_walk::TWalk& walk = WalkOf(wnd, name);
    walk.TabRound();
    walk.StepValues();
    walk.TurnPages();
    walk.AccessKeys();
  }

  keyboard_walk::TWalk& WalkOf(HWND wnd, const std::string& name) {
    std::unique_ptr<keyboard_walk::TWalk>& walk = walks[ClassNameOf(wnd) + " \"" + WindowText(wnd) + "\""];
    if (!walk) {
      walk = std::make_unique<keyboard_walk::TWalk>(wnd, name, ScreenDpi());
      walk->SetKnownDepartures({std::begin(kPlatformDepartures), std::end(kPlatformDepartures)});
    }
    walk->Retarget(wnd, name);
    return *walk;
  }

  std::string WindowsLeft() {
    std::string left;
    for (HWND wnd : program.OtherWindows()) left += " " + ClassNameOf(wnd) + " \"" + WindowText(wnd) + "\"";
    return left.empty() ? " none" : left;
  }

  // The display's keys go to the program's window, and its focus is on a control of it.
  void ExpectKeysBack(const std::string& row) {
    EXPECT_TRUE(screen_test::PumpUntil(
        [&] { return keyboard_walk::KeysOnProgramOf(program.Main()) && GetForegroundWindow() == program.Main(); }, 10000))
        << row << ": the display's keys are on X window " << desktop_session::XWindowText(desktop_session::FocusXWindow())
        << ", not the program's " << desktop_session::XWindowText(desktop_session::XWindowOf(program.Main()))
        << "; the active window is " << ClassNameOf(GetForegroundWindow()) << " \"" << WindowText(GetForegroundWindow())
        << "\"; other windows of the program:" << WindowsLeft();
    EXPECT_NE(keyboard_walk::FocusIn(program.Main()), nullptr) << row << ": no control of the program has the focus";
  }

  // Walks and closes each window the program shows, one after another, until none is left. A
  // file dialog is cancelled by Escape when `cancel` is set, else given a name.
  void WalkShownWindows(const std::string& from, bool cancel = false) {
    for (int shown = 0; shown < 4; ++shown) {
      const std::vector<HWND> windows = program.OtherWindows();
      if (windows.empty()) return;
      HWND wnd = windows.front();
      const std::string name = from + " > " + ClassNameOf(wnd) + " \"" + WindowText(wnd) + "\"";
      if (!screen_test::PumpUntil([&] { return GetForegroundWindow() == wnd && keyboard_walk::KeysOnProgramOf(wnd); }, 10000)) {
        ADD_FAILURE() << name << ": the window never had the display's keys";
        PostMessageA(wnd, WM_CLOSE, 0, 0);
        screen_test::PumpUntil([&] { return !IsWindowVisible(wnd); }, 10000);
        continue;
      }
      Walk(wnd, name);
      const HWND fileName = FileNameEdit(wnd);
      if (fileName && ClassNameOf(wnd) == "#32770" && !cancel) {
        // Saving: an existing file's name, whose question comes next; once that was answered, a
        // new name.
        const bool saving = WindowText(wnd).find("Save") != std::string::npos;
        const std::string answer =
            test_files::PlatformPathOf(folder + (!saving ? "/picture.jpg" : savedOnce++ ? "/new.jpg" : "/saved.jpg"));
        SendMessageA(fileName, WM_SETTEXT, 0, LPARAM(answer.c_str()));
        // Enter takes the typed name from the field; on the list it would open the chosen item.
        EXPECT_TRUE(keyboard_walk::TabToControl(wnd, fileName)) << name << ": Tab never reached the file name";
        display_input::PressKey("Return");
      } else {
        display_input::PressKey("Escape");
      }
      EXPECT_TRUE(program.CloseAndAwaitNext(wnd)) << name << ": the window did not close by its key";
    }
  }

  std::string folder;
  int savedOnce = 0;
  std::map<std::string, std::unique_ptr<keyboard_walk::TWalk>> walks;
  std::unique_ptr<desktop_session::TOtherProgram> other;
  shipped_program::TShippedProgram program;
};

TEST_F(DesktopKeyboardWalk, EveryWindowOfTheProgramByKeys) {
  const HWND main = program.Main();
  std::set<HWND> walked, pressed;
  std::set<std::string> cancelled;
  // The button whose press showed each stop, for the stops a later press hides before their turn.
  std::map<HWND, HWND> shownBy;
  // The button to press again at once, for what the last press hid before its turn.
  HWND reopen = nullptr;
  // Whether a press of a button with a picture in place of words changed the window beyond the
  // button, by the window that holds the buttons (a palette): one at least each.
  std::map<HWND, bool> picturesChanged;
  int hidingPresses = 0;
  for (int round = 0; round < 80; ++round) {
    // The form is walked as each press leaves it, but for a press whose hidden buttons are shown
    // again at once: the form is walked once they are back.
    if (!reopen && StopsOf(main) != walked) {
      walked = StopsOf(main);
      Walk(main, "main form (round " + std::to_string(round) + ")");
      if (HasFatalFailure()) return;
    }
    // The button to press again, else the first button not pressed yet, in the order Tab reaches
    // it.
    const std::vector<TControl> stops = keyboard_walk::FocusableInVisualOrder(main);
    auto next = std::find_if(stops.begin(), stops.end(), [&](const TControl& stop) {
      return keyboard_walk::KindOf(stop) == keyboard_walk::TKind::Button && stop.wnd == reopen;
    });
    reopen = nullptr;
    if (next == stops.end())
      next = std::find_if(stops.begin(), stops.end(), [&](const TControl& stop) {
        return keyboard_walk::KindOf(stop) == keyboard_walk::TKind::Button && !pressed.count(stop.wnd);
      });
    if (next == stops.end()) break;
    pressed.insert(next->wnd);
    const std::string row = "main form button " + keyboard_walk::Describe(*next);
    for (size_t k = 0; k <= stops.size() && keyboard_walk::FocusIn(main) != next->wnd; ++k) {
      const HWND from = keyboard_walk::FocusIn(main);
      display_input::PressKey("Tab");
      screen_test::PumpUntil([&] { return keyboard_walk::FocusIn(main) != from; }, 5000);
    }
    if (keyboard_walk::FocusIn(main) != next->wnd) {
      ADD_FAILURE() << row << ": Tab never reached it";
      continue;
    }
    const std::set<HWND> before = StopsOf(main);
    const screen_test::Capture lookBefore = SettledLook(main);
    display_input::PressKey("space");
    // The program has handled the key once it answers a message sent after it.
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
    // What the button does shows as a window of its own or as other controls in the form; a
    // button that does neither (a zoom) has done its work once the program is idle again.
    screen_test::PumpUntil([&] { return !program.OtherWindows().empty() || StopsOf(main) != before; }, 1000);
    // A file dialog met for the first time is cancelled by Escape, the keys come back to the
    // program, and Space on the button opens it again to be given a name.
    const std::vector<HWND> shown = program.OtherWindows();
    if (!shown.empty() && FileNameEdit(shown.front()) && cancelled.insert(WindowText(shown.front())).second) {
      WalkShownWindows(row, true);
      ExpectKeysBack(row + " Escape");
      // The program gives the focus to its view after a command (shown by the view's frame);
      // Tab brings it back to the button.
      EXPECT_TRUE(keyboard_walk::TabToControl(main, next->wnd)) << row << ": Tab never came back to the button";
      display_input::PressKey("space");
      SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, nullptr);
      screen_test::PumpUntil([&] { return !program.OtherWindows().empty(); }, kWindowShowsMs);
    }
    if (!program.OtherWindows().empty()) {
      WalkShownWindows(row);
      ExpectKeysBack(row);
    }
    // Whatever the command did, the form shows the focus where it is now and nowhere else: as a
    // full repaint draws it.
    WalkOf(main, "main form").EqualsFullRepaint(row + " space");
    const HWND focus = keyboard_walk::FocusIn(main);
    EXPECT_TRUE(focus && IsWindowVisible(focus)) << row << ": after Space the focus is on no control in sight";
    const std::set<HWND> after = StopsOf(main);
    if (after == before && next->text.empty()) {
      // A button that shows a picture in place of words tells what it does by what it shows; an
      // edit may find nothing to change (grey made grey), not every one of its window's.
      const bool changed = ChangedOutside(lookBefore, SettledLook(main), next->rect) > 0;
      if (!changed) std::printf("walk: %s: Space changed nothing beyond the button\n", row.c_str());
      picturesChanged[GetParent(next->wnd)] |= changed;
    }
    for (HWND stop : after)
      if (!before.count(stop)) shownBy.emplace(stop, next->wnd);
    bool hid = false;
    for (HWND stop : before) {
      if (after.count(stop) || IsWindowVisible(stop)) continue;
      hid = true;
      const auto opener = shownBy.find(stop);
      const bool button = keyboard_walk::KindOf(keyboard_walk::ReadControl(stop)) == keyboard_walk::TKind::Button;
      if (button && !pressed.count(stop) && opener != shownBy.end()) {
        pressed.erase(opener->second);
        reopen = opener->second;
      }
    }
    hidingPresses += hid;
  }
  EXPECT_TRUE(program.Running()) << "the program ended during the walk";
  const std::vector<TControl> left = keyboard_walk::FocusableInVisualOrder(main);
  for (const TControl& stop : left)
    EXPECT_FALSE(keyboard_walk::KindOf(stop) == keyboard_walk::TKind::Button && !pressed.count(stop.wnd))
        << "main form button " << keyboard_walk::Describe(stop) << " was never pressed";
  EXPECT_GT(hidingPresses, 0) << "no button pressed by Space hid what another showed";
  EXPECT_FALSE(picturesChanged.empty()) << "no button with a picture in place of words was pressed by Space";
  for (const auto& [holder, changed] : picturesChanged)
    EXPECT_TRUE(changed) << "no button with a picture in place of words in " << ClassNameOf(holder)
                         << " changed what the window shows";

  // The system menu: opened by Alt+Space, walked by Down, closed by Escape, and the keys back on
  // the program. A window manager that takes Alt+Space for its own window menu (openbox) shows
  // that one: it is closed alike, and the program's menu is opened by the command the key gives.
  ASSERT_TRUE(program.OtherWindows().empty()) << "windows left open before the system menu:" << WindowsLeft();
  const HWND focused = keyboard_walk::FocusIn(main);
  display_input::PressKey("alt+space");
  if (!screen_test::PumpUntil([&] { return !program.OtherWindows().empty(); }, 3000)) {
    std::printf("walk: Alt+Space went to the window manager\n");
    display_input::PressKey("Escape");
    ExpectKeysBack("the window manager's menu");
    PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  }
  ASSERT_TRUE(screen_test::PumpUntil([&] { return !program.OtherWindows().empty(); }, 5000)) << "no system menu showed";
  const HWND menu = program.OtherWindows().front();
  ASSERT_TRUE(screen_test::PumpUntil([&] { return keyboard_walk::KeysOnProgramOf(main); }, 5000))
      << "the system menu does not have the display's keys";
  display_input::PressKey("Down");
  display_input::PressKey("Escape");
  EXPECT_TRUE(screen_test::PumpUntil([&] { return !IsWindowVisible(menu); }, 5000))
      << "Escape left the system menu open:" << WindowsLeft();
  ExpectKeysBack("system menu");
  const HWND focusAfter = keyboard_walk::FocusIn(main);
  EXPECT_EQ(focusAfter, focused) << "the system menu did not give the focus back to "
                                 << keyboard_walk::Describe(keyboard_walk::ReadControl(focused)) << ": it is on "
                                 << (focusAfter ? keyboard_walk::Describe(keyboard_walk::ReadControl(focusAfter)) : "none");
}

// The program's labels draw themselves without windows of their own, which another process
// cannot read: their access keys are read from the form data the program is built with. Each
// label's key names a field that takes the focus (a key that names none moves nothing), and no
// key is twice on the form, whatever control's caption carries it.
TEST(KeyboardWalkFormData, AccessKeysOfTheFormNameTheirFields) {
  const std::vector<shipped_program::TFormObject> objects = shipped_program::MainFormData();
  ASSERT_FALSE(objects.empty()) << "no form data beside the program in the build folder";
  std::map<std::string, const shipped_program::TFormObject*> byName;
  for (const shipped_program::TFormObject& object : objects) byName[object.name] = &object;
  const auto isLabel = [](const shipped_program::TFormObject& object) {
    return object.cls.size() >= 5 && object.cls.compare(object.cls.size() - 5, 5, "Label") == 0;
  };
  std::map<char, std::string> keys;
  for (const shipped_program::TFormObject& object : objects) {
    const auto caption = object.values.find("Caption");
    if (caption == object.values.end()) continue;
    const auto accel = object.values.find("ShowAccelChar");
    if (accel != object.values.end() && accel->second == "False") continue;
    const char key = keyboard_walk::AccessKeyOf(caption->second);
    if (!key) continue;
    const std::string named = object.cls + " " + object.name + " \"" + caption->second + "\"";
    const auto [it, fresh] = keys.emplace(key, named);
    EXPECT_TRUE(fresh) << "access key " << key << " twice, on " << it->second << " and " << named;
    if (!isLabel(object)) continue;
    const auto field = object.values.find("FocusControl");
    if (field == object.values.end()) {
      ADD_FAILURE() << named << ": its access key names no field";
      continue;
    }
    const auto target = byName.find(field->second);
    if (target == byName.end() || isLabel(*target->second)) {
      ADD_FAILURE() << named << ": its access key names " << field->second << ", no field of the form";
      continue;
    }
    const auto tabStop = target->second->values.find("TabStop");
    EXPECT_FALSE(tabStop != target->second->values.end() && tabStop->second == "False")
        << named << ": its field " << field->second << " takes no focus";
  }
}

// Controls of the form that take a click and are not reached by Tab, each with why: rows that
// stand for work a user of the keys cannot do yet go once a key reaches it. A control
// shown that takes a click is otherwise one that Tab reaches: a new one that only the mouse
// reaches fails here. The colour swatch of "New Image" is hidden by the form data and shown by
// no command, so that no user reaches it (nor its colour dialog) in any way: it is not listed.
struct TMouseOnly {
  const char* name;
  const char* why;
};
const TMouseOnly kMouseOnly[] = {
    {"MergeImg", "the result view: a click hides the palettes, which the keys do by each palette's close button"},
    {"ScrollBox", "the result view's frame: a click hides the palettes, as one on the view"},
};

// Whether a control of the class takes the focus by Tab (unless its TabStop says otherwise):
// buttons with windows, fields, lists, bars, check boxes and radio buttons.
bool TakesTheFocus(const std::string& cls) {
  if (cls.find("SpeedButton") != std::string::npos) return false;
  for (const char* kind : {"Button", "BitBtn", "Edit", "ComboBox", "ListBox", "CheckBox", "RadioGroup", "RadioButton",
                           "TrackBar"})
    if (cls.find(kind) != std::string::npos) return true;
  return false;
}

TEST(KeyboardWalkFormData, EveryShownControlThatTakesAClickTakesTheKeys) {
  const std::vector<shipped_program::TFormObject> objects = shipped_program::MainFormData();
  ASSERT_FALSE(objects.empty()) << "no form data beside the program in the build folder";
  std::set<std::string> listed;
  for (const TMouseOnly& row : kMouseOnly) listed.insert(row.name);
  std::set<std::string> met;
  for (const shipped_program::TFormObject& object : objects) {
    if (!object.values.count("OnClick") && !object.values.count("OnDblClick")) continue;
    const auto visible = object.values.find("Visible");
    if (visible != object.values.end() && visible->second == "False") continue;
    const auto tabStop = object.values.find("TabStop");
    const bool keys = TakesTheFocus(object.cls) && !(tabStop != object.values.end() && tabStop->second == "False");
    if (listed.count(object.name)) {
      met.insert(object.name);
      EXPECT_FALSE(keys) << object.cls << " " << object.name << " takes the keys now: its row goes";
      continue;
    }
    EXPECT_TRUE(keys) << object.cls << " " << object.name << " takes a click (" << object.values.at(object.values.count("OnClick") ? "OnClick" : "OnDblClick")
                      << ") and no key reaches it";
  }
  for (const std::string& name : listed) EXPECT_TRUE(met.count(name)) << name << " is listed and no longer takes a click";
}

}  // namespace
