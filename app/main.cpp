// Program start-up: the application object, the libraries' start-up (app/library_startup.h),
// the main form from its form data, and the message loop until that form closes.
#include "app/library_startup.h"
#include "app/main_form.h"
#include "vcl/controls/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace vcl;
  try {
    Application->Initialize();
    app::StartLibraries();
    Application->SetTitle("Mergeon");
    app::TForm1* mainForm = nullptr;
    Application->CreateForm(mainForm);
    Application->Run();
    app::StopLibraries();
  } catch (...) {
    Application->HandleException(Application);
    DoneApplication();
    return 1;
  }
  DoneApplication();
  return 0;
}
