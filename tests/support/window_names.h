// A window's class and caption as the tests name windows they find: in the program's own
// process, where the window answers at once (a window of another process is asked with a
// bound, as the keyboard walk does).
#pragma once

#include <string>

#include "vcl/runtime/win.h"

namespace window_names {

inline std::string ClassOf(HWND wnd) {
  char name[128] = {};
  GetClassNameA(wnd, name, sizeof name);
  return name;
}

inline std::string TextOf(HWND wnd) {
  char text[256] = {};
  GetWindowTextA(wnd, text, sizeof text);
  return text;
}

}  // namespace window_names
