// What content detection may cost: data that no test recognises is read only as far as a
// bounded prefix and through a buffer, however large it is and whatever it holds; zero-filled
// files made here answer "not a picture" for detection, loads and parameter reads.
#include <gtest/gtest.h>

#include <string>

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/counted_fill_stream.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;

namespace {

using test_files::TCountedFillStream;

using DetectionCostTest = IOTest;

}  // namespace

TEST_F(DetectionCostTest, DataThatNoTestRecognisesIsReadOnlyAsFarAsABoundedPrefix) {
  constexpr int64_t kMB = int64_t(1) << 20;
  struct Case {
    const char* name;
    int64_t size;
    uint8_t fill;
    std::string start;
  } cases[] = {
      {"20 MB of zeros", 20 * kMB, 0, ""},
      {"300 MB of zeros", 300 * kMB, 0, ""},
      {"bytes above 127", 50 * kMB, 0xC8, ""},
      {"a comment that never ends", 50 * kMB, ' ', "#"},
      {"a magic number and nothing after", 50 * kMB, 0, "P5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCountedFillStream stream(c.size, c.fill, c.start);
    TImageIO io(nullptr);
    EXPECT_EQ(io.FindStreamFormat(&stream), 0);
    EXPECT_EQ(stream.Position(), 0);
    // A few buffer fills of the first megabytes, not a call for every byte nor the whole data.
    EXPECT_LT(stream.reads, 400);
    EXPECT_LT(stream.bytesRead, 16 * kMB);
  }
  // A real header past a long comment within the prefix is still found.
  const std::string header = "P5\n# " + std::string(200000, 'c') + "\n3 2\n255\n";
  TCountedFillStream map(int64_t(header.size()) + 6, 7, header);
  TImageIO io(nullptr);
  EXPECT_EQ(io.FindStreamFormat(&map), 12);
}

TEST_F(DetectionCostTest, LargeZeroFilledFilesAreNoPicture) {
  // Sparse: the test writes only its size.
  const std::string unixName = folder_.UnixFile("zeros.bin");
  ASSERT_EQ(test_files::RunShell("truncate -s 300M '" + unixName + "'"), 0);
  const std::u16string name = File("zeros.bin");
  TImageIO io(nullptr);
  EXPECT_EQ(io.FindFileFormat(name, false), 0);
  EXPECT_EQ(io.FindFileFormat(name, true), 0);
  io.LoadFromFileAuto(name);
  EXPECT_TRUE(io.Aborting());
  io.ParamsFromFile(name);
  EXPECT_TRUE(io.Aborting());
  EXPECT_EQ(io.Params().FileType, 0);
  // Named as pictures, the same zeros fail the load of each reader.
  for (const char* extension : {".ppm", ".pcx", ".tga", ".psd", ".tif", ".bmp", ".png", ".gif", ".jpg", ".dcm"}) {
    SCOPED_TRACE(extension);
    const std::string named = std::string("zeros") + extension;
    ASSERT_EQ(test_files::RunShell("ln -f '" + unixName + "' '" + folder_.UnixFile(named) + "'"), 0);
    TImageIO loader(nullptr);
    loader.LoadFromFile(File(named));
    EXPECT_TRUE(loader.Aborting());
    loader.LoadFromFileAuto(File(named));
    EXPECT_TRUE(loader.Aborting());
  }
}
