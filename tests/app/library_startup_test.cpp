// The program starts its libraries as their units initialise: among them the image library's
// shared start-up, without which its format registry stays empty (no writer found by
// extension, layer files taken for JPEG data), and shuts them down in reverse.
#include <gtest/gtest.h>

#include "app/library_startup.h"
#include "imaging/base/startup.h"
#include "imaging/params/file_formats.h"

TEST(LibraryStartup, RunsTheImageLibrarysSharedStartUpAndItsShutDown) {
  ASSERT_EQ(imaging::IEStaticUseCount(), 0);
  app::StartLibraries();
  EXPECT_EQ(imaging::IEStaticUseCount(), 1);
  struct Case {
    const char* extension;
    int32_t fileType;
  } cases[] = {{".jpg", 3}, {".psd", 24}, {".iev", 25}, {".lyr", 26}, {".all", 27}};
  for (const Case& c : cases) {
    const imaging::TIEFileFormatInfo* info = imaging::FindFileFormatByExtension(c.extension);
    ASSERT_NE(info, nullptr) << c.extension;
    EXPECT_EQ(info->FileType, c.fileType) << c.extension;
    // Found by their content too, before the JPEG search that would take them.
    if (c.fileType >= 24) {
      EXPECT_NE(info->TryFunction, nullptr) << c.extension;
    }
  }
  app::StopLibraries();
  EXPECT_EQ(imaging::IEStaticUseCount(), 0);
}
