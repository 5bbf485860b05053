// The mouse on a skinned frame: title buttons act on a press and a release over them, a double
// click on the title maximises and restores, and in outline mode the form moves and sizes only
// when the button is released, within its constraints.
#include <gtest/gtest.h>

#include <string>

#include "skin/forms/title_animation.h"
#include "tests/skin/forms/provider_fixture.h"
#include "tests/support/program_pump.h"
#include "vcl/controls/application.h"

using namespace skin;
using namespace provider_test;

namespace {

class ProviderMouse : public ProviderTest {
 protected:
  // The screen point at the middle of a title button.
  POINT ButtonCentre(vcl::TForm* form, const TitleButtonData& button) {
    RECT window;
    GetWindowRect(form->Handle(), &window);
    return POINT{window.left + (button.Rect.left + button.Rect.right) / 2,
                 window.top + (button.Rect.top + button.Rect.bottom) / 2};
  }
  void NcMessage(vcl::TForm* form, UINT msg, int code, POINT screen) {
    SendMessageA(form->Handle(), msg, WPARAM(code), MAKELPARAM(screen.x, screen.y));
  }
  void ClientMessage(vcl::TForm* form, UINT msg, POINT screen) {
    ScreenToClient(form->Handle(), &screen);
    SendMessageA(form->Handle(), msg, 0, MAKELPARAM(screen.x, screen.y));
  }
  // Shows the form; its provider, the title buttons laid out where they show.
  TsSkinProvider* ShowWithButtonsLaidOut(vcl::TForm* form) {
    ShowForm(form);
    auto* provider = TsSkinProvider::FromForm(form);
    provider->LayoutTitleButtons();
    return provider;
  }
  void Click(vcl::TForm* form, int code, const TitleButtonData& button) {
    POINT p = ButtonCentre(form, button);
    NcMessage(form, WM_NCLBUTTONDOWN, code, p);
    NcMessage(form, WM_NCLBUTTONUP, code, p);
    ProcessMessages();
  }
};

TEST_F(ProviderMouse, TitleButtonsActOnPressAndRelease) {
  vcl::TForm* form = NewSkinnedForm(360, 260);
  TsSkinProvider* provider = ShowWithButtonsLaidOut(form);
  HWND wnd = form->Handle();

  Click(form, HTMAXBUTTON, provider->ButtonMax);
  EXPECT_TRUE(IsZoomed(wnd));
  provider->LayoutTitleButtons();
  Click(form, HTMAXBUTTON, provider->ButtonMax);
  EXPECT_FALSE(IsZoomed(wnd));

  provider->LayoutTitleButtons();
  Click(form, HTMINBUTTON, provider->ButtonMin);
  EXPECT_TRUE(IsIconic(wnd));
  ShowWindow(wnd, SW_RESTORE);
  ProcessMessages();

  // A release over the close button without a press on it does nothing.
  provider->LayoutTitleButtons();
  NcMessage(form, WM_NCLBUTTONUP, HTCLOSE, ButtonCentre(form, provider->ButtonClose));
  ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(wnd));
  // A press that leaves the button before the release does nothing either.
  NcMessage(form, WM_NCLBUTTONDOWN, HTCLOSE, ButtonCentre(form, provider->ButtonClose));
  EXPECT_EQ(provider->ButtonClose.State, 2);
  RECT window;
  GetWindowRect(wnd, &window);
  NcMessage(form, WM_NCLBUTTONUP, HTCAPTION, POINT{window.left + 60, window.top + 8});
  ProcessMessages();
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_EQ(provider->ButtonClose.State, 0);

  Click(form, HTCLOSE, provider->ButtonClose);
  EXPECT_FALSE(IsWindowVisible(wnd));
}

