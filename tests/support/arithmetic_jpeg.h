// Arithmetic-coded JPEG files for reader tests, written through the JPEG bridge (neither
// library's own writer codes arithmetically), and frame headers made to lie about their size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace arithmetic_jpeg {

enum class TContent { Flat, Ramp, Noise };

// An arithmetic-coded colour JPEG of width x height at `quality`, baseline or progressive.
std::vector<uint8_t> Encode(int width, int height, TContent content, int quality = 75, bool progressive = false);

// Where the frame header (the first start-of-frame marker) begins; 0 when the file has none.
// Its height is 5 bytes on, its width 7, both big-endian 16-bit.
size_t FrameAt(const std::vector<uint8_t>& file);

// Writes width x height into the frame header; false when the file has none.
bool SetFrameSize(std::vector<uint8_t>& file, int width, int height);

// Puts comment segments of `bytes` in all (each of at most 65,533) after the start of image.
void PadWithComments(std::vector<uint8_t>& file, size_t bytes);

// Repeats the file's last scan, with the tables defined just before it, before the end of image
// until the file is as close to `bytes` long as whole repeats make it; false when it has no scan.
bool RepeatLastScan(std::vector<uint8_t>& file, size_t bytes);

}  // namespace arithmetic_jpeg
