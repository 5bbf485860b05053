// Faults the long random session found, each kept as a small fixture of its own that needs no
// display: a handler freed the form inside a call that then went on with the freed component.
#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"
#include "vcl/runtime/win.h"

namespace {

// An image view whose OnResize frees its form, as code sizes the view or as its scroll bars
// come out or go (each resizes its client): the call ends there, and nothing of the freed view
// is fitted, scrolled or laid out afterwards.
TEST(SessionFoundFaults, AnImageViewWhoseResizeHandlerFreesTheFormEndsTheCall) {
  const struct {
    const char* name;
    void (*resize)(imaging::TImageView* view);
  } rows[] = {
      {"sized by code", [](imaging::TImageView* view) { view->SetBounds(0, 0, 140, 90); }},
      {"zoomed in until its bars come out", [](imaging::TImageView* view) { view->SetZoom(800); }},
      {"its bars taken away", [](imaging::TImageView* view) { view->SetScrollBars(vcl::ssNone); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto* form = new vcl::TForm(nullptr);
    form->SetBounds(40, 40, 300, 200);
    auto* view = new imaging::TImageView(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 100, 80);
    form->Show();
    view->GetIEBitmap()->Allocate(60, 40, imaging::ie24RGB);
    view->Update();
    if (row.resize != rows[1].resize) view->SetZoom(400);  // the bars out, to be taken away
    vcl::Application->ProcessMessages();
    const HWND formWnd = form->Handle();
    int calls = 0;
    view->OnResize = [&](vcl::TObject*) {
      if (calls++ == 0) delete form;
    };
    row.resize(view);
    vcl::Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsWindow(formWnd));
    if (IsWindow(formWnd)) delete form;
  }
}

}  // namespace
