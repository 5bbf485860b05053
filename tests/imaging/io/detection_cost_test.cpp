// What content detection may cost: data that no test recognises is read only as far as a
// bounded prefix and through a buffer, however large it is and whatever it holds; zero-filled
// files made here answer "not a picture" for detection, loads and parameter reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;

namespace {

// A stream of `size` bytes of one value after an optional start, held nowhere: it counts the
// reads that reach it and the bytes they take.
class TCountedFillStream : public vcl::TStream {
 public:
  TCountedFillStream(int64_t size, uint8_t fill, const std::string& start) : size_(size), fill_(fill), start_(start) {}
  int32_t Read(void* buffer, int32_t count) override {
    ++reads;
    const int32_t n = int32_t(std::clamp<int64_t>(size_ - position_, 0, std::max(count, 0)));
    auto* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < n; ++i) {
      const int64_t at = position_ + i;
      out[i] = at < int64_t(start_.size()) ? uint8_t(start_[size_t(at)]) : fill_;
    }
    position_ += n;
    bytesRead += n;
    return n;
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override {
    const int64_t base = origin == vcl::soBeginning ? 0 : origin == vcl::soCurrent ? position_ : size_;
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }
  int64_t reads = 0;
  int64_t bytesRead = 0;

 private:
  int64_t size_;
  uint8_t fill_;
  std::string start_;
  int64_t position_ = 0;
};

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
}
