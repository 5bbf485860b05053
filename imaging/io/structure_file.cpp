/*
 * Opens the file by wide name for shared reading and records its length; a failed open or size
 * query leaves Opened false and Length 0.
 */
#include "imaging/io/structure_file.h"

namespace imaging {

TStructureFile::TStructureFile(const std::u16string& fileName) {
  const std::u16string path = fileName + u'\0';
  handle_ = CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  LARGE_INTEGER length{};
  // A negative size is refused so the unsigned length cannot wrap.
  known_ = handle_ != INVALID_HANDLE_VALUE && GetFileSizeEx(handle_, &length) && length.QuadPart >= 0;
  length_ = known_ ? static_cast<uint64_t>(length.QuadPart) : 0;
}

TStructureFile::~TStructureFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

}  // namespace imaging
