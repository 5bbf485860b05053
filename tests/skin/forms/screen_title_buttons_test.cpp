// Title buttons under real input on the screen: a click on the close button closes the form
// however short it is (a press and release at once, as a touch pad tap or automation gives it)
// or long.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "skin/forms/skin_provider.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/display_input.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace skin;
using namespace provider_test;

namespace {

class ScreenTitleButtons : public ProviderTest {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    GetCursorPos(&savedCursor_);
    ProviderTest::SetUp();
  }
  // The clicks leave the pointer on the close button's place, where the next test's form
  // would find a hot title button: it goes back where it was.
  void TearDown() override {
    ProviderTest::TearDown();
    if (screen_test::OnScreen()) SetCursorPos(savedCursor_.x, savedCursor_.y);
  }

 private:
  POINT savedCursor_{};
};

// How the click reaches the program: through the platform's input queue, or as events of the X
// display itself (press and release in one go, as a tap gives them).
enum ClickWay { kPlatformInput, kDisplayEvents };

// The middle of a skinned form's close button on the screen.
POINT CloseButtonCentre(vcl::TForm* form) {
  auto* provider = TsSkinProvider::FromForm(form);
  provider->LayoutTitleButtons();
  const RECT close = provider->ButtonClose.Rect;
  RECT window{};
  GetWindowRect(form->Handle(), &window);
  return {window.left + (close.left + close.right) / 2, window.top + (close.top + close.bottom) / 2};
}

TEST_F(ScreenTitleButtons, CloseButtonClosesOnQuickAndHeldClicks) {
  const bool display = display_input::Available();
  for (ClickWay way : {kPlatformInput, kDisplayEvents})
  for (int holdMs : {0, 200}) {
    if (way == kDisplayEvents && !display) continue;
    SCOPED_TRACE(std::to_string(int(way)) + ", held " + std::to_string(holdMs) + " ms");
    vcl::TForm* form = NewSkinnedForm(360, 240);
    bool closed = false;
    form->OnClose = [&closed](vcl::TObject*, vcl::TCloseAction& action) {
      closed = true;
      action = vcl::caHide;
    };
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    screen_test::WaitUntilShownInFront(form->Handle());
    const auto [x, y] = CloseButtonCentre(form);
    if (way == kPlatformInput) {
      SetCursorPos(x, y);
      screen_test::WaitUntilQueueHandled();
      if (holdMs) {
        screen_test::SendMouseInput(MOUSEEVENTF_LEFTDOWN);
        // The row's press lasts this long: how long the button is held is the case.
        screen_test::Pump(holdMs);
        screen_test::SendMouseInput(MOUSEEVENTF_LEFTUP);
      } else {
        screen_test::PressAndReleaseLeft();
      }
    } else {
      display_input::MovePointerTo({x, y});
      screen_test::WaitUntilQueueHandled();
      if (holdMs) {
        display_input::PressLeft();
        // The row's press lasts this long: how long the button is held is the case.
        screen_test::Pump(holdMs);
        display_input::ReleaseLeft();
      } else {
        // Not a click, which holds the button down a few milliseconds.
        display_input::PressAndRelease();
      }
    }
    EXPECT_TRUE(screen_test::PumpUntil([&] { return closed; }, 2000));
    forms.clear();
    screen_test::WaitUntilQueueHandled();
  }
}

// A click on the close button sent the moment a new form appears, before it has handled
// anything of its showing (its activation, its first paints, the pointer's arrival): the form
// closes, every time.
TEST_F(ScreenTitleButtons, CloseButtonClosesOnAClickTheMomentTheFormAppears) {
  const bool display = display_input::Available();
  for (ClickWay way : {kPlatformInput, kDisplayEvents})
  for (int round = 0; round < 12; ++round) {
    if (way == kDisplayEvents && !display) continue;
    SCOPED_TRACE(std::to_string(int(way)) + ", round " + std::to_string(round));
    vcl::TForm* form = NewSkinnedForm(360, 240);
    bool closed = false;
    form->OnClose = [&closed](vcl::TObject*, vcl::TCloseAction& action) {
      closed = true;
      action = vcl::caHide;
    };
    const auto [x, y] = CloseButtonCentre(form);
    // The pointer waits where the button will be, as a user's does for a window about to open.
    if (way == kPlatformInput)
      SetCursorPos(x, y);
    else
      display_input::MovePointerTo({x, y});
    form->Show();
    if (way == kPlatformInput)
      screen_test::PressAndReleaseLeft();
    else
      display_input::PressAndRelease();
    EXPECT_TRUE(screen_test::PumpUntil([&] { return closed; }, 2000));
    forms.clear();
    screen_test::MovePointerAway();
    screen_test::WaitUntilQueueHandled();
  }
}

