// The temporary picture store in a temporary folder without room (a small real file system
// filled up): a picture whose file cannot be given its whole room lives in memory instead, the
// grid's image store moves to memory when its file cannot grow, and a move or a format change
// leaves every row as it was. Without the room claimed up front, rows written back later were
// refused by the full disk and read back black. A write the file refuses all the same (a
// file-size limit here, a failing disk in use) moves the store to memory with the row in it,
// instead of dropping the row and raising on the next call, of whatever image that is.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/temp_block_store.h"
#include "imaging/model/virtual_image_list.h"
#include "tests/support/full_disk.h"
#include "vcl/runtime/exceptions.h"
#include "tests/support/ie_bitmap_checks.h"

using namespace imaging;
using namespace ie_bitmap_test;

namespace {

// A small file system as the temporary folder for one test, filled to `room` free bytes.
class TFullTempFolder {
 public:
  TFullTempFolder(test_files::TSmallDisk::Kind kind, uint64_t room)
      : disk_(kind == test_files::TSmallDisk::Kind::Ext4 ? 12 * 1024 * 1024 : 8 * 1024 * 1024, kind),
        saved_(DefaultTempDirectory) {
    if (!disk_.Mounted()) return;
    disk_.LeaveFree(room);
    DefaultTempDirectory = disk_.File("");
  }
  ~TFullTempFolder() { DefaultTempDirectory = saved_; }
  bool Mounted() const { return disk_.Mounted(); }

 private:
  test_files::TSmallDisk disk_;
  std::string saved_;
};

const char* KindName(test_files::TSmallDisk::Kind kind) {
  return kind == test_files::TSmallDisk::Kind::Ext4 ? "ext4" : "memory file system";
}

constexpr uint64_t kFolderRoom = 1024 * 1024;

}  // namespace

TEST(TempStoreFullFolder, APictureTheFolderCannotHoldLivesInMemoryWithEveryRow) {
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(KindName(kind));
    TFullTempFolder folder(kind, kFolderRoom);
    if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    struct Case {
      const char* what;
      int32_t width, height;
      TIELocation expected;
    } cases[] = {
        {"three times the room", 1000, 1000, ieMemory},
        {"a fifth of the room", 200, 300, ieFile},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto picture = MakeIn(ieFile, c.width, c.height, ie24RGB);
      ASSERT_FALSE(picture->IsEmpty());
      EXPECT_EQ(picture->Location(), c.expected);
      FillPattern(*picture);
      EXPECT_TRUE(HasPattern(*picture));
    }
  }
}

TEST(TempStoreFullFolder, MovesAndFormatChangesKeepEveryRow) {
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(KindName(kind));
    TFullTempFolder folder(kind, kFolderRoom);
    if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    // Into a file: the room is not there, the picture stays in memory, whole.
    auto moved = MakeIn(ieMemory, 1000, 1000, ie24RGB);
    FillPattern(*moved);
    moved->SetLocation(ieFile);
    EXPECT_EQ(moved->Location(), ieMemory);
    EXPECT_TRUE(HasPattern(*moved));
    // A picture in a file takes a format that needs a larger file than the folder has room for.
    auto grey = MakeIn(ieFile, 600, 1000, ie8g);
    ASSERT_EQ(grey->Location(), ieFile);
    for (int32_t y = 0; y < grey->GetHeight(); ++y)
      for (int32_t x = 0; x < grey->GetWidth(); ++x) grey->SetPixel8(x, y, uint8_t(x + y));
    grey->ConvertTo(ie24RGB);
    ASSERT_EQ(grey->GetPixelFormat(), ie24RGB);
    bool same = true;
    for (int32_t y = 0; y < grey->GetHeight() && same; ++y)
      for (int32_t x = 0; x < grey->GetWidth() && same; ++x) {
        const uint8_t v = uint8_t(x + y);
        same = Packed(grey->GetPixel24(x, y)) == (uint32_t(v) << 16 | uint32_t(v) << 8 | v);
      }
    EXPECT_TRUE(same) << "a converted row was lost";
  }
}

