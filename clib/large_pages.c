/*
 * Passes fresh blocks to madvise: one call asks for large pages over the whole 2 MiB pages inside
 * a block, the other maps every small page the block touches, each reporting what the system
 * accepted.
 */
#include "clib/large_pages.h"

#include <stdint.h>
#include <sys/mman.h>

/* Older headers lack it; older kernels refuse it, which the caller is told. */
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

enum { kLargePageBytes = 2 << 20, kPageBytes = 4096 };

size_t clib_advise_large_pages(void *block, size_t size) {
  const uintptr_t first = (uintptr_t)block, end = first + size;
  /* Rounds inward: a 10 MiB block at 0x1F0000 ends at 0xBF0000, giving 0x200000 to 0xA00000. */
  const uintptr_t from = (first + kLargePageBytes - 1) & ~(uintptr_t)(kLargePageBytes - 1);
  const uintptr_t to = end & ~(uintptr_t)(kLargePageBytes - 1);
  if (!block || size < CLIB_LARGE_PAGE_BLOCK_BYTES || end < first || to <= from) return 0;
  return madvise((void *)from, to - from, MADV_HUGEPAGE) == 0 ? (size_t)(to - from) : 0;
}

int clib_map_for_writing(void *block, size_t size) {
  /* madvise needs a page-aligned start, so the start is rounded down to its 4096-byte page. */
  const uintptr_t first = (uintptr_t)block & ~(uintptr_t)(kPageBytes - 1);
  const uintptr_t end = (uintptr_t)block + size;
  if (!block || size == 0 || end < first) return 0;
  return madvise((void *)first, end - first, MADV_POPULATE_WRITE) == 0;
}
