// The skin's composition of a dialog's children (the picture the dialog show animation fades
// in) against what the X display shows: every child's rectangle of the composed picture equals
// the child on the screen, lists with their items and owner-drawn boxes with their drawing
// included. The captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "skin/engine/bitmap_ops.h"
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

// Per visible child (at any depth) the pixels where the composed children differ from the
// display, with the child's class; empty when all are equal. The pictures are kept as NAME-...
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
  if (shown.Empty() || shown.width != picture.width || shown.height != picture.height) return "no display reading";
  std::vector<HWND> children;
  EnumChildWindows(dialog, CollectVisibleChild, LPARAM(&children));
  std::string faults;
  for (HWND child : children) {
    RECT r{};
    GetWindowRect(child, &r);
    // A simple combo box keeps its list to whole items; the strip below the list shows the
    // dialog's background, which is no child's picture.
    COMBOBOXINFO combo{};
    combo.cbSize = sizeof(combo);
    if ((GetWindowLongA(child, GWL_STYLE) & 3) == CBS_SIMPLE && GetComboBoxInfo(child, &combo) && combo.hwndList) {
      RECT list{};
      GetWindowRect(combo.hwndList, &list);
      r.bottom = std::min(r.bottom, list.bottom);
    }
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

// The windows of a list of differences ("Class (id N): P px; ...") that the other list does not
// name, whatever their counts.
std::string WindowsNotAmong(const std::string& faults, const std::string& others) {
  std::string missing;
  for (size_t at = 0; at < faults.size();) {
    const size_t end = faults.find("; ", at);
    const std::string entry = faults.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::string window = entry.substr(0, entry.find(": "));
    if (others.find(window + ": ") == std::string::npos) missing += entry + "; ";
    at = end == std::string::npos ? faults.size() : end + 2;
  }
  return missing;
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
      return FALSE;  // no control takes the focus: none shows a caret or a focus look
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
  DialogTemplate generated(220, 150, "Composed");
  generated.Item(CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP, 8, 8, 90, 70, kSimpleComboId, kComboBoxAtom);
  generated.Item(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_TABSTOP, 110, 8, 100, 80,
                 kColourComboId, kComboBoxAtom);
  generated.Item(LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 110, 30, 100, 50, kListId, kListBoxAtom);
  generated.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 90, 100, 14, kEditId, kEditAtom);
  // What differs is measured with the skin on and, for a dialog with differences the platform's
  // own printing makes (no adapter of ours on those windows), with the skin off as well.
  struct Row {
    const char* name;
    std::function<int()> open;
    bool platformDifferences;
  } const rows[] = {
      {"composed-dialog-generated",
       [&] {
         return int(DialogBoxIndirectParamA(GetModuleHandleA(nullptr), generated.Get(), nullptr,
                                            GeneratedDialogProc, 0));
       },
       false},
      // Its size grip prints as the platform prints it, skinned or not.
      {"composed-dialog-open",
       [] {
         vcl::TOpenDialog dialog(nullptr);
         dialog.SetFilter("Pictures|*.bmp;*.jpg|All files|*.*");
         return dialog.Execute() ? 1 : 0;
       },
       true},
  };
  const auto measure = [](const Row& row, const std::string& name) {
    std::string faults = "not shown";
    modal_test::RunModalAndVisit(row.open, [&](HWND dialog) {
      // A focused field's caret blinks on the screen only.
      const bool caretHidden = HideCaret(nullptr) != FALSE;
      screen_test::WaitUntilDisplayStill(dialog);
      faults = ChildrenComposedUnlikeTheScreen(dialog, name);
      if (caretHidden) ShowCaret(nullptr);
    });
    return faults;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string skinned = measure(row, row.name);
    if (!row.platformDifferences) {
      EXPECT_EQ(skinned, "");
      continue;
    }
    manager->SetActive(false);
    const std::string plain = measure(row, std::string(row.name) + "-skin-off");
    manager->SetActive(true);
    EXPECT_EQ(WindowsNotAmong(skinned, plain), "") << "only what the platform's own printing gives differs: "
                                                   << skinned << " against, with the skin off, " << plain;
  }
}

}  // namespace
