/*
 * Reads a classic TIFF (II or MM header) into pages of tag entries held wholly in memory, and
 * writes them back with every offset recomputed. ReadFromStream follows the directory chain
 * through Reader. Reader copies each out-of-line value, each sub-directory and each data block
 * named by an offsets/byte-counts pair into its entry, so no file offset survives in the entries
 * and a page can be edited or copied freely. Writer lays each directory out with its data after it
 * and fills in the offsets, counted from the header through TTIFFHeaderOriginView, then chains the
 * pages. The editing methods change the page vectors directly, and entries are put in tag order
 * when written.
 */
#include "imaging/metadata/tiff_tags.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "imaging/base/number_helpers.h"
#include "imaging/base/text_helpers.h"
#include "imaging/base/wide_file.h"
#include "imaging/metadata/tiff_types.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

constexpr uint16_t kTagStripOffsets = 273;
constexpr uint16_t kTagStripByteCounts = 279;
constexpr uint16_t kTagCompression = 259;
constexpr uint16_t kTagJPEGInterchange = 513;
constexpr uint16_t kTagJPEGInterchangeLength = 514;
constexpr uint16_t kOldJPEGTableTags[] = {519, 520, 521};
constexpr uint16_t kCompressionOldJPEG = 6;
constexpr uint16_t kVersionHDPhoto = 0x01BC;

// Sub-directories deeper than this, or chains longer than this, are not real files.
constexpr int kMaxSubIFDDepth = 4;
constexpr int kMaxPages = 65536;

// Entries with these tags hold the offset of a directory, which is read into the entry's SubIFD.
bool IsSubIFDTag(uint16_t tag) { return tag == 34665 || tag == 34853 || tag == 40965; }

// An offsets tag and the tag giving the byte count of each block it points at.
struct TBlockPair {
  uint16_t offsets;
  uint16_t byteCounts;
};

std::vector<TBlockPair> BlockPairs(uint16_t version) {
  std::vector<TBlockPair> pairs = {{kTagStripOffsets, kTagStripByteCounts}, {324, 325},
                                   {kTagJPEGInterchange, kTagJPEGInterchangeLength}};
  // Two more pairs are read and written only for files of this version.
  if (version == kVersionHDPhoto) {
    pairs.push_back({48320, 48321});
    pairs.push_back({48322, 48323});
  }
  return pairs;
}

int32_t IndexOfTag(const TIETIFFIFD& entries, uint16_t tag) {
  // The first entry with the tag, or -1.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].Tag == tag) return static_cast<int32_t>(i);
  return -1;
}

// The index-th value of an entry read as an integer, or nothing when the entry has no such
// value (out of count, data missing, or a type without an integer reading).
std::optional<int64_t> EntryInteger(const TIETIFFEntry& entry, uint32_t index, bool bigEndian) {
  // An entry whose offsets were replaced by copied blocks has no integer reading left.
  if (index >= entry.Count || entry.HasBlocks) return std::nullopt;
  uint32_t size = TIFFTypeSize(entry.Type);
  uint64_t dataSize = TIFFDataSize(entry.Type, entry.Count);
  // Up to 4 bytes sit in Value, more in Data; for 3 shorts (6 bytes) the values are in Data, and
  // index 2 reads bytes 4 and 5.
  const uint8_t* base = dataSize <= 4 ? entry.Value : entry.Data.data();
  if (dataSize > 4 && entry.Data.size() < dataSize) return std::nullopt;
  // index < Count and the size checks keep p within the data.
  const uint8_t* p = base + uint64_t(index) * size;
  switch (entry.Type) {
    // ASCII and undefined bytes read as unsigned.
    case ttByte: case ttASCII: case ttUndefined: return p[0];
    case ttSByte: return static_cast<int8_t>(p[0]);
    case ttShort: case ttSShort: return ReadTIFF16(p, bigEndian);
    case ttLong: return ReadTIFF32(p, bigEndian);
    case ttSLong: return static_cast<int32_t>(ReadTIFF32(p, bigEndian));
    // Rationals, floats and doubles have no integer reading.
    default: return std::nullopt;
  }
}

