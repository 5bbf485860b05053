// A control or its form freed by a handler that the platform's own code for the control's window
// reached: that code goes on with its window once the handler returns, so the window outlives the
// control until the code is done, hidden and heard by the platform alone, and is destroyed then.
#include <gtest/gtest.h>

#include <functional>

#include "tests/vcl/controls/controls_test_util.h"

namespace {

using namespace vcl;
using namespace controls_test;

// A platform list that draws its items itself: adding an item makes the platform's list code ask
// for the item's height, a question the control hands to `measured` (once) from inside that code.
class TMeasuringList : public TWinControl {
  VCL_CLASS(TMeasuringList, TWinControl)
  explicit TMeasuringList(TComponent* owner) : TWinControl(owner) {}

  std::function<void()> measured;

  void Dispatch(TMessage& message) override {
    if (message.Msg != CN_MEASUREITEM) return TWinControl::Dispatch(message);
    reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->itemHeight = 18;
    message.Result = TRUE;
    // Held here: the handler may free this control.
    const std::function<void()> handler = std::move(measured);
    measured = nullptr;
    if (handler) handler();
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "LISTBOX");
    params.Style |= LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL;
  }
};

BOOL CALLBACK CountWindow(HWND, LPARAM counter) {
  ++*reinterpret_cast<int*>(counter);
  return TRUE;
}

BOOL CALLBACK CountWindowAndDescendants(HWND wnd, LPARAM counter) {
  CountWindow(wnd, counter);
  EnumChildWindows(wnd, CountWindow, counter);
  return TRUE;
}

// The windows of this thread, message-only windows and children among them.
int WindowsOfThisThread() {
  int count = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountWindowAndDescendants, reinterpret_cast<LPARAM>(&count));
  for (HWND wnd = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); wnd;
       wnd = FindWindowExA(HWND_MESSAGE, wnd, nullptr, nullptr))
    if (GetWindowThreadProcessId(wnd, nullptr) == GetCurrentThreadId())
      CountWindowAndDescendants(wnd, reinterpret_cast<LPARAM>(&count));
  return count;
}

class FreedInsidePlatformCall : public ControlsTest {};

TEST_F(FreedInsidePlatformCall, TheWindowGoesWhenThePlatformsCodeForItReturns) {
  enum TFreed { fList, fListsPanel, fForm };
  const struct {
    TFreed freed;
    const char* name;
  } cases[] = {{fList, "the list"}, {fListsPanel, "the panel holding the list"}, {fForm, "the form"}};
  // The first form of the process makes windows of the process's own, which stay.
  NewTestForm()->Show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int windowsBefore = WindowsOfThisThread();
    TForm* form = NewTestForm().release();
    auto* panel = new TTestPanel(form);
    panel->SetBounds(0, 0, 200, 200);
    panel->SetParent(form);
    auto* list = new TMeasuringList(form);
    list->SetBounds(10, 10, 150, 150);
    list->SetParent(panel);
    auto* sibling = new TSolidControl(form);
    sibling->SetBounds(210, 0, 50, 50);
    sibling->SetParent(form);
    form->Show();
    const HWND listWnd = list->Handle(), formWnd = form->Handle(), siblingWnd = sibling->Handle();

    bool listKeptHidden = false, othersGone = false;
    list->measured = [&] {
      if (c.freed == fList) delete list;
      if (c.freed == fListsPanel) delete panel;
      if (c.freed == fForm) delete form;
      listKeptHidden = IsWindow(listWnd) && !IsWindowVisible(listWnd) && !FindControl(listWnd);
      // Only the window the platform's code runs in waits: the form's others go at once.
      othersGone = c.freed != fForm || (!IsWindow(formWnd) && !IsWindow(siblingWnd));
    };
    SendMessageA(listWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Radial"));
    EXPECT_TRUE(listKeptHidden);
    EXPECT_TRUE(othersGone);
    EXPECT_FALSE(IsWindow(listWnd));
    // A window message once the list is gone reaches no object.
    SendMessageA(listWnd, WM_PAINT, 0, 0);
    if (c.freed != fForm) delete form;
    EXPECT_EQ(WindowsOfThisThread(), windowsBefore);
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(FreedInsidePlatformCall, AControlFreedOutsideThePlatformsCodeTakesItsWindowAtOnce) {
  auto form = NewTestForm();
  auto* list = new TMeasuringList(form.get());
  list->SetParent(form.get());
  form->Show();
  const HWND listWnd = list->Handle();
  SendMessageA(listWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Linear"));
  EXPECT_EQ(SendMessageA(listWnd, LB_GETCOUNT, 0, 0), 1);
  delete list;
  EXPECT_FALSE(IsWindow(listWnd));
}

}  // namespace
