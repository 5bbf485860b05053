// A combo box's dropped list on the screen: under its adapter the list shows the skin's list
// colour with the items on it, never a black box. It is read back twice: through the platform,
// which composes the list as it believes it drawn, and from the X display itself, which is what
// a user sees. The captures are saved for a look (MERGEON_SCREEN_SHOTS).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/forms/adapters/control_adapters.h"
#include "tests/skin/forms/adapter_skin_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "tests/support/window_fit.h"
#include "vcl/controls/forms.h"
#include "vcl/graphics/colours.h"
#include "vcl/stdctrls/comctrls.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/stdctrls/stdctrls.h"

using namespace skin;

namespace {

// Drops the combo box's list and waits until it shows: the list's window, or nil when it never
// showed.
HWND DropTheList(vcl::TComboBox* combo) {
  combo->SetFocus();
  combo->SetDroppedDown(true);
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(combo->Handle(), &info)) return nullptr;
  if (!screen_test::PumpUntil([&] { return IsWindowVisible(info.hwndList) != FALSE; }, 2000)) return nullptr;
  return info.hwndList;
}

double DarkShare(const screen_test::Capture& capture) {
  if (capture.pixels.empty()) return 1.0;
  size_t dark = 0;
  for (uint32_t p : capture.pixels) dark += screen_test::NearlyBlack(p) ? 1 : 0;
  return double(dark) / double(capture.pixels.size());
}

using ScreenReader = screen_test::Capture (*)(HWND);

void ExpectDroppedListInTheSkinsColour(ScreenReader read, const std::string& shotName) {
  auto manager = adapter_test::LoadInternalSkin();
  struct Case {
    const char* what;
    vcl::TComboBoxStyle style;
  };
  for (const Case& c : {Case{"drop-down list", vcl::csDropDownList}, Case{"drop-down", vcl::csDropDown}}) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<vcl::TForm> form(new vcl::TForm(nullptr));
    form->SetBounds(60, 60, 360, 300);
    auto* combo = new vcl::TComboBox(form.get());
    combo->SetParent(form.get());
    combo->SetBounds(20, 20, 200, 24);
    combo->SetStyle(c.style);
    for (int i = 0; i < 20; ++i) combo->Items()->Add("Blend mode " + std::to_string(i));
    combo->SetItemIndex(3);
    form->Show();
    TacCtrlAdapter* adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
    ASSERT_NE(adapter_test::ItemAdapterOf(adapters, combo), nullptr);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    const HWND dropped = DropTheList(combo);
    ASSERT_NE(dropped, nullptr) << "the list never showed";
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture list = read(dropped);
    screen_test::SaveCapture(list, shotName + (c.style == vcl::csDropDownList ? "1" : "2"));
    ASSERT_FALSE(list.Empty());
    EXPECT_LT(DarkShare(list), 0.2) << "the list is a black box";
    // The list's ground is the colour the skin gives lists, under the items' text.
    const int section = manager->FindSectionIndex("EDIT");
    ASSERT_TRUE(manager->IsSectionIndexValid(section));
    const uint32_t ground = screen_test::Rgb(vcl::ColorToRGB(manager->Sections[size_t(section)].Color));
    RECT inside{list.left + 4, list.top + 4, list.left + list.width - 4, list.top + list.height - 4};
    EXPECT_GT(list.ShareOf(ground, inside), 0.4) << "the list's ground is not the skin's";
    EXPECT_GT(list.ColourCount(inside), 2) << "no item text on the list";
    combo->SetDroppedDown(false);
    screen_test::WaitUntilQueueHandled();
  }
}

TEST(ScreenComboList, DroppedListShowsTheSkinsListColour) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  ExpectDroppedListInTheSkinsColour(screen_test::CaptureWindow, "combo-list-");
}

// The dropped list as the X server's screen shows it.
TEST(ScreenComboList, DisplayShowsTheDroppedList) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  ExpectDroppedListInTheSkinsColour(screen_test::CaptureDisplayWindow, "combo-list-display-");
}

// A combo box at the foot of the work area, as in a form the user moved there, at the screen's
// text size: its list has no room below and drops up, whole on the screen, clear of the box, and
// the display shows what a full repaint of the list shows.
TEST(ScreenComboList, AtTheScreensFootTheListDropsUpWhole) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  auto manager = adapter_test::LoadInternalSkin();
  std::unique_ptr<vcl::TForm> form(new vcl::TForm(nullptr));
  const RECT area = screen_test::PrimaryWorkArea();
  form->SetBounds(60, 0, 360, 160);
  form->SetTop(area.bottom - form->Height());
  auto* combo = new vcl::TComboBox(form.get());
  combo->SetParent(form.get());
  combo->SetStyle(vcl::csDropDownList);
  for (int i = 0; i < 20; ++i) combo->Items()->Add("Blend mode " + std::to_string(i));
  combo->SetItemIndex(3);
  combo->SetBounds(20, form->ClientHeight() - combo->Height() - 8, 200, combo->Height());
  form->Show();
  adapter_test::AdaptFormControls(form.get(), manager.get());
  SetForegroundWindow(form->Handle());
  screen_test::WaitUntilShownInFront(form->Handle());
  const HWND dropped = DropTheList(combo);
  ASSERT_NE(dropped, nullptr) << "the list never showed";
  screen_test::WaitUntilQueueHandled();
  for (const std::string& fault : screen_test::WindowFitFaults(dropped)) ADD_FAILURE() << fault;
  RECT list{}, box{};
  GetWindowRect(dropped, &list);
  GetWindowRect(combo->Handle(), &box);
  EXPECT_LE(list.bottom, box.top) << "the list covers the box";
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(dropped, "combo-list-up"), 0);
  combo->SetDroppedDown(false);
  screen_test::WaitUntilQueueHandled();
}

