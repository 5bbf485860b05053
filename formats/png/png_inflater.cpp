#include "formats/png/png_inflater.h"

#include "formats/png/png_adler32.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr size_t kPNGWindow = 32768;
constexpr size_t kPNGOutputSpan = 256 << 10;
// Room past the output asked for: a match of up to 258 bytes, copied eight bytes at a time.
constexpr size_t kPNGOutputSlack = 258 + 8;
constexpr size_t kPNGInputBlock = 64 << 10;

// A table entry: the bits the code takes, its kind, extra bits (or a subtable's index bits) and
// its value (a literal, a base, or a subtable's offset).
enum : uint32_t { ekLiteral, ekLength, ekEnd, ekSubtable, ekInvalid, ekDistance };
// The bits taken are the low six, so that a shift of the bit buffer by the entry itself takes
// them (the processor's shifts look at those six bits only).
constexpr uint32_t PNGEntry(uint32_t bits, uint32_t kind, uint32_t extra, uint32_t value) {
  return bits | kind << 6 | extra << 9 | value << 16;
}
inline uint32_t EntryBits(uint32_t e) { return e & 63; }
inline uint32_t EntryKind(uint32_t e) { return e >> 6 & 7; }
inline uint32_t EntryExtra(uint32_t e) { return e >> 9 & 15; }
inline uint32_t EntryValue(uint32_t e) { return e >> 16; }

constexpr uint32_t kPNGLitLenBits = 10, kPNGDistanceBits = 8, kPNGCodeLengthBits = 7;
constexpr uint32_t kPNGInvalidEntry = PNGEntry(0, ekInvalid, 0, 0);

constexpr uint16_t kPNGLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kPNGLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kPNGDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                           33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kPNGDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kPNGCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum TPNGCodeSet { csCodeLengths, csLitLen, csDistance };

uint32_t PNGSymbolEntry(TPNGCodeSet set, uint32_t symbol) {
  switch (set) {
    case csCodeLengths: return PNGEntry(0, ekLiteral, 0, symbol);
    case csLitLen:
      if (symbol < 256) return PNGEntry(0, ekLiteral, 0, symbol);
      if (symbol == 256) return PNGEntry(0, ekEnd, 0, 0);
      if (symbol < 286) return PNGEntry(0, ekLength, kPNGLengthExtra[symbol - 257], kPNGLengthBase[symbol - 257]);
      return kPNGInvalidEntry;
    case csDistance:
      if (symbol < 30) return PNGEntry(0, ekDistance, kPNGDistanceExtra[symbol], kPNGDistanceBase[symbol]);
      return kPNGInvalidEntry;
  }
  return kPNGInvalidEntry;
}

// The decoding table of a canonical code: 2^primaryBits entries indexed by the next bits of
// the stream, codes longer than that in subtables behind them. False for a set of lengths that
// is over-subscribed, or incomplete beyond the one case deflate allows (a single code of one
// bit in a literal/length or distance set).
bool BuildPNGTable(std::vector<uint32_t>& table, const uint8_t* lengths, uint32_t count, uint32_t primaryBits,
                   TPNGCodeSet set) {
  uint32_t perLength[16] = {};
  for (uint32_t i = 0; i < count; ++i) ++perLength[lengths[i]];
  perLength[0] = 0;
  uint32_t longest = 0;
  for (uint32_t len = 1; len <= 15; ++len)
    if (perLength[len]) longest = len;
  table.assign(size_t{1} << primaryBits, kPNGInvalidEntry);
  if (longest == 0) return true;  // no codes: any use is invalid
  int left = 1;
  for (uint32_t len = 1; len <= 15; ++len) {
    left = left * 2 - static_cast<int>(perLength[len]);
    if (left < 0) return false;
  }
  if (left > 0 && (set == csCodeLengths || longest != 1)) return false;
  uint32_t next[16] = {};
  for (uint32_t len = 1, code = 0; len <= 15; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }
  const uint32_t subBits = longest > primaryBits ? longest - primaryBits : 0;
  for (uint32_t symbol = 0; symbol < count; ++symbol) {
    const uint32_t len = lengths[symbol];
    if (len == 0) continue;
    const uint32_t code = next[len]++;
    uint32_t reversed = 0;
    for (uint32_t b = 0; b < len; ++b) reversed |= (code >> b & 1) << (len - 1 - b);
    const uint32_t entry = PNGSymbolEntry(set, symbol) | len;
    if (len <= primaryBits) {
      for (uint32_t i = reversed; i < (1u << primaryBits); i += 1u << len) table[i] = entry;
      continue;
    }
    const uint32_t prefix = reversed & ((1u << primaryBits) - 1);
    if (EntryKind(table[prefix]) != ekSubtable) {
      const uint32_t offset = static_cast<uint32_t>(table.size());
      table.resize(table.size() + (size_t{1} << subBits), kPNGInvalidEntry);
      table[prefix] = PNGEntry(primaryBits, ekSubtable, subBits, offset);
    }
    const uint32_t offset = EntryValue(table[prefix]);
    for (uint32_t i = reversed >> primaryBits; i < (1u << subBits); i += 1u << (len - primaryBits))
      table[offset + i] = entry;
  }
  return true;
}

