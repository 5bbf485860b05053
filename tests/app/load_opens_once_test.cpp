// A picture loaded into a slot is opened once: the size its header declares, which the memory
// guard asks with, and the pixels decoded come from the one file opened, whatever its name leads
// to meanwhile. A name that leads to no regular file (a FIFO another user holds open) is refused
// at once, and the slot keeps its picture.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "clib/host_held_files.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/host_file_handle.h"
#include "vcl/runtime/sysutils.h"

using namespace app_test;

namespace {

// The opens to read the hook saw of one path.
std::string loadOnceWatched;
int loadOnceOpens = 0;

void CountLoadOpens(const char* step, int, const char* name) {
  if (std::strcmp(step, HOST_STEP_OPEN_TO_READ) == 0 && loadOnceWatched == name) ++loadOnceOpens;
}

std::string LoadBaseError(app::TForm1* form, const std::string& unixPath) {
  try {
    form->LoadBase(vcl::AnsiToUtf16(test_files::PlatformPathOf(unixPath)));
  } catch (const vcl::Exception& e) {
    return vcl::Utf16ToUtf8(e.WideMessage());
  }
  return "";
}

}  // namespace

TEST_F(MainFormTest, ALoadReadsThePictureThroughOneOpenAndRefusesAFifoAtOnce) {
  const std::string photo = folder.UnixFile("photo.bmp");
  WriteBmp(photo, *MakePicture(64, 48, [](int, int) { return bitmap::TColor32(0xFF10C010); }));
  loadOnceWatched = photo;
  loadOnceOpens = 0;
  host_set_step_hook(CountLoadOpens);
  const std::string error = LoadBaseError(form, photo);
  host_set_step_hook(nullptr);
  ASSERT_EQ(error, "");
  ASSERT_EQ(form->BaseImg->Bitmap()->Width(), 64);
  EXPECT_EQ(loadOnceOpens, 1) << "the size check and the decode opened the name apart";

  const std::string fifo = folder.UnixFile("pic.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // Held open for writing, as another user would to keep a reader waiting.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "\x89PNG\r\n\x1a\n", 8), 8);
  const std::string refused = LoadBaseError(form, fifo);
  close(writer);
  EXPECT_EQ(refused, "Cannot open file \"" + test_files::PlatformPathOf(fifo) + "\". " +
                         vcl::Utf16ToUtf8(vcl::NotRegularFileReason()));
  EXPECT_EQ(form->BaseImg->Bitmap()->Width(), 64) << "the base changed";
}
