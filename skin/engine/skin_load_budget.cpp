#include "skin/engine/skin_load_budget.h"

#include <cstdlib>
#include <cstring>

namespace skin {

namespace {

uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Little32(const uint8_t* p) { return Little16(p) | Little16(p + 2) << 16; }
uint32_t Big16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t Big32(const uint8_t* p) { return Big16(p) << 16 | Big16(p + 2); }

// The file header (14 bytes), then the size of the info header: 12 bytes for the oldest
// form with 16-bit sizes, more for the others with 32-bit ones (height negative top-down).
bool BitmapSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  if (size < 22) return false;
  if (Little32(data + 14) == 12) {
    width = Little16(data + 18);
    height = Little16(data + 20);
    return true;
  }
  if (size < 26) return false;
  width = int32_t(Little32(data + 18));
  height = std::llabs(int64_t(int32_t(Little32(data + 22))));
  return true;
}

bool PngSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  width = Big32(data + 16);
  height = Big32(data + 20);
  return true;
}

// The first frame header among the markers; the entropy-coded data only follows the scan
// header, which comes after it.
bool JpegSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;  // end, or a scan before any frame
    const size_t length = Big16(data + at + 2);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (length < 7 || at + 9 > size) return false;
      height = Big16(data + at + 5);
      width = Big16(data + at + 7);
      return true;
    }
    if (length < 2) return false;
    at += 2 + length;
  }
  return false;
}

}  // namespace

std::string SkinFilesTooLargeMessage() {
  return "The skin is too large: its files unpack to more than 64 MiB, the most a skin may hold";
}

void TSkinLoadBudget::SpendBytes(int64_t bytes) {
  bytes_ += bytes;
  if (bytes < 0 || bytes_ > MaxSkinFileBytes) throw ESkinTooLarge(SkinFilesTooLargeMessage());
}

void TSkinLoadBudget::SpendPixels(const std::string& name, int64_t width, int64_t height) {
  pixels_ += width * height;
  if (pixels_ > MaxSkinImagePixels)
    throw ESkinTooLarge("The skin is too large: with \"" + name +
                        "\" its images have more than 16,777,216 pixels, the most a skin may hold");
}

bool ReadSkinImageSize(const uint8_t* data, size_t size, int64_t& width, int64_t& height) {
  width = height = 0;
  bool known = false;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M')
    known = BitmapSize(data, size, width, height);
  else if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1A\n", 8) == 0)
    known = PngSize(data, size, width, height);
  else if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
    known = JpegSize(data, size, width, height);
  return known && width > 0 && height > 0;
}

}  // namespace skin
