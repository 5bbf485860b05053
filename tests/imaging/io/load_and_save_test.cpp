// A valid file made by another program, loaded by name and saved by name with the block the load
// left, gives a file that an independent decoder reads to the same pixels and alpha as the
// original (and its checker takes).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/independent_decode.h"

using namespace io_test;
using independent_decode::TDecodedPicture;

namespace {

// A 16 x 4 grey map of sixteen levels, pixel x = 17x.
test_files::Bytes SixteenLevels() {
  test_files::Bytes pgm = test_files::ToBytes("P5\n16 4\n255\n");
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 16; ++x) pgm.push_back(uint8_t(17 * x));
  return pgm;
}

// The nine colours of 13 x 7 with alpha 0 in column 0, 255 in column 12 and graded between.
test_files::Bytes GradedAlphaPAM() {
  test_files::Bytes pam = test_files::ToBytes("P7\nWIDTH 13\nHEIGHT 7\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n");
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const int32_t c = (x / 3 + y) % 9;
      pam.insert(pam.end(), {uint8_t(c * 37), uint8_t(255 - c * 11), uint8_t(c * 91),
                             uint8_t(x == 0 ? 0 : x == 12 ? 255 : (19 * x + 7 * y) & 255)});
    }
  return pam;
}

class LoadAndSave : public IOTest {
 protected:
  // Runs a shell command in the test's folder; false (with its output) when it fails.
  bool Shell(const std::string& command) {
    std::string output;
    const int status = test_files::RunShell("cd '" + folder_.UnixFile("") + "' && (" + command + ") 2>&1", &output);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return status == 0;
  }
  TDecodedPicture Decode(const std::string& decoder, const std::string& file) {
    const std::string out = folder_.UnixFile(file + ".decoded");
    std::string log;
    EXPECT_EQ(test_files::RunShell(decoder + " '" + folder_.UnixFile(file) + "' > '" + out + "'", &log), 0) << log;
    return independent_decode::ParsePortableMap(test_files::ReadFileBytes(out));
  }
};

}  // namespace

TEST_F(LoadAndSave, FilesOfOtherProgramsKeepTheirPixelsAndAlpha) {
  for (const char* tool : {"ppmmake", "pnmtopng", "ppmtobmp", "ppmtopcx", "pamtogif", "convert", "bmptopnm", "pcxtoppm", "giftopnm",
                           "pngtopam", "gifsicle", "pngcheck", "pbmmake", "pgmtoppm"})
    if (!test_files::HaveTool(tool)) GTEST_SKIP() << tool << " is needed (tools/install-deps)";
  test_files::WriteFileBytes(folder_.UnixFile("levels.pgm"), SixteenLevels());
  test_files::WriteFileBytes(folder_.UnixFile("rgba.pam"), GradedAlphaPAM());
  struct Case {
    const char* name;
    const char* make;  // shell command making `name` in the folder
    const char* checker;
    const char* decoder;
  } cases[] = {
      // Four bits of sixteen grey levels: white stays 255 and every level stays.
      {"levels.bmp", "ppmtobmp -bpp=4 levels.pgm > levels.bmp", "identify", "bmptopnm"},
      {"levels.pcx", "ppmtopcx levels.pgm > levels.pcx", "identify", "pcxtoppm"},
      {"levels.gif", "pamtogif levels.pgm > levels.gif", "gifsicle --info", "giftopnm"},
      // An image at 4,2 of a 13 x 7 screen: saved, the screen still holds it.
      {"single.gif", "convert -size 5x3 xc:blue -repage 13x7+4+2 single.gif", "gifsicle --info", "giftopnm"},
      // One colour in a 1-bit file keeps its colour, not a threshold's black or white.
      {"plain.bmp", "ppmmake blue 5 3 | ppmtobmp -bpp=1 > plain.bmp", "identify", "bmptopnm"},
      {"plain.png", "ppmmake blue 5 3 | pnmtopng > plain.png", "pngcheck", "pngtopam -alphapam"},
      // A 1-bit file in dark blue and yellow keeps them, not black and white.
      {"colours.pcx", "pbmmake -g 19 5 | pgmtoppm rgb:00/00/80-yellow | ppmtopcx > colours.pcx", "identify", "pcxtoppm"},
      // A palette with one alpha per entry.
      {"pal.png", "convert rgba.pam -depth 16 pal.png", "pngcheck", "pngtopam -alphapam"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!Shell(c.make)) continue;
    const std::string saved = std::string("saved-") + c.name;
    TImageIO io(nullptr);
    io.LoadFromFile(File(c.name));
    ASSERT_FALSE(io.Aborting());
    io.SaveToFile(File(saved));
    ASSERT_FALSE(io.Aborting());
    Shell(std::string(c.checker) + " '" + saved + "'");
    const TDecodedPicture before = Decode(c.decoder, c.name), after = Decode(c.decoder, saved);
    ASSERT_TRUE(before.Valid());
    ASSERT_TRUE(after.Valid());
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    // Colour is compared where a pixel is not clear, alpha everywhere.
    int32_t differing = 0;
    for (size_t i = 0; i < before.rgba.size() && i < after.rgba.size(); i += 4) {
      const bool clear = before.rgba[i + 3] == 0;
      for (size_t k = clear ? 3 : 0; k < 4; ++k)
        if (before.rgba[i + k] != after.rgba[i + k]) {
          ++differing;
          break;
        }
    }
    EXPECT_EQ(differing, 0);
  }
}
