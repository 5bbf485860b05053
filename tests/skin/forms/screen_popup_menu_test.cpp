// A skinned popup menu on the X display: what the display shows where the popup is must be
// the popup the skin painted (what the platform composed for that place), never a black box.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "skin/forms/skinned_menus.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/window_fit.h"
#include "vcl/controls/menus.h"
#include "vcl/runtime/sysutils.h"

using namespace provider_test;

namespace {

struct PopupMenuShot {
  screen_test::Capture display, platform;
  int ticks = 0;
};
PopupMenuShot* popupMenuShot = nullptr;

// Runs inside the menu's own loop: once the popup has been up a while, reads it back both ways
// and closes the menu.
void CALLBACK PopupMenuShotTick(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowA("#32768", nullptr);
  if (!popupMenuShot || (++popupMenuShot->ticks < 8 && !(popup && popupMenuShot->ticks >= 5))) return;
  KillTimer(nullptr, timer);
  if (popup && IsWindowVisible(popup)) {
    popupMenuShot->display = screen_test::CaptureDisplayWindow(popup);
    popupMenuShot->platform = screen_test::CaptureWindow(popup);
  }
  EndMenu();
}

// A skinned form with a popup menu of these items, shown in front.
struct FormWithPopup {
  vcl::TForm* form;
  vcl::TPopupMenu* menu;
};

class ScreenPopupMenu : public ProviderTest {
 protected:
  FormWithPopup ShowFormWithPopup(std::initializer_list<const char*> captions) {
    vcl::TForm* form = NewSkinnedForm(420, 300);
    form->SetBounds(80, 80, 420, 300);
    auto* menu = new vcl::TPopupMenu(form);
    for (const char* caption : captions) {
      auto* item = new vcl::TMenuItem(form);
      item->SetCaption(caption);
      menu->Items()->Add(item);
    }
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    return {form, menu};
  }
};

// Pops the menu up over the form and reads it back from inside the menu's loop.
PopupMenuShot ShootPopup(const FormWithPopup& shown) {
  PopupMenuShot shot;
  popupMenuShot = &shot;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, PopupMenuShotTick);
  shown.menu->Popup(shown.form->Left() + 60, shown.form->Top() + 60);
  KillTimer(nullptr, timer);
  popupMenuShot = nullptr;
  return shot;
}

// The share of pixels where two captures of the same place agree.
double PopupSameShare(const screen_test::Capture& a, const screen_test::Capture& b) {
  if (a.Empty() || a.pixels.size() != b.pixels.size()) return 0.0;
  size_t same = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) same += a.pixels[i] == b.pixels[i] ? 1 : 0;
  return double(same) / double(a.pixels.size());
}

double PopupDarkShare(const screen_test::Capture& capture) {
  if (capture.Empty()) return 1.0;
  size_t dark = 0;
  for (uint32_t p : capture.pixels) dark += (p & 0xFF) < 24 && (p >> 8 & 0xFF) < 24 && (p >> 16 & 0xFF) < 24;
  return double(dark) / double(capture.pixels.size());
}

// The skinned popup as the X server's screen shows it.
TEST_F(ScreenPopupMenu, DisplayShowsTheSkinnedPopup) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const FormWithPopup shown = ShowFormWithPopup({"&Open...", "&Save", "-", "Show &grid", "&Fit window", "&Print"});
  vcl::TForm* form = shown.form;
  // The form alone, nothing over it: the display and the platform agree there, or the display
  // read itself is wrong.
  const screen_test::Capture formOnDisplay = screen_test::CaptureDisplayWindow(form->Handle());
  const screen_test::Capture formOnPlatform = screen_test::CaptureWindow(form->Handle());
  screen_test::SaveCapture(formOnDisplay, "popup-menu-form-display");
  ASSERT_GT(PopupSameShare(formOnDisplay, formOnPlatform), 0.9) << "the display read does not show the form";
  skin::SkinableMenus(manager)->HookMenu(shown.menu, true);
  const PopupMenuShot shot = ShootPopup(shown);
  skin::SkinableMenus(manager)->HookMenu(shown.menu, false);

  screen_test::SaveCapture(shot.display, "popup-menu-display");
  screen_test::SaveCapture(shot.platform, "popup-menu-platform");
  ASSERT_FALSE(shot.display.Empty()) << "the popup was not shown, or the display could not be read";
  EXPECT_LT(PopupDarkShare(shot.display), 0.2) << "the display shows a black box";
  EXPECT_GT(PopupSameShare(shot.display, shot.platform), 0.9) << "the display does not show what the popup painted";
}

// What a popup opened at the foot of the work area showed, read from inside the menu's loop.
struct PopupAtFoot {
  int ticks = 0;
  bool shown = false;
  std::string outside;
  int repaintChanges = -1;
};
PopupAtFoot* popupAtFoot = nullptr;

void CALLBACK PopupAtFootTick(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowA("#32768", nullptr);
  if (!popupAtFoot || (++popupAtFoot->ticks < 8 && !(popup && popupAtFoot->ticks >= 5))) return;
  KillTimer(nullptr, timer);
  if (popup && IsWindowVisible(popup)) {
    popupAtFoot->shown = true;
    popupAtFoot->outside = screen_test::OutsideWorkArea(popup);
    popupAtFoot->repaintChanges = screen_test::PixelsAFullRepaintChanges(popup, "popup-menu-at-foot");
  }
  EndMenu();
}

