// The process's peak resident memory, for tests that bound what an input may cost: reset the
// peak, run the step, read the peak again. A probe of memory, not of time.
#pragma once

#include <cstdint>

namespace test_files {

// Starts a new peak at the memory in use now.
void ResetPeakMemory();
// The most resident memory since the last reset, in bytes (0 where the system does not say).
uint64_t PeakMemoryBytes();

}  // namespace test_files
