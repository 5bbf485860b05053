// A look at the marker segments a JPEG picture opens with, up to the start of its coded data:
// a motion-JPEG video stores a picture a frame, and where one's tables are broken the
// platform's parser and decoder give a picture fewer, every frame after it read as the next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Whether `data` (the first `size` bytes of a picture; `whole` when that is all of it) opens
// with the start marker and segments of a known form and length, each table within its
// segment, up to a start of scan. A picture whose segments run past bytes that are not all of
// it is not judged: true.
bool JpegHeadersFit(const uint8_t* data, size_t size, bool whole);

}  // namespace imaging
