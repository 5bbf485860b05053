/*
 * Sets the derived form's own show, close-query and destroy handlers in its constructor, each
 * counting into the static calls record, and publishes DerivedFormShow so form data can name it.
 */
#include "tests/app/derived_main_form.h"

#include "vcl/classes/typeinfo.h"

namespace app_test {

VCL_PUBLISHED(TDerivedMainForm, p) { p.Method("DerivedFormShow", &TDerivedMainForm::DerivedFormShow); }

TDerivedMainForm::TDerivedMainForm(vcl::TComponent* owner) : app::TForm1(owner) {
  OnShow = [](vcl::TObject*) { ++calls.ownShows; };
  OnCloseQuery = [](vcl::TObject*, bool&) { ++calls.ownCloseQueries; };
  OnDestroy = [](vcl::TObject*) { ++calls.ownDestroys; };
}

TDerivedMainForm::~TDerivedMainForm() = default;

void TDerivedMainForm::DerivedFormShow(vcl::TObject*) { ++calls.publishedShows; }

}  // namespace app_test
