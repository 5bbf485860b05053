/*
 * Reads and resets the process's peak resident memory through Linux's /proc files; when they
 * cannot be opened, the reset does nothing and the peak reads 0.
 */
#include "tests/support/peak_memory.h"

#include <cstdio>
#include <cstring>

namespace test_files {

void ResetPeakMemory() {
  // Writing 5 to clear_refs starts the peak over (Linux).
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

uint64_t PeakMemoryBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  uint64_t kilobytes = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) {
      std::sscanf(line + 6, "%llu", reinterpret_cast<unsigned long long*>(&kilobytes));
      break;
    }
  std::fclose(f);
  // VmHWM is in kilobytes: "VmHWM: 2048 kB" gives 2097152.
  return kilobytes * 1024;
}

}  // namespace test_files
