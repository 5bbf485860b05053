#include "clib/large_pages.h"

#include <stdint.h>
#include <sys/mman.h>

enum { kLargePageBytes = 2 << 20 };

size_t clib_advise_large_pages(void *block, size_t size) {
  const uintptr_t first = (uintptr_t)block, end = first + size;
  const uintptr_t from = (first + kLargePageBytes - 1) & ~(uintptr_t)(kLargePageBytes - 1);
  const uintptr_t to = end & ~(uintptr_t)(kLargePageBytes - 1);
  if (!block || size < CLIB_LARGE_PAGE_BLOCK_BYTES || end < first || to <= from) return 0;
  return madvise((void *)from, to - from, MADV_HUGEPAGE) == 0 ? (size_t)(to - from) : 0;
}
