#pragma once

#include <cstddef>

namespace vcl {

// Copies bytes from src to dst (which must not overlap) like memcpy, writing the destination's
// whole 64-byte lines past the processor's caches: a pass that writes a picture larger than the
// caches and reads none of it back soon spares the memory the reading of each line before it is
// written. The writes are ordered with other threads' reads only after EndStreamedCopies on the
// writing thread.
void StreamedCopy(void* dst, const void* src, size_t bytes);
void EndStreamedCopies();

}  // namespace vcl
