// A JPEG-compressed TIFF strip whose decoder finds no memory for its own buffers.
#include <gtest/gtest.h>

#include <string>

#include "formats/decoders/tiff_jpeg_decoder.h"
#include "tests/support/almost_no_memory.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"

using namespace formats;

// A progressive strip holds the coefficients of its whole frame until the last scan: 32 MB for a
// grey 4000 x 4000 strip. Without that memory the strip is refused as short of memory, not as a
// damaged file, so the load says what the user can do about it.
TEST(TIFFJPEGDecoder, AStripShortOfMemoryIsNamedAsMemory) {
  const std::string dir = test_files::MakeTempDir();
  const int side = 4000;
  std::string header = "P5\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
  test_files::Bytes pgm(header.begin(), header.end());
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) pgm.push_back(static_cast<uint8_t>((x / 8) ^ (y / 8)));
  test_files::WriteFileBytes(dir + "/strip.pgm", pgm);
  ASSERT_EQ(test_files::RunShell("cjpeg -progressive -grayscale -quality 90 '" + dir + "/strip.pgm' > '" + dir + "/strip.jpg'"), 0);
  const test_files::Bytes strip = test_files::ReadFileBytes(dir + "/strip.jpg");
  ASSERT_FALSE(strip.empty());

  TImageProperties props;
  props.ImageWidth = side;
  props.ImageHeight = side;
  props.Scheme = scGray;
  props.SampleBits = 8;
  props.SampleCount = 1;
  props.PlanarMode = 1;
  props.RowBytes = side;
  props.StripRows = {static_cast<uint32_t>(side)};
  props.StripTotal = 1;
  TTIFFJPEGDecoder decoder(&props);
  decoder.DecodeInit();
  std::string error;
  test_memory::WithAlmostNoMemory([&] {
    try {
      decoder.BeginStrip(strip.data(), static_cast<int32_t>(strip.size()), side * side);
    } catch (const vcl::EOutOfMemory&) {
      error = "out of memory";
    } catch (const vcl::Exception& e) {
      error = e.Message();
    }
  });
  EXPECT_EQ(error, "out of memory");
}
