// The skinned menu line while one of its menus is open: the item whose menu is open shows
// selected, and a repaint of the whole form in the meantime (another window moved away, the
// program asked for it) leaves the display as it was; and once the menu mode ends, by keys or
// by the mouse, no item stays drawn selected. Read from the X display; the captures are kept
// with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/menus.h"

using namespace provider_test;

namespace {

class ScreenMenuLine : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
  }
  void TearDown() override {
    ProviderTest::TearDown();
    if (screen_test::OnScreen()) screen_test::MovePointerAway();
  }

  // A skinned form with a "File" and an "Edit" menu in its line, shown in front.
  vcl::TForm* ShowFormWithMenuLine(vcl::TFormStyle style = vcl::fsNormal) {
    vcl::TForm* form = NewSkinnedForm(420, 300);
    form->SetFormStyle(style);
    form->SetBounds(80, 80, 420, 300);
    auto* bar = new vcl::TMainMenu(form);
    for (const char* caption : {"&File", "&Edit"}) {
      auto* top = new vcl::TMenuItem(form);
      top->SetCaption(caption);
      bar->Items()->Add(top);
      for (const char* sub : {"&Open", "&Save"}) {
        auto* item = new vcl::TMenuItem(form);
        item->SetCaption(sub);
        top->Add(item);
      }
    }
    form->SetMenu(bar);
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::Pump(400);
    return form;
  }
};

TEST_F(ScreenMenuLine, ARepaintWhileAMenuIsOpenKeepsItsItemSelected) {
  vcl::TForm* form = ShowFormWithMenuLine();
  HWND wnd = form->Handle();
  RECT file{};
  ASSERT_TRUE(GetMenuItemRect(wnd, GetMenu(wnd), 0, &file));
  const POINT onFile{(file.left + file.right) / 2, (file.top + file.bottom) / 2};
  struct Way {
    const char* name;
    std::function<void()> open;
  } const ways[] = {
      {"menu-line-opened-by-a-click", [&] { screen_test::ClickAt(onFile, 150, 0); }},
      {"menu-line-opened-by-keys", [&] { SendMessageA(wnd, WM_SYSCOMMAND, SC_KEYMENU, 'f'); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChangesWhileMenuOpen(wnd, way.open, way.name), 0);
    screen_test::MovePointerAway();
    screen_test::Pump(200);
  }
  form->SetMenu(nullptr);
}

// Typing a chord as one step of a sequence.
std::function<void()> Keys(const std::vector<WORD>& chord) {
  return [chord] { screen_test::TypeChord(chord, 0); };
}

// A click on the menu line's item at the position, as one step of a sequence.
std::function<void()> ClickLineItem(HWND wnd, int position) {
  return [wnd, position] {
    RECT r{};
    GetMenuItemRect(wnd, GetMenu(wnd), UINT(position), &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    screen_test::PressAndReleaseLeft();
  };
}

// Moving along the line with the keys while a menu is open shows only the item whose menu is
// open selected, as a repaint draws it; and every way out of the menu mode, by keys or by the
// mouse, leaves the line as a full repaint shows it. Each on a form whose menu line is used for
// the first time.
TEST_F(ScreenMenuLine, TheLineShowsWhatARepaintShowsThroughTheMenuMode) {
  struct Way {
    const char* name;
    bool measuredWhileOpen;
    std::function<std::vector<std::function<void()>>(HWND, const std::function<void()>&)> steps;
  } const ways[] = {
      {"menu-line-alt-f-right", true,
       [](HWND, const std::function<void()>& measure) {
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), Keys({VK_RIGHT}), measure,
                                                   Keys({VK_ESCAPE}), Keys({VK_ESCAPE})};
       }},
      {"menu-line-alt-f-right-escape-escape", false,
       [](HWND, const std::function<void()>&) {
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), Keys({VK_RIGHT}), Keys({VK_ESCAPE}),
                                                   Keys({VK_ESCAPE})};
       }},
      {"menu-line-f10-escape", false,
       [](HWND, const std::function<void()>&) {
         return std::vector<std::function<void()>>{Keys({VK_F10}), Keys({VK_ESCAPE})};
       }},
      {"menu-line-alt-escape", false,
       [](HWND, const std::function<void()>&) {
         return std::vector<std::function<void()>>{Keys({VK_MENU}), Keys({VK_ESCAPE})};
       }},
      {"menu-line-click-file-click-file", false,
       [](HWND wnd, const std::function<void()>&) {
         return std::vector<std::function<void()>>{ClickLineItem(wnd, 0), ClickLineItem(wnd, 0)};
       }},
      {"menu-line-click-file-escape-escape", false,
       [](HWND wnd, const std::function<void()>&) {
         return std::vector<std::function<void()>>{ClickLineItem(wnd, 0), Keys({VK_ESCAPE}), Keys({VK_ESCAPE})};
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    vcl::TForm* form = ShowFormWithMenuLine();
    HWND wnd = form->Handle();
    int changed = -1;
    const std::function<void()> measure = [&] { changed = screen_test::PixelsAFullRepaintChanges(wnd, way.name); };
    EXPECT_TRUE(screen_test::RunStepsInTurn(way.steps(wnd, measure), 300, 300));
    screen_test::MovePointerAway();
    if (!way.measuredWhileOpen) measure();
    EXPECT_EQ(changed, 0);
    form->SetMenu(nullptr);
    form->Hide();
  }
}