// A simple combo box keeps its list to whole items: below the list, inside the combo box, the
// display shows the parent's own background, as it does where the combo box is not, both when
// the form shows and after the list was scrolled and the form repainted.
TEST(ScreenComboList, BelowASimpleCombosListTheParentsBackgroundShows) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  auto manager = adapter_test::LoadInternalSkin();
  ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
  std::unique_ptr<vcl::TForm> form(new vcl::TForm(nullptr));
  form->SetBounds(60, 60, 360, 300);
  auto* combo = new vcl::TComboBox(form.get());
  combo->SetParent(form.get());
  combo->SetStyle(vcl::csSimple);
  for (int i = 0; i < 20; ++i) combo->Items()->Add("Blend mode " + std::to_string(i));
  form->Show();
  TacCtrlAdapter* adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
  ASSERT_NE(adapter_test::ItemAdapterOf(adapters, combo), nullptr);
  SetForegroundWindow(form->Handle());
  // A height that leaves room below the last whole item.
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  RECT box{}, list{};
  for (int height = 120; height < 140; ++height) {
    combo->SetBounds(20, 20, 200, height);
    screen_test::WaitUntilQueueHandled();
    ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
    GetWindowRect(combo->Handle(), &box);
    GetWindowRect(info.hwndList, &list);
    if (box.bottom - list.bottom >= 4) break;
  }
  ASSERT_GE(box.bottom - list.bottom, 4) << "the list fills the combo box";
  const RECT below{box.left, list.bottom, box.right, box.bottom};
  struct Step {
    const char* what;
    void (*act)(vcl::TForm*, HWND);
  } steps[] = {
      {"shown", [](vcl::TForm*, HWND) {}},
      {"list scrolled and the form repainted", [](vcl::TForm* f, HWND l) {
         SendMessageA(l, WM_VSCROLL, SB_PAGEDOWN, 0);
         RedrawWindow(f->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
       }},
      {"the combo box alone repainted", [](vcl::TForm* f, HWND) {
         auto* box = static_cast<vcl::TWinControl*>(f->Controls(0));
         RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
       }},
      {"an item chosen with the keyboard", [](vcl::TForm* f, HWND) {
         auto* box = static_cast<vcl::TWinControl*>(f->Controls(0));
         box->SetFocus();
         PostMessageA(GetFocus(), WM_KEYDOWN, VK_DOWN, 1);
       }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    combo->Show();
    step.act(form.get(), info.hwndList);
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture shown = screen_test::CaptureDisplay(below);
    screen_test::SaveCapture(shown, std::string("combo-simple-below-") + step.what);
    combo->Hide();
    screen_test::WaitUntilQueueHandled();
    const screen_test::Capture parent = screen_test::CaptureDisplay(below);
    screen_test::SaveCapture(parent, std::string("combo-simple-parent-") + step.what);
    ASSERT_FALSE(shown.Empty());
    ASSERT_EQ(shown.pixels.size(), parent.pixels.size());
    int differing = 0;
    for (size_t i = 0; i < shown.pixels.size(); ++i) differing += shown.pixels[i] != parent.pixels[i];
    EXPECT_EQ(differing, 0) << "below the list the combo box does not show its parent's background";
  }
}

// A click of the left button at a screen point through the platform's input queue.
void ClickComboAt(POINT p) { screen_test::ClickAt(p, 150, 300); }

void TypeComboKey(WORD key) {
  INPUT input[2]{};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
  screen_test::WaitUntilQueueHandled();
}

// A combo box among other adapted controls, its list dropped and closed the ways a user does it,
// with the focus on the box or on another control: once closed, the form shows what a full repaint of it shows, with nothing of the list's frame
// left over the controls below.
TEST(ScreenComboList, ClosedListLeavesNothingOnTheForm) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  auto manager = adapter_test::LoadInternalSkin();
  adapter_test::ListStandardClasses(manager.get());
  // As the program lists them: list boxes are adapted as combo boxes are.
  manager->ThirdPartyLists[0]->SetText("TEdit\nTMemo");
  manager->ThirdPartyLists[4]->SetText("TComboBox\nTListBox");
  std::unique_ptr<vcl::TForm> form(new vcl::TForm(nullptr));
  form->SetBounds(40, 40, 700, 460);
  auto put = [&form](vcl::TWinControl* control, int x, int y, int w, int h) {
    control->SetParent(form.get());
    control->SetBounds(x, y, w, h);
  };
  auto* list = new vcl::TListBox(form.get());
  put(list, 16, 16, 180, 180);
  for (int i = 0; i < 40; ++i) list->Items()->Add("List item " + std::to_string(i));
  auto* view = new vcl::TListView(form.get());
  put(view, 212, 16, 300, 180);
  view->SetViewStyle(vcl::vsReport);
  view->AddColumn("Name", 120);
  view->AddColumn("Size", 80);
  for (int i = 0; i < 30; ++i) view->AddItem("Picture " + std::to_string(i), {std::to_string(i * 13) + " KB"});
  auto* tree = new vcl::TTreeView(form.get());
  put(tree, 528, 16, 150, 180);
  for (int i = 0; i < 4; ++i) {
    const int node = tree->AddNode(-1, "Group " + std::to_string(i));
    for (int j = 0; j < 4; ++j) tree->AddNode(node, "Layer " + std::to_string(j));
  }
  auto* memo = new vcl::TMemo(form.get());
  put(memo, 16, 212, 300, 180);
  for (int i = 0; i < 30; ++i) memo->Lines()->Add("Line " + std::to_string(i));
  // The list drops over the bare form.
  auto* combo = new vcl::TComboBox(form.get());
  put(combo, 340, 212, 200, 24);
  combo->SetStyle(vcl::csDropDownList);
  for (int i = 0; i < 20; ++i) combo->Items()->Add("Blend mode " + std::to_string(i));
  combo->SetItemIndex(3);
  // A simple combo box beside it shows its list for good.
  auto* simple = new vcl::TComboBox(form.get());
  put(simple, 560, 212, 120, 180);
  simple->SetStyle(vcl::csSimple);
  for (int i = 0; i < 20; ++i) simple->Items()->Add("Layer " + std::to_string(i));
  simple->SetItemIndex(1);
  TacCtrlAdapter* adapters = adapter_test::AdaptFormControls(form.get(), manager.get());
  form->Show();
  ASSERT_NE(adapter_test::ItemAdapterOf(adapters, combo), nullptr);
  ASSERT_NE(adapter_test::ItemAdapterOf(adapters, list), nullptr);
  SetForegroundWindow(form->Handle());
  combo->SetFocus();
  screen_test::WaitUntilShownInFront(form->Handle());
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetComboBoxInfo(combo->Handle(), &info));
  RECT button = info.rcButton;
  MapWindowPoints(combo->Handle(), nullptr, reinterpret_cast<POINT*>(&button), 2);
  const POINT onButton{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
  auto listShown = [&] { return IsWindowVisible(info.hwndList) != FALSE; };
  auto listGone = [&] { return !IsWindowVisible(info.hwndList); };
  auto itemOfTheList = [&] {
    RECT r{};
    GetWindowRect(info.hwndList, &r);
    return POINT{(r.left + r.right) / 2, r.top + 30};
  };
  // The control that has the focus when the list drops: the combo box itself, or another
  // control, from which the click on the combo's button takes the focus as it drops the list.
  struct Way {
    const char* name;
    vcl::TWinControl* focused;
    std::function<void()> drop, close;
  } const ways[] = {
      {"combo-dropped-by-the-program-closed-by-escape", combo, [&] { combo->SetDroppedDown(true); },
       [&] { TypeComboKey(VK_ESCAPE); }},
      {"combo-closed-by-escape", combo, [&] { ClickComboAt(onButton); }, [&] { TypeComboKey(VK_ESCAPE); }},
      {"combo-closed-by-its-button", combo, [&] { ClickComboAt(onButton); }, [&] { ClickComboAt(onButton); }},
      {"combo-closed-by-an-item", combo, [&] { ClickComboAt(onButton); }, [&] { ClickComboAt(itemOfTheList()); }},
      {"combo-dropped-by-keys-closed-by-escape", combo, [&] { TypeComboKey(VK_F4); }, [&] { TypeComboKey(VK_ESCAPE); }},
      {"combo-closed-by-escape-again", combo, [&] { ClickComboAt(onButton); }, [&] { TypeComboKey(VK_ESCAPE); }},
      {"combo-from-the-list-box-closed-by-escape", list, [&] { ClickComboAt(onButton); },
       [&] { TypeComboKey(VK_ESCAPE); }},
      {"combo-from-the-list-view-closed-by-an-item", view, [&] { ClickComboAt(onButton); },
       [&] { ClickComboAt(itemOfTheList()); }},
      {"combo-from-the-memo-closed-by-its-button", memo, [&] { ClickComboAt(onButton); },
       [&] { ClickComboAt(onButton); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.focused->SetFocus();
    ASSERT_TRUE(screen_test::PumpUntil([&] { return GetFocus() == way.focused->Handle(); }, 2000));
    way.drop();
    ASSERT_TRUE(screen_test::PumpUntil(listShown, 2000));
    screen_test::WaitUntilQueueHandled();
    way.close();
    ASSERT_TRUE(screen_test::PumpUntil(listGone, 2000));
    screen_test::MovePointerAway();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), way.name), 0);
  }
  form.reset();
  screen_test::WaitUntilQueueHandled();
}

}  // namespace
