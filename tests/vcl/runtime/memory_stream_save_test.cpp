// A memory stream saved over a file replaces it only once the new content is whole.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_helpers.h"
#include "tests/support/save_checks.h"
#include "vcl/runtime/streams.h"

namespace {

// A memory stream holding the bytes, for the save by name to write out.
void SaveMemoryStreamToFile(const test_files::Bytes& bytes, const std::string& name) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  stream.SaveToFile(name);
}

}  // namespace

TEST(MemoryStreamSaveToFile, AFullDiskKeepsTheOldFileAndNamesItAndTheReason) {
  const test_files::Bytes saved(64 * 1024, 0xA5);
  test_files::ExpectFullDiskSaveKeepsOldFile([&](const std::string& name) { SaveMemoryStreamToFile(saved, name); },
                                             saved);
}

TEST(MemoryStreamSaveToFile, ASaveThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
  const test_files::Bytes saved = test_files::ToBytes("the stream's new content");
  test_files::ExpectSaveThroughLinksReplacesLinkedFile(
      [&](const std::string& name) { SaveMemoryStreamToFile(saved, name); }, saved);
}
