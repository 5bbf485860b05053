// PSD files of a common converter load through detection by content: its 8- and 16-bit files
// always carry one layer beside their RLE merged image, and the load takes the merged image
// with the pixels the converter itself decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"

using namespace imaging;
using namespace io_test;

namespace {

// The pixels of the converter's own decode (0xRRGGBB, top row first), from its binary PPM.
std::vector<uint32_t> ConverterPixels(const std::string& unixName, int32_t& width, int32_t& height) {
  std::string ppm;
  // The "[0]" picks the first image convert reads from the file, written as an 8-bit binary PPM on
  // standard output; a failed run returns an empty vector, which the test rejects.
  if (test_files::RunShell("convert 'psd:" + unixName + "[0]' -depth 8 ppm:-", &ppm) != 0) return {};
  int maxval = 0, consumed = 0;
  // %n records how many characters the header used, and only a maxval of 255 is taken, so each
  // sample is exactly one byte.
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 255) return {};
  // The +1 skips the single whitespace byte that ends a PPM header before the raster starts.
  const size_t start = size_t(consumed) + 1;
  // Output shorter than the raster (189 bytes for a 9 x 7 picture) returns empty rather than
  // reading past the string.
  if (ppm.size() < start + size_t(width) * height * 3) return {};
  std::vector<uint32_t> pixels;
  for (size_t i = start; i < start + size_t(width) * height * 3; i += 3)
    pixels.push_back(uint32_t(uint8_t(ppm[i])) << 16 | uint32_t(uint8_t(ppm[i + 1])) << 8 | uint8_t(ppm[i + 2]));
  return pixels;
}

// Packs each pixel the same way as ConverterPixels, row by row from the top, so the two vectors
// line up index by index.
std::vector<uint32_t> PsdLoadedPixels(TIEBitmap* bitmap) {
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      const imaging::TRGB p = bitmap->GetPixel24(x, y);
      pixels.push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    }
  return pixels;
}

int ConverterDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // A length mismatch returns 256, above any one-channel difference of at most 255, so it always
  // fails the check below.
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16})
      largest = std::max(largest, std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)));
  return largest;
}

using PsdConverterFilesTest = IOTest;

}  // namespace

TEST_F(PsdConverterFilesTest, LoadByContentToTheConvertersPixels) {
  if (!test_files::HaveTool("convert")) GTEST_SKIP() << "ImageMagick's convert is needed";
  struct Case {
    const char* name;
    const char* make;  // writes {out}
  } cases[] = {
      {"8-bit RGB", "convert -size 9x7 gradient:red-blue -depth 8 -compress RLE psd:{out}"},
      {"16-bit RGB", "convert -size 9x7 gradient:red-blue -depth 16 -compress RLE psd:{out}"},
      {"8-bit grey", "convert -size 9x7 gradient:white-black -colorspace Gray -depth 8 -compress RLE psd:{out}"},
      {"16-bit grey", "convert -size 9x7 gradient:white-black -colorspace Gray -depth 16 -compress RLE psd:{out}"},
      {"8-bit RGB, profile",
       "convert -size 9x7 gradient:red-blue -depth 8 -profile /usr/share/color/icc/sRGB.icc -compress RLE psd:{out}"},
      {"16-bit RGB, profile",
       "convert -size 9x7 gradient:red-blue -depth 16 -profile /usr/share/color/icc/sRGB.icc -compress RLE psd:{out}"},
      {"8-bit RGB, large", "convert -seed 3 -size 300x200 plasma: -depth 8 -compress RLE psd:{out}"},
      {"16-bit RGB, large", "convert -seed 3 -size 300x200 plasma: -depth 16 -compress RLE psd:{out}"},
      {"16-bit grey, large", "convert -seed 3 -size 300x200 plasma: -colorspace Gray -depth 16 -compress RLE psd:{out}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string unixName = folder_.UnixFile("converted.psd");
    std::string command = c.make;
    // The 5 is the length of "{out}"; the path is quoted for the shell.
    command.replace(command.find("{out}"), 5, "'" + unixName + "'");
    ASSERT_EQ(test_files::RunShell(command), 0);
    int32_t width = 0, height = 0;
    // Sets width and height from the PPM header as a side effect.
    const std::vector<uint32_t> expected = ConverterPixels(unixName, width, height);
    ASSERT_FALSE(expected.empty());
    TImageIO io(nullptr);
    io.LoadFromFileAuto(File("converted.psd"));
    ASSERT_FALSE(io.Aborting());
    EXPECT_EQ(io.Params().FileType, 24);
    // The height is checked only through the pixel count, since a different count makes
    // ConverterDifference return 256.
    EXPECT_EQ(io.IEBitmap()->Width(), width);
    // 16-bit samples narrow by their high byte here and by rounding there.
    EXPECT_LE(ConverterDifference(PsdLoadedPixels(io.IEBitmap()), expected), 1);
  }
}
