#include "imaging/io/crc32.h"

#include <array>

namespace imaging {

namespace {

const std::array<uint32_t, 256>& CRC32Table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i;
      for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
      t[i] = r;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t CRC32(uint32_t crc, const uint8_t* bytes, size_t count) {
  const std::array<uint32_t, 256>& table = CRC32Table();
  crc = ~crc;
  for (size_t i = 0; i < count; ++i) crc = (crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF];
  return ~crc;
}

}  // namespace imaging
