/*
 * Reads the kernel's transparent huge page setting and the process's own smaps listing to tell
 * whether large pages are on and whether the mapping holding an address is marked eligible for
 * them.
 */
#include "tests/support/large_page_memory.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace test_files {

bool SystemOffersLargePages() {
  FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!f) return false;
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The mode in use is the bracketed one, so only "[never]" means off; a missing or unreadable
  // file also counts as off.
  return read && std::strstr(line, "[never]") == nullptr;
}

bool InLargePageMemory(const void* address) {
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return false;
  const auto at = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false, eligible = false;
  while (std::fgets(line, sizeof line, f)) {
    uintptr_t from = 0, to = 0;
    // A mapping's first line: "from-to perms ..."; its fields follow, one a line.
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
      // Fields belong to the mapping whose first line came before them, so once the holding
      // mapping's fields end nothing later can change the answer.
      if (inside) break;
      inside = from <= at && at < to;
      continue;
    }
    int flag = 0;
    if (inside && std::sscanf(line, "THPeligible: %d", &flag) == 1) eligible = flag == 1;
  }
  std::fclose(f);
  return eligible;
}

}  // namespace test_files