// A button left hot when the form went (the pointer over the minimise button as it was
// minimised) is plain again once the form is restored from outside, as a task bar's activation
// does it (the platform's SC_RESTORE, the pointer away): no button is hot then, and the next
// hit test finds none hot.
TEST_F(ProviderMouse, NoTitleButtonStaysHotAfterARestoreFromOutside) {
  vcl::TForm* form = NewSkinnedForm(360, 260);
  TsSkinProvider* provider = ShowWithButtonsLaidOut(form);
  HWND wnd = form->Handle();
  for (TitleButtonData* hot : {&provider->ButtonMin, &provider->ButtonMax, &provider->ButtonClose}) {
    const POINT centre = ButtonCentre(form, *hot);
    SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y));
    ASSERT_EQ(hot->State, 1);
    SendMessageA(wnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ProcessMessages();
    ASSERT_TRUE(IsIconic(wnd));
    SendMessageA(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
    ProcessMessages();
    ASSERT_FALSE(IsIconic(wnd));
    EXPECT_EQ(provider->ButtonMin.State, 0);
    EXPECT_EQ(provider->ButtonMax.State, 0);
    EXPECT_EQ(provider->ButtonClose.State, 0);
    provider->LayoutTitleButtons();
  }
}

// A title button of the program's own whose press or release handler frees the button, frees
// the form outright, or closes it with caFree or Release: the press or the release ends there,
// nothing of the freed button or form is read, and a form that remains takes the next press.
TEST_F(ProviderMouse, ATitleButtonHandlerThatFreesTheButtonOrItsFormEndsThePress) {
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
      vcl::TForm* form = NewSelfFreeingForm(360, 260, freed);
      auto* provider = TsSkinProvider::FromForm(form);
      TsTitleButton* button = provider->TitleButtons()->Add();
      button->SetName("Pin");
      ShowForm(form);
      provider->LayoutTitleButtons();
      ASSERT_FALSE(IsRectEmpty(&button->Data.Rect)) << "the button has no place on the title";
      const HWND wnd = form->Handle();
      const POINT at = ButtonCentre(form, button->Data);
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
      NcMessage(form, WM_NCLBUTTONDOWN, skin::kHitUserButton, at);
      if (IsWindow(wnd)) NcMessage(form, WM_NCLBUTTONUP, skin::kHitUserButton, at);
      ProcessMessages();
      EXPECT_EQ(calls, 1);
      if (row.edit == Edit::FreeButton) {
        EXPECT_EQ(provider->TitleButtons()->Count(), 0);
        EXPECT_FALSE(freed);
        // The form goes on: its title paints, and a press on it is taken.
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
        NcMessage(form, WM_NCLBUTTONDOWN, skin::kHitUserButton, at);
        NcMessage(form, WM_NCLBUTTONUP, skin::kHitUserButton, at);
        ProcessMessages();
        form->Close();
      }
      EXPECT_TRUE(freed || program_pump::PumpUntil([&] { return freed; }, 3000));
      EXPECT_FALSE(IsWindow(wnd));
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(ProviderMouse, DisabledMaximiseCannotBePressed) {
  vcl::TForm* form = NewSkinnedForm(360, 260, vcl::bsSingle);
  form->SetBorderIcons(vcl::TBorderIcons{vcl::biSystemMenu, vcl::biMinimize, vcl::biMaximize});
  ShowForm(form);
  auto* provider = TsSkinProvider::FromForm(form);
  form->SetBorderIcons(vcl::TBorderIcons{vcl::biSystemMenu, vcl::biMinimize});
  provider->SetPressedItem(HTMAXBUTTON);
  EXPECT_NE(provider->ButtonMax.State, 2);
  EXPECT_EQ(provider->CurrentTitleItem(), 0);
}

TEST_F(ProviderMouse, DoubleClickOnTheTitleMaximisesAndRestores) {
  vcl::TForm* form = NewSkinnedForm(360, 260);
  ShowForm(form);
  RECT window;
  GetWindowRect(form->Handle(), &window);
  POINT caption{window.left + 120, window.top + 10};
  NcMessage(form, WM_NCLBUTTONDBLCLK, HTCAPTION, caption);
  ProcessMessages();
  EXPECT_TRUE(IsZoomed(form->Handle()));
  NcMessage(form, WM_NCLBUTTONDBLCLK, HTCAPTION, caption);
  ProcessMessages();
  EXPECT_FALSE(IsZoomed(form->Handle()));
  // Double clicks elsewhere on the frame are swallowed.
  NcMessage(form, WM_NCLBUTTONDBLCLK, HTBOTTOM, POINT{window.left + 100, window.bottom - 1});
  ProcessMessages();
  EXPECT_FALSE(IsZoomed(form->Handle()));
}

TEST_F(ProviderMouse, OutlineDragMovesAndSizesOnRelease) {
  vcl::TForm* form = NewSkinnedForm(300, 220);
  form->Constraints()->SetMinWidth(250);
  ShowForm(form);
  auto* provider = TsSkinProvider::FromForm(form);
  provider->SetResizeMode(rmBorder);
  RECT start;
  GetWindowRect(form->Handle(), &start);

  // Sizing by the right edge: the form keeps its size until the release.
  POINT edge{start.right - 1, start.top + 100};
  NcMessage(form, WM_NCLBUTTONDOWN, HTRIGHT, edge);
  EXPECT_TRUE(provider->OutlineDragRunning());
  ClientMessage(form, WM_MOUSEMOVE, POINT{edge.x + 30, edge.y});
  RECT during;
  GetWindowRect(form->Handle(), &during);
  EXPECT_EQ(during.right, start.right);
  ClientMessage(form, WM_LBUTTONUP, POINT{edge.x + 30, edge.y});
  EXPECT_FALSE(provider->OutlineDragRunning());
  EXPECT_EQ(form->Width(), 330);

  // Released without moving: unchanged.
  GetWindowRect(form->Handle(), &start);
  edge = POINT{start.right - 1, start.top + 100};
  NcMessage(form, WM_NCLBUTTONDOWN, HTRIGHT, edge);
  ClientMessage(form, WM_LBUTTONUP, edge);
  EXPECT_EQ(form->Width(), 330);

  // The outline stops at the minimum width.
  NcMessage(form, WM_NCLBUTTONDOWN, HTRIGHT, edge);
  ClientMessage(form, WM_MOUSEMOVE, POINT{edge.x - 200, edge.y});
  ClientMessage(form, WM_LBUTTONUP, POINT{edge.x - 200, edge.y});
  EXPECT_EQ(form->Width(), 250);

  // Moving by the title.
  GetWindowRect(form->Handle(), &start);
  POINT title{start.left + 100, start.top + 8};
  NcMessage(form, WM_NCLBUTTONDOWN, HTCAPTION, title);
  ClientMessage(form, WM_MOUSEMOVE, POINT{title.x + 25, title.y + 15});
  ClientMessage(form, WM_LBUTTONUP, POINT{title.x + 25, title.y + 15});
  RECT moved;
  GetWindowRect(form->Handle(), &moved);
  EXPECT_EQ(moved.left, start.left + 25);
  EXPECT_EQ(moved.top, start.top + 15);
  EXPECT_EQ(moved.right - moved.left, start.right - start.left);
}

TEST_F(ProviderMouse, FreeingTheProviderDuringADragReleasesTheMouse) {
  vcl::TForm* form = NewSkinnedForm(300, 220);
  ShowForm(form);
  auto* provider = TsSkinProvider::FromForm(form);
  provider->SetResizeMode(rmBorder);
  RECT r;
  GetWindowRect(form->Handle(), &r);
  NcMessage(form, WM_NCLBUTTONDOWN, HTCAPTION, POINT{r.left + 100, r.top + 8});
  ASSERT_TRUE(provider->OutlineDragRunning());
  delete provider;
  ClientMessage(form, WM_MOUSEMOVE, POINT{r.left + 140, r.top + 20});
  ClientMessage(form, WM_LBUTTONUP, POINT{r.left + 140, r.top + 20});
  RECT after;
  GetWindowRect(form->Handle(), &after);
  EXPECT_EQ(after.left, r.left);
}

}  // namespace

