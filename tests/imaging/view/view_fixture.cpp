/*
 * Builds the shown form with its one image view for the view tests, frees the view or its form as
 * an editing handler would, and gives the current layer a filled image.
 */
#include "tests/imaging/view/view_fixture.h"

#include "imaging/model/ie_bitmap.h"
#include "vcl/controls/application.h"

using namespace vcl;

namespace view_fixture {

void Pump() { Application->ProcessMessages(); }

imaging::TImageView* ViewWindow::MakeView(const std::string& extra) {
  // The dynamic_cast leaves view null if the shown control is not a TImageView.
  view = dynamic_cast<imaging::TImageView*>(ShowForm(TRect{40, 40, 340, 290}, "TImageView", "View", 200, 150, extra));
  return view;
}

void ViewWindow::FreeTheViewOrItsForm(bool freeTheForm) {
  if (freeTheForm)
    form.reset();
  else
    delete view;
  // Reset in both branches, so a test can check view == nullptr after a handler has freed it.
  view = nullptr;
}

void ViewWindow::SetImage(int32_t w, int32_t h, double value) {
  view->GetIEBitmap()->Allocate(w, h, imaging::ie24RGB);
  view->GetIEBitmap()->Fill(value);
  view->Update();
}

}  // namespace view_fixture
