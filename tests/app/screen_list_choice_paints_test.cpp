// A choice made by clicks in a combo box's list costs the program what the same choice by keys
// costs, and the list's own showing and hiding: under the X11 driver (skipped elsewhere), with
// the program started as WinMain starts it and the input given on the display (xdotool), the
// paints of every window but the list and its box (the box's face and its edit show the list
// opening and closing) are the same by either way, each window's count of them named when not.
// The picture's view among them: the box worked either way keeps the keys, and the view is not
// painted for it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/main_form.h"
#include "tests/app/combo_box_on_screen.h"
#include "tests/app/main_form_fixture.h"
#include "tests/app/thread_paint_counter.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

// Handles messages until none came for a while longer than any of the skin's animation steps.
void RunUntilQuiet() {
  do {
    vcl::Application->ProcessMessages();
  } while (MsgWaitForMultipleObjects(0, nullptr, FALSE, 300, QS_ALLINPUT) != WAIT_TIMEOUT);
}

class ScreenListChoicePaints : public ScreenMainFormTest {
 protected:
  void SetUp() override {
    ScreenMainFormTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto base = MakePicture(320, 240, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); });
    const auto overlay = MakePicture(320, 240, [](int x, int y) { return 0xFF000000u | uint32_t(x ^ y) << 16; });
    form->LoadOverlay(PictureFile("overlay.bmp", *overlay));
    form->LoadBase(PictureFile("base.bmp", *base));
    form->OverlayEditBtnClick(form->OverlayEditBtn);
    RunUntilQuiet();
    paints = std::make_unique<TThreadPaintCounter>(
        std::vector<UINT>{WM_PAINT, WM_NCPAINT, WM_ERASEBKGND, WM_PRINT, WM_PRINTCLIENT});
  }
  void TearDown() override {
    paints.reset();
    ScreenMainFormTest::TearDown();
  }

  // The paints of one choice, started with the focus where a user's last action left it.
  std::map<HWND, int> Count(const std::function<void()>& choose) {
    RunUntilQuiet();
    paints->Start();
    choose();
    RunUntilQuiet();
    paints->SetCounting(false);
    return paints->ByWindow();
  }

  // Whether the keys are on the box or its edit.
  static bool HoldsKeys(skin::TsComboBox* combo) {
    const HWND focus = GetFocus();
    return focus && (focus == combo->Handle() || IsChild(combo->Handle(), focus));
  }

  // A window named for a message: its control's name, or its class.
  static std::string NameOf(HWND wnd) {
    if (vcl::TControl* control = vcl::FindControl(wnd); control && !control->Name().empty()) return control->Name();
    char name[64] = {};
    GetClassNameA(wnd, name, sizeof name);
    return name;
  }

  std::unique_ptr<TThreadPaintCounter> paints;
};

