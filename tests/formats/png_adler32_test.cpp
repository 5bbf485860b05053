#include "formats/png/png_adler32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

// Against the system's routine: every length up to a few blocks of 16 and past the reduction
// block, from checks already carried, on bytes of every value and on the largest (where the
// sums come nearest their bounds).
TEST(PNGAdler32, GivesTheSystemsCheck) {
  std::vector<uint8_t> noise(5552 * 3 + 40), most(noise.size(), 0xFF);
  uint32_t state = 5;
  for (uint8_t& b : noise) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  for (const std::vector<uint8_t>* bytes : {&noise, &most})
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}, size_t{5551},
                        size_t{5552}, size_t{5553}, size_t{5552 * 3 + 40}})
      for (uint32_t start : {1u, 0xFFF0FFF0u, 0x12345678u}) {
        SCOPED_TRACE(testing::Message() << size << " bytes from " << start);
        EXPECT_EQ(adler32(start, bytes->data(), static_cast<uInt>(size)),
                  formats::PNGAdler32(start, bytes->data(), size));
      }
}
