// What the program tells the user when a save fails: the library's error, which names the file
// and gives the platform's reason; what a full disk leaves of the user's files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "placement/form_storage.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "tests/support/save_checks.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace app_test;

namespace {

// Noise, so that the saved file is larger than the page a full disk has free: the disk takes
// part of a write and refuses the rest.
TPicture32 NoisePicture() {
  return MakePicture(320, 240, [](int x, int y) {
    return bitmap::TColor32((x * 7919u + y * 104729u) * 2654435761u >> 8);
  });
}

// Disks that are full before a save starts or fill up during it: small file systems with no
// room or one page left, and a thinly provisioned disk whose store is full, which takes the
// bytes as they are written and refuses them only as they go out to it.
struct TFullDiskCase {
  const char* what;
  test_files::TSmallDisk::Kind kind;
  uint64_t size, room;
  // The platform's reason the user reads.
  DWORD reason;
};
const TFullDiskCase kFullDiskCases[] = {
    {"memory file system, full", test_files::TSmallDisk::Kind::Memory, 256 * 1024, 0, ERROR_DISK_FULL},
    {"memory file system, a page free", test_files::TSmallDisk::Kind::Memory, 256 * 1024, 4096, ERROR_DISK_FULL},
    {"ext4, full", test_files::TSmallDisk::Kind::Ext4, 8 * 1024 * 1024, 0, ERROR_DISK_FULL},
    {"ext4, a page free", test_files::TSmallDisk::Kind::Ext4, 8 * 1024 * 1024, 4096, ERROR_DISK_FULL},
    {"thin ext4, store full", test_files::TSmallDisk::Kind::ThinExt4, 1024 * 1024, 0, ERROR_DISK_FULL},
};

}  // namespace

TEST_F(MainFormTest, ASaveToAFullFileSystemSaysWhy) {
  test_files::TSmallDisk disk(256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *NoisePicture()));
  disk.LeaveFree(4096);
  const std::string target = disk.File("merged.jpg");
  ClickAndChooseFile(form->SaveBtn, target);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Cannot write file \"" + target + "\". " + vcl::SysErrorMessage(ERROR_DISK_FULL));
  EXPECT_FALSE(vcl::FileExists(target));
}


// The user saves over an earlier result on a real file system that is full before the save
// starts or fills up part-way through it: the earlier file stays whole, the user reads why, no
// part of the new file stays beside it, and the picture does not pass for saved under that name.
TEST_F(MainFormTest, ASaveOverAnOldFileOnAFullFileSystemKeepsTheOldFile) {
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *NoisePicture()));
  // An earlier result of more than a page: the new file cannot borrow its room.
  test_files::Bytes old(6000);
  for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 31 + 7);
  for (const TFullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.what);
    test_files::TSmallDisk disk(c.size, c.kind);
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    test_files::WriteFileBytes(disk.UnixFile("merged.jpg"), old);
    // On the disk itself, not only in memory, before the disk fills.
    disk.Remount();
    disk.LeaveFree(c.room);
    const std::string target = disk.File("merged.jpg");
    errors.clear();
    {
      DialogAnswerer answerer(AnswerSave(target, "Yes"));
      Click(form->SaveBtn);
    }
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot write file \"" + target + "\". " + vcl::SysErrorMessage(c.reason));
    // What the disk holds, where it can be mounted afresh.
    disk.Remount();
    EXPECT_EQ(test_files::ReadFileBytes(disk.UnixFile("merged.jpg")), old);
    EXPECT_EQ(test_files::FolderNames(disk.UnixFile("")), std::vector<std::string>{"merged.jpg"});
    EXPECT_NE(form->ImageView1->GetIO()->Params().FileName, vcl::AnsiToUtf16(target));
  }
}

// The form writes its placement and dialog folders as it goes; on a real file system that is
// full, or fills up while the file is written, the user's earlier settings stay whole and the
// user reads why the new ones were not kept.
TEST_F(MainFormTest, SettingsAFullFileSystemRefusesAtTheEndKeepTheOldOnes) {
  // Earlier settings of more than a page, with the user's own lines in them.
  std::string kept = "; the user's own notes\r\n[User]\r\nOpenDialogBase.InitialDir=C:\\pictures\r\n[Notes]\r\n";
  for (int line = 0; kept.size() < 6000; ++line) kept += "Note" + std::to_string(line) + "=kept as it was\r\n";
  for (const TFullDiskCase& c : kFullDiskCases) {
    SCOPED_TRACE(c.what);
    test_files::TSmallDisk disk(c.size, c.kind);
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a file system here";
    test_files::WriteFileBytes(disk.UnixFile("Mergeon.ini"), test_files::ToBytes(kept));
    disk.Remount();
    if (!form) CreateForm();
    form->FormStorage->SetIniFileName(disk.File("Mergeon.ini"));
    form->OpenDialogBase->SetInitialDir("C:\\pictures\\new bases");
    form->SetBounds(120, 90, 900, 620);
    vcl::Application->ProcessMessages();
    disk.LeaveFree(c.room);
    errors.clear();
    DestroyForm();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Unable to write to " + disk.File("Mergeon.ini") + ". " + vcl::SysErrorMessage(c.reason));
    disk.Remount();
    EXPECT_EQ(test_files::ReadFileBytes(disk.UnixFile("Mergeon.ini")), test_files::ToBytes(kept));
    EXPECT_EQ(test_files::FolderNames(disk.UnixFile("")), std::vector<std::string>{"Mergeon.ini"});
  }
}
