#include "formats/png/png_crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

// Against the system's routine, both ways (the processor's, where it has carry-less
// multiplication, and the tables'): every length up to past a few folds of 64 bytes and some
// long ones, at every alignment within 16 bytes, from checks already carried, on noise and on
// bytes that are all ones.
TEST(PNGCRC32, GivesTheSystemsCheck) {
  std::vector<uint8_t> noise(70000 + 16), ones(noise.size(), 0xFF);
  uint32_t state = 3;
  for (uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (size_t size : {size_t{511}, size_t{512}, size_t{513}, size_t{4095}, size_t{65536}, size_t{70000}})
    sizes.push_back(size);
  for (const std::vector<uint8_t>* bytes : {&noise, &ones})
    for (size_t size : sizes)
      for (size_t offset = 0; offset < 16; ++offset)
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u}) {
          SCOPED_TRACE(testing::Message() << size << " bytes at offset " << offset << " from " << start);
          const uint8_t* data = bytes->data() + offset;
          const uint32_t expected = static_cast<uint32_t>(crc32(start, data, static_cast<uInt>(size)));
          ASSERT_EQ(expected, formats::PNGCRC32(start, data, size));
          ASSERT_EQ(expected, formats::PNGCRC32ByTables(start, data, size));
        }
}