TEST_F(ScreenListChoicePaints, AChoiceByClicksPaintsWhatTheSameChoiceByKeysPaintsButTheList) {
  skin::TsComboBox* combo = form->BlendComboBox;
  ASSERT_TRUE(combo->HandleAllocated() && IsWindowVisible(combo->Handle()));
  const COMBOBOXINFO info = PartsOf(combo);
  ASSERT_NE(info.hwndList, nullptr);

  // By keys: the box has the focus (a click or Tab gave it) and Down chooses the next mode; the
  // box keeps the keys for the next one.
  // The form is unmanaged: a change of the focus inside it is what makes the platform give it the
  // display's focus. The one made while the form was shown was often lost (the display's focus
  // stayed on the root) while the box kept the focus, so setting it again changed nothing; moved
  // through the picture to the box, the focus reaches the display far more often.
  form->ImageView1->SetFocus();
  combo->SetFocus();
  // The keys are the display's: typed before its focus reaches the form's window they go
  // elsewhere and choose nothing.
  ASSERT_TRUE(display_input::WaitForKeyboardFocus(form->Handle(), 5000));
  const int keysFrom = combo->ItemIndex();
  const auto byKeys = Count([] { display_input::PressKey("Down"); });
  ASSERT_EQ(combo->ItemIndex(), keysFrom + 1);
  ASSERT_TRUE(HoldsKeys(combo)) << "the keys went from the box";

  // By clicks, from the box that has the focus: the arrow opens the list, a click on the item
  // after the chosen one chooses it, and the box keeps the focus.
  const int clicksFrom = combo->ItemIndex();
  const auto byClicks = Count([&] {
    display_input::ClickAt(ArrowOf(combo));
    RunUntilQuiet();
    ASSERT_TRUE(IsWindowVisible(info.hwndList)) << "the list did not open";
    const POINT at = ItemOf(info.hwndList, clicksFrom + 1);
    display_input::ClickAt(at);
  });
  ASSERT_EQ(combo->ItemIndex(), clicksFrom + 1);
  ASSERT_FALSE(IsWindowVisible(info.hwndList));
  ASSERT_TRUE(HoldsKeys(combo)) << "the keys went from the box";

  std::ostringstream differing;
  std::map<HWND, std::pair<int, int>> both;
  for (const auto& [wnd, n] : byKeys) both[wnd].first = n;
  for (const auto& [wnd, n] : byClicks) both[wnd].second = n;
  for (const auto& [wnd, n] : both) {
    if (wnd == info.hwndList || wnd == combo->Handle() || wnd == info.hwndItem || n.first == n.second) continue;
    differing << " " << NameOf(wnd) << " " << n.first << " by keys, " << n.second << " by clicks;";
  }
  EXPECT_EQ(differing.str(), "") << "windows painted otherwise by clicks than by keys";
}

// Choices by clicks made again and again: the box stretches itself for its list's height once
// (the platform keeps it), its face is painted once as the list opens (the platform's repaints
// of the pressed and released button show nothing new), and the display shows what a full
// repaint shows with the list open and after the choices.
TEST_F(ScreenListChoicePaints, ChoicesByClicksRepeatedStretchNothingAndShowWhatARepaintShows) {
  skin::TsComboBox* combo = form->BlendComboBox;
  const COMBOBOXINFO info = PartsOf(combo);
  ASSERT_NE(info.hwndList, nullptr);
  auto open = [&] {
    display_input::ClickAt(ArrowOf(combo));
    RunUntilQuiet();
  };
  auto chooseNext = [&] {
    const int next = combo->ItemIndex() + 1;
    const POINT at = ItemOf(info.hwndList, next);
    display_input::ClickAt(at);
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int from = combo->ItemIndex();
    const uint64_t stretches = vcl::TCustomComboBox::DropDownStretches;
    uint64_t openingFacePaints = 0;
    Count([&] {
      // The pointer rests on the arrow first, the box's hover look shown: what is counted is the
      // click's (a loaded machine may paint the hover look between the pointer's move and the
      // press when both come at once).
      display_input::MovePointerTo(ArrowOf(combo));
      RunUntilQuiet();
      const uint64_t facePaints = skin::TsCustomComboBox::FacePaints;
      open();
      openingFacePaints = skin::TsCustomComboBox::FacePaints - facePaints;
      if (!IsWindowVisible(info.hwndList)) {
        ADD_FAILURE() << "the list did not open";
        return;
      }
      if (round == 2) {
        paints->SetCounting(false);
        EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(info.hwndList, "blend-list-open"), 0);
        // The box's button (its edit's caret blinks): as the box painted it, and painted again.
        RECT button = info.rcButton;
        MapWindowPoints(combo->Handle(), nullptr, reinterpret_cast<POINT*>(&button), 2);
        const screen_test::Capture shown = screen_test::CaptureDisplay(button);
        RedrawWindow(combo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        screen_test::WaitUntilQueueHandled();
        const screen_test::Capture repainted = screen_test::CaptureDisplay(button);
        screen_test::SaveCapture(shown, "blend-button-open-shown");
        screen_test::SaveCapture(repainted, "blend-button-open-repainted");
        EXPECT_EQ(screen_test::DifferingPixels(shown, repainted), 0);
        paints->SetCounting(true);
      }
      chooseNext();
    });
    ASSERT_EQ(combo->ItemIndex(), from + 1);
    ASSERT_FALSE(IsWindowVisible(info.hwndList));
    if (round > 0) {
      EXPECT_EQ(vcl::TCustomComboBox::DropDownStretches - stretches, 0u);
    }
    EXPECT_EQ(openingFacePaints, 1u);
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "blend-after-choices"), 0);
}

