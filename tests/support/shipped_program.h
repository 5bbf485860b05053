// The shipped program (app/mergeon.exe beside the test programs in the build folder) started in a
// process of its own, as ./run starts it, and its top-level windows as another process sees them.
// Ended by its own process id when the test is done with it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vcl/runtime/win.h"

namespace shipped_program {

// The program's launcher in the build folder; empty when the test program is not in one.
std::string ProgramLauncher();

// An object of the main form's data as the program is built with it: its name, class, the name
// of the object that holds it, and its properties given on one line (strings decoded, the rest as
// written). A caption continued over several lines is whole.
struct TFormObject {
  std::string name, cls, holder;
  std::map<std::string, std::string> values;
};

// The objects of the main form's data beside the program in the build folder, in the order the
// data gives them; empty when there is none.
std::vector<TFormObject> MainFormData();

class TShippedProgram {
 public:
  TShippedProgram() = default;
  TShippedProgram(const TShippedProgram&) = delete;
  TShippedProgram& operator=(const TShippedProgram&) = delete;
  ~TShippedProgram() { End(); }

  // Starts it and waits, handling the caller's messages, until its main form shows; false when it
  // ended or showed nothing within a minute.
  bool Start();
  HWND Main() const { return main_; }
  bool Running() const;
  // The visible top-level windows of the process other than its main form and its
  // application window: dialogs, questions, menus.
  std::vector<HWND> OtherWindows() const;
  // After a key or command meant to close `wnd`: waits until it goes (closing it, and answering
  // false, when it stays), then until the program's next window shows or its main form has the
  // keys again. A question after a file dialog comes before the keys are back: it is shown once
  // the program answers a message sent after the key.
  bool CloseAndAwaitNext(HWND wnd);
  // Asks it to close as its close box does; ended by its process id when it lives on.
  void End();

 private:
  int unixPid_ = 0;
  HWND main_ = nullptr;
  DWORD processId_ = 0;
};

}  // namespace shipped_program
