#include "vcl/runtime/tiff_lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace vcl {

namespace {

// The longest string the table can hold, and the bytes a copy may write past a string's end.
constexpr int64_t kTIFFLZWLongestString = kTIFFLZWMostCodes;
constexpr int64_t kTIFFLZWCopySlack = 16;

uint8_t ReversedLZWByte(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Copies a string of the output to its end in words. The source ends before the target
// starts, so the words read past the string's end carry only bytes that later strings
// overwrite.
void CopyLZWString(uint8_t* to, const uint8_t* from, int32_t length) {
  for (int32_t i = 0; i < length; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    std::memcpy(to + i, &word, 8);
  }
}

}  // namespace

TTIFFLZWDecoder::TTIFFLZWDecoder(const uint8_t* data, int64_t length, bool reversed)
    : data_(data), length_(data ? std::max<int64_t>(length, 0) : 0), reversed_(reversed) {}

// Bytes the data does not supply (after the end of information) read as zero.
uint8_t* TTIFFLZWDecoder::Next(int32_t count) {
  if (failed_) return nullptr;
  const int64_t start = delivered_;
  const int64_t target = start + std::max(count, 0);
  MakeRoom(start, target);
  if (!ended_) DecodeUntil(target);
  if (failed_) return nullptr;
  if (held_ < target) {
    std::memset(output_.data() + (held_ - base_), 0, static_cast<size_t>(target - held_));
    held_ = target;
  }
  delivered_ = target;
  return output_.data() + (start - base_);
}

// Makes room for the output up to `target` and the longest string after it. The bytes before
// `start` were handed out already; they stay only while the table refers to them (the strings
// since the last clear code), and are dropped only when the buffer is full, so that decoding
// row by row does not move the table's bytes on every call.
void TTIFFLZWDecoder::MakeRoom(int64_t start, int64_t target) {
  const int64_t end = target + kTIFFLZWLongestString + kTIFFLZWCopySlack;
  if (end - base_ <= static_cast<int64_t>(output_.size())) return;
  const int64_t keep = std::min(start, windowStart_);
  if (keep > base_) {
    std::memmove(output_.data(), output_.data() + (keep - base_), static_cast<size_t>(held_ - keep));
    base_ = keep;
  }
  if (end - base_ > static_cast<int64_t>(output_.size())) output_.resize(static_cast<size_t>(2 * (end - base_)));
}

uint8_t TTIFFLZWDecoder::ByteAt(int64_t index) const {
  if (index >= length_) return 0;
  const uint8_t b = data_[index];
  return reversed_ ? ReversedLZWByte(b) : b;
}

// False at the end of the input: a code that the data cannot hold in full is an end of
// information.
bool TTIFFLZWDecoder::ReadCode(int64_t& bitPos, int32_t width, int32_t& code) const {
  if (bitPos + width > length_ * 8) return false;
  const int64_t byte = bitPos >> 3;
  if (!reversed_ && byte + 8 <= length_) {
    // Away from the end of the data: eight bytes at once, most significant bit first.
    uint64_t window;
    std::memcpy(&window, data_ + byte, 8);
    window = __builtin_bswap64(window) << (bitPos & 7);
    code = static_cast<int32_t>(window >> (64 - width));
  } else {
    uint32_t window = static_cast<uint32_t>(ByteAt(byte)) << 24 | static_cast<uint32_t>(ByteAt(byte + 1)) << 16 |
                      static_cast<uint32_t>(ByteAt(byte + 2)) << 8;
    window <<= (bitPos & 7);
    code = static_cast<int32_t>(window >> (32 - width));
  }
  bitPos += width;
  return true;
}

// Decodes codes until the output reaches `target` or decoding stops (end of information, end of
// input, or failure). Each new string is the previous code's string and one byte more, and that
// is exactly what the output holds where the previous code's string was written, so a code is
// decoded by one short copy instead of a walk along its prefixes. The state lives in locals
// meanwhile: every byte stored could otherwise alias it and force it back to memory.
void TTIFFLZWDecoder::DecodeUntil(int64_t target) {
  uint8_t* const out = output_.data();
  const int64_t base = base_;
  int64_t held = held_, bitPos = bitPos_;
  int32_t width = width_, nextFree = nextFree_, previous = previous_;
  int64_t previousAt = previousAt_;
  int32_t previousLength = previousLength_;
  // False: the table cannot take another entry (the data is malformed).
  auto addEntry = [&]() {
    if (nextFree >= kTIFFLZWMostCodes) return false;
    entries_[nextFree] = {previousAt, previousLength + 1};
    ++nextFree;
    // The early change: the width grows one code before the power of two.
    if (nextFree == 511) width = 10;
    else if (nextFree == 1023) width = 11;
    else if (nextFree == 2047) width = 12;
    return true;
  };
  while (held < target) {
    int32_t code;
    if (!ReadCode(bitPos, width, code)) {
      ended_ = true;
      break;
    }
    int32_t length;
    if (code >= kTIFFLZWFirstFree) {
      if (code < nextFree) {
        const TEntry entry = entries_[code];
        CopyLZWString(out + (held - base), out + (entry.offset - base), entry.length);
        length = entry.length;
        if (previous >= 0 && !addEntry()) {
          failed_ = true;
          break;
        }
      } else if (code == nextFree && previous >= 0) {
        // The string being defined: the previous one and its own first byte.
        if (!addEntry()) {
          failed_ = true;
          break;
        }
        CopyLZWString(out + (held - base), out + (previousAt - base), previousLength);
        out[held - base + previousLength] = out[previousAt - base];
        length = previousLength + 1;
      } else {
        ended_ = true;
        break;
      }
    } else if (code < kTIFFLZWClearCode) {
      out[held - base] = static_cast<uint8_t>(code);
      length = 1;
      if (previous >= 0 && !addEntry()) {
        failed_ = true;
        break;
      }
    } else if (code == kTIFFLZWClearCode) {
      do {
        nextFree = kTIFFLZWFirstFree;
        width = 9;
        if (!ReadCode(bitPos, width, code)) break;
      } while (code == kTIFFLZWClearCode);
      if (code == kTIFFLZWClearCode || code == kTIFFLZWEndCode) {
        ended_ = true;
        break;
      }
      if (code >= nextFree) {
        failed_ = true;
        break;
      }
      // The strings of the new table all lie from here on.
      windowStart_ = held;
      out[held - base] = static_cast<uint8_t>(code);
      length = 1;
    } else {  // the end of information
      ended_ = true;
      break;
    }
    previousAt = held;
    previousLength = length;
    previous = code;
    held += length;
  }
  held_ = held;
  bitPos_ = bitPos;
  width_ = width;
  nextFree_ = nextFree;
  previous_ = previous;
  previousAt_ = previousAt;
  previousLength_ = previousLength;
}

}  // namespace vcl
