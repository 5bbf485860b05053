// The guarded heap: a test run's way to make any use of a freed object fault at once.
//
// Poisoning freed memory shows a use after free only when the poisoned bytes change what the
// code does; a freed object whose bytes are read quietly, or written, goes unseen. With the
// guarded heap on (MERGEON_GUARDED_HEAP=1 in the environment the process starts with), each
// object of a class that takes VCL_GUARDED_ALLOCATION lives on pages of its own, placed against
// their end with an inaccessible page after it; freeing it makes its pages inaccessible and
// they are never given again. A read or a write of a freed object (or past an object's end)
// then faults where it happens, and the process ends with a report of the block it touched.
// Off, the classes allocate from the ordinary heap: one test of a flag per allocation.
#pragma once

#include <cstddef>

namespace vcl {

// Whether this process allocates the guarded classes on guarded pages, read once from the
// environment (the C library's: the first objects are made before the platform is ready).
bool GuardedHeapOn();

// The allocation of a guarded class: guarded pages when the guarded heap is on (the ordinary
// heap when the pages reserved for it are used up), the ordinary heap when it is off.
void* AllocateGuardable(std::size_t size);
// Frees a block AllocateGuardable gave, from whichever heap it came.
void FreeGuardable(void* block) noexcept;
// Whether the address lies in the guarded pages (a live or a freed block, or a page between).
bool IsGuardedAddress(const void* address) noexcept;

// The exit code of a process the guarded heap ended: a read, write or execution in its pages
// outside a live block, a second free, or a free of an address no block starts at.
constexpr unsigned kGuardedHeapMisuseExitCode = 86;

}  // namespace vcl

// Gives the class, and every class derived from it, the guarded allocation. Placed in the
// class's public part; arrays and placement construction keep the ordinary heap.
#define VCL_GUARDED_ALLOCATION                                                          \
  static void* operator new(std::size_t size) { return ::vcl::AllocateGuardable(size); } \
  static void operator delete(void* block) noexcept { ::vcl::FreeGuardable(block); }
