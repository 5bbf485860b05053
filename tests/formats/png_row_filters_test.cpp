#include "formats/png/png_row_filters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The filters as the format defines them, a byte at a time.
void UnfilterByTheDefinition(uint8_t filter, std::vector<uint8_t>& row, const std::vector<uint8_t>& previous,
                             size_t bpp) {
  for (size_t i = 0; i < row.size(); ++i) {
    const int left = i >= bpp ? row[i - bpp] : 0, up = previous[i], upperLeft = i >= bpp ? previous[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) / 2; break;
      case 4: {
        const int p = left + up - upperLeft;
        const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upperLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upperLeft;
        break;
      }
      default: break;
    }
    row[i] = static_cast<uint8_t>(row[i] + predicted);
  }
}

}  // namespace

// Every filter at every pixel size the format has, on rows of one pixel and more (the last
// pixel of a row is read apart from the others), with bytes that reach every branch of the
// Paeth choice: the same rows as the definition gives.
TEST(PNGRowFilters, GiveTheRowsTheDefinitionGives) {
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<uint8_t>(state >> 16);
  };
  for (size_t bpp : {1, 2, 3, 4, 6, 8})
    for (size_t pixels : {1, 2, 3, 5, 17, 64})
      for (uint8_t filter = 0; filter <= 4; ++filter) {
        SCOPED_TRACE(testing::Message() << "bpp " << bpp << ", pixels " << pixels << ", filter " << int(filter));
        const size_t size = bpp * pixels;
        std::vector<uint8_t> previous(size), row(size);
        // Small steps between neighbours as well as jumps: ties and near-ties in the predictor.
        for (size_t i = 0; i < size; ++i) {
          previous[i] = i % 3 ? static_cast<uint8_t>(next() & 7) : next();
          row[i] = i % 5 ? static_cast<uint8_t>(next() & 3) : next();
        }
        std::vector<uint8_t> expected = row;
        UnfilterByTheDefinition(filter, expected, previous, bpp);
        // One byte past the row that no filter may touch.
        std::vector<uint8_t> ours = row;
        ours.push_back(0xA5);
        ASSERT_TRUE(formats::UnfilterPNGRow(filter, ours.data(), previous.data(), size, bpp));
        EXPECT_EQ(0xA5, ours.back());
        ours.pop_back();
        EXPECT_EQ(expected, ours);
        if (bpp != 3 && bpp != 4) continue;
        // With the copy in the bitmap's order: red and blue exchanged in every pixel.
        std::vector<uint8_t> swappedExpected = expected;
        for (size_t i = 0; i < size; i += bpp) std::swap(swappedExpected[i], swappedExpected[i + 2]);
        std::vector<uint8_t> again = row, swapped(size + 1, 0x5A);
        ASSERT_TRUE(formats::UnfilterPNGRowSwapped(filter, again.data(), previous.data(), size, bpp, swapped.data()));
        EXPECT_EQ(0x5A, swapped.back());
        swapped.pop_back();
        EXPECT_EQ(expected, again);
        EXPECT_EQ(swappedExpected, swapped);
      }
}

TEST(PNGRowFilters, RefuseAnUnknownFilterAndLeaveTheRow) {
  std::vector<uint8_t> row = {1, 2, 3}, previous = {4, 5, 6};
  EXPECT_FALSE(formats::UnfilterPNGRow(5, row.data(), previous.data(), row.size(), 3));
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), row);
}
