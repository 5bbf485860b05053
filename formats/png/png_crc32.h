// The CRC-32 of PNG chunks, the same check as the system's routine gives: 64 bytes at a time by
// carry-less multiplication where the processor has it, eight bytes at a time from tables
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

// `crc` (0 for none yet) carried on over `size` bytes at `data`.
uint32_t PNGCRC32(uint32_t crc, const uint8_t* data, size_t size);

// The same by the tables alone, whatever the processor has.
uint32_t PNGCRC32ByTables(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace formats
