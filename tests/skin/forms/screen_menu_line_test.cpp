// The skinned menu line while one of its menus is open: the item whose menu is open shows
// selected, and a repaint of the whole form in the meantime (another window moved away, the
// program asked for it) leaves the display as it was; and once the menu mode ends, by keys or
// by the mouse, no item stays drawn selected. Read from the X display; the captures are kept
// with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_TRUE(screen_test::WaitUntilDisplayStill(form->Handle())) << "the shown form did not settle on the display";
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
    screen_test::WaitUntilQueueHandled();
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
    const std::function<void()> measure = [&] {
      EXPECT_TRUE(screen_test::WaitUntilDisplayStill(wnd)) << "the form did not settle on the display";
      changed = screen_test::PixelsAFullRepaintChanges(wnd, way.name);
    };
    EXPECT_TRUE(screen_test::RunStepsInTurn(way.steps(wnd, measure), 300));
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
      EXPECT_TRUE(screen_test::RunStepsInTurn(steps, 300));
      EXPECT_FALSE(skin::TsSkinProvider::FromForm(form)->MenuModeOn) << "the menu mode is over";
      screen_test::MovePointerAway();
      EXPECT_TRUE(screen_test::WaitUntilDisplayStill(wnd)) << "the form did not settle on the display";
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name), 0);
      form->SetMenu(nullptr);
      form->Hide();
    }
  }
}

// ---- Moving to the next menu after the line was painted in the mode ----

BOOL CALLBACK RepaintVisibleWindowOfProcess(HWND wnd, LPARAM) {
  DWORD process = 0;
  GetWindowThreadProcessId(wnd, &process);
  if (process == GetCurrentProcessId() && IsWindowVisible(wnd))
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return TRUE;
}

// The frame painted while a menu is open, as anything that uncovers the title paints it: the
// screen settles, every visible top-level window of the program (the open menu's included) is
// repainted, and the screen settles again before the user's next move. The selection moving at
// once after a repaint did not show what this shows: the wait before it is part of the case.
std::function<void()> PaintAllAndSettle(HWND wnd) {
  return [wnd] {
    screen_test::Pump(1200);
    screen_test::WaitUntilDisplayStill(wnd);
    EnumWindows(RepaintVisibleWindowOfProcess, 0);
    GdiFlush();
    screen_test::WaitUntilDisplayStill(wnd);
  };
}


