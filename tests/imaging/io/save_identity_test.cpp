// A picture saved over a file keeps the file's platform attributes (hidden, system) and its
// extended attributes, whether the file is replaced or, having a second name, written over in
// place; a folder's name as the target is refused before the picture is encoded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/imaging/io/format_cases.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace io_test;

namespace {

std::string SavedUserTagOf(const std::string& unixPath) {
  char value[64] = {};
  const ssize_t size = getxattr(unixPath.c_str(), "user.tag", value, sizeof value);
  return size < 0 ? std::string("(none)") : std::string(value, size_t(size));
}

DWORD SavedAttributesOf(const std::u16string& name) {
  return GetFileAttributesW(reinterpret_cast<const WCHAR*>(name.c_str()));
}

// An I/O object that counts the streams its saves by name open for the encoder.
class TStreamCountingIO : public imaging::TImageIO {
 public:
  TStreamCountingIO() : TImageIO(nullptr) {}
  int streams = 0;

 protected:
  std::unique_ptr<vcl::TStream> CreateSaveStream(const vcl::TSafeFileSave& save) override {
    ++streams;
    return TImageIO::CreateSaveStream(save);
  }
};

}  // namespace

class SavedFileIdentityTest : public IOTest {};

TEST_F(SavedFileIdentityTest, TheWritersKeepTheFilesAttributes) {
  const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  for (const int32_t fileType : {1, 3, 5, 8}) {
    const TFormatCase& format = FormatOf(fileType);
    for (const bool secondLink : {false, true}) {
      for (const DWORD attributes : {hidden, hidden | FILE_ATTRIBUTE_SYSTEM}) {
        SCOPED_TRACE(std::string(format.name) + (secondLink ? ", a second hard link" : ", a plain file") +
                     ", attributes " + std::to_string(attributes));
        const std::string fileName = std::string("picture") + format.extension;
        const std::string file = folder_.UnixFile(fileName);
        const std::string other = folder_.UnixFile("other name");
        test_files::WriteFileBytes(file, test_files::ToBytes("the old picture"));
        if (secondLink) {
          ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
        }
        ASSERT_EQ(setxattr(file.c_str(), "user.tag", "kept", 4, 0), 0);
        ASSERT_TRUE(SetFileAttributesW(reinterpret_cast<const WCHAR*>(File(fileName).c_str()), attributes));
        ASSERT_EQ(SavedAttributesOf(File(fileName)), attributes);
        auto io = SourceIO(format);
        io->SaveToFile(File(fileName));
        ASSERT_FALSE(io->Aborting());
        EXPECT_NE(test_files::ReadFileBytes(file), test_files::ToBytes("the old picture"));
        EXPECT_EQ(SavedAttributesOf(File(fileName)), attributes);
        EXPECT_EQ(SavedUserTagOf(file), "kept");
        if (secondLink) {
          EXPECT_EQ(test_files::ReadFileBytes(other), test_files::ReadFileBytes(file));
        }
        remove(file.c_str());
        remove(other.c_str());
      }
    }
  }
}

TEST_F(SavedFileIdentityTest, AFolderIsRefusedBeforeThePictureIsEncoded) {
  ASSERT_EQ(mkdir(folder_.UnixFile("folder.jpg").c_str(), 0755), 0);
  TStreamCountingIO io;
  PrepareSource(io, FormatOf(3));
  std::string error = "no error";
  try {
    io.SaveToFile(File("folder.jpg"));
  } catch (const vcl::Exception& e) {
    error = e.Message();
  }
  EXPECT_EQ(error, "Cannot create file \"" + folder_.File("folder.jpg") + "\". " +
                       vcl::SysErrorMessage(ERROR_ACCESS_DENIED));
  EXPECT_EQ(io.streams, 0);
  EXPECT_EQ(test_files::FolderNames(folder_.UnixPath()), std::vector<std::string>{"folder.jpg"});
}
