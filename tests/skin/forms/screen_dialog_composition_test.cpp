// The skin's composition of a dialog's children (the picture the dialog show animation fades
// in) against what the X display shows: every child's rectangle of the composed picture, and of
// the show animation's last frame, equals the child on the screen, lists with their items,
// owner-drawn boxes with their drawing and overlapping children as they overlap included. The
// captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "skin/engine/anim_effects.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/show_animations.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/modal_visit.h"
#include "tests/support/screen_capture.h"
#include "vcl/stdctrls/dialogs.h"

using namespace skin;
using namespace provider_test;

namespace {

BOOL CALLBACK CollectVisibleChild(HWND wnd, LPARAM list) {
  if (IsWindowVisible(wnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
  return TRUE;
}

// Per visible child (at any depth) the pixels where a picture of the dialog differs from the
// display, with the child's class; empty when all are equal. Both are captures in screen
// coordinates.
std::string ChildrenUnlikeTheScreen(HWND dialog, const screen_test::Capture& picture, const screen_test::Capture& shown) {
  if (shown.Empty() || picture.Empty()) return "no display reading";
  std::vector<HWND> children;
  EnumChildWindows(dialog, CollectVisibleChild, LPARAM(&children));
  std::string faults;
  for (HWND child : children) {
    RECT r{};
    GetWindowRect(child, &r);
    int differing = 0;
    for (int y = std::max<int>(r.top, shown.top); y < std::min<int>(r.bottom, shown.top + shown.height); ++y)
      for (int x = std::max<int>(r.left, shown.left); x < std::min<int>(r.right, shown.left + shown.width); ++x)
        differing += shown.At(x, y) != picture.At(x, y) ? 1 : 0;
    if (!differing) continue;
    char className[64] = {};
    GetClassNameA(child, className, sizeof className);
    faults += std::string(className) + " (id " + std::to_string(GetDlgCtrlID(child)) + "): " +
              std::to_string(differing) + " px; ";
  }
  return faults;
}

// The children composed as the dialog show animation composes them, against the display. The
// pictures are kept as NAME-...
std::string ChildrenComposedUnlikeTheScreen(HWND dialog, const std::string& name) {
  RECT client{};
  GetClientRect(dialog, &client);
  auto composed = CreateBmp24(client.right, client.bottom);
  PaintSolidRect(composed->Canvas()->Handle(), {0, 0, client.right, client.bottom}, vcl::TColor(0xFF00FF));
  PrintChildWindows(dialog, composed->Canvas()->Handle());
  const screen_test::Capture shown = screen_test::CaptureDisplayClient(dialog);
  const screen_test::Capture picture =
      screen_test::CaptureOfBitmapIn(composed->Canvas()->Handle(), shown.left, shown.top);
  screen_test::SaveCapture(shown, name + "-shown");
  screen_test::SaveCapture(picture, name + "-composed");
  return ChildrenUnlikeTheScreen(dialog, picture, shown);
}

// ---- A dialog of the platform's dialog manager, made from a template in memory ----

constexpr int kSimpleComboId = 101, kColourComboId = 102, kListId = 103, kEditId = 104;

// The words of a dialog template: the dialog, then each item aligned to four bytes.
class DialogTemplate {
 public:
  DialogTemplate(int width, int height, const char* title) {
    Add(WORD(LOWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)));
    Add(WORD(HIWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT)));
    Add(0), Add(0);  // extended style
    countAt_ = words_.size();
    Add(0);                             // item count
    Add(10), Add(10), Add(WORD(width)), Add(WORD(height));
    Add(0), Add(0);  // no menu, the dialog class
    AddText(title);
    Add(8);
    AddText("MS Shell Dlg");
  }
  void Item(DWORD style, int x, int y, int width, int height, int id, WORD classAtom, const char* text = "") {
    if (words_.size() % 2) Add(0);
    style |= WS_CHILD | WS_VISIBLE;
    Add(LOWORD(style)), Add(HIWORD(style)), Add(0), Add(0);
    Add(WORD(x)), Add(WORD(y)), Add(WORD(width)), Add(WORD(height)), Add(WORD(id));
    Add(0xFFFF), Add(classAtom);
    AddText(text);
    Add(0);
    ++words_[countAt_];
  }
  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void Add(WORD w) { words_.push_back(w); }
  void AddText(const char* text) {
    for (const char* c = text; *c; ++c) Add(WORD(uint8_t(*c)));
    Add(0);
  }
  std::vector<WORD> words_;
  size_t countAt_ = 0;
};

constexpr WORD kEditAtom = 0x0081, kListBoxAtom = 0x0083, kComboBoxAtom = 0x0085;
const COLORREF kSwatches[] = {RGB(200, 30, 30), RGB(30, 160, 40), RGB(40, 60, 200)};
const char* const kSwatchNames[] = {"Red", "Green", "Blue"};

// The colour box's item: a swatch of its colour and its name, as the platform's font dialog
// draws its colour box.
void DrawColourItem(const DRAWITEMSTRUCT& item) {
  if (item.itemID == UINT(-1)) return;
  const bool selected = item.itemState & ODS_SELECTED;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  RECT swatch{item.rcItem.left + 2, item.rcItem.top + 2, item.rcItem.left + 24, item.rcItem.bottom - 2};
  HBRUSH brush = CreateSolidBrush(COLORREF(item.itemData));
  FillRect(item.hDC, &swatch, brush);
  DeleteObject(brush);
  FrameRect(item.hDC, &swatch, GetSysColorBrush(COLOR_WINDOWTEXT));
  char text[32] = {};
  SendMessageA(item.hwndItem, CB_GETLBTEXT, item.itemID, LPARAM(text));
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT words = item.rcItem;
  words.left = swatch.right + 4;
  DrawTextA(item.hDC, text, -1, &words, DT_SINGLELINE | DT_VCENTER);
}

INT_PTR CALLBACK GeneratedDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      for (const char* item : {"Arial", "Courier", "Tahoma", "Verdana", "Times"})
        SendDlgItemMessageA(dialog, kSimpleComboId, CB_ADDSTRING, 0, LPARAM(item));
      SendDlgItemMessageA(dialog, kSimpleComboId, CB_SETCURSEL, 1, 0);
      for (size_t i = 0; i < std::size(kSwatches); ++i) {
        const LRESULT at = SendDlgItemMessageA(dialog, kColourComboId, CB_ADDSTRING, 0, LPARAM(kSwatchNames[i]));
        SendDlgItemMessageA(dialog, kColourComboId, CB_SETITEMDATA, WPARAM(at), LPARAM(kSwatches[i]));
      }
      SendDlgItemMessageA(dialog, kColourComboId, CB_SETCURSEL, 0, 0);
      for (const char* item : {"One", "Two", "Three"})
        SendDlgItemMessageA(dialog, kListId, LB_ADDSTRING, 0, LPARAM(item));
      SetDlgItemTextA(dialog, kEditId, "Edit text");
      // The focus is given before the dialog shows, so that its look (the simple box's text
      // selected) is in the show animation's frames too: the dialog manager would give it to
      // the first control only on activation, after them.
      SetFocus(GetDlgItem(dialog, kSimpleComboId));
      return FALSE;
    }
    case WM_MEASUREITEM:
      reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 16;
      return TRUE;
    case WM_DRAWITEM:
      if (wParam == kColourComboId) {
        DrawColourItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

int OpenGeneratedDialog() {
  static const DialogTemplate generated = [] {
    DialogTemplate made(220, 150, "Composed");
    made.Item(CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP, 8, 8, 90, 70, kSimpleComboId, kComboBoxAtom);
    made.Item(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP, 110, 8, 100, 80, kColourComboId,
              kComboBoxAtom);
    made.Item(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 110, 30, 100, 50, kListId, kListBoxAtom);
    made.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 90, 100, 14, kEditId, kEditAtom);
    return made;
  }();
  return int(DialogBoxIndirectParamA(GetModuleHandleA(nullptr), generated.Get(), nullptr, GeneratedDialogProc, 0));
}

