// Screen faults the long random session found, each kept as a small fixture read from the
// display (the X11 driver, tools/x11-test): after the user's or the program's action the window
// equals a full repaint of it.
#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "imaging/view/layer.h"
#include "tests/support/screen_capture.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/win.h"

namespace {

// A view followed by a navigator paints itself at once as it updates, to tell the navigator
// what it shows; the canvas handler of that paint replaces the picture. The update that
// replacement made asks for a repaint showing the new picture, which the paint that ran the
// handler must not take back as done: the window would keep what that paint drew before the
// handler changed the view (in the long run, a removed layer's band).
TEST(SessionFoundScreenFaults, APaintHandlerThatReplacesThePictureIsShownWhenTheViewUpdatesItsNavigator) {
  if (!screen_test::OnScreen()) GTEST_SKIP() << "needs the X11 driver (tools/x11-test)";
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(40, 40, 420, 240);
  auto* view = new imaging::TImageView(form);
  view->SetParent(form);
  view->SetBounds(0, 0, 240, 200);
  auto* navigator = new imaging::TImageView(form);
  navigator->SetParent(form);
  navigator->SetBounds(250, 0, 120, 100);
  form->Show();
  view->GetIEBitmap()->Allocate(120, 90, imaging::ie24RGB);
  view->GetIEBitmap()->Fill(0x808080);
  // A band of another layer, current, over the picture.
  const int32_t band = view->AddLayer();
  view->GetLayer(band)->Bitmap()->Allocate(30, 90, imaging::ie24RGB);
  view->GetLayer(band)->Bitmap()->Fill(0x2040C0);
  view->GetLayer(band)->PosX = 40;
  view->SetNavigator(navigator, 0);
  view->Update();
  screen_test::WaitUntilDrawnOnDisplay();

  int calls = 0;
  view->OnDrawCanvas = [&](vcl::TObject*, vcl::TCanvas*, vcl::TRect) {
    if (calls++ != 0) return;
    view->GetIEBitmap()->Allocate(48, 36, imaging::ie24RGB);
    view->GetIEBitmap()->Fill(0x3080C0);
    view->Update();
  };
  view->RemoveLayer(band);
  view->OnDrawCanvas = nullptr;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(screen_test::PixelsAFullRepaintChanges(form->Handle(), "replaced-in-a-paint-as-the-view-updates-its-navigator"),
            0);
  delete form;
}

}  // namespace
