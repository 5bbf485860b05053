// The look at the marker segments a motion-JPEG frame opens with: a picture cjpeg writes fits,
// and each segment broken as damage breaks it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/jpeg_headers.h"
#include "tests/support/file_helpers.h"
#include "tests/support/fuzz_driver.h"
#include "tests/support/temp_folder.h"

using namespace imaging;

namespace {

// A 16 x 16 colour picture cjpeg writes (three components, two of them subsampled); empty
// when cjpeg is missing.
test_files::Bytes ColourJpeg(const TestTempFolder& folder) {
  const std::string file = folder.UnixFile("colour.jpg");
  // Writes a binary PPM of 16 x 16 pixels, 768 bytes (16 * 16 * 3) of 0x80 each, and has cjpeg
  // encode it with 2x2 sampling; a non-zero shell status gives the empty result the tests skip on.
  if (test_files::RunShell("{ printf 'P6 16 16 255\\n'; head -c 768 /dev/zero | tr '\\0' '\\200'; } | cjpeg "
                           "-sample 2x2 > '" + file + "'") != 0)
    return {};
  return test_files::ReadFileBytes(file);
}

// Where the first segment of `marker` starts (at its 0xFF).
size_t JpegSegment(const test_files::Bytes& jpeg, uint8_t marker) {
  // Starts past the two-byte start marker. Each segment is 0xFF, its code, then a big-endian
  // length that counts itself but not the marker, so the next segment is 2 + length further on: a
  // length of 0x0011 at 2 moves to 21. Fewer than four bytes left ends the walk with npos.
  for (size_t at = 2; at + 4 <= jpeg.size();) {
    if (jpeg[at + 1] == marker) return at;
    at += 2 + (size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
  }
  return std::string::npos;
}

}  // namespace

TEST(JpegHeaders, AWrittenPictureFitsAndBrokenSegmentsDoNot) {
  TestTempFolder folder;
  const test_files::Bytes jpeg = ColourJpeg(folder);
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg is missing";
  const size_t huffman = JpegSegment(jpeg, 0xC4), quant = JpegSegment(jpeg, 0xDB), frame = JpegSegment(jpeg, 0xC0),
               scan = JpegSegment(jpeg, 0xDA);
  // Each offset must be found, as npos plus the offsets used below would wrap round.
  ASSERT_NE(huffman, std::string::npos);
  ASSERT_NE(quant, std::string::npos);
  ASSERT_NE(frame, std::string::npos);
  ASSERT_NE(scan, std::string::npos);
  // From a segment's 0xFF, +1 is the marker code, +2 and +3 the length, and +4 the first payload
  // byte: a table's class and place, the frame's precision, or the scan's component count.
  const auto changed = [&](size_t at, std::vector<uint8_t> values) {
    test_files::Bytes copy = jpeg;
    for (size_t k = 0; k < values.size(); ++k) copy[at + k] = values[k];
    return copy;
  };
  const auto cut = [&](size_t size) { return test_files::Bytes(jpeg.begin(), jpeg.begin() + size); };
  const struct {
    const char* what;
    test_files::Bytes bytes;
    // False lets the bytes stand as the opening of a longer frame, so the same cut before the scan
    // fits that way but not as a whole picture.
    bool whole;
    bool fits;
  } cases[] = {
      {"as written", jpeg, true, true},
      {"the first bytes of a larger picture", cut(scan - 10), false, true},
      {"cut before its scan", cut(scan - 10), true, false},
      {"no start marker", changed(0, {0x00}), true, false},
      {"Huffman counts raised", changed(huffman + 5, {0xFF, 0xFF, 0xFF, 0x7F}), true, false},
      {"a Huffman table of class 2", changed(huffman + 4, {0x20}), true, false},
      {"a quantisation table of place 7", changed(quant + 4, {0x07}), true, false},
      {"a quantisation segment one byte short", changed(quant + 3, {static_cast<uint8_t>(jpeg[quant + 3] - 1)}), true,
       false},
      {"a component sampled 15 times each way", changed(frame + 11, {0xFF}), true, false},
      {"8 bits a sample raised to 255", changed(frame + 4, {0xFF}), true, false},
      {"a component count past the segment", changed(frame + 9, {0x7F}), true, false},
      {"a scan of no component", changed(scan + 4, {0x00}), true, false},
      {"an end marker before the scan", changed(quant + 1, {0xD9}), true, false},
      {"a segment length of 1", changed(quant + 2, {0x00, 0x01}), true, false},
      {"a segment length past the picture", changed(quant + 2, {0xFF, 0xFF}), true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(JpegHeadersFit(c.bytes.data(), c.bytes.size(), c.whole), c.fits) << c.what;
}

TEST(JpegHeaders, FuzzedPicturesEndCleanly) {
  TestTempFolder folder;
  const test_files::Bytes jpeg = ColourJpeg(folder);
  if (jpeg.empty()) GTEST_SKIP() << "cjpeg is missing";
  // Each fuzzed buffer is read both as a whole picture and as an opening; the test checks only
  // that both calls return.
  fuzz::Fuzz("JPEG headers", jpeg, 168, [](uint8_t* data, int32_t size) {
    JpegHeadersFit(data, static_cast<size_t>(size), true);
    JpegHeadersFit(data, static_cast<size_t>(size), false);
  });
}
