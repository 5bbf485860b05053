// What a handler of a processing operation frees in the tables of handlers that free what
// reports to them: the processing object (its sender), or the form of the view that owns the
// object and its picture, in each way a program lets a window go.
#pragma once

#include <memory>

#include "tests/support/form_freeing.h"
#include "vcl/controls/forms.h"

namespace processing_handler_frees {

enum class THandlerFrees { TheObject, TheFormOutright, TheFormByRelease, TheFormByCloseWithCaFree };

inline const char* NameOf(THandlerFrees free) {
  switch (free) {
    case THandlerFrees::TheObject: return "the processing object";
    case THandlerFrees::TheFormOutright: return "the view's form outright";
    case THandlerFrees::TheFormByRelease: return "the view's form by Release";
    case THandlerFrees::TheFormByCloseWithCaFree: return "the view's form by Close with caFree";
  }
  return "";
}

// Lets the view's form go in the way `free` names (one of the form's), and with it the view, its
// processing object and its picture.
inline void FreeTheViewsForm(std::unique_ptr<vcl::TForm>& form, THandlerFrees free) {
  using form_freeing::TFormFreeing;
  form_freeing::FreeForm(form.release(), free == THandlerFrees::TheFormOutright    ? TFormFreeing::Outright
                                         : free == THandlerFrees::TheFormByRelease ? TFormFreeing::Release
                                                                                   : TFormFreeing::CloseWithCaFree);
}

}  // namespace processing_handler_frees
