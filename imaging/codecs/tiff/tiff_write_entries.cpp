/*
 * Writes TIFF structures in little-endian byte order. TIFFOutput wraps a target stream so that
 * positions count from `origin_`, and it records write or offset problems in `failed_` instead of
 * throwing. TIFFEntryList collects 12-byte directory entries. Each entry holds its value inline in
 * four bytes, or holds the offset of bytes that WriteTIFFDataTag writes to the output at once.
 * Because those bytes go out while entries are added, every out-of-line value lands in the file
 * before WriteDirectory emits the sorted directory and returns its offset for the caller to link.
 */
#include "imaging/codecs/tiff/tiff_write_entries.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "imaging/base/number_helpers.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// Stores the value least significant byte first, e.g. 0x11223344 becomes 44 33 22 11, as the
// TIFF's little-endian order needs.
void PutU32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

void AppendU16(std::vector<uint8_t>& data, uint16_t value) {
  data.push_back(static_cast<uint8_t>(value));
  data.push_back(static_cast<uint8_t>(value >> 8));
}

void AppendU32(std::vector<uint8_t>& data, uint32_t value) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// ---- TIFFOutput ----

int32_t TIFFOutput::Read(void*, int32_t) { throw vcl::EReadError("Stream read error"); }

// A short write sets `failed_` but still reports the full count, so callers carry on and must
// check for failure afterwards; counts of zero or less write nothing.
int32_t TIFFOutput::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (target_->Write(buffer, count) < count) failed_ = true;
  return count;
}

// Only positions from the beginning are shifted by `origin_`, so file offsets count from the TIFF
// header: with `origin_` 100, Seek(8, soBeginning) moves to 108 and returns 8.
int64_t TIFFOutput::Seek(int64_t offset, vcl::TSeekOrigin origin) {
  if (origin == vcl::soBeginning) offset += origin_;
  return target_->Seek(offset, origin) - origin_;
}

// A position below zero or above UINT32_MAX cannot be stored in a TIFF offset, so it marks the
// output failed and yields 0.
uint32_t TIFFOutput::Offset() {
  const int64_t offset = Position();
  if (offset < 0 || offset > int64_t(UINT32_MAX)) {
    failed_ = true;
    return 0;
  }
  return static_cast<uint32_t>(offset);
}

// Pads to an even offset with one zero byte, since TIFF directories and data offsets are
// word-aligned.
void TIFFOutput::Align() {
  if (Offset() & 1) {
    const uint8_t zero = 0;
    Write(&zero, 1);
  }
}

void TIFFOutput::WriteU16(uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  Write(bytes, 2);
}

void TIFFOutput::WriteU32(uint32_t value) {
  uint8_t bytes[4];
  PutU32(bytes, value);
  Write(bytes, 4);
}

// ---- TIFFEntryList ----

TIFFEntry& TIFFEntryList::Add(uint16_t tag, uint16_t type, uint32_t count) {
  // An entry with the same tag is cleared and reused, so a later Add replaces an earlier one and
  // no tag appears twice. The returned reference can be invalidated by the next emplace_back.
  auto same = std::find_if(entries_.begin(), entries_.end(), [tag](const TIFFEntry& e) { return e.Tag == tag; });
  TIFFEntry& entry = same != entries_.end() ? *same : entries_.emplace_back();
  entry = TIFFEntry{};
  entry.Tag = tag;
  entry.Type = type;
  entry.Count = count;
  return entry;
}

bool TIFFEntryList::Has(uint16_t tag) const {
  return std::any_of(entries_.begin(), entries_.end(), [tag](const TIFFEntry& e) { return e.Tag == tag; });
}

// Inline values fill the first bytes of the 4-byte field; Add has zeroed the rest.
void TIFFEntryList::AddTIFFLongTag(uint16_t tag, uint32_t value) { PutU32(Add(tag, tiffLong, 1).Value, value); }

void TIFFEntryList::AddTIFFShortTag(uint16_t tag, uint16_t value) {
  TIFFEntry& entry = Add(tag, tiffShort, 1);
  entry.Value[0] = static_cast<uint8_t>(value);
  entry.Value[1] = static_cast<uint8_t>(value >> 8);
}

void TIFFEntryList::AddTIFFByteTag(uint16_t tag, uint8_t value) { Add(tag, tiffByte, 1).Value[0] = value; }

void TIFFEntryList::AddTIFFUndefinedTag(uint16_t tag, uint8_t value) { Add(tag, tiffUndefined, 1).Value[0] = value; }

void TIFFEntryList::AddTIFFInlineAsciiTag(uint16_t tag, const std::string& text) {
  // The closing NUL is part of a TIFF text (readers refuse counts without it) and goes inline
  // with up to 3 characters; a 4-character text fills the field alone.
  const size_t length = std::min<size_t>(text.size(), 4);
  const uint32_t count = static_cast<uint32_t>(length < 4 ? length + 1 : length);
  std::memcpy(Add(tag, tiffAscii, count).Value, text.data(), length);
}

void TIFFEntryList::AddTIFFInlineByteTag(uint16_t tag, const std::string& bytes) {
  // Keeps at most four bytes, and the count is the number kept: "abcdef" becomes count 4, "abcd".
  const size_t length = std::min<size_t>(bytes.size(), 4);
  std::memcpy(Add(tag, tiffByte, static_cast<uint32_t>(length)).Value, bytes.data(), length);
}

