#include "tests/support/session_fault_writer.h"

#include <dlfcn.h>

#include <cstdio>

#include "vcl/runtime/win.h"

namespace session {

namespace {

// Where the run is, for the handler, which cannot take the session's strings.
volatile uint64_t g_faultSeed = 0;
volatile int64_t g_faultStep = 0;
const char* volatile g_faultAction = "start";

LONG CALLBACK WriteFirstChanceFault(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION &&
      code != EXCEPTION_INT_DIVIDE_BY_ZERO && code != EXCEPTION_STACK_OVERFLOW && code != EXCEPTION_PRIV_INSTRUCTION)
    return EXCEPTION_CONTINUE_SEARCH;
  // The platform passes a fault it cannot handle on to its own handlers, which may fault again:
  // the first few are what tell.
  static int written = 0;
  if (++written > 3) return EXCEPTION_CONTINUE_SEARCH;
  void* place = info->ExceptionRecord->ExceptionAddress;
  Dl_info module{};
  const bool named = dladdr(place, &module) != 0 && module.dli_fname;
  std::fprintf(stderr, "session: fault %08lx at %p (%s+%#lx%s%s): seed %llu step %lld (%s)\n",
               static_cast<unsigned long>(code), place, named ? module.dli_fname : "?",
               named ? static_cast<unsigned long>(static_cast<char*>(place) - static_cast<char*>(module.dli_fbase)) : 0ul,
               named && module.dli_sname ? " " : "", named && module.dli_sname ? module.dli_sname : "",
               static_cast<unsigned long long>(g_faultSeed), static_cast<long long>(g_faultStep), g_faultAction);
  std::fflush(stderr);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

TFaultWriter::TFaultWriter(uint64_t seed) {
  g_faultSeed = seed;
  handler_ = AddVectoredExceptionHandler(1, WriteFirstChanceFault);
}

TFaultWriter::~TFaultWriter() { RemoveVectoredExceptionHandler(handler_); }

void TFaultWriter::Enter(int64_t step, const char* action) {
  g_faultStep = step;
  g_faultAction = action;
}

}  // namespace session
