// A skinned currency edit under the pointer when a message box over its form closes: the box
// comes from a mask edit left with a required position empty, the user clicks on the currency
// edit beside it while the box is modal, then closes the box by a key with the pointer still on
// the edit. The display then shows the edit's hot look as a full repaint draws it. Read from the
// X display; the captures are kept with MERGEON_SCREEN_SHOTS.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "skin/controls/mask_edit.h"
#include "skin/controls/num_edit.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/modal_visit.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace skin;
using namespace controls_test;

namespace {

// Handles messages through the program's own loop, with its idle work (the pointer's entering
// and leaving of controls), until done() holds (true) or a bound passes (false).
bool RunProgramLoopUntil(const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 5000) {
    vcl::Application->ProcessMessages();
    vcl::Application->DoMouseIdle();
    if (done()) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return false;
}

// Handles messages as the box's own loop does (its keys go through the dialog manager) until
// the box hides (true) or a bound passes (false).
bool HandleAsTheBoxDoesUntilItHides(HWND box) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 3000) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (IsDialogMessageA(box, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (!IsWindowVisible(box)) return true;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return false;
}

class ScreenCurrencyEditAfterBox : public SkinnedFormOnScreen {};

TEST_F(ScreenCurrencyEditAfterBox, TheEditUnderThePointerShowsItsHotLookOnceTheBoxCloses) {
  struct Way {
    const char* name;
    WORD closeKey;
  } const ways[] = {{"currency-edit-after-box-closed-by-enter", VK_RETURN},
                    {"currency-edit-after-box-closed-by-escape", VK_ESCAPE}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    form = std::make_unique<FormFromText>(
        "  object Date: TsMaskEdit\n    Left = 20\n    Top = 20\n    Width = 120\n    Height = 21\n"
        "    EditMask = '!99/99/0000;1;_'\n    MaxLength = 10\n    TabOrder = 0\n  end\n"
        "  object Amount: TsCurrencyEdit\n    Left = 160\n    Top = 20\n    Width = 120\n    Height = 21\n"
        "    Value = 12.5\n    TabOrder = 1\n  end\n",
        true);
    auto* date = form->Find<TsMaskEdit>("Date");
    auto* amount = form->Find<TsCurrencyEdit>("Amount");
    ASSERT_TRUE(date && amount);
    // The box is the point here: the program's own report of the error.
    vcl::Application->OnException = nullptr;
    HWND wnd = form->form->Handle();
    SetForegroundWindow(wnd);
    date->SetFocus();
    ASSERT_TRUE(RunProgramLoopUntil([&] { return date->Focused(); }));
    screen_test::WaitUntilQueueHandled();
    RECT edit{};
    GetWindowRect(amount->Handle(), &edit);
    const POINT onEdit{(edit.left + edit.right) / 2, (edit.top + edit.bottom) / 2};
    bool boxClosed = false;
    modal_test::RunModalAndVisit(
        [&] {
          screen_test::TypeChord({VK_TAB}, 0);
          RunProgramLoopUntil([&] { return boxClosed; });
          return 0;
        },
        [&](HWND box) {
          screen_test::ClickAt(onEdit, 150, 150);
          screen_test::TypeChord({way.closeKey}, 0);
          boxClosed = HandleAsTheBoxDoesUntilItHides(box);
        });
    ASSERT_TRUE(boxClosed) << "the box showed and its key closed it";
    ASSERT_TRUE(RunProgramLoopUntil([&] { return amount->SkinData()->MouseOver; })) << "the edit is under the pointer";
    EXPECT_EQ(amount->Value(), 12.5L);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, way.name), 0);
    screen_test::MovePointerAway();
    form.reset();
  }
}

}  // namespace
