#include "imaging/io/matroska_structure.h"

#include <cstdint>
#include <cstring>

#include "imaging/io/ebml_reader.h"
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

class TMatroskaReader : public TEbmlReader {
 public:
  using TEbmlReader::TEbmlReader;

  // The EBML header from `at` (its ID read): its fields fit it, and its document type is one
  // this parser knows.
  bool Header(uint64_t& at) const {
    uint64_t size = 0;
    bool unknown = false;
    if (!Size(at, size, unknown) || unknown || size > kMaxEbmlHeaderSize || size > Length() - at) return false;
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
    const uint64_t end = unknown || size > Length() - at ? Length() : at + size;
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
