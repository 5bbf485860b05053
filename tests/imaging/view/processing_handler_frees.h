// What a handler of a processing operation frees in the tables of handlers that free what
// reports to them: the processing object (its sender), or the form of the view that owns the
// object and its picture, in each way a program lets a window go.
#pragma once

#include <memory>

#include "vcl/controls/application.h"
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

// Frees the form as `free` says (one of the form's ways), with the view, its processing object
// and its picture: outright, or by Release or Close with caFree, the messages then processed
// in the handler as one that lets the user close the window does.
inline void FreeTheViewsForm(std::unique_ptr<vcl::TForm>& form, THandlerFrees free) {
  if (free == THandlerFrees::TheFormOutright) {
    form.reset();
    return;
  }
  vcl::TForm* shown = form.release();
  if (free == THandlerFrees::TheFormByRelease) {
    shown->Release();
  } else {
    shown->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
    shown->Close();
  }
  vcl::Application->ProcessMessages();
}

}  // namespace processing_handler_frees
