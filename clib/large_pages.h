/* Large pages for large pictures. The first write to each page of fresh memory costs the system
 * a fault; a 168 MB picture written once took over a second in faults alone on a virtual machine,
 * against a few tens of milliseconds in 2 MiB pages. */
#ifndef MERGEON_CLIB_LARGE_PAGES_H
#define MERGEON_CLIB_LARGE_PAGES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Blocks below this size keep the system's small pages: a large page of a small picture would be
 * memory it never uses. */
enum { CLIB_LARGE_PAGE_BLOCK_BYTES = 8 << 20 };

/* Asks the system to back the whole large pages inside a fresh block of `size` bytes with large
 * pages as they are first written, where it offers them. Returns the bytes so asked for: 0 for a
 * block under CLIB_LARGE_PAGE_BLOCK_BYTES, and where the system refuses. The block's contents and
 * its freeing are as before. */
size_t clib_advise_large_pages(void *block, size_t size);

/* Maps the pages of a fresh block for writing, as its first writes would, without changing what
 * it holds: other threads may write to the block meanwhile. Returns 1 when done, 0 where the
 * system cannot (the pages are then mapped by their first writes, as before). */
int clib_map_for_writing(void *block, size_t size);

#ifdef __cplusplus
}
#endif

#endif
