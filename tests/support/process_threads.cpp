/*
 * Counts this process's threads by walking a snapshot of the system's threads and keeping those
 * whose owner is the current process.
 */
#include "tests/support/process_threads.h"

#include "vcl/runtime/win.h"

// After the platform's own headers.
#include <tlhelp32.h>

namespace test_support {

int32_t ThreadsOfThisProcess() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  // Thread32First needs dwSize set; otherwise the walk yields nothing.
  entry.dwSize = sizeof entry;
  int32_t count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

}  // namespace test_support