void SortByTag(TIETIFFIFD& entries) {
  // Stable, so entries with the same tag keep their order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TIETIFFEntry& a, const TIETIFFEntry& b) { return a.Tag < b.Tag; });
}

// Where the scan data of a JPEG interchange block starts (its start-of-scan marker), or -1.
int64_t FindStartOfScan(const std::vector<uint8_t>& block) {
  for (size_t i = 0; i + 1 < block.size(); ++i)
    if (block[i] == 0xFF && block[i + 1] == 0xDA) return static_cast<int64_t>(i);
  return -1;
}

// A stream seen from its present position: position 0 is where the view was made.
class TTIFFHeaderOriginView : public vcl::TStream {
  // Seeks from the beginning are shifted by the origin, and every result is shifted back. Current-
  // and end-relative offsets pass unchanged, since they do not depend on where position 0 is.
  // SetSize counts from the origin too.
  VCL_CLASS(TTIFFHeaderOriginView, vcl::TStream)
  explicit TTIFFHeaderOriginView(vcl::TStream* target) : target_(target), origin_(target->Position()) {}

  int32_t Read(void* buffer, int32_t count) override { return target_->Read(buffer, count); }
  int32_t Write(const void* buffer, int32_t count) override { return target_->Write(buffer, count); }
  int64_t Seek(int64_t offset, vcl::TSeekOrigin origin) override {
    if (origin == vcl::soBeginning) offset += origin_;
    return target_->Seek(offset, origin) - origin_;
  }
  void SetSize(int64_t newSize) override { target_->SetSize(origin_ + newSize); }

 private:
  vcl::TStream* target_;
  int64_t origin_;
};

}  // namespace

// ---- reading ----

// Offsets count from the TIFF's header, wherever in the stream it starts.
class TIETIFFHandler::Reader {
 public:
  // size_ is the length from the header to the stream's end, 0 when the origin lies past it.
  // budget_ caps the total bytes copied over the whole read at twice that plus 1 MiB (a
  // 10,000,000-byte file allows 21,048,576), so data described many times over cannot exhaust
  // memory.
  Reader(vcl::TStream* stream, int64_t origin, bool bigEndian, uint16_t version)
      : stream_(stream), origin_(origin),
        size_(static_cast<uint64_t>(std::max<int64_t>(stream->Size() - origin, 0))), bigEndian_(bigEndian),
        version_(version), budget_(2 * size_ + (1 << 20)) {}