inline uint32_t LookUpPNG(const uint32_t* table, uint64_t bits, uint32_t primaryBits) {
  uint32_t e = table[bits & ((uint64_t{1} << primaryBits) - 1)];
  if (EntryKind(e) == ekSubtable)
    e = table[EntryValue(e) + ((bits >> primaryBits) & ((uint64_t{1} << EntryExtra(e)) - 1))];
  return e;
}

}  // namespace

TPNGInflater::TPNGInflater(TPull pull)
    : pull_(std::move(pull)), window_(kPNGWindow + kPNGOutputSpan + kPNGOutputSlack), input_(kPNGInputBlock) {
  litLen_.reserve((size_t{1} << kPNGLitLenBits) * 33);
  distance_.reserve((size_t{1} << kPNGDistanceBits) * 129);
}

TPNGInflater::~TPNGInflater() = default;

size_t TPNGInflater::HeldBytes() {
  return kPNGWindow + kPNGOutputSpan + kPNGOutputSlack + kPNGInputBlock +
         sizeof(uint32_t) * ((size_t{1} << kPNGLitLenBits) * 33 + (size_t{1} << kPNGDistanceBits) * 129);
}

bool TPNGInflater::Fail(TFailure failure) {
  if (failure_ == pfNone) failure_ = failure;
  return false;
}

bool TPNGInflater::PullInput() {
  if (inputEnded_) return false;
  std::memmove(input_.data(), input_.data() + inAt_, inEnd_ - inAt_);
  inEnd_ -= inAt_;
  inAt_ = 0;
  const size_t got = pull_(input_.data() + inEnd_, input_.size() - inEnd_);
  if (got == 0) inputEnded_ = true;
  inEnd_ += got;
  return got > 0;
}

// Bytes into the bit buffer until it holds more than 56 bits; past the stream's end, zero
// bytes that are counted (a code that reaches into them is data that ended).
void TPNGInflater::SlowRefill() {
  while (bitCount_ <= 56) {
    if (inAt_ == inEnd_ && !PullInput()) {
      ++padding_;
      bitCount_ += 8;
      continue;
    }
    bits_ |= uint64_t{input_[inAt_++]} << bitCount_;
    bitCount_ += 8;
  }
}

#define PNG_INFLATE_REFILL()                                                        \
  do {                                                                              \
    if (inEnd_ - inAt_ < 8 && !inputEnded_) PullInput();                            \
    if (inEnd_ - inAt_ >= 8 && padding_ == 0) {                                     \
      uint64_t word;                                                                \
      std::memcpy(&word, input_.data() + inAt_, 8);                                 \
      bits_ |= word << bitCount_;                                                   \
      inAt_ += (63 - bitCount_) >> 3;                                               \
      bitCount_ |= 56;                                                              \
    } else {                                                                        \
      SlowRefill();                                                                 \
    }                                                                               \
  } while (false)
#define PNG_INFLATE_DROP(n) (bits_ >>= (n), bitCount_ -= (n))
// A code that took bits past the stream's end.
#define PNG_INFLATE_OVERRAN() (padding_ != 0 && bitCount_ < padding_ * 8)

bool TPNGInflater::ReadHeader() {
  PNG_INFLATE_REFILL();
  const uint32_t cmf = bits_ & 0xFF, flg = bits_ >> 8 & 0xFF;
  PNG_INFLATE_DROP(16);
  if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
  if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0)
    return Fail(pfCompression);
  headerRead_ = true;
  return true;
}

