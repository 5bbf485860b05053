// The PNG row filters undone: each row's bytes are rebuilt from the bytes to their left and
// above. The common pixel sizes (three and four bytes) are rebuilt a pixel at a time, all of a
// pixel's bytes at once: a photograph's rows are unfiltered as fast as they are inflated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace formats {

// Reverses filter `filter` (0 to 4) of one row in place: `row` without its filter byte, `size`
// bytes, `previous` the row above already unfiltered (zeros for a pass's first row), `bpp` the
// bytes per pixel (at least 1). False for an unknown filter, the row then left as it was.
bool UnfilterPNGRow(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t bpp);

// The same for 8-bit red, green, blue (`bpp` 3) or with alpha (4), and the row also written to
// `swapped` (`size` bytes) with each pixel's red and blue exchanged: the bitmap's order, made
// in the same pass over the row.
bool UnfilterPNGRowSwapped(uint8_t filter, uint8_t* row, const uint8_t* previous, size_t size, size_t bpp,
                           uint8_t* swapped);

}  // namespace formats
