// A large picture's memory is asked for in large pages before its first write: in small pages,
// writing a fresh 168 MB picture once cost over a second in page faults alone.
#include <gtest/gtest.h>

#include "imaging/model/ie_bitmap.h"
#include "tests/support/large_page_memory.h"

using namespace imaging;

TEST(LargePicturePages, ALargePicturesRowsLieInLargePageMemory) {
  if (!test_files::SystemOffersLargePages()) GTEST_SKIP() << "the system offers no large pages";
  const struct {
    int32_t width, height;
    TIEPixelFormat format;
  } cases[] = {{4000, 3000, ie24RGB}, {4000, 3000, ie8g}, {3000, 3000, ie32RGB}, {8000, 6000, ie8g}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", format " << int(c.format));
    TIEBitmap picture(c.width, c.height, c.format);
    ASSERT_EQ(picture.Width(), c.width);
    EXPECT_TRUE(test_files::InLargePageMemory(picture.GetScanline(c.height / 2)));
  }
}
