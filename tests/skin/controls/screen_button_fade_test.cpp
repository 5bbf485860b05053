// A skinned push button after the pointer clicks it and leaves, as the X display shows it under
// the X11 driver (skipped elsewhere): once its fades have run out, the button shows exactly what
// a full repaint of the form shows, to the last colour level, whether the click only pressed it
// or opened a modal dialog first.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "skin/controls/button.h"
#include "skin/engine/fade_timers.h"
#include "tests/skin/controls/skinned_form_fixture.h"
#include "tests/support/screen_capture.h"
#include "tests/support/screen_input.h"

using namespace skin;
using namespace controls_test;

namespace {

// Handles messages as the program's loop does, with its idle step that tells controls the
// mouse came or went, until done() holds or the milliseconds pass.
bool RunLoopUntil(const std::function<bool()>& done, int milliseconds) {
  return screen_test::PumpUntil(
      [&] {
        vcl::Application->DoMouseIdle();
        return done && done();
      },
      milliseconds);
}

bool Fading(vcl::TComponent* control) {
  for (int i = 0; i < control->ComponentCount(); ++i)
    if (auto* timer = dynamic_cast<TsFadeTimer*>(control->Components(i)); timer && timer->Enabled()) return true;
  return false;
}

class ScreenButtonFade : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
    screen_test::MovePointerAway();
    manager = LoadInternalSkin();
    ASSERT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
    form = std::make_unique<FormFromText>("", true);
    button = vcl::New<TsButton>(form->form.get());
    button->SetParent(form->form.get());
    button->SetCaption("Apply");
    button->SetBounds(30, 30, 140, 44);
    SetForegroundWindow(form->form->Handle());
    screen_test::WaitUntilShownInFront(form->form->Handle());
  }
  void TearDown() override {
    screen_test::MovePointerAway();
    form.reset();
    manager.reset();
  }

  POINT ButtonCentre() const {
    POINT p{button->Width() / 2, button->Height() / 2};
    ClientToScreen(button->Handle(), &p);
    return p;
  }

  std::unique_ptr<TsSkinManager> manager;
  std::unique_ptr<FormFromText> form;
  TsButton* button = nullptr;
};

TEST_F(ScreenButtonFade, AfterAClickTheButtonShowsWhatAFullRepaintShows) {
  struct Way {
    const char* name;
    bool modal;  // the click opens a modal dialog, which closes at once
  } const ways[] = {{"button-fade-clicked", false}, {"button-fade-after-a-modal-dialog", true}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    int clicks = 0;
    button->OnClick = [&](vcl::TObject*) {
      ++clicks;
      if (!way.modal) return;
      std::unique_ptr<vcl::TForm> dialog(new vcl::TForm(nullptr));
      dialog->SetBounds(300, 200, 240, 160);
      PostMessageA(dialog->Handle(), WM_CLOSE, 0, 0);
      dialog->ShowModal();
    };
    const POINT centre = ButtonCentre();
    SetCursorPos(centre.x, centre.y);
    ASSERT_TRUE(RunLoopUntil([&] { return vcl::Application->MouseControl() == button; }, 2000));
    screen_test::PressAndReleaseLeft();
    ASSERT_TRUE(RunLoopUntil([&] { return clicks == 1; }, 2000));
    screen_test::MovePointerAway();
    ASSERT_TRUE(RunLoopUntil([&] { return vcl::Application->MouseControl() != button && !Fading(button); }, 3000));
    EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->form->Handle(), way.name), 0);
  }
  button->OnClick = nullptr;
}

}  // namespace
