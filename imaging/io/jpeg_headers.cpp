#include "imaging/io/jpeg_headers.h"

namespace imaging {

namespace {

constexpr uint8_t kJpegStart = 0xD8, kJpegEnd = 0xD9, kJpegHuffmanTables = 0xC4, kJpegQuantTables = 0xDB,
                  kJpegStartOfScan = 0xDA;

// Huffman tables: a class of 0 or 1 and a place of 0 to 3, then 16 counts of at most 256 codes
// in all, then that many values.
bool JpegHuffmanTablesFit(const uint8_t* segment, size_t length) {
  for (size_t at = 0; at < length;) {
    if (length - at < 17 || (segment[at] >> 4) > 1 || (segment[at] & 0x0F) > 3) return false;
    size_t codes = 0;
    for (size_t k = 1; k <= 16; ++k) codes += segment[at + k];
    if (codes > 256 || length - at - 17 < codes) return false;
    at += 17 + codes;
  }
  return true;
}

// Quantisation tables: a precision of 0 (bytes) or 1 (16 bits) and a place of 0 to 3, then 64 values.
bool JpegQuantTablesFit(const uint8_t* segment, size_t length) {
  for (size_t at = 0; at < length;) {
    const size_t precision = segment[at] >> 4;
    if (precision > 1 || (segment[at] & 0x0F) > 3) return false;
    const size_t table = 1 + 64 * (precision + 1);
    if (length - at < table) return false;
    at += table;
  }
  return true;
}

// A frame header: 8 or 12 bits a sample, a width, components each sampled 1 to 4 times each
// way with a quantisation table of place 0 to 3.
bool JpegFrameHeaderFits(const uint8_t* segment, size_t length) {
  if (length < 6 || (segment[0] != 8 && segment[0] != 12) || (segment[3] == 0 && segment[4] == 0) ||
      segment[5] == 0 || length != 6 + 3 * size_t{segment[5]})
    return false;
  for (size_t k = 0; k < segment[5]; ++k) {
    const uint8_t sampling = segment[6 + 3 * k + 1], table = segment[6 + 3 * k + 2];
    const int across = sampling >> 4, down = sampling & 0x0F;
    if (across < 1 || across > 4 || down < 1 || down > 4 || table > 3) return false;
  }
  return true;
}

bool JpegScanHeaderFits(const uint8_t* segment, size_t length) {
  return length >= 1 && segment[0] > 0 && segment[0] <= 4 && length == 1 + 2 * size_t{segment[0]} + 3;
}

}  // namespace

bool JpegHeadersFit(const uint8_t* data, size_t size, bool whole) {
  if (size < 2) return !whole;
  if (data[0] != 0xFF || data[1] != kJpegStart) return false;
  for (size_t at = 2;;) {
    if (at >= size) return !whole;
    if (data[at] != 0xFF) return false;
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes
    if (at + 3 > size) return !whole;
    const uint8_t marker = data[at];
    // No marker stands alone before the scan: a second start, an end, a restart or none.
    if (marker == 0 || marker == 0x01 || marker == kJpegStart || marker == kJpegEnd ||
        (marker >= 0xD0 && marker <= 0xD7))
      return false;
    const size_t length = size_t{data[at + 1]} << 8 | data[at + 2];
    if (length < 2) return false;
    if (length > size - at - 1) return !whole;
    const uint8_t* segment = data + at + 3;
    const size_t body = length - 2;
    if (marker == kJpegHuffmanTables && !JpegHuffmanTablesFit(segment, body)) return false;
    if (marker == kJpegQuantTables && !JpegQuantTablesFit(segment, body)) return false;
    const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != kJpegHuffmanTables && marker != 0xC8 &&
                             marker != 0xCC;
    if (frameHeader && !JpegFrameHeaderFits(segment, body)) return false;
    if (marker == kJpegStartOfScan) return JpegScanHeaderFits(segment, body);
    at += 1 + length;
  }
}

}  // namespace imaging
