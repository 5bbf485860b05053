// Program start-up: once the memory for a whole start is known to be there, the application
// object, the libraries' start-up (app/library_startup.h), the main form from its form data, and
// the message loop until that form closes.
#include "app/library_startup.h"
#include "app/main_form.h"
#include "app/start_up_memory.h"
#include "vcl/controls/application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace vcl;
  try {
    app::RequireStartUpMemory();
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
