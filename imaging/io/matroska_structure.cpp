#include "imaging/io/matroska_structure.h"

#include <cstdint>
#include <cstring>

#include "imaging/io/structure_file.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

constexpr uint32_t kEbmlHeaderId = 0x1A45DFA3, kSegmentId = 0x18538067, kClusterId = 0x1F43B675,
                   kDocTypeId = 0x4282;
// The segment's own elements: meta seek, information, tracks, cues, attachments, chapters,
// tags, void and checksum. Anything else before the first cluster is no file a program wrote.
constexpr uint32_t kSegmentChildIds[] = {0x114D9B74, 0x1549A966, 0x1654AE6B, 0x1C53BB6B, 0x1941A469,
                                         0x1043A770, 0x1254C367, 0xEC,       0xBF};
// An EBML header holds a few short fields; one larger than this is no header.
constexpr uint64_t kMaxEbmlHeaderSize = 4096;
// The leading elements looked at, bounding the walk on a file of many small elements.
constexpr int kMaxSegmentChildren = 256;

class TMatroskaReader {
 public:
  explicit TMatroskaReader(HANDLE file, uint64_t length) : file_(file), length_(length) {}

  bool Read(uint64_t at, void* buffer, uint32_t count) const {
    if (at > length_ || length_ - at < count) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(at);
    DWORD done = 0;
    return SetFilePointerEx(file_, position, nullptr, FILE_BEGIN) && ReadFile(file_, buffer, count, &done, nullptr) &&
           done == count;
  }

  // An element ID at `at` (its marker bits kept, as IDs are written): 1 to 4 bytes.
  bool Id(uint64_t& at, uint32_t& id) const {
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

  // An element size at `at`: 1 to 8 bytes; `unknown` when all its value bits are set.
  bool Size(uint64_t& at, uint64_t& size, bool& unknown) const {
    uint8_t bytes[8] = {};
    if (!Read(at, bytes, 1) || bytes[0] == 0) return false;
    int count = 1;
    while (!(bytes[0] & (0x80 >> (count - 1)))) ++count;
    if (!Read(at + 1, bytes + 1, static_cast<uint32_t>(count - 1))) return false;
    size = bytes[0] & (0xFF >> count);
    bool allOnes = size == (0xFFu >> count);
    for (int k = 1; k < count; ++k) {
      size = size << 8 | bytes[k];
      allOnes = allOnes && bytes[k] == 0xFF;
    }
    unknown = allOnes;
    at += static_cast<uint64_t>(count);
    return true;
  }

  // The EBML header from `at` (its ID read): its fields fit it, and its document type is one
  // this parser knows.
  bool Header(uint64_t& at) const {
    uint64_t size = 0;
    bool unknown = false;
    if (!Size(at, size, unknown) || unknown || size > kMaxEbmlHeaderSize || size > length_ - at) return false;
    const uint64_t end = at + size;
    bool knownType = false;
    while (at < end) {
      uint32_t id = 0;
      uint64_t fieldSize = 0;
      if (!Id(at, id) || !Size(at, fieldSize, unknown) || unknown || fieldSize > end - at) return false;
      if (id == kDocTypeId) {
        char type[16] = {};
        if (fieldSize < sizeof type && Read(at, type, static_cast<uint32_t>(fieldSize)))
          knownType = std::strcmp(type, "matroska") == 0 || std::strcmp(type, "webm") == 0;
      }
      at += fieldSize;
    }
    return knownType;
  }

  // The segment from `at` (its ID read): its elements up to the first cluster are its own and
  // fit the file.
  bool Segment(uint64_t at) const {
    uint64_t size = 0;
    bool unknown = false;
    if (!Size(at, size, unknown)) return false;
    const uint64_t end = unknown || size > length_ - at ? length_ : at + size;
    for (int k = 0; k < kMaxSegmentChildren && at < end; ++k) {
      uint32_t id = 0;
      uint64_t childSize = 0;
      if (!Id(at, id)) return false;
      if (id == kClusterId) return true;
      bool known = false;
      for (uint32_t child : kSegmentChildIds) known = known || child == id;
      if (!known || !Size(at, childSize, unknown) || unknown || childSize > end - at) return false;
      at += childSize;
    }
    return true;
  }

 private:
  HANDLE file_;
  uint64_t length_;
};

}  // namespace

TMatroskaStructure CheckMatroskaStructure(const std::u16string& fileName) {
  const TStructureFile file(fileName);
  if (!file.Opened()) return TMatroskaStructure::NotMatroska;
  const TMatroskaReader reader(file.Handle(), file.Length());
  uint64_t at = 0;
  uint32_t id = 0;
  if (!reader.Id(at, id) || id != kEbmlHeaderId) return TMatroskaStructure::NotMatroska;
  uint32_t next = 0;
  const bool sound = reader.Header(at) && reader.Id(at, next) && next == kSegmentId && reader.Segment(at);
  return sound ? TMatroskaStructure::Sound : TMatroskaStructure::Damaged;
}

}  // namespace imaging
