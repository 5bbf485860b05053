// What the program tells the user when a save fails: the library's error, which names the file
// and gives the platform's reason.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace app_test;

TEST_F(MainFormTest, ASaveToAFullFileSystemSaysWhy) {
  test_files::TSmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
  // Noise, so that the file is larger than the page the disk has free: the disk takes part of
  // a write and refuses the rest.
  const auto base = MakePicture(320, 240, [](int x, int y) {
    return bitmap::TColor32((x * 7919u + y * 104729u) * 2654435761u >> 8);
  });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  disk.LeaveFree(4096);
  const std::string target = disk.File("merged.jpg");
  ClickAndChooseFile(form->SaveBtn, target);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot write file \"" + target + "\". " + vcl::SysErrorMessage(ERROR_DISK_FULL));
  EXPECT_FALSE(vcl::FileExists(target));
}