namespace {

TEST_F(ProviderMouse, UserTitleButtonsAnswerTheirEventsAndShowTheirHint) {
  vcl::TForm* form = NewSkinnedForm(360, 260);
  auto* provider = TsSkinProvider::FromForm(form);
  TsTitleButton* pin = provider->TitleButtons()->Add();
  pin->SetHint("Keep on top");
  TsTitleButton* off = provider->TitleButtons()->Add();
  off->SetEnabled(false);
  int downs = 0, ups = 0;
  pin->OnMouseDown = [&](vcl::TObject* sender, vcl::TMouseButton, vcl::TShiftState, int, int) {
    EXPECT_EQ(sender, pin);
    ++downs;
  };
  pin->OnMouseUp = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { ++ups; };
  ShowForm(form);
  provider->LayoutTitleButtons();
  ASSERT_FALSE(IsRectEmpty(&pin->Data.Rect));
  // Laid out left of the system buttons, in collection order from the right.
  EXPECT_LT(pin->Data.Rect.right, provider->ButtonMin.Rect.left);
  EXPECT_LT(off->Data.Rect.right, pin->Data.Rect.left);

  POINT centre = ButtonCentre(form, pin->Data);
  EXPECT_EQ(SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), kHitUserButton + 0);
  ASSERT_NE(pin->HintWnd, nullptr);
  EXPECT_TRUE(IsWindowVisible(pin->HintWnd->Handle()));
  // A disabled user button answers as the title behind it.
  POINT offCentre = ButtonCentre(form, off->Data);
  EXPECT_NE(SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(offCentre.x, offCentre.y)), kHitUserButton + 1);
  EXPECT_EQ(pin->HintWnd, nullptr) << "leaving the button hides its hint";

  NcMessage(form, WM_NCLBUTTONDOWN, kHitUserButton, centre);
  NcMessage(form, WM_NCLBUTTONUP, kHitUserButton, centre);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

}  // namespace