  // Reads the directory at `offset` into entries; false when it cannot be read or was read
  // before (a loop). next receives its next-directory offset (0 when there is none).
  bool ReadIFD(uint64_t offset, int depth, TIETIFFIFD& entries, uint32_t& next) {
    next = 0;
    // visited_ spans the whole read, sub-directories included, so a directory reached twice by any
    // path is refused and a chain that loops ends.
    if (offset + 2 > size_ || !visited_.insert(offset).second) return false;
    uint8_t countBytes[2];
    ReadAt(offset, countBytes, 2);
    uint32_t count = ReadTIFF16(countBytes, bigEndian_);
    // A count larger than the bytes left is cut to the entries that fit (100 bytes left allow 8).
    // Such a directory's next field is not read, so the chain ends there.
    const uint64_t fits = (size_ - offset - 2) / 12;
    const bool complete = count <= fits;
    count = static_cast<uint32_t>(std::min<uint64_t>(count, fits));
    std::vector<uint8_t> raw(12 * size_t(count));
    if (count) ReadAt(offset + 2, raw.data(), static_cast<int32_t>(raw.size()));
    uint64_t nextField = offset + 2 + 12 * uint64_t(count);
    if (complete && nextField + 4 <= size_) {
      uint8_t nextBytes[4];
      ReadAt(nextField, nextBytes, 4);
      next = ReadTIFF32(nextBytes, bigEndian_);
    }

    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = raw.data() + 12 * size_t(i);
      TIETIFFEntry entry;
      entry.Tag = ReadTIFF16(e, bigEndian_);
      entry.Type = ReadTIFF16(e + 2, bigEndian_);
      entry.Count = ReadTIFF32(e + 4, bigEndian_);
      std::memcpy(entry.Value, e + 8, 4);
      uint64_t dataSize = TIFFDataSize(entry.Type, entry.Count);
      // An entry whose out-of-line data lies outside the stream or over budget is dropped whole.
      // The offset in Value is read in the file's byte order.
      if (dataSize > 4 && !ReadData(ReadTIFF32(entry.Value, bigEndian_), dataSize, entry.Data)) continue;
      if (IsSubIFDTag(entry.Tag)) {
        // Only an inline offset is followed; a sub-directory tag whose data exceeds 4 bytes, is
        // too deep, loops or lies out of range is dropped. The sub-directory's own next field is
        // ignored.
        std::optional<int64_t> at =
            entry.Count >= 1 && dataSize <= 4 ? std::optional<int64_t>(ReadTIFF32(entry.Value, bigEndian_))
                                              : std::nullopt;
        uint32_t ignored = 0;
        if (!at || depth >= kMaxSubIFDDepth || !ReadIFD(static_cast<uint64_t>(*at), depth + 1, entry.SubIFD, ignored))
          continue;
        entry.IsSubIFD = true;
      }
      entries.push_back(std::move(entry));
    }
    // Blocks are read before old JPEG strips are dropped, and sorting comes last, so the entries
    // end in tag order.
    ReadBlocks(entries);
    DropOldJPEGStrips(entries);
    SortByTag(entries);
    return true;
  }

 private:
  void ReadAt(uint64_t offset, void* buffer, int32_t count) {
    // Offsets count from the header, not from stream position 0.
    stream_->SetPosition(origin_ + static_cast<int64_t>(offset));
    stream_->ReadBuffer(buffer, count);
  }

  // Copies data that lies wholly within the stream, within the handler's memory budget.
  bool ReadData(uint64_t offset, uint64_t size, std::vector<uint8_t>& out) {
    // size is compared with size_ - offset rather than added to offset, so nothing overflows;
    // used_ grows only by sizes that passed, so budget_ - used_ cannot underflow.
    if (offset > size_ || size > size_ - offset || size > budget_ - used_) return false;
    // ReadBuffer takes a 32-bit count.
    if (size > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    used_ += size;
    out.resize(static_cast<size_t>(size));
    if (size) ReadAt(offset, out.data(), static_cast<int32_t>(size));
    return true;
  }

  // Replaces the offsets of each data-block pair by copies of the blocks. A pair whose counts
  // differ, or one of whose blocks lies outside the stream, is dropped whole: half of it would
  // describe data that is not there.
  void ReadBlocks(TIETIFFIFD& entries) {
    for (const TBlockPair& pair : BlockPairs(version_)) {
      int32_t offsetsIndex = IndexOfTag(entries, pair.offsets);
      if (offsetsIndex < 0) continue;
      int32_t countsIndex = IndexOfTag(entries, pair.byteCounts);
      TIETIFFEntry& offsets = entries[offsetsIndex];
      // Each offset needs its own byte count, so the two entries must have the same number of
      // values.
      bool ok = countsIndex >= 0 && entries[countsIndex].Count == offsets.Count;
      std::vector<std::vector<uint8_t>> blocks;
      for (uint32_t i = 0; ok && i < offsets.Count; ++i) {
        std::optional<int64_t> at = EntryInteger(offsets, i, bigEndian_);
        std::optional<int64_t> length = EntryInteger(entries[countsIndex], i, bigEndian_);
        blocks.emplace_back();
        // Any missing value, negative number or unreadable block fails the whole pair.
        ok = at && length && *at >= 0 && *length >= 0 &&
             ReadData(static_cast<uint64_t>(*at), static_cast<uint64_t>(*length), blocks.back());
      }
      if (!ok) {
        entries.erase(entries.begin() + offsetsIndex);
        // Erasing the offsets entry shifts indices, so the counts entry is looked up again.
        countsIndex = IndexOfTag(entries, pair.byteCounts);
        if (countsIndex >= 0) entries.erase(entries.begin() + countsIndex);
        continue;
      }
      // The entry now stands for its blocks; the Writer writes their new positions as LONGs,
      // whatever the type read.
      offsets.Type = ttLong;
      offsets.Data.clear();
      std::memset(offsets.Value, 0, 4);
      offsets.HasBlocks = true;
      offsets.Blocks = std::move(blocks);
    }
  }

  // Old-style JPEG pages carry both strips and an interchange block; the block alone is kept
  // (the writer points a strip at its scan data), and so are none of the old table tags.
  void DropOldJPEGStrips(TIETIFFIFD& entries) {
    int32_t compression = IndexOfTag(entries, kTagCompression);
    // Only for Compression 6 with both strip offsets and an interchange block present.
    if (compression < 0 || EntryInteger(entries[compression], 0, bigEndian_) != kCompressionOldJPEG) return;
    if (IndexOfTag(entries, kTagStripOffsets) < 0 || IndexOfTag(entries, kTagJPEGInterchange) < 0) return;
    // Removes the strip offsets and the three old table tags; the byte-count entry is not in this
    // list.
    for (uint16_t tag : {kTagStripOffsets, kOldJPEGTableTags[0], kOldJPEGTableTags[1], kOldJPEGTableTags[2]}) {
      int32_t index = IndexOfTag(entries, tag);
      if (index >= 0) entries.erase(entries.begin() + index);
    }
  }

  vcl::TStream* stream_;
  int64_t origin_;
  uint64_t size_;
  bool bigEndian_;
  uint16_t version_;
  std::set<uint64_t> visited_;
  uint64_t budget_;
  uint64_t used_ = 0;
};