// The click that chooses an item closes the list and the box keeps the keys. The box is
// painted once: the platform repaints its button as the list hides, after the list's notice of
// the click and before the close-up, and that paint showed the face as it was; the pointer left
// on an item below the box is off it, and the notice of its leaving comes later with nothing
// new to show. The box's changes meanwhile (the close-up and the selection, told by the platform
// and by the class library) ask the window server for its repaint twice,
// which the platform answers with one paint; the list's notice of the click and the pointer's
// leaving no longer ask.
TEST_F(ScreenListChoicePaints, AChoiceByClicksPaintsTheClosedBoxOnce) {
  skin::TsComboBox* combo = form->BlendComboBox;
  const COMBOBOXINFO info = PartsOf(combo);
  ASSERT_NE(info.hwndList, nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    display_input::ClickAt(ArrowOf(combo));
    RunUntilQuiet();
    ASSERT_TRUE(IsWindowVisible(info.hwndList)) << "the list did not open";
    const int next = combo->ItemIndex() + 1;
    const POINT at = ItemOf(info.hwndList, next);
    const uint64_t facePaints = skin::TsCustomComboBox::FacePaints;
    const uint64_t repaints = skin::TsCustomComboBox::RepaintRequests;
    display_input::ClickAt(at);
    RunUntilQuiet();
    ASSERT_EQ(combo->ItemIndex(), next);
    ASSERT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(skin::TsCustomComboBox::FacePaints - facePaints, 1u);
    EXPECT_EQ(skin::TsCustomComboBox::RepaintRequests - repaints, 2u);
  }
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "blend-after-choice"), 0);
}

// The list dropped and closed without a choice, by a second click on the arrow (the pointer stays
// on the box) and by Escape after the pointer moved off the box: the window shows what a full
// repaint shows each time, the box's hover look among it.
TEST_F(ScreenListChoicePaints, AListDroppedAndClosedWithoutAChoiceShowsWhatARepaintShows) {
  skin::TsComboBox* combo = form->BlendComboBox;
  const COMBOBOXINFO info = PartsOf(combo);
  ASSERT_NE(info.hwndList, nullptr);
  RECT box{};
  GetWindowRect(combo->Handle(), &box);
  const POINT arrow = ArrowOf(combo);
  const int chosen = combo->ItemIndex();
  struct Close {
    const char* name;
    std::function<void()> close;
  };
  const Close closes[] = {
      {"closed-by-the-arrow", [&] { display_input::ClickAt(arrow); }},
      {"closed-by-escape",
       [&] {
         display_input::MovePointerTo({box.left - 40, box.bottom + 60});
         RunUntilQuiet();
         display_input::PressKey("Escape");
       }},
  };
  for (const Close& close : closes) {
    SCOPED_TRACE(close.name);
    display_input::ClickAt(arrow);
    RunUntilQuiet();
    ASSERT_TRUE(IsWindowVisible(info.hwndList)) << "the list did not open";
    close.close();
    RunUntilQuiet();
    ASSERT_FALSE(IsWindowVisible(info.hwndList));
    EXPECT_EQ(combo->ItemIndex(), chosen);
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), std::string("blend-") + close.name), 0);
  }
}

}  // namespace
