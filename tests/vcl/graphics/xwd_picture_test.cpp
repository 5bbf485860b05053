// The screen tests read what the X server shows from its screen file; these cases hold that
// reading to the pixel layouts a 16-bit and a 24-bit display give, with dumps made here.
#include "tests/support/xwd_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct XwdDumpLayout {
  uint32_t bitsPerPixel;
  bool mostSignificantFirst;
  uint32_t redMask, greenMask, blueMask;
};

// A dump of two rows of the same pixels: the header, no colour entries, then the rows, each
// pixel written in the byte order the header names, each row padded to four bytes as the server
// pads it.
std::vector<uint8_t> MakeXwdRows(const XwdDumpLayout& layout, const std::vector<uint32_t>& raw) {
  const uint32_t bytesPerPixel = layout.bitsPerPixel / 8;
  const uint32_t rowBytes = (uint32_t(raw.size()) * bytesPerPixel + 3) / 4 * 4;
  std::vector<uint32_t> header(25, 0);
  header[0] = 100;  // header size
  header[1] = 7;    // version
  header[2] = 2;    // Z pixmap
  header[3] = layout.bitsPerPixel == 16 ? 16 : 24;
  header[4] = uint32_t(raw.size());
  header[5] = 2;
  header[7] = layout.mostSignificantFirst ? 1 : 0;
  header[11] = layout.bitsPerPixel;
  header[12] = rowBytes;
  header[13] = 4;  // true colour
  header[14] = layout.redMask;
  header[15] = layout.greenMask;
  header[16] = layout.blueMask;
  std::vector<uint8_t> file;
  for (uint32_t word : header)
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(word >> shift));
  for (int row = 0; row < 2; ++row) {
    for (uint32_t pixel : raw)
      for (uint32_t b = 0; b < bytesPerPixel; ++b) {
        const uint32_t shift = 8 * (layout.mostSignificantFirst ? bytesPerPixel - 1 - b : b);
        file.push_back(uint8_t(pixel >> shift));
      }
    file.resize(100 + (row + 1) * rowBytes, 0);
  }
  return file;
}

struct XwdReadCase {
  const char* name;
  XwdDumpLayout layout;
  std::vector<uint32_t> raw;       // the server's pixel values
  std::vector<uint32_t> expected;  // 0x00RRGGBB as a reader of the screen sees them
};

TEST(XwdPicture, ReadsTheDisplaysPixelLayouts) {
  const XwdDumpLayout lsb565{16, false, 0xF800, 0x07E0, 0x001F};
  const XwdDumpLayout msb565{16, true, 0xF800, 0x07E0, 0x001F};
  const XwdDumpLayout lsb888{32, false, 0xFF0000, 0xFF00, 0xFF};
  const XwdDumpLayout packed888{24, false, 0xFF0000, 0xFF00, 0xFF};
  // A 5-6-5 channel widens with its top bits repeated below it: full stays full (0x1F -> 0xFF),
  // and a middle grey keeps its top bits below (16 -> 0x84, 32 -> 0x82), as a colour the tests
  // expect is widened for a 16-bit display. An odd width leaves the row padded: the next row
  // must still start where the header says.
  const std::vector<XwdReadCase> cases = {
      {"16 bits, least significant byte first", lsb565,
       {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x0841},
       {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848284, 0x080808}},
      {"16 bits, most significant byte first", msb565,
       {0xF800, 0x07E0, 0x001F, 0x8410, 0x0841},
       {0xFF0000, 0x00FF00, 0x0000FF, 0x848284, 0x080808}},
      {"24 bits in 32", lsb888, {0x123456, 0xFFFFFF, 0x000000}, {0x123456, 0xFFFFFF, 0x000000}},
      {"24 bits packed", packed888, {0x123456, 0xABCDEF, 0x010203}, {0x123456, 0xABCDEF, 0x010203}},
  };
  for (const XwdReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    screen_test::XwdPicture picture;
    ASSERT_TRUE(screen_test::ReadXwdPicture(MakeXwdRows(c.layout, c.raw), picture));
    EXPECT_EQ(picture.width, int(c.raw.size()));
    EXPECT_EQ(picture.height, 2);
    std::vector<uint32_t> bothRows = c.expected;
    bothRows.insert(bothRows.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(picture.pixels, bothRows);
  }
}

TEST(XwdPicture, RefusesDumpsItCannotRead) {
  const XwdDumpLayout lsb565{16, false, 0xF800, 0x07E0, 0x001F};
  const std::vector<uint8_t> good = MakeXwdRows(lsb565, {0xF800, 0x07E0, 0x001F});
  struct Damage {
    const char* name;
    size_t byteOffset;
    uint8_t value;
  };
  // Bits per pixel of 8 (a palette display) and 15 are no layout the reader knows; rows longer
  // than the file holds must not be read past the file's end.
  const std::vector<Damage> damages = {
      {"8 bits per pixel", 11 * 4 + 3, 8},
      {"15 bits per pixel", 11 * 4 + 3, 15},
      {"a palette visual", 13 * 4 + 3, 3},
      {"rows longer than the file", 12 * 4 + 2, 0x10},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::vector<uint8_t> file = good;
    file[d.byteOffset] = d.value;
    screen_test::XwdPicture picture;
    EXPECT_FALSE(screen_test::ReadXwdPicture(file, picture));
    EXPECT_TRUE(picture.pixels.empty());
  }
}

}  // namespace