// The frame painted while the menu mode runs (a window moved off the form, the program asked
// for it), just before the key that ends the mode, as one step of a sequence.
std::function<void()> PaintFrame(HWND wnd) {
  return [wnd] { RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); };
}

// Every way into the menu mode and out of it by Escape leaves no item of the line drawn
// selected, also when the frame was painted in the mode with an item selected: the platform
// has dropped its marks by the time the mode ends, so only the line's own last picture tells.
// Each on a form whose menu line is used for the first time.
TEST_F(ScreenMenuLine, NoItemStaysSelectedAfterEscapeEndsTheMenuMode) {
  const auto escape = Keys({VK_ESCAPE});
  const auto down = Keys({VK_DOWN});
  const auto right = Keys({VK_RIGHT});
  struct Way {
    const char* name;
    vcl::TFormStyle style;
    std::function<std::vector<std::function<void()>>(HWND)> steps;
  } const ways[] = {
      {"menu-line-walk-file-edit-file-edit", vcl::fsNormal,
       [&](HWND) {
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), down, down, right, down, down, right,
                                                   down, Keys({VK_LEFT}), escape, escape};
       }},
      {"menu-line-file-down-right-escape-escape", vcl::fsNormal,
       [&](HWND) {
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), down, down, right, escape, escape};
       }},
      {"menu-line-alt-e-escape-escape", vcl::fsNormal,
       [&](HWND) { return std::vector<std::function<void()>>{Keys({VK_MENU, 'E'}), escape, escape}; }},
      {"menu-line-f10-then-escape", vcl::fsNormal,
       [&](HWND) { return std::vector<std::function<void()>>{Keys({VK_F10}), escape}; }},
      {"menu-line-alt-alone-then-escape", vcl::fsNormal,
       [&](HWND) { return std::vector<std::function<void()>>{Keys({VK_MENU}), escape}; }},
      {"menu-line-mdi-click-file-escape-escape", vcl::fsMDIForm,
       [&](HWND wnd) { return std::vector<std::function<void()>>{ClickLineItem(wnd, 0), escape, escape}; }},
  };
  for (const Way& way : ways) {
    for (const bool framePainted : {false, true}) {
      const std::string name = std::string(way.name) + (framePainted ? "-frame-painted" : "");
      SCOPED_TRACE(name);
      vcl::TForm* form = ShowFormWithMenuLine(way.style);
      HWND wnd = form->Handle();
      std::vector<std::function<void()>> steps = way.steps(wnd);
      if (framePainted) steps.insert(steps.end() - 1, PaintFrame(wnd));
      EXPECT_TRUE(screen_test::RunStepsInTurn(steps, 300, 300));
      EXPECT_FALSE(skin::TsSkinProvider::FromForm(form)->MenuModeOn) << "the menu mode is over";
      screen_test::MovePointerAway();
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name), 0);
      form->SetMenu(nullptr);
      form->Hide();
    }
  }
}

}  // namespace
