// Content that holds no picture is refused by every call, whatever the file's extension says:
// reading the parameters only aborts as a load does (an empty file of any extension, a header
// with nothing after it), and a TIFF page whose strips all lie past the end of the file aborts
// instead of loading as a black picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/params/file_formats.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/file_helpers.h"
#include "vcl/runtime/exceptions.h"

using namespace imaging;
using namespace io_test;

namespace {

using BadContentParamsTest = IOTest;

// Whether the call refused the file: by the aborting flag, or by the exception a format's
// reader raises for it (metafiles).
template <class Call>
bool Refused(TImageIO& io, Call call) {
  try {
    call();
  } catch (const vcl::Exception&) {
    return true;
  }
  return io.Aborting();
}

// Whether the parameters-only read and the load of the file both refused it.
void ExpectBothCallsAbort(const std::u16string& name) {
  TImageIO params(nullptr);
  EXPECT_TRUE(Refused(params, [&] { params.ParamsFromFile(name); }))
      << "ParamsFromFile: type " << params.Params().FileType << ", " << params.Params().Width << " x "
      << params.Params().Height;
  TImageIO load(nullptr);
  EXPECT_TRUE(Refused(load, [&] { load.LoadFromFile(name); })) << "LoadFromFile";
}

}  // namespace

TEST_F(BadContentParamsTest, AnEmptyFileOfEveryExtensionAborts) {
  for (int32_t i = 0; i < GetFileFormatCount(); ++i) {
    const TIEFileFormatInfo* row = GetFileFormatByIndex(i);
    for (int32_t e = 0; e < GetFileExtensionCount(row->FileType); ++e) {
      const std::string extension = GetFileExtension(row->FileType, e);
      SCOPED_TRACE("." + extension);
      const std::string name = "empty." + extension;
      test_files::WriteFileBytes(folder_.UnixFile(name), {});
      ExpectBothCallsAbort(File(name));
    }
  }
}

TEST_F(BadContentParamsTest, AHeaderWithNothingAfterItAborts) {
  test_files::Bytes dicomHeader(128, 0);
  for (char c : std::string("DICM")) dicomHeader.push_back(uint8_t(c));
  struct Case {
    const char* name;
    test_files::Bytes bytes;
  } cases[] = {
      {"header.tif", test_files::ToBytes(std::string("II*\0\x08\0\0\0", 8))},
      {"no-directory.tif", test_files::ToBytes(std::string("MM\0*\0\0\0\0", 8))},
      {"header.dcm", dicomHeader},
      {"header.dic", dicomHeader},
      {"header.dicom", dicomHeader},
      {"text.dcm", test_files::ToBytes("not a data set at all")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::WriteFileBytes(folder_.UnixFile(c.name), c.bytes);
    ExpectBothCallsAbort(File(c.name));
  }
}

TEST_F(BadContentParamsTest, ATIFFWhoseStripsLieBeyondTheFileAborts) {
  // 4 x 2 grey pixels, one uncompressed strip, then the same with two strips; every strip
  // offset points past the end.
  auto tiff = [](uint32_t rowsPerStrip, const std::vector<uint32_t>& offsets) {
    test_files::Bytes b = {'I', 'I', 42, 0};
    test_files::PutLE32(b, 8);
    const bool many = offsets.size() > 1;
    const uint16_t entries = 7;
    test_files::PutLE16(b, entries);
    const uint32_t dataAt = 8 + 2 + entries * 12 + 4;
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
      test_files::PutLE16(b, tag);
      test_files::PutLE16(b, type);
      test_files::PutLE32(b, count);
      test_files::PutLE32(b, value);
    };
    entry(256, 3, 1, 4);
    entry(257, 3, 1, 2);
    entry(258, 3, 1, 8);
    entry(262, 3, 1, 1);
    entry(273, 4, uint32_t(offsets.size()), many ? dataAt : offsets[0]);
    entry(278, 3, 1, rowsPerStrip);
    entry(279, 4, uint32_t(offsets.size()), many ? dataAt + 4 * uint32_t(offsets.size()) : 8);
    test_files::PutLE32(b, 0);
    if (many) {
      for (uint32_t o : offsets) test_files::PutLE32(b, o);
      for (size_t i = 0; i < offsets.size(); ++i) test_files::PutLE32(b, 4);
    }
    return b;
  };
  struct Case {
    const char* name;
    test_files::Bytes bytes;
  } cases[] = {
      {"one-strip.tif", tiff(2, {100000})},
      {"two-strips.tif", tiff(1, {100000, 100004})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_files::WriteFileBytes(folder_.UnixFile(c.name), c.bytes);
    TImageIO load(nullptr);
    load.LoadFromFile(File(c.name));
    EXPECT_TRUE(load.Aborting());
  }
}
