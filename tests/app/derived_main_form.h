// A class derived from the main form with form data of its own, as visual inheritance makes one:
// the form's own show, close-query and destroy handlers are set in its constructor, before either
// level of form data is read, and a published show handler is there for a later read to name.
#pragma once

#include "app/main_form.h"

namespace app_test {

// How often each of the form's own handlers ran; kept outside the form, to be read once it is gone.
struct TDerivedMainFormCalls {
  int ownShows = 0;
  int ownCloseQueries = 0;
  int ownDestroys = 0;
  int publishedShows = 0;
};

class TDerivedMainForm : public app::TForm1 {
  VCL_CLASS(TDerivedMainForm, app::TForm1)
  explicit TDerivedMainForm(vcl::TComponent* owner);
  ~TDerivedMainForm() override;

  void DerivedFormShow(vcl::TObject* sender);

  static inline TDerivedMainFormCalls calls;
};

}  // namespace app_test
