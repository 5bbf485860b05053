#include "tests/support/resident_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace test_files {

double ResidentShare(const void* block, size_t bytes) {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (!block || bytes == 0 || pageSize <= 0) return -1;
  const uintptr_t page = uintptr_t(pageSize);
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes + page - 1) / page * page;
  std::vector<unsigned char> resident((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return -1;
  size_t count = 0;
  for (unsigned char flags : resident) count += flags & 1;
  return double(count) / double(resident.size());
}

}  // namespace test_files