TIETIFFHandler* TIETIFFHandler::CreateFromFile(const std::string& fileName) {
  // The unique_ptr frees the handler if reading raises. The caller owns the result, which is
  // returned even when reading fails and then has no pages.
  auto handler = std::make_unique<TIETIFFHandler>();
  handler->ReadFromFile(fileName);
  return handler.release();
}

TIETIFFHandler* TIETIFFHandler::CreateFromStream(vcl::TStream* stream) {
  auto handler = std::make_unique<TIETIFFHandler>();
  handler->ReadFromStream(stream);
  return handler.release();
}

bool TIETIFFHandler::ReadFromFile(const std::string& fileName) {
  if (!IEFileExists(fileName)) return false;
  vcl::TFileStream stream(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  return ReadFromStream(&stream);
}

bool TIETIFFHandler::ReadFromStream(vcl::TStream* stream) {
  // Cleared first, so a failed read leaves no pages.
  pages_.clear();
  uint8_t header[8];
  const int64_t origin = stream->Position();
  if (stream->Read(header, 8) != 8) return false;
  bool ii = header[0] == 'I' && header[1] == 'I', mm = header[0] == 'M' && header[1] == 'M';
  if (!ii && !mm) return false;
  bigEndian_ = mm;
  // The version is not checked; it selects the block pairs and is written back unchanged.
  version_ = ReadTIFF16(header + 2, bigEndian_);
  Reader reader(stream, origin, bigEndian_, version_);
  uint64_t offset = ReadTIFF32(header + 4, bigEndian_);
  // Offset 0 ends the chain. A directory that cannot be read ends it too, but the pages already
  // read are kept and true is still returned.
  while (offset != 0 && static_cast<int>(pages_.size()) < kMaxPages) {
    TIETIFFIFD page;
    uint32_t next = 0;
    if (!reader.ReadIFD(offset, 0, page, next)) break;
    pages_.push_back(std::move(page));
    offset = next;
  }
  return true;
}

// ---- writing ----

class TIETIFFHandler::Writer {
 public:
  Writer(vcl::TStream* stream, bool bigEndian) : stream_(stream), bigEndian_(bigEndian) {}

  // Writes a directory at the (even) position and its data after it; returns the position of
  // its next-directory field (written as 0) and leaves the stream after the data.
  int64_t WriteIFD(const TIETIFFIFD& entries) {
    // A page holding only an interchange block gets one strip pointing at its scan data, in
    // its sorted place; without a start-of-scan marker there is nothing to point at.
    std::vector<const TIETIFFEntry*> order;
    // Pointers let the made-up strip be sorted among the real entries without copying them.
    for (const TIETIFFEntry& entry : entries) order.push_back(&entry);
    TIETIFFEntry strip;
    int32_t interchange = IndexOfTag(entries, kTagJPEGInterchange);
    int64_t scanOffset = -1;
    // Only a page without strip offsets whose interchange entry holds exactly one block gets a
    // strip.
    if (interchange >= 0 && IndexOfTag(entries, kTagStripOffsets) < 0 && entries[interchange].HasBlocks &&
        entries[interchange].Blocks.size() == 1)
      scanOffset = FindStartOfScan(entries[interchange].Blocks[0]);
    if (scanOffset >= 0) {
      strip.Tag = kTagStripOffsets;
      strip.Type = ttLong;
      strip.Count = 1;
      order.push_back(&strip);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const TIETIFFEntry* a, const TIETIFFEntry* b) { return a->Tag < b->Tag; });

    const int64_t start = stream_->Position();
    const size_t count = order.size();
    // Zeros hold the directory's place while its data is written after it; it is rewritten once
    // the values are known. Its next field stays 0 for WriteToStream to patch.
    std::vector<uint8_t> directory(2 + 12 * count + 4, 0);
    WriteTIFF16(directory.data(), static_cast<uint16_t>(count), bigEndian_);
    stream_->WriteBuffer(directory.data(), static_cast<int32_t>(directory.size()));

    int64_t interchangePosition = -1;
    std::vector<uint8_t> values(4 * count);
    std::vector<uint32_t> counts(count);
    // count means no strip slot.
    size_t stripSlot = count;
    for (size_t i = 0; i < count; ++i) {
      const TIETIFFEntry& entry = *order[i];
      counts[i] = entry.Count;
      uint8_t* value = values.data() + 4 * i;
      // The strip (tag 273) sorts before the interchange tag (513), so its value is only known
      // after the loop.
      if (&entry == &strip) {
        stripSlot = i;
      } else if (entry.HasBlocks) {
        std::vector<uint32_t> positions;
        for (const std::vector<uint8_t>& block : entry.Blocks) {
          // Blocks are written back to back without padding. One block's position goes inline;
          // several go to an even-aligned array of LONG positions, e.g. strips at 100, 250 and 400
          // give count 3 and the array's position as the value.
          positions.push_back(static_cast<uint32_t>(stream_->Position()));
          Write(block.data(), block.size());
        }
        counts[i] = static_cast<uint32_t>(positions.size());
        if (entry.Tag == kTagJPEGInterchange && !positions.empty()) interchangePosition = positions[0];
        if (positions.size() == 1) {
          WriteTIFF32(value, positions[0], bigEndian_);
        } else if (!positions.empty()) {
          PadToEven();
          WriteTIFF32(value, static_cast<uint32_t>(stream_->Position()), bigEndian_);
          std::vector<uint8_t> array(4 * positions.size());
          for (size_t p = 0; p < positions.size(); ++p) WriteTIFF32(array.data() + 4 * p, positions[p], bigEndian_);
          Write(array.data(), array.size());
        }
      } else if (entry.IsSubIFD) {
        // The sub-directory starts at an even position, and its data follows it, written
        // recursively.
        PadToEven();
        WriteTIFF32(value, static_cast<uint32_t>(stream_->Position()), bigEndian_);
        WriteIFD(entry.SubIFD);
      } else if (TIFFDataSize(entry.Type, entry.Count) > 4) {
        // Out-of-line data starts at an even position; the count is the entry's own.
        PadToEven();
        WriteTIFF32(value, static_cast<uint32_t>(stream_->Position()), bigEndian_);
        Write(entry.Data.data(), entry.Data.size());
      } else {
        // Inline values are copied as stored, already in the handler's byte order.
        std::memcpy(value, entry.Value, 4);
      }
    }
    // The interchange block's start plus the marker's place in it: a block at 5000 with FF DA at
    // 620 gives 5620.
    if (stripSlot < count) WriteTIFF32(values.data() + 4 * stripSlot, static_cast<uint32_t>(interchangePosition + scanOffset), bigEndian_);

    const int64_t end = stream_->Position();
    for (size_t i = 0; i < count; ++i) {
      uint8_t* e = directory.data() + 2 + 12 * i;
      WriteTIFF16(e, order[i]->Tag, bigEndian_);
      // Block entries and the made-up strip are always LONG.
      WriteTIFF16(e + 2, order[i] == &strip ? uint16_t(ttLong) : order[i]->HasBlocks ? uint16_t(ttLong) : order[i]->Type,
                  bigEndian_);
      WriteTIFF32(e + 4, counts[i], bigEndian_);
      std::memcpy(e + 8, values.data() + 4 * i, 4);
    }
    stream_->SetPosition(start);
    stream_->WriteBuffer(directory.data(), static_cast<int32_t>(directory.size()));
    // Back to the end, so the next data is appended after this directory's data.
    stream_->SetPosition(end);
    // The position of the next-directory field: count, then 12 bytes per entry.
    return start + 2 + 12 * static_cast<int64_t>(count);
  }

  void PadToEven() {
    // Out-of-line data and directories start at even offsets.
    if (stream_->Position() & 1) {
      static const uint8_t kZero = 0;
      stream_->WriteBuffer(&kZero, 1);
    }
  }

  void Write(const uint8_t* data, size_t size) {
    if (size) stream_->WriteBuffer(data, static_cast<int32_t>(size));
  }

  void WriteOffsetAt(int64_t field, uint32_t value) {
    // Patches a 4-byte field, then returns to where writing stopped.
    int64_t back = stream_->Position();
    uint8_t bytes[4];
    WriteTIFF32(bytes, value, bigEndian_);
    stream_->SetPosition(field);
    stream_->WriteBuffer(bytes, 4);
    stream_->SetPosition(back);
  }

 private:
  vcl::TStream* stream_;
  bool bigEndian_;
};

