// The Adler-32 check of the image data's zlib stream, 16 bytes at a time where the processor
// has vector registers (the system's routine takes them a byte at a time).
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

// `adler` (1 for none yet) carried on over `size` bytes at `data`.
uint32_t PNGAdler32(uint32_t adler, const uint8_t* data, size_t size);

}  // namespace formats
