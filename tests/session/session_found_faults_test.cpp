// Faults the long random session found, each kept as a small fixture of its own that needs no
// display: a handler freed the form inside a call that then went on with the freed component.
#include <gtest/gtest.h>

#include "imaging/view/image_view.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/win.h"

namespace {

// An image view sized by code whose OnResize frees its form: the sizing ends there, and the
// freed view's picture is not fitted to the new size.
TEST(SessionFoundFaults, AnImageViewWhoseResizeHandlerFreesTheFormEndsTheSizing) {
  auto* form = new vcl::TForm(nullptr);
  form->SetBounds(40, 40, 300, 200);
  auto* view = new imaging::TImageView(form);
  view->SetParent(form);
  view->SetBounds(0, 0, 100, 80);
  form->Show();
  vcl::Application->ProcessMessages();
  const HWND formWnd = form->Handle();
  int calls = 0;
  view->OnResize = [&](vcl::TObject*) {
    if (calls++ == 0) delete form;
  };
  view->SetBounds(0, 0, 140, 90);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(IsWindow(formWnd));
}

}  // namespace
