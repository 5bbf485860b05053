// The image library's file stream, which every load by name goes through, refuses at once a name
// that leads to no regular file: a FIFO another user holds open in a shared folder would
// otherwise hold the load for as long as he likes. A regular file still opens with its share
// modes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "imaging/base/wide_file.h"
#include "tests/support/file_helpers.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/host_file_handle.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

TEST(WideFileFifo, AFifoHeldOpenIsRefusedByNameAndAFileStillOpens) {
  TestTempFolder folder;
  const std::string fifo = folder.UnixFile("pic.png");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // Held open for reading and writing, a PNG signature written: a reader would wait for more.
  const int writer = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "\x89PNG\r\n\x1a\n", 8), 8);
  std::string error;
  try {
    imaging::TIEWideFileStream stream(vcl::AnsiToUtf16(folder.File("pic.png")), vcl::fmOpenRead | vcl::fmShareDenyWrite);
  } catch (const vcl::EFOpenError& e) {
    error = vcl::Utf16ToUtf8(e.WideMessage());
  }
  close(writer);
  EXPECT_EQ(error, "Cannot open file \"" + folder.File("pic.png") + "\". " +
                       vcl::Utf16ToUtf8(vcl::NotRegularFileReason()));

  const std::string file = folder.UnixFile("pic.bmp");
  test_files::WriteFileBytes(file, test_files::ToBytes("a picture"));
  imaging::TIEWideFileStream first(vcl::AnsiToUtf16(folder.File("pic.bmp")), vcl::fmOpenRead | vcl::fmShareDenyWrite);
  EXPECT_EQ(first.Size(), 9);
  // Its share mode holds against a second open for writing.
  EXPECT_THROW(imaging::TIEWideFileStream(vcl::AnsiToUtf16(folder.File("pic.bmp")), vcl::fmOpenReadWrite),
               vcl::EFOpenError);
}