// The platform's font dialog: three simple combo boxes whose lists the dialog draws itself
// (font, style and size), an owner-drawn colour box.
int OpenFontDialog() {
  vcl::TFontDialog dialog(nullptr);
  return dialog.Execute() ? 1 : 0;
}

// The platform's open dialog: a "Look in" box with icons and a size grip under the last
// button's corner.
int OpenOpenDialog() {
  vcl::TOpenDialog dialog(nullptr);
  dialog.SetFilter("Pictures|*.bmp;*.jpg|All files|*.*");
  return dialog.Execute() ? 1 : 0;
}

struct ComposedDialogRow {
  const char* name;
  int (*open)();
};
const ComposedDialogRow kComposedDialogs[] = {
    {"generated", OpenGeneratedDialog},
    {"font", OpenFontDialog},
    {"open", OpenOpenDialog},
};

// Opens the dialog and hands it to `look` once the display shows it still; a focused field's
// caret, which blinks on the screen only, is hidden meanwhile.
void LookAtComposedDialog(const ComposedDialogRow& row, const std::function<void(HWND)>& look) {
  modal_test::RunModalAndVisit(row.open, [&](HWND dialog) {
    const bool caretHidden = HideCaret(nullptr) != FALSE;
    // On a large screen the dialog opens over the place the pointer was parked at, lighting the
    // button under it: parked again clear of the dialog, the button fades back before the look.
    screen_test::MovePointerAway();
    screen_test::WaitUntilDisplayStill(dialog);
    look(dialog);
    if (caretHidden) ShowCaret(nullptr);
  });
}

class ScreenDialogComposition : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    ProviderTest::SetUp();
    InstallDialogsHook();
  }
  void TearDown() override {
    if (!screen_test::OnScreen()) return;
    RemoveDialogsHook();
    ProviderTest::TearDown();
    screen_test::MovePointerAway();
  }
};