namespace {

TEST_F(ProviderMouse, FormFreedByItsCloseButton) {
  bool freed = false;
  vcl::TForm* form = NewSelfFreeingForm(300, 200, freed);
  ShowForm(form);
  auto* provider = TsSkinProvider::FromForm(form);
  provider->LayoutTitleButtons();
  HWND wnd = form->Handle();
  Click(form, HTCLOSE, provider->ButtonClose);
  for (int i = 0; i < 20 && !freed; ++i) ProcessMessages();
  EXPECT_TRUE(freed);
  EXPECT_FALSE(IsWindow(wnd));
}

TEST_F(ProviderMouse, FormFreedWhileAMessagePassesThroughTheProvider) {
  vcl::TForm* form = NewSkinnedForm(300, 200);
  forms.back().release();
  forms.pop_back();
  delete TsSkinProvider::FromForm(form);
  // A link below the provider frees the whole form while the provider passes a message on.
  vcl::TWindowProcLink below = form->WindowProc.Install([form](vcl::TMessage& m, const vcl::TWindowProcNext& next) {
    if (m.Msg == WM_USER + 9) {
      delete form;
      return;
    }
    next(m);
  });
  vcl::New<TsSkinProvider>(form);
  ShowForm(form);
  HWND wnd = form->Handle();
  SendMessageA(wnd, WM_USER + 9, 0, 0);
  EXPECT_FALSE(IsWindow(wnd));
  ProcessMessages();
}

}  // namespace

namespace {

// With popups not skinned, the system menu of a click on the title icon waits for a possible
// second click on a timer; the double click closes the form and the menu never comes.
TEST_F(ProviderMouse, DoubleClickOnTheIconClosesWithoutTheMenu) {
  bool skinnedPopups = manager->SkinnedPopups();
  manager->SetSkinnedPopups(false);
  vcl::TForm* form = NewSkinnedForm(300, 200);
  ShowForm(form);
  auto* provider = TsSkinProvider::FromForm(form);
  HWND wnd = form->Handle();
  RECT window, icon = provider->TitleIconRect();
  GetWindowRect(wnd, &window);
  POINT p{window.left + (icon.left + icon.right) / 2, window.top + (icon.top + icon.bottom) / 2};
  EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTSYSMENU);
  NcMessage(form, WM_NCLBUTTONDOWN, HTSYSMENU, p);
  NcMessage(form, WM_NCLBUTTONDBLCLK, HTSYSMENU, p);
  EXPECT_FALSE(IsWindowVisible(wnd));
  // The waiting menu's timer is gone.
  EXPECT_FALSE(KillTimer(wnd, kSystemMenuTimer));
  manager->SetSkinnedPopups(skinnedPopups);
}

}  // namespace

