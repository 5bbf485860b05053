#include "formats/png/png_crc32.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <wmmintrin.h>
#define PNG_CRC_FOLDING 1
#else
#define PNG_CRC_FOLDING 0
#endif

namespace formats {

namespace {

// The CRC register after each byte value alone (table 0), and after it and 1 to 7 more zero
// bytes (tables 1 to 7), for eight bytes at a time.
constexpr auto kPNGCRCTables = [] {
  std::array<std::array<uint32_t, 256>, 8> tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (size_t t = 1; t < 8; ++t)
    for (uint32_t i = 0; i < 256; ++i) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  return tables;
}();

inline uint32_t LittleEndianPNGWord(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The register carried over the bytes (no inversions).
uint32_t CarryPNGCRC(uint32_t c, const uint8_t* data, size_t size) {
  const auto& t = kPNGCRCTables;
  for (; size >= 8; data += 8, size -= 8) {
    const uint32_t low = LittleEndianPNGWord(data) ^ c, high = LittleEndianPNGWord(data + 4);
    c = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^ t[3][high & 0xFF] ^
        t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
  }
  for (; size > 0; ++data, --size) c = t[0][(c ^ *data) & 0xFF] ^ (c >> 8);
  return c;
}

#if PNG_CRC_FOLDING
bool ProcessorHasPNGCRCFolding() {
  __builtin_cpu_init();  // may run before the library's own start-up has
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

const bool kPNGCRCFolds = ProcessorHasPNGCRCFolding();

// 128 bits of the message moved on by the distance whose constants `k` holds (their low half
// for the low 64 bits, their high half for the high 64), to be added to the bits there.
__attribute__((target("pclmul,sse2"))) inline __m128i FoldPNGCRC(__m128i bits, __m128i k) {
  return _mm_xor_si128(_mm_clmulepi64_si128(bits, k, 0x00), _mm_clmulepi64_si128(bits, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) inline __m128i LoadPNGCRCBlock(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// At least 64 bytes: four lanes of 16 bytes folded 64 bytes on at a time, then into one lane
// folded 16 bytes on at a time; what is left of the lane and the bytes after it take the
// tables. Each constant is x to a power modulo the polynomial, bit-reversed and doubled as the
// reversed bit order asks: x^544 and x^480 for 512 bits on, x^160 and x^96 for 128.
__attribute__((target("pclmul,sse2"))) uint32_t CarryPNGCRCByFolding(uint32_t c, const uint8_t* data, size_t size) {
  const __m128i by64 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
  const __m128i by16 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
  __m128i x0 = _mm_xor_si128(LoadPNGCRCBlock(data), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x1 = LoadPNGCRCBlock(data + 16), x2 = LoadPNGCRCBlock(data + 32), x3 = LoadPNGCRCBlock(data + 48);
  data += 64;
  size -= 64;
  for (; size >= 64; data += 64, size -= 64) {
    x0 = _mm_xor_si128(FoldPNGCRC(x0, by64), LoadPNGCRCBlock(data));
    x1 = _mm_xor_si128(FoldPNGCRC(x1, by64), LoadPNGCRCBlock(data + 16));
    x2 = _mm_xor_si128(FoldPNGCRC(x2, by64), LoadPNGCRCBlock(data + 32));
    x3 = _mm_xor_si128(FoldPNGCRC(x3, by64), LoadPNGCRCBlock(data + 48));
  }
  __m128i lane = _mm_xor_si128(FoldPNGCRC(x0, by16), x1);
  lane = _mm_xor_si128(FoldPNGCRC(lane, by16), x2);
  lane = _mm_xor_si128(FoldPNGCRC(lane, by16), x3);
  for (; size >= 16; data += 16, size -= 16) lane = _mm_xor_si128(FoldPNGCRC(lane, by16), LoadPNGCRCBlock(data));
  alignas(16) uint8_t rest[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(rest), lane);
  return CarryPNGCRC(CarryPNGCRC(0, rest, 16), data, size);
}
#endif

}  // namespace

uint32_t PNGCRC32ByTables(uint32_t crc, const uint8_t* data, size_t size) {
  return ~CarryPNGCRC(~crc, data, size);
}

uint32_t PNGCRC32(uint32_t crc, const uint8_t* data, size_t size) {
#if PNG_CRC_FOLDING
  if (size >= 64 && kPNGCRCFolds) return ~CarryPNGCRCByFolding(~crc, data, size);
#endif
  return PNGCRC32ByTables(crc, data, size);
}

}  // namespace formats
