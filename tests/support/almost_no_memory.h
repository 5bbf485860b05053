// Runs `work` with the process's address space limited to a few megabytes above what it has
// mapped, and the C library's free memory had beforehand a megabyte at a time (what earlier
// tests left in its heap would otherwise hold the buffers): the allocations `work` makes beyond
// its small ones then fail for want of memory, each run alike.
#pragma once

#include <sys/resource.h>

#include <cstdlib>
#include <vector>

#include "clib/process_memory.h"
#include "vcl/runtime/scope_exit.h"

namespace test_memory {

template <class Work>
void WithAlmostNoMemory(Work work) {
  rlimit own{};
  if (getrlimit(RLIMIT_AS, &own) != 0) return work();
  clib_memory_limits limits{};
  clib_read_memory_limits(&limits, nullptr);
  rlimit tight = own;
  tight.rlim_cur = limits.address_space_used + (4u << 20);
  if (setrlimit(RLIMIT_AS, &tight) != 0) return work();
  vcl::TScopeExit restored([&] { setrlimit(RLIMIT_AS, &own); });
  std::vector<void*> had;
  had.reserve(size_t(1) << 16);
  while (had.size() < had.capacity())
    if (void* block = std::malloc(size_t(1) << 20))
      had.push_back(block);
    else
      break;
  // A few megabytes for the small allocations and the message.
  for (int k = 0; k < 4 && !had.empty(); ++k) {
    std::free(had.back());
    had.pop_back();
  }
  vcl::TScopeExit given([&] {
    for (void* block : had) std::free(block);
  });
  work();
}

}  // namespace test_memory