// The centre of the line's item at the position, on the screen.
POINT LineItemCentre(HWND wnd, int position) {
  RECT r{};
  GetMenuItemRect(wnd, GetMenu(wnd), UINT(position), &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The pointer sliding along the line from where it is onto the item, in small moves of the mouse
// given in one batch, as one step of a sequence: the menu's loop follows them once the step is
// over (a warp of the pointer it does not follow, and messages handled inside the step would be
// taken from it), and the item's menu opens on the way.
std::function<void()> SlideOntoLineItem(HWND wnd, int position) {
  return [wnd, position] {
    POINT from{};
    GetCursorPos(&from);
    const POINT to = LineItemCentre(wnd, position);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    constexpr int kMoves = 8;
    std::vector<INPUT> moves(kMoves);
    for (int i = 1; i <= kMoves; ++i) {
      INPUT& move = moves[size_t(i - 1)];
      move.type = INPUT_MOUSE;
      move.mi.dx = (from.x + (to.x - from.x) * i / kMoves) * 65535 / std::max(width - 1, 1);
      move.mi.dy = (from.y + (to.y - from.y) * i / kMoves) * 65535 / std::max(height - 1, 1);
      move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
    SendInput(UINT(moves.size()), moves.data(), sizeof(INPUT));
  };
}

enum class WalkForm { plain, mdi, mdiMaximised };
struct WalkRow;

class ScreenMenuLineWalk : public ScreenMenuLine {
 protected:
  void RunRows(const std::vector<WalkRow>& rows);
  void TearDown() override {
    for (auto& child : children) child.reset();
    children.clear();
    ScreenMenuLine::TearDown();
  }

  // The line's items, each with a menu of the captions (a caption of "+" opens a submenu).
  static void AddMenuLine(vcl::TForm* form, const std::vector<std::pair<const char*, std::vector<const char*>>>& line) {
    auto* bar = new vcl::TMainMenu(form);
    for (const auto& [caption, subs] : line) {
      auto* top = new vcl::TMenuItem(form);
      top->SetCaption(caption);
      bar->Items()->Add(top);
      for (const char* sub : subs) {
        auto* item = new vcl::TMenuItem(form);
        const bool submenu = sub[0] == '+';
        item->SetCaption(submenu ? sub + 1 : sub);
        if (submenu) {
          auto* inner = new vcl::TMenuItem(form);
          inner->SetCaption("&Inner");
          item->Add(inner);
        }
        top->Add(item);
      }
    }
    form->SetMenu(bar);
  }

  // A plain skinned form of 720x520 with a "File" menu of seven items and an "Edit" menu of
  // four, one of them a submenu.
  vcl::TForm* ShowPlainForm() {
    vcl::TForm* form = NewSkinnedForm(720, 520);
    form->SetBounds(60, 40, 720, 520);
    AddMenuLine(form, {{"&File", {"&New", "&Open", "&Save", "Save &as", "&Print", "Propert&ies", "E&xit"}},
                       {"&Edit", {"&Undo", "&Copy", "&Paste", "+&More"}}});
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilDisplayStill(form->Handle());
    return form;
  }

  // A skinned MDI form of 760x560 with a "File" and a "Window" menu and three children, the
  // last maximised when asked.
  vcl::TForm* ShowMdiForm(bool maximised) {
    vcl::TForm* form = NewSkinnedForm(760, 560);
    form->SetFormStyle(vcl::fsMDIForm);
    form->SetBounds(60, 40, 760, 560);
    AddMenuLine(form, {{"&File", {"&New", "&Open", "E&xit"}}, {"&Window", {"&Tile", "&Cascade"}}});
    form->SetWindowMenu(form->Menu()->Items()->Items(1));
    ShowForm(form);
    for (int i = 0; i < 3; ++i) {
      auto child = std::make_unique<vcl::TForm>(nullptr);
      child->SetCaption("Child " + std::to_string(i + 1));
      vcl::New<skin::TsSkinProvider>(child.get())->SkinData()->SetSkinManager(manager);
      child->SetFormStyle(vcl::fsMDIChild);
      child->SetBounds(20 + 40 * i, 20 + 30 * i, 260, 180);
      children.push_back(std::move(child));
    }
    if (maximised) children.back()->SetWindowState(vcl::wsMaximized);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilDisplayStill(form->Handle());
    return form;
  }

  std::vector<std::unique_ptr<vcl::TForm>> children;
};

// A sequence of the user's moves along the line, on a fresh form of its kind; `measure` is the
// step that reads the screen while the second menu is open.
struct WalkRow {
  const char* name;
  WalkForm form;
  std::function<std::vector<std::function<void()>>(HWND, const std::function<void()>&)> steps;
};

// Moving from one menu of the line to the next after the frame was painted with the first menu
// open: the line shows only the item whose menu is open, as a full repaint draws it, and after
// Escape, Escape no item at all. Five runs of each row, each on a fresh form. Keys and the
// pointer go through the platform's input queue, as in the rows above.
void ScreenMenuLineWalk::RunRows(const std::vector<WalkRow>& rows) {
  for (const WalkRow& row : rows) {
    for (int run = 1; run <= 5; ++run) {
      const std::string name = std::string(row.name) + "-" + std::to_string(run);
      SCOPED_TRACE(name);
      vcl::TForm* form =
          row.form == WalkForm::plain ? ShowPlainForm() : ShowMdiForm(row.form == WalkForm::mdiMaximised);
      HWND wnd = form->Handle();
      int whileOpen = -1;
      const std::function<void()> measure = [&] {
        screen_test::WaitUntilDisplayStill(wnd);
        whileOpen = screen_test::PixelsAFullRepaintChanges(wnd, name + "-open");
      };
      std::vector<std::function<void()>> steps = row.steps(wnd, measure);
      steps.push_back(Keys({VK_ESCAPE}));
      steps.push_back(Keys({VK_ESCAPE}));
      EXPECT_TRUE(screen_test::RunStepsInTurn(steps, 300));
      EXPECT_FALSE(skin::TsSkinProvider::FromForm(form)->MenuModeOn) << "the menu mode is over";
      EXPECT_EQ(whileOpen, 0) << "while the second menu is open";
      screen_test::MovePointerAway();
      screen_test::WaitUntilDisplayStill(wnd);
      EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, name + "-closed"), 0) << "after the mode";
      for (auto& child : children) child.reset();
      children.clear();
      form->SetMenu(nullptr);
      form->Hide();
    }
  }
}

class ScreenMenuLineWalkKeys : public ScreenMenuLineWalk {};

TEST_F(ScreenMenuLineWalkKeys, MovingToTheNextMenuAfterAPaintLeavesOneItemSelected) {
  RunRows({
      {"menu-walk-keys-file-down-down-right", WalkForm::plain,
       [](HWND wnd, const std::function<void()>& measure) {
         const auto paint = PaintAllAndSettle(wnd);
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), paint, Keys({VK_DOWN}), paint,
                                                   Keys({VK_DOWN}), paint, Keys({VK_RIGHT}), measure};
       }},
      {"menu-walk-keys-right-then-left", WalkForm::plain,
       [](HWND wnd, const std::function<void()>& measure) {
         const auto paint = PaintAllAndSettle(wnd);
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), paint, Keys({VK_RIGHT}), paint,
                                                   Keys({VK_LEFT}), measure};
       }},
  });
}

class ScreenMenuLineWalkPointer : public ScreenMenuLineWalk {};

TEST_F(ScreenMenuLineWalkPointer, MovingToTheNextMenuAfterAPaintLeavesOneItemSelected) {
  const auto clickPaintSlide = [](int from, int to) {
    return [from, to](HWND wnd, const std::function<void()>& measure) {
      return std::vector<std::function<void()>>{ClickLineItem(wnd, from), PaintAllAndSettle(wnd),
                                                SlideOntoLineItem(wnd, to), measure};
    };
  };
  RunRows({
      {"menu-walk-click-file-slide-to-edit", WalkForm::plain, clickPaintSlide(0, 1)},
      {"menu-walk-mdi-click-file-slide-to-window", WalkForm::mdi, clickPaintSlide(0, 1)},
  });
}

// The maximised child's icon holds the line's first place and is the platform's own picture:
// its path through the line keeps working.
class ScreenMenuLineWalkMaximisedChild : public ScreenMenuLineWalk {};

TEST_F(ScreenMenuLineWalkMaximisedChild, MovingToTheNextMenuAfterAPaintLeavesOneItemSelected) {
  RunRows({
      {"menu-walk-mdi-maximised-keys-file-right", WalkForm::mdiMaximised,
       [](HWND wnd, const std::function<void()>& measure) {
         const auto paint = PaintAllAndSettle(wnd);
         return std::vector<std::function<void()>>{Keys({VK_MENU, 'F'}), paint, Keys({VK_RIGHT}), measure};
       }},
  });
}

}  // namespace