bool TPNGInflater::StartBlock() {
  PNG_INFLATE_REFILL();
  finalBlock_ = bits_ & 1;
  blockType_ = static_cast<int>(bits_ >> 1 & 3);
  PNG_INFLATE_DROP(3);
  if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
  switch (blockType_) {
    case 0: {
      PNG_INFLATE_DROP(bitCount_ & 7);
      PNG_INFLATE_REFILL();
      const uint32_t length = bits_ & 0xFFFF, complement = bits_ >> 16 & 0xFFFF;
      PNG_INFLATE_DROP(32);
      if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
      if (length != (~complement & 0xFFFF)) return Fail(pfCompression);
      storedLeft_ = length;
      break;
    }
    case 1: {
      uint8_t lengths[320];
      std::fill(lengths, lengths + 144, 8);
      std::fill(lengths + 144, lengths + 256, 9);
      std::fill(lengths + 256, lengths + 280, 7);
      std::fill(lengths + 280, lengths + 288, 8);
      std::fill(lengths + 288, lengths + 320, 5);
      BuildPNGTable(litLen_, lengths, 288, kPNGLitLenBits, csLitLen);
      BuildPNGTable(distance_, lengths + 288, 32, kPNGDistanceBits, csDistance);
      break;
    }
    case 2:
      if (!ReadDynamicTables()) return false;
      break;
    default: return Fail(pfCompression);
  }
  inBlock_ = true;
  return true;
}

bool TPNGInflater::ReadDynamicTables() {
  PNG_INFLATE_REFILL();
  const uint32_t litLenCount = (bits_ & 31) + 257, distanceCount = (bits_ >> 5 & 31) + 1,
                 codeLengthCount = (bits_ >> 10 & 15) + 4;
  PNG_INFLATE_DROP(14);
  if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
  if (litLenCount > 286 || distanceCount > 30) return Fail(pfCompression);
  uint8_t codeLengths[19] = {};
  for (uint32_t i = 0; i < codeLengthCount; ++i) {
    PNG_INFLATE_REFILL();
    codeLengths[kPNGCodeLengthOrder[i]] = static_cast<uint8_t>(bits_ & 7);
    PNG_INFLATE_DROP(3);
  }
  if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
  std::vector<uint32_t> codeTable;
  if (!BuildPNGTable(codeTable, codeLengths, 19, kPNGCodeLengthBits, csCodeLengths)) return Fail(pfCompression);
  uint8_t lengths[286 + 30] = {};
  const uint32_t total = litLenCount + distanceCount;
  for (uint32_t i = 0; i < total;) {
    PNG_INFLATE_REFILL();
    const uint32_t e = codeTable[bits_ & ((1u << kPNGCodeLengthBits) - 1)];
    if (EntryKind(e) != ekLiteral) return Fail(PNG_INFLATE_OVERRAN() || padding_ ? pfEnded : pfCompression);
    PNG_INFLATE_DROP(EntryBits(e));
    const uint32_t symbol = EntryValue(e);
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
    } else {
      uint32_t repeat = 0;
      uint8_t value = 0;
      if (symbol == 16) {
        if (i == 0) return Fail(pfCompression);
        value = lengths[i - 1];
        repeat = 3 + (bits_ & 3);
        PNG_INFLATE_DROP(2);
      } else if (symbol == 17) {
        repeat = 3 + (bits_ & 7);
        PNG_INFLATE_DROP(3);
      } else {
        repeat = 11 + (bits_ & 127);
        PNG_INFLATE_DROP(7);
      }
      if (i + repeat > total) return Fail(pfCompression);
      std::fill(lengths + i, lengths + i + repeat, value);
      i += repeat;
    }
    if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
  }
  if (lengths[256] == 0) return Fail(pfCompression);
  if (!BuildPNGTable(litLen_, lengths, litLenCount, kPNGLitLenBits, csLitLen) ||
      !BuildPNGTable(distance_, lengths + litLenCount, distanceCount, kPNGDistanceBits, csDistance))
    return Fail(pfCompression);
  return true;
}

bool TPNGInflater::CopyStored(size_t limit) {
  while (storedLeft_ > 0 && produced_ < limit) {
    PNG_INFLATE_REFILL();
    window_[produced_++] = static_cast<uint8_t>(bits_);
    PNG_INFLATE_DROP(8);
    --storedLeft_;
    if (PNG_INFLATE_OVERRAN()) {
      --produced_;
      return Fail(pfEnded);
    }
  }
  if (storedLeft_ == 0) inBlock_ = false;
  return true;
}

