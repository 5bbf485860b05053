// The size a picture file's header declares, read before anything is decoded: what the memory
// guard of a load asks with. A header it cannot read, or a format it does not know, tells no size
// and leaves the judgement to the decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/picture_file_size.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/sysutils.h"

namespace {

std::vector<uint8_t> Little32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
std::vector<uint8_t> Big16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A BMP file's headers for a picture of width x height with a header of `headerSize` bytes,
// padded with pixel bytes.
std::vector<uint8_t> BmpHeaders(int32_t width, int32_t height, uint32_t headerSize = 40) {
  std::vector<uint8_t> file = Joined({{'B', 'M'}, Little32(0), Little32(0), Little32(14 + headerSize), Little32(headerSize)});
  if (headerSize == 12) {
    file.insert(file.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 1, 0, 24, 0});
  } else {
    for (uint8_t b : Joined({Little32(uint32_t(width)), Little32(uint32_t(height)), {1, 0, 24, 0}})) file.push_back(b);
    file.resize(14 + headerSize);
  }
  file.resize(file.size() + 64);
  return file;
}

// A JPEG file's markers up to its frame header (of a picture of width x height), after the
// segments given.
std::vector<uint8_t> JpegHeaders(int32_t width, int32_t height, const std::vector<uint8_t>& before, uint8_t frame = 0xC0) {
  return Joined({{0xFF, 0xD8},
                 before,
                 {0xFF, frame},
                 Big16(17),
                 {8},
                 Big16(uint32_t(height)),
                 Big16(uint32_t(width)),
                 std::vector<uint8_t>(12, 1),
                 std::vector<uint8_t>(32, 0)});
}

const std::vector<uint8_t> kApp0 = Joined({{0xFF, 0xE0}, Big16(16), std::vector<uint8_t>(14, 'J')});
const std::vector<uint8_t> kTables = Joined({{0xFF, 0xC4}, Big16(20), std::vector<uint8_t>(18, 0), {0xFF, 0xFF}});

TEST(PictureFileSize, ReadFromTheHeaderOfEachFormat) {
  struct TCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t width, height;
  };
  const TCase cases[] = {
      {"BMP", BmpHeaders(6000, 4000), 6000, 4000},
      {"top-down BMP", BmpHeaders(300, -200), 300, 200},
      {"BMP with the oldest header", BmpHeaders(640, 480, 12), 640, 480},
      {"BMP with a five-part header", BmpHeaders(18920, 18920, 124), 18920, 18920},
      {"PNG",
       Joined({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, {0, 0, 0, 13}, {'I', 'H', 'D', 'R'}, {0, 0, 0x27, 0x10},
               {0, 0, 0x27, 0x10}, std::vector<uint8_t>(20, 0)}),
       10000, 10000},
      {"GIF", Joined({{'G', 'I', 'F', '8', '9', 'a'}, {0x20, 0x03}, {0x58, 0x02}, std::vector<uint8_t>(30, 0)}), 800, 600},
      {"JPEG", JpegHeaders(8000, 6000, kApp0), 8000, 6000},
      // Tables, a fill byte and a progressive frame.
      {"progressive JPEG after its tables", JpegHeaders(4000, 3000, Joined({kApp0, kTables}), 0xC2), 4000, 3000},
      // No size to be had: the decoder judges these.
      {"JPEG whose scan comes before any frame", JpegHeaders(100, 100, {0xFF, 0xDA, 0, 2}), 0, 0},
      {"JPEG cut short in its markers", Joined({{0xFF, 0xD8}, kApp0, std::vector<uint8_t>(40, 0)}), 0, 0},
      {"BMP cut short", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}, 0, 0},
      {"BMP of a zero width", BmpHeaders(0, 10), 0, 0},
      {"text", std::vector<uint8_t>(64, 'a'), 0, 0},
      {"empty file", {}, 0, 0},
  };
  TestTempFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder.UnixFile("picture"), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
    const app::TPictureSize size = app::PictureFileSize(vcl::AnsiToUtf16(folder.File("picture")));
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
  // A file that is not there tells nothing either: the loader reports it.
  const app::TPictureSize missing = app::PictureFileSize(vcl::AnsiToUtf16(folder.File("none")));
  EXPECT_EQ(missing.width, 0);
}

}  // namespace