namespace {

// Where glowing is allowed, a hot title button of a form without an extended border fades in
// over the form's own frame, at the button's place.
TEST_F(ProviderMouse, HotButtonFadesInOverTheFormsFrame) {
  if (!manager->GetAllowGlowing()) GTEST_SKIP() << "no layered windows";
  vcl::TForm* form = NewSkinnedForm(360, 260);
  ShowForm(form);
  auto* provider = TsSkinProvider::FromForm(form);
  ASSERT_FALSE(provider->HasExtBorder());
  provider->LayoutTitleButtons();
  POINT p = ButtonCentre(form, provider->ButtonMin);
  EXPECT_EQ(SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTMINBUTTON);
  TacSBAnimation* fade = provider->ButtonMin.Timer;
  ASSERT_NE(fade, nullptr);
  ASSERT_NE(fade->GlowWindow, nullptr);
  RECT window, glow;
  GetWindowRect(form->Handle(), &window);
  GetWindowRect(fade->GlowWindow->Handle(), &glow);
  EXPECT_EQ(glow.left, window.left + provider->ButtonMin.Rect.left);
  EXPECT_EQ(glow.top, window.top + provider->ButtonMin.Rect.top);
  EXPECT_EQ(GetWindow(form->Handle(), GW_HWNDPREV), fade->GlowWindow->Handle()) << "just above the form";
  // Leaving the frame fades it out.
  SendMessageA(form->Handle(), WM_NCMOUSELEAVE, 0, 0);
  EXPECT_EQ(fade->State, 0);
  EXPECT_TRUE(fade->Enabled());
}

}  // namespace

namespace {

// Switching the skin off takes the title's buttons with it: no hint of a hot user button stays
// on the screen, no fade keeps running over a frame the platform paints now, and no title item
// stays hot.
TEST_F(ProviderMouse, RemovingTheSkinLeavesNoHintFadeOrHotTitleItem) {
  struct Row {
    const char* name;
    bool userButton;  // else the close button
  } const rows[] = {{"user button with a hint", true}, {"close button fading in", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.userButton && !manager->GetAllowGlowing()) continue;  // no fades without layered windows
    vcl::TForm* form = NewSkinnedForm(360, 260);
    auto* provider = TsSkinProvider::FromForm(form);
    TsTitleButton* pin = provider->TitleButtons()->Add();
    pin->SetHint("Title button hint");
    ShowForm(form);
    provider->LayoutTitleButtons();
    const POINT hot = ButtonCentre(form, row.userButton ? pin->Data : provider->ButtonClose);
    const LRESULT code = SendMessageA(form->Handle(), WM_NCHITTEST, 0, MAKELPARAM(hot.x, hot.y));
    ASSERT_EQ(code, row.userButton ? LRESULT(kHitUserButton) : LRESULT(HTCLOSE));
    ASSERT_EQ(provider->CurrentTitleItem(), code);
    HWND hint = nullptr;
    if (row.userButton) {
      ASSERT_NE(pin->HintWnd, nullptr);
      hint = pin->HintWnd->Handle();
      EXPECT_TRUE(IsWindowVisible(hint));
    } else {
      ASSERT_NE(provider->ButtonClose.Timer, nullptr);
      EXPECT_TRUE(provider->ButtonClose.Timer->Enabled());
    }

    manager->SetActive(false);
    ProcessMessages();
    EXPECT_EQ(pin->HintWnd, nullptr);
    if (hint) {
      EXPECT_FALSE(IsWindow(hint)) << "the hint window is gone";
    }
    EXPECT_EQ(provider->CurrentTitleItem(), 0);
    EXPECT_EQ(provider->ButtonClose.Timer, nullptr);
    EXPECT_EQ(pin->Data.Timer, nullptr);
    manager->SetActive(true);
    ProcessMessages();
    ASSERT_TRUE(manager->SkinData()->Active);
  }
}

}  // namespace
