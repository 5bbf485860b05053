/*
 * Walks a JPEG datastream as a state machine that can be fed in pieces of any size, telling marker
 * segments apart from the entropy-coded scan data, and counts on the decode budget only the bytes
 * that make pixels. Feed moves through the states; Begin sorts each marker into a kind, EndSegment
 * closes a segment, and CountRun counts the scan data between markers. Table slots are only
 * recorded while feeding and are counted in Finish, which must follow the last Feed and also
 * counts the scan data of a cut file.
 */
#include "vcl/graphics/jpeg_coded_bytes.h"

#include <algorithm>
#include <cstring>

#include "vcl/runtime/decode_budget.h"

namespace vcl {

namespace {

constexpr uint8_t kDHT = 0xC4, kDAC = 0xCC, kDQT = 0xDB, kSOS = 0xDA, kEOI = 0xD9;

// Codes 0xC0 to 0xCF name frame headers, except the two table markers and 0xC8, which lie in that
// range.
bool IsFrameHeader(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != kDHT && code != 0xC8 && code != kDAC; }
bool IsRestart(uint8_t code) { return code >= 0xD0 && code <= 0xD7; }

}  // namespace

bool TJPEGCodedBytes::Feed(const uint8_t* bytes, size_t count) {
  size_t i = 0;
  while (i < count && state_ != TState::Done) {
    switch (state_) {
      case TState::Between:
        // Anything but a marker between segments is passed over, as the decoder does.
        if (bytes[i] == 0xFF) state_ = TState::Marker;
        ++i, ++offset_;
        break;
      case TState::Marker: {
        const uint8_t code = bytes[i];
        ++i, ++offset_;
        if (code == 0xFF) break;  // fill before a marker
        if (code == 0x00) {
          state_ = TState::Between;
          break;
        }
        Begin(code);
        break;
      }
      case TState::Length1:
        length_ = uint32_t(bytes[i]) << 8;
        state_ = TState::Length2;
        ++i, ++offset_;
        break;
      case TState::Length2: {
        length_ |= bytes[i];
        ++i, ++offset_;
        // A length below 2 cannot even cover its own field, so the segment is damaged and feeding
        // stops.
        if (length_ < 2) {
          state_ = TState::Done;
          break;
        }
        left_ = length_ - 2;
        // A decoder takes one frame header and fails at another, so only the first counts.
        if (kind_ == TKind::Frame && !frameCounted_) counted_ += budget_.CountStored(segmentAt_, uint64_t{length_} + 2);
        if (kind_ == TKind::Frame) frameCounted_ = true;
        // Cleared so that CountTables sees only this segment's payload.
        if (kind_ == TKind::Tables) payload_.clear();
        state_ = TState::Segment;
        // A segment with no payload closes here, without waiting for another byte.
        if (left_ == 0) EndSegment();
        break;
      }
      case TState::Segment: {
        // A scan header's first byte is the number of its components.
        if (kind_ == TKind::ScanHeader && left_ == length_ - 2) scanComponents_ += bytes[i];
        // Bounded by the buffer too, so a segment split across Feed calls goes on in the next one.
        const size_t take = std::min<size_t>(left_, count - i);
        if (kind_ == TKind::Tables) payload_.insert(payload_.end(), bytes + i, bytes + i + take);
        i += take, offset_ += take;
        left_ -= uint32_t(take);
        if (left_ == 0) EndSegment();
        break;
      }
      case TState::Scan: {
        const auto* mark = static_cast<const uint8_t*>(std::memchr(bytes + i, 0xFF, count - i));
        // Bytes up to and including the 0xFF are passed over; its code is read next, perhaps in
        // the next Feed.
        const size_t take = mark ? size_t(mark - (bytes + i)) + 1 : count - i;
        i += take, offset_ += take;
        if (mark) state_ = TState::ScanMarker;
        break;
      }
      case TState::ScanMarker: {
        const uint8_t code = bytes[i];
        ++i, ++offset_;
        if (code == 0x00) {
          state_ = TState::Scan;  // a data byte of 0xFF, stuffed
        } else if (IsRestart(code)) {
          // offset_ - 2 is the restart marker's 0xFF, so its two bytes are left out of both runs.
          CountRun(offset_ - 2);
          runAt_ = offset_;
          state_ = TState::Scan;
        } else if (code != 0xFF) {
          CountRun(offset_ - 2);
          Begin(code);
        }
        break;
      }
      case TState::Done:
        break;
    }
  }
  // Bytes passed over in one step by memchr still count as a step each.
  budget_.Spend(i);  // a step a byte walked
  return state_ != TState::Done;
}

void TJPEGCodedBytes::Begin(uint8_t code) {
  // The marker's 0xFF is the byte before its code.
  segmentAt_ = offset_ - 2;
  code_ = code;
  if (code == kEOI) {
    state_ = TState::Done;
  } else if (code == 0xD8 || code == 0x01 || IsRestart(code)) {
    state_ = TState::Between;  // markers without a segment
  } else {
    kind_ = IsFrameHeader(code)                                 ? TKind::Frame
            : code == kDHT || code == kDAC || code == kDQT     ? TKind::Tables
            : code == kSOS                                      ? TKind::ScanHeader
                                                                : TKind::Skipped;
    state_ = TState::Length1;
  }
}

void TJPEGCodedBytes::EndSegment() {
  if (kind_ == TKind::Tables) CountTables();
  if (kind_ == TKind::ScanHeader) {
    runAt_ = offset_;
    state_ = TState::Scan;
  } else {
    state_ = TState::Between;
  }
}

void TJPEGCodedBytes::CountTables() {
  // Each table of the segment: its slot and its bytes, as the decoder reads them.
  const uint64_t at = segmentAt_ + 4;
  const size_t size = payload_.size();
  for (size_t i = 0; i < size;) {
    const uint8_t slot = payload_[i];
    size_t bytes = 0;
    if (code_ == kDQT) {
      // A nonzero high nibble means two-byte entries: slot 0x10 takes 1 + 128 bytes, slot 0x00
      // takes 1 + 64.
      bytes = 1 + 64 * size_t((slot >> 4) ? 2 : 1);
    } else if (code_ == kDAC) {
      bytes = 2;
    } else {
      // The slot byte, 16 counts, then as many symbol bytes as the counts add up to; a table cut
      // short ends the walk.
      if (i + 17 > size) break;
      bytes = 17;
      for (size_t k = 1; k <= 16; ++k) bytes += payload_[i + k];
    }
    if (i + bytes > size) break;
    // The code in the key keeps slot 0 of DHT and slot 0 of DQT apart.
    auto& largest = tables_[uint32_t(code_) << 8 | slot];
    if (bytes > largest.second) largest = {at + i, bytes};
    i += bytes;
  }
}

void TJPEGCodedBytes::CountRun(uint64_t end) {
  // Two markers with nothing between them count nothing.
  if (end > runAt_) counted_ += budget_.CountStored(runAt_, end - runAt_);
  runAt_ = end;
}

uint64_t TJPEGCodedBytes::Finish() {
  // A second call answers the same total without counting the tables again.
  if (finished_) return counted_;
  finished_ = true;
  if (state_ == TState::Scan || state_ == TState::ScanMarker) CountRun(offset_);
  for (const auto& [slot, largest] : tables_) counted_ += budget_.CountStored(largest.first, largest.second);
  return counted_;
}

}  // namespace vcl
