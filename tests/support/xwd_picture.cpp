#include "tests/support/xwd_picture.h"

namespace screen_test {

namespace {

// Fields of the dump's header, 32-bit words in the writer's byte order (most significant first).
enum XwdHeaderField {
  kXwdHeaderSize = 0,
  kXwdFileVersion = 1,
  kXwdPixmapFormat = 2,
  kXwdWidth = 4,
  kXwdHeight = 5,
  kXwdByteOrder = 7,
  kXwdBitsPerPixel = 11,
  kXwdBytesPerLine = 12,
  kXwdVisualClass = 13,
  kXwdRedMask = 14,
  kXwdGreenMask = 15,
  kXwdBlueMask = 16,
  kXwdColourCount = 19,
  kXwdFieldCount = 25
};
constexpr uint32_t kXwdVersion = 7, kXwdZPixmap = 2, kXwdTrueColour = 4, kXwdDirectColour = 5;
constexpr size_t kXwdColourEntrySize = 12;

uint32_t XwdWord(const uint8_t* file, size_t offset) {
  return uint32_t(file[offset]) << 24 | uint32_t(file[offset + 1]) << 16 | uint32_t(file[offset + 2]) << 8 |
         uint32_t(file[offset + 3]);
}

// The 8-bit value of a colour channel given by its mask within a pixel. A narrower channel (the
// five and six bits of a 16-bit display) is widened by repeating its top bits below it, so that
// full stays full and black black, and a colour cut to the display's bits and widened again
// (ShownOnDisplay) reads back as itself; a wider one keeps its top eight bits.
uint32_t XwdChannel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  int bits = 0;
  while (bits < 32 - shift && (mask >> (shift + bits) & 1)) ++bits;
  const uint32_t value = (pixel & mask) >> shift;
  if (bits >= 8) return value >> (bits - 8);
  const uint32_t top = value << (8 - bits);
  uint32_t widened = top;
  for (int filled = bits; filled < 8; filled += bits) widened |= top >> filled;
  return widened;
}

}  // namespace

bool ReadXwdLayout(const uint8_t* file, size_t size, XwdLayout& layout) {
  layout = XwdLayout{};
  if (size < kXwdFieldCount * 4) return false;
  auto field = [&](XwdHeaderField f) { return XwdWord(file, size_t(f) * 4); };
  const uint32_t bitsPerPixel = field(kXwdBitsPerPixel), visual = field(kXwdVisualClass);
  if (field(kXwdFileVersion) != kXwdVersion || field(kXwdPixmapFormat) != kXwdZPixmap ||
      (bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32) || (visual != kXwdTrueColour && visual != kXwdDirectColour))
    return false;
  const uint64_t width = field(kXwdWidth), height = field(kXwdHeight), rowBytes = field(kXwdBytesPerLine);
  const uint64_t bytesPerPixel = bitsPerPixel / 8;
  if (width == 0 || height == 0 || width > 32768 || height > 32768 || rowBytes < width * bytesPerPixel) return false;
  const uint64_t start = uint64_t(field(kXwdHeaderSize)) + uint64_t(field(kXwdColourCount)) * kXwdColourEntrySize;
  if (start < kXwdFieldCount * 4 || start > size || (size - start) / rowBytes < height) return false;
  layout.width = int(width);
  layout.height = int(height);
  layout.start = size_t(start);
  layout.rowBytes = size_t(rowBytes);
  layout.bytesPerPixel = size_t(bytesPerPixel);
  layout.mostFirst = field(kXwdByteOrder) != 0;
  layout.masks[0] = field(kXwdRedMask);
  layout.masks[1] = field(kXwdGreenMask);
  layout.masks[2] = field(kXwdBlueMask);
  return true;
}

void ReadXwdPixels(const XwdLayout& layout, const uint8_t* file, int y, int x, int count, uint32_t* out) {
  const uint8_t* p = file + layout.start + size_t(y) * layout.rowBytes + size_t(x) * layout.bytesPerPixel;
  // What a 24-bit display gives nearly always: four bytes a pixel, least significant first, a byte
  // a channel in place. Read as they lie, a screen's worth per capture costs little.
  if (layout.bytesPerPixel == 4 && !layout.mostFirst && layout.masks[0] == 0xFF0000 && layout.masks[1] == 0xFF00 &&
      layout.masks[2] == 0xFF) {
    for (int i = 0; i < count; ++i, p += 4)
      out[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return;
  }
  const size_t bytes = layout.bytesPerPixel;
  for (int i = 0; i < count; ++i, p += bytes) {
    uint32_t pixel = 0;
    for (size_t b = 0; b < bytes; ++b) pixel |= uint32_t(p[layout.mostFirst ? b : bytes - 1 - b]) << (8 * (bytes - 1 - b));
    out[i] = XwdChannel(pixel, layout.masks[0]) << 16 | XwdChannel(pixel, layout.masks[1]) << 8 |
             XwdChannel(pixel, layout.masks[2]);
  }
}

bool ReadXwdPicture(const std::vector<uint8_t>& file, XwdPicture& picture) {
  picture = XwdPicture{};
  XwdLayout layout;
  if (!ReadXwdLayout(file.data(), file.size(), layout)) return false;
  picture.width = layout.width;
  picture.height = layout.height;
  picture.pixels.resize(size_t(layout.width) * size_t(layout.height));
  for (int y = 0; y < layout.height; ++y)
    ReadXwdPixels(layout, file.data(), y, 0, layout.width, picture.pixels.data() + size_t(y) * size_t(layout.width));
  return true;
}

}  // namespace screen_test
