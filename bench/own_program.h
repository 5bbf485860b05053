// Rows measured in a new process of the benchmark itself (a first use, whose code, tables and
// memory are all new to the process) start the program again through the system's shell.
#pragma once

#include <algorithm>
#include <string>

#include "vcl/runtime/win.h"

namespace bench {

// This program's launcher as the system's shell names it. Started through the platform, the
// launcher would hand the program on to a process of its own and end at once, so that a wait
// on it would not wait for the run.
inline std::string ProgramForShell() {
  char program[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, program, MAX_PATH);
  std::string path(program);
  // The drive that maps the system's root.
  if (path.size() > 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace bench