void TIETIFFHandler::WriteToStream(vcl::TStream* target, int32_t page) {
  // Every offset written counts from the header.
  TTIFFHeaderOriginView view(target);
  vcl::TStream* stream = &view;
  Writer writer(stream, bigEndian_);
  uint8_t header[8];
  header[0] = header[1] = bigEndian_ ? 'M' : 'I';
  WriteTIFF16(header + 2, version_, bigEndian_);
  // The first directory follows the 8-byte header directly; 8 is even, so no padding comes before
  // it.
  WriteTIFF32(header + 4, 8, bigEndian_);
  stream->WriteBuffer(header, 8);

  std::vector<TIETIFFIFD*> toWrite;
  // A page index out of range writes all pages; a valid one writes only that page.
  if (page < 0 || page >= PageCount())
    for (TIETIFFIFD& p : pages_) toWrite.push_back(&p);
  else
    toWrite.push_back(&pages_[page]);
  // With no pages, an empty directory (count 0) is still written at offset 8.
  if (toWrite.empty()) {
    // No directory at all: an empty one keeps the header's offset pointing at something.
    TIETIFFIFD empty;
    writer.WriteIFD(empty);
    return;
  }
  int64_t previousNext = -1;
  for (TIETIFFIFD* p : toWrite) {
    // Sorts the handler's own pages in place.
    SortByTag(*p);
    writer.PadToEven();
    // The previous directory's next field is pointed at this one; the first is reached through the
    // header.
    if (previousNext >= 0) writer.WriteOffsetAt(previousNext, static_cast<uint32_t>(stream->Position()));
    previousNext = writer.WriteIFD(*p);
  }
}

