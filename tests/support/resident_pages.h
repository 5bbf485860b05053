// Which pages of a block the system holds in memory, read with mincore: for tests that a
// routine leaves fresh memory untouched (each first write to a page of it costs a fault).
#pragma once

#include <cstddef>
#include <cstdint>

namespace test_files {

// The share (0 .. 1) of the pages overlapping [block, block + bytes) that are in memory;
// -1 when the system cannot tell.
double ResidentShare(const void* block, size_t bytes);

// The bytes of the pages lying wholly inside [from, to) that are in memory; it takes nothing
// from the heap, so a walk of the heap may ask it.
size_t ResidentWholePageBytes(uintptr_t from, uintptr_t to);

}  // namespace test_files
