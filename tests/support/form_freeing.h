// The ways a handler lets a form go, for the tables of handlers that free a form: outright, by
// Release, or by Close with caFree, the messages then processed in the handler as one that lets
// the user close the window does.
#pragma once

#include "vcl/controls/application.h"
#include "vcl/controls/forms.h"

namespace form_freeing {

enum class TFormFreeing { Outright, Release, CloseWithCaFree };

inline void FreeForm(vcl::TForm* form, TFormFreeing how) {
  switch (how) {
    case TFormFreeing::Outright: delete form; break;
    case TFormFreeing::Release:
      form->Release();
      vcl::Application->ProcessMessages();
      break;
    case TFormFreeing::CloseWithCaFree:
      form->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
      form->Close();
      vcl::Application->ProcessMessages();
      break;
  }
}

}  // namespace form_freeing
