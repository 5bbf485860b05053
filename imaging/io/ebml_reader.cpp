/*
 * Reads EBML elements through a Windows file handle, never past the file's stated length. Reads of
 * up to 4096 bytes come from a cached window that is refilled at the read's position whenever the
 * read does not fit in it; larger reads go straight to the file. Id and Size move `at` past what
 * they read, while Unsigned leaves it alone.
 */
#include "imaging/io/ebml_reader.h"

#include <algorithm>
#include <cstring>

namespace imaging {

bool TEbmlReader::Read(uint64_t at, void* buffer, uint32_t count) const {
  // Written as a subtraction so that `at + count` cannot overflow: with length 100, at 98 and
  // count 4, 2 < 4 refuses the read.
  if (at > length_ || length_ - at < count) return false;
  const auto inWindow = [&] { return at >= windowAt_ && at - windowAt_ + count <= window_.size(); };
  if (count <= kWindowBytes && !inWindow()) {
    // Near the end the window shrinks, so it never asks for bytes past the length.
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(kWindowBytes, length_ - at));
    window_.resize(size);
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(at);
    DWORD done = 0;
    if (!SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) ||
        !ReadFile(file_, window_.data(), size, &done, nullptr) || done != size) {
      // The resized window holds bytes that were never read; clearing it keeps `inWindow` from
      // serving them later.
      window_.clear();
      return false;
    }
    windowAt_ = at;
  }
  if (inWindow()) {
    if (count) std::memcpy(buffer, window_.data() + (at - windowAt_), count);
    return true;
  }
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(at);
  DWORD done = 0;
  return SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) && ReadFile(file_, buffer, count, &done, nullptr) &&
         done == count;
}

bool TEbmlReader::Id(uint64_t& at, uint32_t& id) const {
  uint8_t first = 0;
  if (!Read(at, &first, 1) || first == 0) return false;
  int bytes = 1;
  while (bytes <= 4 && !(first & (0x80 >> (bytes - 1)))) ++bytes;
  if (bytes > 4) return false;
  uint8_t rest[4] = {};
  if (!Read(at + 1, rest, static_cast<uint32_t>(bytes - 1))) return false;
  id = first;
  for (int k = 0; k < bytes - 1; ++k) id = id << 8 | rest[k];
  at += static_cast<uint64_t>(bytes);
  return true;
}

bool TEbmlReader::Size(uint64_t& at, uint64_t& size, bool& unknown) const {
  uint8_t bytes[8] = {};
  if (!Read(at, bytes, 1) || bytes[0] == 0) return false;
  int count = 1;
  while (!(bytes[0] & (0x80 >> (count - 1)))) ++count;
  if (!Read(at + 1, bytes + 1, static_cast<uint32_t>(count - 1))) return false;
  size = bytes[0] & (0xFF >> count);
  // The marker bit is masked off first: a lone 0xFF gives size 0x7F with every value bit set, so
  // it reads as unknown.
  bool allOnes = size == (0xFFu >> count);
  for (int k = 1; k < count; ++k) {
    size = size << 8 | bytes[k];
    allOnes = allOnes && bytes[k] == 0xFF;
  }
  unknown = allOnes;
  at += static_cast<uint64_t>(count);
  return true;
}

bool TEbmlReader::Unsigned(uint64_t at, uint64_t size, uint64_t& value) const {
  uint8_t bytes[8] = {};
  if (size > 8 || !Read(at, bytes, static_cast<uint32_t>(size))) return false;
  value = 0;
  for (uint64_t k = 0; k < size; ++k) value = value << 8 | bytes[k];
  return true;
}

}  // namespace imaging
