/*
 * Measures how many pages of a memory range are resident, using mincore, whose byte for each page
 * has its low bit set when that page is in memory. ResidentShare counts every page the block
 * touches; ResidentWholePageBytes counts only whole pages, through a fixed stack buffer.
 */
#include "tests/support/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace test_files {

double ResidentShare(const void* block, size_t bytes) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!block || bytes == 0 || pageSize <= 0) return -1;
  const uintptr_t page = uintptr_t(pageSize);
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) / page * page;
  // With 4096-byte pages, a 100-byte block at 5000 gives from 4096 and to 8192, which is one page.
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) / page * page;
  std::vector<unsigned char> resident((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return -1;
  size_t count = 0;
  for (unsigned char flags : resident) count += flags & 1;
  return double(count) / double(resident.size());
}

size_t ResidentWholePageBytes(uintptr_t from, uintptr_t to) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return 0;
  const uintptr_t page = uintptr_t(pageSize);
  // first rounds up and last rounds down: from 5000 to 20000 counts the pages at 8192 and 12288.
  const uintptr_t first = (from + page - 1) / page * page, last = to / page * page;
  size_t bytes = 0;
  unsigned char resident[256];
  for (uintptr_t at = first; at < last;) {
    const uintptr_t pages = std::min<uintptr_t>((last - at) / page, sizeof resident);
    // If mincore fails, the bytes counted so far are returned.
    if (mincore(reinterpret_cast<void*>(at), pages * page, resident) != 0) return bytes;
    for (uintptr_t k = 0; k < pages; ++k) bytes += (resident[k] & 1) ? page : 0;
    at += pages * page;
  }
  return bytes;
}

}  // namespace test_files