// Composed as the dialog show animation composes them, the children of each dialog equal what
// the screen shows of them.
TEST_F(ScreenDialogComposition, EveryChildComposedEqualsTheScreen) {
  screen_test::MovePointerAway();
  for (const ComposedDialogRow& row : kComposedDialogs) {
    SCOPED_TRACE(row.name);
    std::string faults = "not shown";
    LookAtComposedDialog(row, [&](HWND dialog) {
      faults = ChildrenComposedUnlikeTheScreen(dialog, std::string("composed-dialog-") + row.name);
    });
    EXPECT_EQ(faults, "");
  }
}

// The dialog fades in from the composition, made before the dialog is shown: its last frame
// shows every child as the dialog shows it afterwards (lists with their items, edits with their
// text, check boxes, owner-drawn boxes with their drawing, tool bars with their buttons).
TEST_F(ScreenDialogComposition, TheShowAnimationsLastFrameShowsEveryChildAsTheScreen) {
  screen_test::MovePointerAway();
  TacDialogShow* show = manager->AnimEffects()->DialogShow();
  const bool wasActive = show->Active;
  const uint16_t wasTime = show->Time;
  const TacAnimType wasMode = show->Mode;
  show->Active = true;
  show->Time = 24;
  show->Mode = atFading;
  std::unique_ptr<vcl::TBitmap> last;
  RECT overlay{};
  AnimOverlayObserver = [&](const TAnimOverlayUpdate& update) {
    last = CreateBmp24(update.Bitmap->Width(), update.Bitmap->Height());
    BitBlt(last->Canvas()->Handle(), 0, 0, last->Width(), last->Height(), update.Bitmap->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    GetWindowRect(update.Overlay, &overlay);
  };
  for (const ComposedDialogRow& row : kComposedDialogs) {
    SCOPED_TRACE(row.name);
    last.reset();
    std::string faults = "not shown";
    LookAtComposedDialog(row, [&](HWND dialog) {
      if (!last) {
        faults = "the show was not animated";
        return;
      }
      const screen_test::Capture frame =
          screen_test::CaptureOfBitmapIn(last->Canvas()->Handle(), overlay.left, overlay.top);
      const screen_test::Capture shown = screen_test::CaptureDisplayWindow(dialog);
      screen_test::SaveCapture(frame, std::string("animated-dialog-") + row.name + "-last-frame");
      screen_test::SaveCapture(shown, std::string("animated-dialog-") + row.name + "-shown");
      faults = ChildrenUnlikeTheScreen(dialog, frame, shown);
    });
    EXPECT_EQ(faults, "");
  }
  AnimOverlayObserver = nullptr;
  show->Active = wasActive;
  show->Time = wasTime;
  show->Mode = wasMode;
}

BOOL CALLBACK CollectSimpleCombo(HWND wnd, LPARAM list) {
  char className[16] = {};
  GetClassNameA(wnd, className, sizeof className);
  if (IsWindowVisible(wnd) && std::string(className) == "ComboBox" &&
      (GetWindowLongA(wnd, GWL_STYLE) & 3) == CBS_SIMPLE)
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
  return TRUE;
}

// A simple combo box keeps its list to whole items: below the list, inside the box, the display
// shows the dialog's own background, as it does where the box is not (once the box is hidden),
// and the composition shows the same (the first test compares the whole box).
TEST_F(ScreenDialogComposition, BelowASimpleCombosListTheDialogsBackgroundShows) {
  screen_test::MovePointerAway();
  for (const ComposedDialogRow& row : kComposedDialogs) {
    SCOPED_TRACE(row.name);
    LookAtComposedDialog(row, [&](HWND dialog) {
      std::vector<HWND> combos;
      EnumChildWindows(dialog, CollectSimpleCombo, LPARAM(&combos));
      int strips = 0;
      for (HWND combo : combos) {
        SCOPED_TRACE(GetDlgCtrlID(combo));
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        RECT box{}, list{};
        ASSERT_TRUE(GetComboBoxInfo(combo, &info));
        GetWindowRect(combo, &box);
        GetWindowRect(info.hwndList, &list);
        if (list.bottom >= box.bottom) continue;
        ++strips;
        const RECT below{box.left, list.bottom, box.right, box.bottom};
        const screen_test::Capture shown = screen_test::CaptureDisplay(below);
        ShowWindow(combo, SW_HIDE);
        screen_test::WaitUntilDisplayStill(dialog);
        const screen_test::Capture background = screen_test::CaptureDisplay(below);
        ShowWindow(combo, SW_SHOW);
        screen_test::WaitUntilDisplayStill(dialog);
        const std::string name = std::string("combo-strip-") + row.name + "-" + std::to_string(GetDlgCtrlID(combo));
        screen_test::SaveCapture(shown, name + "-shown");
        screen_test::SaveCapture(background, name + "-background");
        EXPECT_EQ(screen_test::DifferingPixels(shown, background), 0)
            << "below the list the box does not show the dialog's background";
      }
      // The generated dialog's box is taller than its whole items need.
      if (row.open == OpenGeneratedDialog) {
        EXPECT_EQ(strips, 1);
      }
    });
  }
}

}  // namespace