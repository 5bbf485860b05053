// The CRC-32 of PNG chunks, Matroska's checksum elements and many more (polynomial 0xEDB88320,
// reflected, started and ended inverted), carried over spans read one after another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// `crc` (0 for none yet) carried on over `count` bytes at `bytes`.
uint32_t CRC32(uint32_t crc, const uint8_t* bytes, size_t count);

}  // namespace imaging