void TIFFEntryList::WriteTIFFAsciiTag(uint16_t tag, const std::string& text) {
  // An empty text writes no tag; texts of one to three characters go inline with their closing
  // NUL.
  if (text.empty() || text.size() >= UINT32_MAX) return;
  if (text.size() <= 3) {
    AddTIFFInlineAsciiTag(tag, text);
    return;
  }
  std::vector<uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  WriteTIFFDataTag(tag, tiffAscii, static_cast<uint32_t>(data.size()), data.data(), int64_t(data.size()));
}

// UTF-16 little-endian with a closing zero word, typed BYTE with the count in bytes: "Hi" gives 6
// bytes.
void TIFFEntryList::WriteTIFFWideTag(uint16_t tag, const std::u16string& text) {
  std::vector<uint8_t> data;
  data.reserve(text.size() * 2 + 2);
  for (char16_t c : text) AppendU16(data, static_cast<uint16_t>(c));
  AppendU16(data, 0);
  if (data.size() >= UINT32_MAX) return;
  WriteTIFFDataTag(tag, tiffByte, static_cast<uint32_t>(data.size()), data.data(), int64_t(data.size()));
}

void TIFFEntryList::WriteTIFFRationalTag(uint16_t tag, double value, bool isSigned) {
  WriteTIFFRationalsTag(tag, {value}, isSigned);
}

void TIFFEntryList::WriteTIFFRationalsTag(uint16_t tag, const std::vector<double>& values, bool isSigned) {
  if (values.empty()) return;
  std::vector<uint8_t> data;
  for (double value : values) {
    // A whole number beyond the signed range still fits an unsigned rational's numerator.
    if (!isSigned && value > double(INT32_MAX) && value <= double(UINT32_MAX) && value == std::trunc(value)) {
      AppendU32(data, static_cast<uint32_t>(value));
      AppendU32(data, 1);
      continue;
    }
    int32_t numerator = 0;
    int32_t denominator = 1;
    // The tolerance bounds how far numerator/denominator may stray from the value. Negative
    // numerators are stored as their two's-complement bits, which SRATIONAL readers take back as
    // signed.
    FloatToRational(numerator, denominator, value, 5e-9L);
    if (denominator < 0) {  // keep the sign on the numerator, as SRATIONAL readers expect
      numerator = -numerator;
      denominator = -denominator;
    }
    AppendU32(data, static_cast<uint32_t>(numerator));
    AppendU32(data, static_cast<uint32_t>(denominator));
  }
  // The count is the number of values; each takes 8 bytes, so even one rational goes out of line.
  WriteTIFFDataTag(tag, isSigned ? tiffSRational : tiffRational, static_cast<uint32_t>(values.size()), data.data(),
                   int64_t(data.size()));
}

void TIFFEntryList::WriteTIFFShortsTag(uint16_t tag, const std::vector<uint16_t>& values) {
  if (values.empty()) return;
  std::vector<uint8_t> data;
  for (uint16_t value : values) AppendU16(data, value);
  WriteTIFFDataTag(tag, tiffShort, static_cast<uint32_t>(values.size()), data.data(), int64_t(data.size()));
}

void TIFFEntryList::WriteTIFFLongsTag(uint16_t tag, const std::vector<uint32_t>& values) {
  if (values.empty()) return;
  std::vector<uint8_t> data;
  for (uint32_t value : values) AppendU32(data, value);
  WriteTIFFDataTag(tag, tiffLong, static_cast<uint32_t>(values.size()), data.data(), int64_t(data.size()));
}

void TIFFEntryList::WriteTIFFDataTag(uint16_t tag, uint16_t type, uint32_t count, const void* data, int64_t size) {
  // Values of up to four bytes go inline, zero-padded. Larger ones are written at the current
  // aligned position, and the entry holds that offset.
  if (size <= 4) {
    TIFFEntry& entry = Add(tag, type, count);
    if (size > 0) std::memcpy(entry.Value, data, static_cast<size_t>(size));
    return;
  }
  output_.Align();
  const uint32_t offset = output_.Offset();
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int64_t done = 0; done < size;) {
    // Chunks of at most 1<<30 bytes, because Write takes an int32_t count.
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 30));
    output_.Write(bytes + done, chunk);
    done += chunk;
  }
  PutU32(Add(tag, type, count).Value, offset);
}

void TIFFEntryList::AddTIFFOffsetTag(uint16_t tag, uint16_t type, uint32_t count, uint32_t offset) {
  PutU32(Add(tag, type, count).Value, offset);
}

uint32_t TIFFEntryList::WriteDirectory(uint32_t nextOffset) {
  // TIFF requires ascending tags; the stable sort keeps the order of equal tags, which Add already
  // prevents.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TIFFEntry& a, const TIFFEntry& b) { return a.Tag < b.Tag; });
  output_.Align();
  const uint32_t offset = output_.Offset();
  std::vector<uint8_t> data;
  // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte next offset: three
  // entries give 42 bytes.
  data.reserve(2 + entries_.size() * 12 + 4);
  AppendU16(data, static_cast<uint16_t>(entries_.size()));
  for (const TIFFEntry& entry : entries_) {
    AppendU16(data, entry.Tag);
    AppendU16(data, entry.Type);
    AppendU32(data, entry.Count);
    data.insert(data.end(), entry.Value, entry.Value + 4);
  }
  // A `nextOffset` of 0 ends the directory chain.
  AppendU32(data, nextOffset);
  output_.Write(data.data(), static_cast<int32_t>(data.size()));
  return offset;
}

}  // namespace imaging