// A title button of the program's own, clicked by the display's own pointer, whose OnMouseDown
// or OnMouseUp frees the button, frees the form outright, or closes it with caFree or Release:
// the click ends there, and a form that remains shows what a full repaint shows.
TEST_F(ScreenTitleButtons, AClickWhoseHandlerFreesTheButtonOrTheFormEndsThere) {
  if (!display_input::Available()) GTEST_SKIP() << "needs the display's own input (xdotool)";
  enum class In { MouseDown, MouseUp };
  enum class Edit { FreeButton, FreeForm, CloseWithCaFree, Release };
  const struct {
    const char* name;
    Edit edit;
  } rows[] = {
      {"frees the button", Edit::FreeButton},
      {"frees the form outright", Edit::FreeForm},
      {"closes the form with caFree", Edit::CloseWithCaFree},
      {"releases the form", Edit::Release},
  };
  for (In in : {In::MouseDown, In::MouseUp}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(in == In::MouseDown ? "OnMouseDown " : "OnMouseUp ") + row.name);
      bool freed = false;
      vcl::TForm* form = NewSelfFreeingForm(360, 240, freed);
      auto* provider = TsSkinProvider::FromForm(form);
      TsTitleButton* button = provider->TitleButtons()->Add();
      button->SetName("Pin");
      ShowForm(form);
      SetForegroundWindow(form->Handle());
      screen_test::WaitUntilShownInFront(form->Handle());
      provider->LayoutTitleButtons();
      const RECT place = button->Data.Rect;
      ASSERT_FALSE(IsRectEmpty(&place)) << "the button has no place on the title";
      RECT window{};
      GetWindowRect(form->Handle(), &window);
      const POINT at{window.left + (place.left + place.right) / 2, window.top + (place.top + place.bottom) / 2};
      const HWND wnd = form->Handle();
      int calls = 0;
      auto edit = [&] {
        if (calls++ > 0) return;
        switch (row.edit) {
          case Edit::FreeButton: delete button; break;
          case Edit::FreeForm: delete form; break;
          case Edit::CloseWithCaFree: form->Close(); break;
          case Edit::Release: form->Release(); break;
        }
      };
      if (in == In::MouseDown)
        button->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { edit(); };
      else
        button->OnMouseUp = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { edit(); };
      display_input::ClickAt(at);
      EXPECT_TRUE(screen_test::PumpUntil([&] { return calls > 0; }, 2000));
      screen_test::WaitUntilQueueHandled();
      EXPECT_EQ(calls, 1);
      if (row.edit == Edit::FreeButton) {
        EXPECT_FALSE(freed);
        EXPECT_EQ(provider->TitleButtons()->Count(), 0);
        screen_test::MovePointerAway();
        EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd), 0);
        form->Close();
      }
      EXPECT_TRUE(screen_test::PumpUntil([&] { return freed; }, 2000));
      EXPECT_FALSE(IsWindow(wnd));
      screen_test::MovePointerAway();
      screen_test::WaitUntilQueueHandled();
    }
  }
}

// The middle of a skinned form's minimise button on the screen, where the form is now (it moves
// when minimised).
POINT MinimiseButtonCentre(vcl::TForm* form) {
  auto* provider = TsSkinProvider::FromForm(form);
  provider->LayoutTitleButtons();
  const RECT min = provider->ButtonMin.Rect;
  RECT window{};
  GetWindowRect(form->Handle(), &window);
  return {window.left + (min.left + min.right) / 2, window.top + (min.top + min.bottom) / 2};
}

// A maximised skinned form minimised and restored, by its title buttons (the minimise button of
// a form that is not the program's main form restores it while minimised) and by the keys of
// its system menu: once restored, the display shows what a full repaint shows, every glyph of
// the title buttons in its normal look.
TEST_F(ScreenTitleButtons, MinimiseAndRestoreOfAMaximisedFormShowWhatARepaintShows) {
  struct Way {
    const char* name;
    std::function<void(vcl::TForm*)> minimise, restore;
  } const ways[] = {
      {"title-buttons-minimise-restore-by-the-buttons",
       [](vcl::TForm* form) { screen_test::ClickAt(MinimiseButtonCentre(form), 150, 0); },
       [](vcl::TForm* form) { screen_test::ClickAt(MinimiseButtonCentre(form), 150, 0); }},
      {"title-buttons-minimise-restore-by-keys",
       [](vcl::TForm*) {
         screen_test::RunStepsInTurn({[] { screen_test::TypeChord({VK_MENU, VK_SPACE}, 0); },
                                      [] { screen_test::TypeChord({'N'}, 0); }},
                                     300);
       },
       [](vcl::TForm*) {
         screen_test::RunStepsInTurn({[] { screen_test::TypeChord({VK_MENU, VK_SPACE}, 0); },
                                      [] { screen_test::TypeChord({'R'}, 0); }},
                                     300);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    vcl::TForm* form = NewSkinnedForm(360, 240);
    ShowForm(form);
    SetForegroundWindow(form->Handle());
    form->SetWindowState(vcl::wsMaximized);
    screen_test::WaitUntilShownInFront(form->Handle());
    HWND wnd = form->Handle();
    ASSERT_TRUE(IsZoomed(wnd));
    way.minimise(form);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return IsIconic(wnd) != FALSE; }, 3000));
    screen_test::WaitUntilQueueHandled();
    way.restore(form);
    ASSERT_TRUE(screen_test::PumpUntil([&] { return !IsIconic(wnd) && IsZoomed(wnd); }, 3000));
    screen_test::MovePointerAway();
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(wnd, way.name), 0);
    forms.clear();
    screen_test::WaitUntilQueueHandled();
  }
}

}  // namespace