void TIETIFFHandler::WriteToFile(const std::string& fileName, int32_t page) {
  // The file may be the one this handler was read from: it is replaced only once the new one
  // is complete.
  vcl::WriteFileSafely(vcl::AnsiToUtf16(fileName), [&](vcl::TStream* stream) { WriteToStream(stream, page); });
}

// ---- editing ----

TIETIFFIFD& TIETIFFHandler::Page(int32_t index) {
  // Raises EListError for an index outside 0 .. PageCount - 1.
  if (index < 0 || index >= PageCount()) throw vcl::EListError("List index out of bounds (" + std::to_string(index) + ")");
  return pages_[index];
}

const TIETIFFIFD& TIETIFFHandler::Page(int32_t index) const {
  return const_cast<TIETIFFHandler*>(this)->Page(index);
}

int32_t TIETIFFHandler::FindTag(int32_t page, uint16_t tag) const {
  // -1 for a page out of range, as for a missing tag.
  if (page < 0 || page >= PageCount()) return -1;
  return IndexOfTag(pages_[page], tag);
}

int64_t TIETIFFHandler::GetTagValue(const TIETIFFIFD& entries, uint16_t tag, int32_t index) const {
  int32_t at = IndexOfTag(entries, tag);
  // 0 for a missing tag, a negative index, a value past the count or a type without an integer
  // reading; none of these can be told from a real 0.
  if (at < 0 || index < 0) return 0;
  return EntryInteger(entries[at], static_cast<uint32_t>(index), bigEndian_).value_or(0);
}

