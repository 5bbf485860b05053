#pragma once

#include <cstddef>

#include "bitmap/engine/colour32.h"

namespace bitmap {

// A picture this large (in bytes) no longer fits the processors' caches: a pass that writes all
// of it and reads none of it back soon gains by writing past the cache (StreamPixelRun), which
// spares the memory the reading of each destination line before it is written.
constexpr size_t kStreamedPictureBytes = size_t(32) << 20;

// Copies count pixels from src to dst like memcpy, writing the destination's whole 64-byte
// lines past the cache. The writes are ordered with other threads' reads only after
// EndStreamedRuns on the writing thread.
void StreamPixelRun(TColor32* dst, const TColor32* src, size_t count);
void EndStreamedRuns();

}  // namespace bitmap