bool TPNGInflater::DecodeSymbols(size_t limit) {
  uint8_t* const out = window_.data();
  const uint32_t* const litLen = litLen_.data();
  const uint32_t* const distances = distance_.data();
  const uint8_t* const inputStart = input_.data();
  size_t at = produced_;
  // The stream's bytes before `at`: the furthest a distance may reach back (the window keeps
  // the last 32 KB of them in front of this call's output).
  const uint64_t streamBefore = total_ - produceStart_;
  // The bit buffer and the input position in locals: the output's bytes may alias anything,
  // and members would be read again after every byte written.
  uint64_t bits = bits_;
  uint32_t count = bitCount_;
  const uint8_t* in = inputStart + inAt_;
  const uint8_t* inEnd = inputStart + inEnd_;
  auto save = [&] {
    bits_ = bits;
    bitCount_ = count;
    inAt_ = static_cast<size_t>(in - inputStart);
  };
  auto load = [&] {
    bits = bits_;
    count = bitCount_;
    in = inputStart + inAt_;
    inEnd = inputStart + inEnd_;
  };
  // Zero bytes past the stream's end are only ever put in by the slow refill.
  uint32_t padding = padding_;
  auto refill = [&] {
    if (inEnd - in >= 8 && padding == 0) {
      uint64_t word;
      std::memcpy(&word, in, 8);
      bits |= word << count;
      in += (63 - count) >> 3;
      count |= 56;
    } else {
      save();
      PNG_INFLATE_REFILL();
      load();
      padding = padding_;
    }
  };
  auto overran = [&] { return padding != 0 && count < padding * 8; };
  TFailure failure = pfNone;
  while (at < limit) {
    refill();
    uint32_t e = LookUpPNG(litLen, bits, kPNGLitLenBits);
    const uint32_t kind = EntryKind(e);
    if (kind == ekLiteral) {
      bits >>= EntryBits(e);
      count -= EntryBits(e);
      if (overran()) {
        failure = pfEnded;
        break;
      }
      out[at++] = static_cast<uint8_t>(EntryValue(e));
      // Two more literals from the same refill (at least 41 bits were left for them).
      for (int more = 0; more < 2 && at < limit; ++more) {
        e = LookUpPNG(litLen, bits, kPNGLitLenBits);
        if (EntryKind(e) != ekLiteral) break;
        bits >>= EntryBits(e);
        count -= EntryBits(e);
        if (overran()) {
          failure = pfEnded;
          break;
        }
        out[at++] = static_cast<uint8_t>(EntryValue(e));
      }
      if (failure != pfNone) break;
      continue;
    }
    if (kind != ekLength && kind != ekEnd) {
      failure = padding ? pfEnded : pfCompression;
      break;
    }
    bits >>= EntryBits(e);
    count -= EntryBits(e);
    if (kind == ekEnd) {
      if (overran()) {
        failure = pfEnded;
        break;
      }
      inBlock_ = false;
      break;
    }
    const uint32_t length = EntryValue(e) + static_cast<uint32_t>(bits & ((uint64_t{1} << EntryExtra(e)) - 1));
    bits >>= EntryExtra(e);
    count -= EntryExtra(e);
    const uint32_t d = LookUpPNG(distances, bits, kPNGDistanceBits);
    if (EntryKind(d) != ekDistance) {
      failure = padding ? pfEnded : pfCompression;
      break;
    }
    bits >>= EntryBits(d);
    count -= EntryBits(d);
    const uint32_t distance = EntryValue(d) + static_cast<uint32_t>(bits & ((uint64_t{1} << EntryExtra(d)) - 1));
    bits >>= EntryExtra(d);
    count -= EntryExtra(d);
    if (overran()) {
      failure = pfEnded;
      break;
    }
    // Behind the stream's first byte.
    if (distance > streamBefore + at) {
      failure = pfCompression;
      break;
    }
    uint8_t* to = out + at;
    const uint8_t* from = to - distance;
    // Eight bytes at a time where each read lies wholly before the last write or is that write
    // (a read that takes part of a write still on its way waits for it to land).
    if (distance >= 16 || distance == 8) {
      for (uint32_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else if (distance == 1) {
      std::memset(to, *from, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
    at += length;
  }
  save();
  produced_ = at;
  return failure == pfNone ? true : Fail(failure);
}

// The stream's end: its Adler-32 check, big-endian, from the next whole byte.
void TPNGInflater::ReadTrailer() {
  PNG_INFLATE_DROP(bitCount_ & 7);
  PNG_INFLATE_REFILL();
  const uint32_t stored = static_cast<uint32_t>(bits_ & 0xFFFFFFFF);
  PNG_INFLATE_DROP(32);
  expected_ = (stored & 0xFF) << 24 | (stored >> 8 & 0xFF) << 16 | (stored >> 16 & 0xFF) << 8 | stored >> 24;
  trailerRead_ = !PNG_INFLATE_OVERRAN();
  streamEnded_ = true;
}

bool TPNGInflater::Produce(size_t wanted) {
  wanted = std::min(wanted, kPNGOutputSpan);
  if (produced_ + wanted + kPNGOutputSlack > window_.size()) {
    // The last 32 KB stay in front as the history the next distances reach into.
    const size_t keep = std::min(produced_, kPNGWindow);
    std::memmove(window_.data(), window_.data() + produced_ - keep, keep);
    produced_ = delivered_ = keep;
  }
  const size_t start = produced_, limit = produced_ + wanted;
  produceStart_ = start;
  while (produced_ < limit && !streamEnded_ && failure_ == pfNone) {
    if (!headerRead_) {
      if (!ReadHeader()) break;
    } else if (!inBlock_) {
      if (finalBlock_) {
        ReadTrailer();
      } else if (!StartBlock()) {
        break;
      }
    } else if (blockType_ == 0) {
      if (!CopyStored(limit)) break;
    } else if (!DecodeSymbols(limit)) {
      break;
    }
  }
  adler_ = PNGAdler32(adler_, window_.data() + start, produced_ - start);
  total_ += produced_ - start;
  produceStart_ = produced_;
  return produced_ > start;
}

size_t TPNGInflater::Inflate(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    // Nothing new: the stream has ended, is damaged, or gives nothing more.
    if (delivered_ == produced_ && (streamEnded_ || failure_ != pfNone || !Produce(count - done))) {
      if (failure_ == pfNone) failure_ = AdlerWrong() ? pfCompression : pfEnded;
      break;
    }
    const size_t n = std::min(produced_ - delivered_, count - done);
    std::memcpy(out + done, window_.data() + delivered_, n);
    delivered_ += n;
    done += n;
  }
  return done;
}

bool TPNGInflater::CheckEnd() {
  if (failure_ == pfCompression) return false;
  if (delivered_ != produced_) return true;  // the stream goes on past the picture
  // With no room left a streaming inflater still takes what needs none: ends of blocks, the
  // next block's header, the first code of a block up to its distance, and the stream's
  // check; it stops at the first byte it would write, or where its input runs out.
  while (!streamEnded_ && failure_ == pfNone) {
    if (!headerRead_) {
      if (!ReadHeader()) break;
    } else if (!inBlock_) {
      if (finalBlock_) {
        ReadTrailer();
        break;
      }
      if (!StartBlock()) break;
    } else if (blockType_ == 0) {
      if (storedLeft_ > 0) return true;
      inBlock_ = false;
    } else {
      PNG_INFLATE_REFILL();
      const uint32_t e = LookUpPNG(litLen_.data(), bits_, kPNGLitLenBits);
      const uint32_t kind = EntryKind(e);
      if (kind == ekLiteral) return true;
      if (kind != ekEnd && kind != ekLength) return padding_ != 0;
      PNG_INFLATE_DROP(EntryBits(e));
      if (PNG_INFLATE_OVERRAN()) return true;
      if (kind == ekEnd) {
        inBlock_ = false;
        continue;
      }
      PNG_INFLATE_DROP(EntryExtra(e));
      const uint32_t d = LookUpPNG(distance_.data(), bits_, kPNGDistanceBits);
      if (EntryKind(d) != ekDistance) return padding_ != 0;
      PNG_INFLATE_DROP(EntryBits(d));
      const uint32_t distance = EntryValue(d) + static_cast<uint32_t>(bits_ & ((uint64_t{1} << EntryExtra(d)) - 1));
      PNG_INFLATE_DROP(EntryExtra(d));
      if (PNG_INFLATE_OVERRAN()) return true;
      return distance <= total_;
    }
  }
  return failure_ != pfCompression && !AdlerWrong();
}

}  // namespace formats
