// The picture of an X window dump (the file `xwd` writes): the screen as the X server holds it,
// for tests that must see what the display shows rather than what the platform believes it drew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace screen_test {

struct XwdPicture {
  int width = 0, height = 0;
  // Top row first, 0x00RRGGBB.
  std::vector<uint32_t> pixels;
};

// Where a dump's pixels lie and how a pixel's bytes give its colour.
struct XwdLayout {
  int width = 0, height = 0;
  size_t start = 0, rowBytes = 0, bytesPerPixel = 0;
  bool mostFirst = false;
  uint32_t masks[3] = {};  // red, green, blue
};

// Reads the header of a dump in the true-colour Z format of 16, 24 or 32 bits per pixel (what a
// 16-bit or a 24-bit display gives). False for any other kind, or a damaged header or one whose pixels do not
// all lie within the size bytes given.
bool ReadXwdLayout(const uint8_t* file, size_t size, XwdLayout& layout);

// Pixels [x, x + count) of row y as 0x00RRGGBB; the caller keeps them within the picture.
void ReadXwdPixels(const XwdLayout& layout, const uint8_t* file, int y, int x, int count, uint32_t* out);

// The whole picture of a dump; false, with the picture left empty, where ReadXwdLayout refuses it.
bool ReadXwdPicture(const std::vector<uint8_t>& file, XwdPicture& picture);

}  // namespace screen_test
