// A skinned form shown for the first time, laid out as the program's main form: panels aligned
// beside and above each other, group boxes and push buttons on them. What the skin's frame and
// the adapted scroll bars change of the form's client area, and the buttons' first window
// regions, are met without painting the shown windows over: while the form is shown and until
// it is idle no child window is moved or sized, none gets its frame painted twice, and no panel
// or group box is erased twice. The display then shows what a full repaint shows. Under the X11
// driver (skipped elsewhere).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "skin/controls/button.h"
#include "skin/controls/group_box.h"
#include "skin/controls/panel.h"
#include "skin/forms/skin_provider.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"

using namespace skin;
using namespace controls_test;

namespace {

// What the windows of the test's thread are sent while the form shows, counted per window.
struct TShowCounts {
  std::map<HWND, int> erases, framePaints, moves;
};
TShowCounts* counts = nullptr;
HWND shownForm = nullptr;

LRESULT CALLBACK NoteSent(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && counts && shownForm && IsWindowVisible(shownForm)) {
    if (sent->message == WM_ERASEBKGND) ++counts->erases[sent->hwnd];
    if (sent->message == WM_NCPAINT) ++counts->framePaints[sent->hwnd];
    // A child placed anew after the form is visible: the layout was not done while hidden.
    if (sent->message == WM_WINDOWPOSCHANGED && sent->hwnd != shownForm) {
      const auto* pos = reinterpret_cast<const WINDOWPOS*>(sent->lParam);
      if (pos && (~pos->flags & (SWP_NOMOVE | SWP_NOSIZE))) ++counts->moves[sent->hwnd];
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

template <class T>
T* Put(vcl::TWinControl* parent, vcl::TAlign align, int left, int top, int width, int height, const char* caption) {
  auto* control = vcl::New<T>(parent);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  control->SetAlign(align);
  control->SetCaption(caption);
  return control;
}

class ScreenFirstShow : public SkinnedFormOnScreen {};

}  // namespace

TEST_F(ScreenFirstShow, PaintsEachWindowOfTheFormOnce) {
  vcl::Application->OnException = [](vcl::TObject*, vcl::Exception* e) {
    ADD_FAILURE() << "unhandled exception: " << e->Message();
  };
  std::unique_ptr<vcl::TForm> owned(new vcl::TForm(nullptr));
  vcl::TForm* shown = owned.get();
  shown->SetBounds(60, 40, 640, 420);
  shown->SetCaption("Mergeon - first show");
  std::map<HWND, std::string> containers;
  auto* left = Put<TsPanel>(shown, vcl::alLeft, 0, 0, 150, 100, "");
  auto* right = Put<TsPanel>(shown, vcl::alClient, 150, 0, 100, 100, "");
  auto* bar = Put<TsPanel>(right, vcl::alTop, 0, 0, 100, 44, "");
  auto* base = Put<TsGroupBox>(left, vcl::alNone, 8, 8, 130, 110, "Base");
  auto* overlay = Put<TsGroupBox>(left, vcl::alNone, 8, 126, 130, 110, "Overlay");
  Put<TsButton>(base, vcl::alNone, 10, 70, 50, 26, "Load");
  Put<TsButton>(base, vcl::alNone, 68, 70, 50, 26, "Edit >>");
  Put<TsButton>(overlay, vcl::alNone, 10, 70, 50, 26, "Load");
  Put<TsButton>(bar, vcl::alNone, 8, 9, 90, 26, "New Image");
  Put<TsButton>(bar, vcl::alNone, 104, 9, 120, 26, "Save Merged Image");
  Put<TsButton>(bar, vcl::alNone, 230, 9, 26, 26, "?");
  for (vcl::TWinControl* c : {static_cast<vcl::TWinControl*>(left), static_cast<vcl::TWinControl*>(right),
                              static_cast<vcl::TWinControl*>(bar), static_cast<vcl::TWinControl*>(base),
                              static_cast<vcl::TWinControl*>(overlay)})
    containers[c->Handle()] = c->ClassName() + std::string(" at ") + std::to_string(c->Left()) + "," +
                              std::to_string(c->Top());
  vcl::New<TsSkinProvider>(shown);

  TShowCounts seen;
  counts = &seen;
  shownForm = shown->Handle();
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, NoteSent, nullptr, GetCurrentThreadId());
  shown->Show();
  SetForegroundWindow(shown->Handle());
  screen_test::WaitUntilShownInFront(shown->Handle());
  UnhookWindowsHookEx(hook);
  counts = nullptr;
  screen_test::WaitUntilDisplayStill(shown->Handle());

  for (const auto& [wnd, moves] : seen.moves) {
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    EXPECT_EQ(moves, 0) << name << " was placed anew while shown";
  }
  for (const auto& [wnd, paints] : seen.framePaints)
    if (wnd != shown->Handle()) {
      char name[64] = {};
      GetClassNameA(wnd, name, sizeof name);
      EXPECT_LE(paints, 1) << name << "'s frame painted " << paints << " times";
    }
  for (const auto& [wnd, what] : containers) EXPECT_LE(seen.erases[wnd], 1) << what << " erased " << seen.erases[wnd] << " times";
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(shown->Handle(), "first-show"), 0);
  shownForm = nullptr;
}
