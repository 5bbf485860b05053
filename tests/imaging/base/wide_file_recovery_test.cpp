// Loading a file by name first deals with what a killed save of it left beside it: the save's
// complete new bytes are written over a file the save had begun to write over, and a temporary
// file the save had not finished is removed with the file left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/base/wide_file.h"
#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "tests/support/temp_folder.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/sysutils.h"

using test_files::Bytes;

TEST(WideFileRecovery, ALoadFinishesOrUndoesAKilledSaveOfTheFile) {
  const Bytes old = test_files::ToBytes("the old picture, whole");
  const Bytes saved = test_files::ToBytes("the new picture, whole and longer");
  Bytes mixed = saved;
  std::copy(old.begin() + 8, old.end(), mixed.begin() + 8);
  struct Case {
    const char* what;
    const char* loadedAs;
    Bytes file;
    std::vector<std::pair<const char*, Bytes>> leftovers;
    Bytes loaded;
  } cases[] = {
      {"killed while writing over the file", "picture.bmp", mixed,
       {{"~picture.bmp.0012ABCD.tmp.new", saved}, {"~picture.bmp.0012ABCD.tmp.bak", old}}, saved},
      {"killed before its new bytes were complete", "picture.bmp", old,
       {{"~picture.bmp.0012ABCE.tmp", Bytes(saved.begin(), saved.begin() + 5)}}, old},
      {"killed after copying the old bytes aside", "picture.bmp", old,
       {{"~picture.bmp.0012ABCF.tmp", saved}, {"~picture.bmp.0012ABCF.tmp.bak", old}}, old},
      {"loaded in other letters", "PICTURE.BMP", mixed,
       {{"~picture.bmp.0012ABD0.tmp.new", saved}, {"~picture.bmp.0012ABD0.tmp.bak", old}}, saved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTempFolder folder;
    test_files::WriteFileBytes(folder.UnixFile("picture.bmp"), c.file);
    for (const auto& [name, bytes] : c.leftovers) test_files::WriteFileBytes(folder.UnixFile(name), bytes);
    imaging::TIEWideFileStream stream(vcl::AnsiToUtf16(folder.File(c.loadedAs)), vcl::fmOpenRead | vcl::fmShareDenyWrite);
    EXPECT_TRUE(test_files::StreamBytes(&stream) == c.loaded);
    EXPECT_EQ(test_files::FolderNames(folder.UnixPath()), std::vector<std::string>{"picture.bmp"});
  }
}
