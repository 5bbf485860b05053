#include "imaging/io/ogg_structure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/io/ebml_reader.h"
#include "imaging/io/structure_file.h"

namespace imaging {

namespace {

constexpr uint32_t kPageHeaderBytes = 27;
constexpr uint8_t kKnownHeaderFlags = 0x07;  // continued packet, first page, last page
// Header pages hold a granule position of 0 (or -1, no packet ends there); the first page
// whose position is past them carries the first picture (or sound). Files that put more
// header pages before it than this are no file a program writes.
constexpr int kMaxLeadingPages = 64;

// The page checksum: CRC-32 of polynomial 0x04C11DB7, not reflected, starting at 0.
const std::array<uint32_t, 256>& ChecksumTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  return table;
}

uint32_t PageChecksum(const uint8_t* data, size_t size) {
  const auto& table = ChecksumTable();
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

uint32_t LittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

enum class TPage : uint8_t { Header, Data, Damaged, Cut };

// Whether the file holds a capture pattern from `from` on: a page that runs past the file's end
// with none after its header is the file's end cut short; with one, its size was damaged.
bool CapturePatternFrom(const TEbmlReader& reader, uint64_t from) {
  constexpr uint32_t kScanBytes = 64 * 1024;
  std::vector<uint8_t> window(kScanBytes + 3);
  for (uint64_t at = from; at < reader.Length(); at += kScanBytes) {
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(window.size(), reader.Length() - at));
    if (!reader.Read(at, window.data(), count)) return false;
    for (uint32_t k = 0; k + 4 <= count; ++k)
      if (std::memcmp(window.data() + k, "OggS", 4) == 0) return true;
  }
  return false;
}

// The page at `at`: whole within the file, of a known form, its checksum right. `at` moves past
// it. Cut when the file ends inside it and nothing after its start looks like another page.
TPage ReadPage(const TEbmlReader& reader, uint64_t& at) {
  uint8_t header[kPageHeaderBytes];
  if (reader.Length() - at < kPageHeaderBytes)
    return CapturePatternFrom(reader, at + 1) ? TPage::Damaged : TPage::Cut;
  if (!reader.Read(at, header, kPageHeaderBytes) || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0 ||
      (header[5] & ~kKnownHeaderFlags) != 0)
    return TPage::Damaged;
  const uint8_t segments = header[26];
  std::vector<uint8_t> page(kPageHeaderBytes + segments);
  if (segments > reader.Length() - at - kPageHeaderBytes)
    return CapturePatternFrom(reader, at + 4) ? TPage::Damaged : TPage::Cut;
  if (!reader.Read(at + kPageHeaderBytes, page.data() + kPageHeaderBytes, segments)) return TPage::Damaged;
  std::memcpy(page.data(), header, kPageHeaderBytes);
  uint32_t body = 0;
  for (uint8_t s = 0; s < segments; ++s) body += page[kPageHeaderBytes + s];
  // At most 255 * 255 bytes of body: the size is checked against the file before it is read.
  if (body > reader.Length() - at - page.size())
    return CapturePatternFrom(reader, at + 4) ? TPage::Damaged : TPage::Cut;
  const size_t headerSize = page.size();
  page.resize(headerSize + body);
  if (body && !reader.Read(at + headerSize, page.data() + headerSize, body)) return TPage::Damaged;
  const uint32_t stated = LittleEndian32(page.data() + 22);
  std::memset(page.data() + 22, 0, 4);
  if (PageChecksum(page.data(), page.size()) != stated) return TPage::Damaged;
  at += page.size();
  int64_t granule = 0;
  std::memcpy(&granule, header + 6, sizeof granule);
  return granule == 0 || granule == -1 ? TPage::Header : TPage::Data;
}

}  // namespace

TOggStructure CheckOggStructure(const std::u16string& fileName, TOggPages pages) {
  const TStructureFile file(fileName);
  if (!file.Opened()) return TOggStructure::NotOgg;
  // Reads a page at a time; the reader's window serves the small header reads.
  const TEbmlReader reader(file.Handle(), file.Length());
  char capture[4] = {};
  if (!reader.Read(0, capture, 4) || std::memcmp(capture, "OggS", 4) != 0) return TOggStructure::NotOgg;
  uint64_t at = 0;
  bool leading = true;
  for (int k = 0; leading && k < kMaxLeadingPages; ++k) {
    switch (ReadPage(reader, at)) {
      case TPage::Damaged:
      case TPage::Cut: return TOggStructure::Damaged;
      case TPage::Data: leading = false; break;
      case TPage::Header:
        if (at == reader.Length()) return TOggStructure::Damaged;  // headers and nothing to show
        break;
    }
  }
  if (pages == TOggPages::Every) {
    while (at < reader.Length()) {
      const TPage page = ReadPage(reader, at);
      if (page == TPage::Damaged) return TOggStructure::Damaged;
      if (page == TPage::Cut) break;
    }
  }
  return TOggStructure::Sound;
}

}  // namespace imaging