// Builds a one-value entry in the handler's byte order and appends it in place of any entry with
// that tag; the writer sorts it later.
void TIETIFFHandler::AddTag(TIETIFFIFD& entries, uint16_t tag, const TIETagValue& value, uint16_t type) {
  TIETIFFEntry entry;
  entry.Tag = tag;
  entry.Type = type;
  entry.Count = 1;
  std::vector<uint8_t> bytes;
  auto asReal = [&]() -> double {
    if (auto* i = std::get_if<int64_t>(&value)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value)) return *d;
    // Text is parsed with strtod; text that is no number gives 0.
    return std::strtod(std::get<std::string>(value).c_str(), nullptr);
  };
  auto asInteger = [&]() -> int64_t {
    if (auto* i = std::get_if<int64_t>(&value)) return *i;
    double d = asReal();
    // Clamped inside the int64 range and rounded to nearest; in the default rounding mode 2.5
    // gives 2. Non-finite values give 0.
    return std::isfinite(d) ? static_cast<int64_t>(std::nearbyint(std::clamp(d, -9.2e18, 9.2e18))) : 0;
  };
  switch (type) {
    case ttByte: case ttSByte:
      // Only the low byte is kept: 300 becomes 44.
      bytes = {static_cast<uint8_t>(asInteger())};
      break;
    case ttShort: case ttSShort:
      bytes.resize(2);
      // Only the low 16 bits are kept: 70000 becomes 4464.
      WriteTIFF16(bytes.data(), static_cast<uint16_t>(asInteger()), bigEndian_);
      break;
    case ttLong: case ttSLong:
      bytes.resize(4);
      WriteTIFF32(bytes.data(), static_cast<uint32_t>(asInteger()), bigEndian_);
      break;
    case ttFloat: {
      float f = static_cast<float>(asReal());
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      bytes.resize(4);
      WriteTIFF32(bytes.data(), bits, bigEndian_);
      break;
    }
    case ttDouble: {
      double d = asReal();
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      bytes.resize(8);
      // The 64 bits go out as two 32-bit halves, the high one first in big-endian files and second
      // in little-endian ones, so all 8 bytes are in the file's order.
      WriteTIFF32(bytes.data() + (bigEndian_ ? 0 : 4), static_cast<uint32_t>(bits >> 32), bigEndian_);
      WriteTIFF32(bytes.data() + (bigEndian_ ? 4 : 0), static_cast<uint32_t>(bits), bigEndian_);
      break;
    }
    case ttASCII: {
      std::string text;
      if (auto* s = std::get_if<std::string>(&value))
        text = *s;
      else if (auto* i = std::get_if<int64_t>(&value))
        text = std::to_string(*i);
      else
        text = FloatToDotStr(std::get<double>(value));
      // The terminating NUL counts: "abc" gives count 4 and fits inline, while "abcd" gives 5 and
      // goes to Data.
      bytes.assign(text.begin(), text.end());
      bytes.push_back(0);
      entry.Count = static_cast<uint32_t>(bytes.size());
      break;
    }
    case ttRational: case ttSRational: {
      double d = asReal();
      if (!std::isfinite(d)) d = 0;
      // An unsigned rational cannot hold a negative value, so it becomes 0.
      if (type == ttRational && d < 0) d = 0;
      // Four decimal places, truncated: 1.23456 becomes 12345/10000.
      int64_t numerator = static_cast<int64_t>(std::trunc(d * 10000));
      int64_t denominator = 10000;
      const int64_t limit = type == ttRational ? 0xFFFFFFFFLL : 0x7FFFFFFFLL;
      // For an unsigned rational this happens from about 429,497 up; FloatToRational then finds a
      // fraction within 1e-9.
      if (std::fabs(d * 10000) > double(limit)) {
        // Too large for four decimals: the closest fraction the fields can hold.
        int32_t n = 0, m = 1;
        FloatToRational(n, m, d, 1e-9L);
        numerator = n;
        denominator = m;
      }
      bytes.resize(8);
      WriteTIFF32(bytes.data(), static_cast<uint32_t>(numerator), bigEndian_);
      WriteTIFF32(bytes.data() + 4, static_cast<uint32_t>(denominator), bigEndian_);
      break;
    }
    default:
      // Returns before anything is deleted, so the page is unchanged.
      return;  // no way to hold a single value of this type
  }
  // One entry per tag; DeleteEntry ignores -1 when the tag is absent.
  DeleteEntry(entries, IndexOfTag(entries, tag));
  // Values of up to 4 bytes live in Value, longer ones in Data, as the reader and writer expect.
  if (bytes.size() <= 4)
    std::memcpy(entry.Value, bytes.data(), bytes.size());
  else
    entry.Data = std::move(bytes);
  entries.push_back(std::move(entry));
}

