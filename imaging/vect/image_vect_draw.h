// What drawing the vector objects spends, for tests and benchmarks to read.
#pragma once

#include <cstdint>

namespace imaging {

// Bytes this thread has allocated for the compositing buffers (colours, coverage and the
// colours' alpha channel) of objects drawn through them, since it started.
uint64_t CompositeBufferBytes();

}  // namespace imaging
