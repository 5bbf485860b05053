#include "imaging/io/crc32.h"

#include <array>

namespace imaging {

namespace {

// Eight tables: the first for one byte, table k for a byte followed by k zero bytes, so that
// eight bytes are taken a step (a whole Matroska file is checked at its open).
using TCRC32Tables = std::array<std::array<uint32_t, 256>, 8>;

const TCRC32Tables& CRC32Tables() {
  static const TCRC32Tables tables = [] {
    TCRC32Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i;
      for (int k = 0; k < 8; ++k) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
      t[0][i] = r;
    }
    for (size_t k = 1; k < t.size(); ++k)
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
  }();
  return tables;
}

uint32_t LittleEndianWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

uint32_t CRC32(uint32_t crc, const uint8_t* bytes, size_t count) {
  const TCRC32Tables& t = CRC32Tables();
  crc = ~crc;
  for (; count >= 8; bytes += 8, count -= 8) {
    const uint32_t low = LittleEndianWord(bytes) ^ crc, high = LittleEndianWord(bytes + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; count > 0; ++bytes, --count) crc = (crc >> 8) ^ t[0][(crc ^ *bytes) & 0xFF];
  return ~crc;
}

}  // namespace imaging