void TIETIFFHandler::DeleteEntry(TIETIFFIFD& entries, int32_t index) {
  // An index out of range is ignored.
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return;
  entries.erase(entries.begin() + index);
}

void TIETIFFHandler::DeleteTag(int32_t page, int32_t index) {
  if (page < 0 || page >= PageCount()) return;
  DeleteEntry(pages_[page], index);
}

void TIETIFFHandler::CopyTag(int32_t sourcePage, int32_t sourceIndex, int32_t destinationPage,
                             const TIETIFFHandler* source) {
  // Inline values and data are stored in their handler's byte order, so copying works only between
  // handlers of the same order; any other failure is ignored.
  if (!source || sourcePage < 0 || sourcePage >= source->PageCount() || destinationPage < 0 ||
      destinationPage >= PageCount() || source->bigEndian_ != bigEndian_)
    return;
  const TIETIFFIFD& from = source->pages_[sourcePage];
  if (sourceIndex < 0 || sourceIndex >= static_cast<int32_t>(from.size())) return;
  TIETIFFEntry copy = from[sourceIndex];  // deep: data, sub-directory and blocks are values
  TIETIFFIFD& to = pages_[destinationPage];
  // The copy is taken before deletion, so copying an entry onto its own page works; any entry with
  // the same tag is replaced, and the copy is appended.
  DeleteEntry(to, IndexOfTag(to, copy.Tag));
  to.push_back(std::move(copy));
}

}  // namespace imaging