// A skinned popup menu of many items opened at the foot of the work area, at the screen's text
// size: the platform moves it up into the work area, whole, and it shows what a full repaint
// shows.
TEST_F(ScreenPopupMenu, AtTheScreensFootThePopupOpensWhole) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const FormWithPopup shown = ShowFormWithPopup({"&Open...", "&Save", "Save &as...", "-", "Show &grid", "&Fit window",
                                                 "Zoom &in", "Zoom &out", "-", "&Flatten", "&Copy", "&Print"});
  const RECT area = screen_test::PrimaryWorkArea();
  const POINT at{shown.form->Left() + 60, area.bottom - 4};
  skin::SkinableMenus(manager)->HookMenu(shown.menu, true);
  PopupAtFoot seen;
  popupAtFoot = &seen;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, PopupAtFootTick);
  shown.menu->Popup(at.x, at.y);
  KillTimer(nullptr, timer);
  popupAtFoot = nullptr;
  skin::SkinableMenus(manager)->HookMenu(shown.menu, false);
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.outside, "");
  EXPECT_EQ(seen.repaintChanges, 0);
}

// The manager's SkinnedPopups switched while a skinned form lives: the form's popup menu shows
// the platform's look or the skin's at its very next popup, without a new skin.
TEST_F(ScreenPopupMenu, TheSkinnedPopupsSettingReachesTheFormsMenuAtOnce) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const FormWithPopup shown = ShowFormWithPopup({"&Open...", "&Save", "Show &grid", "&Fit window", "&Print"});
  // The platform writes the items in its menu text colour, the skin in colours of its own.
  const uint32_t platformText = screen_test::Rgb(GetSysColor(COLOR_MENUTEXT));
  struct Step {
    bool skinnedPopups;
    const char* look;
  };
  const Step steps[] = {{true, "skinned"}, {false, "platform"}, {true, "skinned-again"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.look);
    manager->SetSkinnedPopups(step.skinnedPopups);
    const PopupMenuShot shot = ShootPopup(shown);
    screen_test::SaveCapture(shot.display, std::string("popup-menu-setting-") + step.look);
    ASSERT_FALSE(shot.display.Empty()) << "the popup was not shown, or the display could not be read";
    const RECT all{shot.display.left, shot.display.top, shot.display.left + shot.display.width,
                   shot.display.top + shot.display.height};
    const double platformTextShare = shot.display.ShareOf(platformText, all);
    if (step.skinnedPopups)
      EXPECT_EQ(platformTextShare, 0.0) << "the platform's menu where the skin's belongs";
    else
      EXPECT_GT(platformTextShare, 0.01) << "still the skin's menu though popups are no longer skinned";
    screen_test::WaitUntilQueueHandled();
  }
  manager->SetSkinnedPopups(true);
}

// A caption in letters the code page lacks, as the skin, the platform and the library's own
// drawing of owner-drawn items draw it: with its own glyphs, not as the code page spells it ("?"
// or a look-alike). The two popups, one with the wide caption and one with its code page
// spelling, look different.
TEST_F(ScreenPopupMenu, AWideCaptionIsDrawnWithItsOwnGlyphs) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  const std::u16string own = u"\u03A9\u03BC\u03AD\u03B3\u03B1 \u041C\u043E\u0441\u043A\u0432\u0430 \u6771\u4EAC";
  const std::string spelled = vcl::Utf16ToAnsi(own);
  if (vcl::AnsiToUtf16(spelled) == own) GTEST_SKIP() << "the code page holds every letter of the caption";
  // An item wider than the caption either way keeps the popup's size: the two differ, if at all,
  // in how the caption is drawn.
  const FormWithPopup shown =
      ShowFormWithPopup({"&Open...", "x", "&Print an item far wider than the caption under test, whichever its letters"});
  vcl::TMenuItem* item = shown.menu->Items()->Items(1);
  struct Drawer {
    const char* name;
    bool skinnedPopups, ownerDraw;
  };
  for (const Drawer& drawer : {Drawer{"skinned", true, false}, Drawer{"platform", false, false},
                               Drawer{"owner-drawn", false, true}}) {
    SCOPED_TRACE(drawer.name);
    manager->SetSkinnedPopups(drawer.skinnedPopups);
    shown.menu->SetOwnerDraw(drawer.ownerDraw);
    item->SetCaption(spelled);
    const PopupMenuShot bytes = ShootPopup(shown);
    item->SetWideCaption(own);
    const PopupMenuShot wide = ShootPopup(shown);
    screen_test::SaveCapture(wide.platform, std::string("popup-menu-wide-caption-") + drawer.name);
    ASSERT_FALSE(bytes.platform.Empty());
    ASSERT_FALSE(wide.platform.Empty());
    ASSERT_EQ(bytes.platform.width, wide.platform.width) << "the wide item should not set the popup's width";
    EXPECT_FALSE(bytes.platform.pixels == wide.platform.pixels) << "the wide caption was drawn as the code page spells it";
  }
  shown.menu->SetOwnerDraw(false);
  manager->SetSkinnedPopups(true);
}

}  // namespace