TEST(TempStoreFullFolder, TheGridsStoreKeepsEveryImage) {
  using Kind = test_files::TSmallDisk::Kind;
  for (const Kind kind : {Kind::Memory, Kind::Ext4}) {
    SCOPED_TRACE(KindName(kind));
    TFullTempFolder folder(kind, kFolderRoom);
    if (!folder.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    TIEVirtualImageList list("GRID", true);
    list.SetCacheSize(2);
    // Twenty images of 180,000 bytes: three times what the folder has room for.
    std::vector<TIEVirtualImage*> images;
    for (int i = 0; i < 20; ++i) {
      auto picture = MakeIn(ieMemory, 300, 200, ie24RGB);
      FillPattern(*picture);
      picture->SetPixel24(0, 0, TRGB{0, 0, uint8_t(i)});
      TIEVirtualImage* image = list.AddImage(picture.get());
      ASSERT_NE(image, nullptr) << i;
      images.push_back(image);
    }
    for (int i = 0; i < 20; ++i) {
      SCOPED_TRACE(i);
      TIEBitmap* back = list.AcquireBitmap(images[i]);
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->GetPixel24(0, 0).r, i);
      EXPECT_EQ(RowBytes(*back, 199, 90), [&] {
        auto expected = MakeIn(ieMemory, 300, 200, ie24RGB);
        FillPattern(*expected);
        return RowBytes(*expected, 199, 90);
      }());
      list.ReleaseBitmap(back, false);
    }
  }
}

namespace {

// The grid's images: pattern pictures whose first pixel is marked.
constexpr int32_t kGridImageWidth = 300, kGridImageHeight = 200;

}  // namespace

TEST(TempStoreFullFolder, ARowTheFileRefusesStaysInItsPicture) {
  // Written back past the first MiB of its file, every row is refused.
  constexpr uint64_t kLimit = 1024 * 1024;
  auto picture = MakeIn(ieFile, 1000, 1000, ie24RGB);
  ASSERT_EQ(picture->Location(), ieFile);
  ASSERT_TRUE(picture->FileBuffer()->InFile());
  {
    test_files::TFullDiskScope limit(kLimit);
    EXPECT_NO_THROW(FillPattern(*picture));
    // The last row goes back when another is taken.
    EXPECT_NO_THROW(picture->GetScanline(0));
  }
  EXPECT_FALSE(picture->FileBuffer()->InFile()) << "the rows the file refused went to memory";
  EXPECT_TRUE(HasPattern(*picture));
}

TEST(TempStoreFullFolder, AnImageTheGridsFileRefusesIsKeptAndNoOtherImageMeetsTheError) {
  constexpr uint64_t kLimit = 64 * 1024;
  TIEVirtualImageList list("GRID", true);
  // One block in memory at a time: using one image writes the one before back.
  list.SetCacheSize(0);
  ASSERT_TRUE(list.FileBuffer()->InFile());
  std::vector<TIEVirtualImage*> images;
  for (int i = 0; i < 4; ++i) {
    auto picture = MakeIn(ieMemory, kGridImageWidth, kGridImageHeight, ie24RGB);
    FillPattern(*picture);
    TIEVirtualImage* image = list.AddImage(picture.get());
    ASSERT_NE(image, nullptr);
    images.push_back(image);
  }
  ASSERT_GT(images[3]->position, int64_t(kLimit)) << "the last images lie past the limit";
  {
    test_files::TFullDiskScope limit(kLimit);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      TIEBitmap* bitmap = nullptr;
      ASSERT_NO_THROW(bitmap = list.AcquireBitmap(images[i]));
      ASSERT_NE(bitmap, nullptr);
      bitmap->SetPixel24(0, 0, TRGB{0, 0, uint8_t(100 + i)});
      ASSERT_NO_THROW(list.ReleaseBitmap(bitmap, true));
    }
    ASSERT_NO_THROW(list.AcquireBitmap(images[0]));
    list.ReleaseImage(images[0], false);
  }
  auto expected = MakeIn(ieMemory, kGridImageWidth, kGridImageHeight, ie24RGB);
  FillPattern(*expected);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    TIEBitmap* back = list.AcquireBitmap(images[i]);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPixel24(0, 0).r, 100 + i);
    EXPECT_EQ(RowBytes(*back, kGridImageHeight - 1, 90), RowBytes(*expected, kGridImageHeight - 1, 90));
    EXPECT_EQ(RowBytes(*back, kGridImageHeight / 2, 90), RowBytes(*expected, kGridImageHeight / 2, 90));
    list.ReleaseBitmap(back, false);
  }
}
