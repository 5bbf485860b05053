// Loading a picture through the Open dialog, in a folder other users may write: another user's
// files beside it under the names of a killed save's leftovers (its complete new bytes, and a
// copy of the picture as its old ones) are not written over the user's picture. The base shows
// the user's picture, the file keeps its bytes and the other user's files stay.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"

using namespace app_test;

namespace {
constexpr uid_t kPlantingUser = 54341;
}

TEST_F(MainFormTest, AnotherUsersLeftoverNamesBesideAPictureDoNotChangeItsLoad) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's files are made by giving them away, which only root may";
  const auto green = [](int, int) { return bitmap::TColor32(0xFF10C010); };
  const auto red = [](int, int) { return bitmap::TColor32(0xFFC01010); };
  for (const unsigned mode : {01777u, 02775u}) {
    SCOPED_TRACE(mode);
    const std::string shared = folder.UnixFile(mode == 01777u ? "sticky" : "group");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chmod(shared.c_str(), mode), 0);
    const std::string photo = shared + "/photo.bmp";
    WriteBmp(photo, *MakePicture(64, 48, green));
    const test_files::Bytes photoBytes = test_files::ReadFileBytes(photo);
    const std::string planted = shared + "/~photo.bmp.00000000.tmp.new", copy = shared + "/~photo.bmp.00000000.tmp.bak";
    WriteBmp(planted, *MakePicture(64, 48, red));
    test_files::WriteFileBytes(copy, photoBytes);
    ASSERT_EQ(chown(planted.c_str(), kPlantingUser, kPlantingUser), 0);
    ASSERT_EQ(chown(copy.c_str(), kPlantingUser, kPlantingUser), 0);
    const test_files::Bytes plantedBytes = test_files::ReadFileBytes(planted);
    for (int load = 0; load < 2; ++load) {
      ClickAndChooseFile(form->BaseBtn, test_files::PlatformPathOf(photo));
      ASSERT_TRUE(errors.empty()) << errors.front();
      ASSERT_EQ(form->BaseImg->Bitmap()->Width(), 64);
      EXPECT_EQ(*form->BaseImg->Bitmap()->PixelPtr(10, 10) & 0xFFFFFF, 0x10C010u) << "the base shows another picture";
      EXPECT_EQ(test_files::ReadFileBytes(photo), photoBytes) << "the load wrote over the user's picture";
      EXPECT_EQ(test_files::ReadFileBytes(planted), plantedBytes);
      EXPECT_EQ(test_files::ReadFileBytes(copy), photoBytes);
    }
  }
}
