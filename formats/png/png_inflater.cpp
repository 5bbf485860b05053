#include "formats/png/png_inflater.h"

#include "formats/png/png_adler32.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace formats {

namespace {

constexpr size_t kPNGWindow = 32768;
constexpr size_t kPNGOutputSpan = 256 << 10;
// Room past the output asked for: a match of up to 258 bytes, copied 16 bytes at a time.
constexpr size_t kPNGOutputSlack = 258 + 16;
constexpr size_t kPNGInputBlock = 64 << 10;

// A table entry, one 32-bit word. The low six bits are the bits the entry takes from the
// stream in all (a code and its extra bits, or two literal codes), so that a shift of the bit
// buffer by the entry itself takes them. The top bits say its kind:
//   literal (bit 31): the first literal in bits 8-15, a second in bits 16-23 when bit 24 says
//     there are two, the first one's code length in bits 25-28;
//   length or distance (bits 31 and 30 clear): the base in bits 8-23, the code's own length in
//     bits 24-27 (the extra bits follow it);
//   exceptional (bit 30): the end of the block (bit 29), a subtable (bit 28: its offset in bits
//     8-23, its index bits in bits 24-27), or else a code that stands for no symbol.
constexpr uint32_t kPNGLiteral = 1u << 31, kPNGExceptional = 1u << 30, kPNGEndOfBlock = 1u << 29,
                   kPNGSubtable = 1u << 28, kPNGTwoLiterals = 1u << 24;
constexpr uint32_t kPNGInvalidEntry = kPNGExceptional;

constexpr uint32_t PNGLiteralEntry(uint32_t codeLength, uint32_t value) {
  return kPNGLiteral | codeLength | value << 8 | codeLength << 25;
}
constexpr uint32_t PNGBaseEntry(uint32_t codeLength, uint32_t extra, uint32_t base) {
  return (codeLength + extra) | base << 8 | codeLength << 24;
}
constexpr uint32_t PNGSubtableEntry(uint32_t primaryBits, uint32_t offset, uint32_t subBits) {
  return kPNGExceptional | kPNGSubtable | primaryBits | offset << 8 | subBits << 24;
}

inline uint32_t PNGEntryTaken(uint32_t e) { return e & 63; }
inline bool IsPNGLiteral(uint32_t e) { return (e & kPNGLiteral) != 0; }
inline bool IsPNGExceptional(uint32_t e) { return (e & kPNGExceptional) != 0; }
inline bool IsPNGEndOfBlock(uint32_t e) {
  return (e & (kPNGLiteral | kPNGExceptional | kPNGEndOfBlock)) == (kPNGExceptional | kPNGEndOfBlock);
}
inline bool IsPNGSubtable(uint32_t e) {
  return (e & (kPNGLiteral | kPNGExceptional | kPNGSubtable)) == (kPNGExceptional | kPNGSubtable);
}
// A literal entry's first literal and its code length (an entry of two taken one at a time).
inline uint32_t PNGFirstLiteral(uint32_t e) { return e >> 8 & 0xFF; }
inline uint32_t PNGFirstLiteralBits(uint32_t e) { return e >> 25 & 15; }
// A length, distance or subtable entry's value and its code's own length (or index bits).
inline uint32_t PNGEntryBase(uint32_t e) { return e >> 8 & 0xFFFF; }
inline uint32_t PNGEntryCodeBits(uint32_t e) { return e >> 24 & 15; }
// The value a length or distance entry gives with the extra bits that follow its code.
inline uint32_t PNGEntryValue(uint32_t e, uint64_t bits) {
  const uint64_t taken = bits & ((uint64_t{1} << PNGEntryTaken(e)) - 1);
  return PNGEntryBase(e) + static_cast<uint32_t>(taken >> PNGEntryCodeBits(e));
}

// Literal/length codes of up to 11 bits (nearly all of them) take one look-up, and so do pairs
// of literals whose codes fit in 11 bits together.
constexpr uint32_t kPNGLitLenBits = 11, kPNGDistanceBits = 8, kPNGCodeLengthBits = 7;
// A table's most entries: the primary ones and a subtable, at most of 2^(15 - primary bits)
// entries, behind each of them.
constexpr size_t kPNGLitLenEntries = (size_t{1} << kPNGLitLenBits) * (1 + (size_t{1} << (15 - kPNGLitLenBits)));
constexpr size_t kPNGDistanceEntries =
    (size_t{1} << kPNGDistanceBits) * (1 + (size_t{1} << (15 - kPNGDistanceBits)));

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

// Each byte with its bits in the opposite order: codes are sent from their top bit, the bit
// buffer takes bytes from their lowest.
constexpr auto kPNGReversedBytes = [] {
  std::array<uint8_t, 256> reversed{};
  for (uint32_t i = 0; i < 256; ++i)
    for (uint32_t b = 0; b < 8; ++b) reversed[i] |= static_cast<uint8_t>((i >> b & 1) << (7 - b));
  return reversed;
}();

inline uint32_t ReversedPNGCode(uint32_t code, uint32_t length) {
  return (uint32_t{kPNGReversedBytes[code & 0xFF]} << 8 | kPNGReversedBytes[code >> 8]) >> (16 - length);
}

enum TPNGCodeSet { csCodeLengths, csLitLen, csDistance };

uint32_t PNGSymbolEntry(TPNGCodeSet set, uint32_t symbol, uint32_t codeLength) {
  switch (set) {
    case csCodeLengths: return PNGLiteralEntry(codeLength, symbol);
    case csLitLen:
      if (symbol < 256) return PNGLiteralEntry(codeLength, symbol);
      if (symbol == 256) return kPNGExceptional | kPNGEndOfBlock | codeLength;
      if (symbol < 286) return PNGBaseEntry(codeLength, kPNGLengthExtra[symbol - 257], kPNGLengthBase[symbol - 257]);
      return kPNGInvalidEntry;
    case csDistance:
      if (symbol < 30) return PNGBaseEntry(codeLength, kPNGDistanceExtra[symbol], kPNGDistanceBase[symbol]);
      return kPNGInvalidEntry;
  }
  return kPNGInvalidEntry;
}

// Where a literal's code and the next literal's code fit in the primary bits together, one
// entry gives both: each such pair of literals (`reversed` holds their codes as the stream
// sends them) writes the entries its two codes lead.
void PairPNGLiterals(std::vector<uint32_t>& table, uint32_t primaryBits, const uint8_t* lengths,
                     const uint16_t* reversed) {
  // The literals whose codes are short enough to pair, shortest first.
  uint32_t starts[17] = {};
  for (uint32_t symbol = 0; symbol < 256; ++symbol)
    if (lengths[symbol] != 0 && lengths[symbol] < primaryBits) ++starts[lengths[symbol] + 1];
  for (uint32_t len = 1; len < 17; ++len) starts[len] += starts[len - 1];
  const uint32_t paired = starts[16];
  uint8_t byLength[256];
  for (uint32_t symbol = 0; symbol < 256; ++symbol)
    if (lengths[symbol] != 0 && lengths[symbol] < primaryBits)
      byLength[starts[lengths[symbol]]++] = static_cast<uint8_t>(symbol);
  for (uint32_t a = 0; a < paired; ++a) {
    const uint32_t first = byLength[a], firstBits = lengths[first];
    for (uint32_t b = 0; b < paired; ++b) {
      const uint32_t second = byLength[b], bothBits = firstBits + lengths[second];
      if (bothBits > primaryBits) break;
      const uint32_t entry = kPNGLiteral | kPNGTwoLiterals | bothBits | first << 8 | second << 16 | firstBits << 25;
      for (uint32_t i = reversed[first] | uint32_t{reversed[second]} << firstBits; i < (1u << primaryBits);
           i += 1u << bothBits)
        table[i] = entry;
    }
  }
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
  int left = 1;
  for (uint32_t len = 1; len <= 15; ++len) {
    left = left * 2 - static_cast<int>(perLength[len]);
    if (left < 0) return false;
  }
  if (longest > 0 && left > 0 && (set == csCodeLengths || longest != 1)) return false;
  // A complete code writes every entry; only an incomplete one leaves any to mark invalid.
  table.resize(size_t{1} << primaryBits);
  if (left > 0) std::fill(table.begin(), table.end(), kPNGInvalidEntry);
  if (longest == 0) return true;  // no codes: any use is invalid
  uint32_t next[16] = {};
  for (uint32_t len = 1, code = 0; len <= 15; ++len) {
    code = (code + perLength[len - 1]) << 1;
    next[len] = code;
  }
  const uint32_t subBits = longest > primaryBits ? longest - primaryBits : 0;
  // The entries that lead to subtables are marked as none yet, so that the first long code
  // behind each makes its subtable.
  if (longest > primaryBits && left == 0) {
    uint32_t nextLong[16];
    std::copy(next, next + 16, nextLong);
    for (uint32_t symbol = 0; symbol < count; ++symbol) {
      const uint32_t len = lengths[symbol];
      if (len <= primaryBits) continue;
      const uint32_t code = nextLong[len]++;
      table[ReversedPNGCode(code, len) & ((1u << primaryBits) - 1)] = kPNGInvalidEntry;
    }
  }
  uint16_t reversedCodes[288];
  for (uint32_t symbol = 0; symbol < count; ++symbol) {
    const uint32_t len = lengths[symbol];
    if (len == 0) continue;
    const uint32_t code = next[len]++;
    const uint32_t reversed = ReversedPNGCode(code, len);
    if (symbol < 288) reversedCodes[symbol] = static_cast<uint16_t>(reversed);
    const uint32_t entry = PNGSymbolEntry(set, symbol, len);
    if (len <= primaryBits) {
      for (uint32_t i = reversed; i < (1u << primaryBits); i += 1u << len) table[i] = entry;
      continue;
    }
    const uint32_t prefix = reversed & ((1u << primaryBits) - 1);
    if (!IsPNGSubtable(table[prefix])) {
      const uint32_t offset = static_cast<uint32_t>(table.size());
      table.resize(table.size() + (size_t{1} << subBits));
      if (left > 0) std::fill(table.end() - (ptrdiff_t{1} << subBits), table.end(), kPNGInvalidEntry);
      table[prefix] = PNGSubtableEntry(primaryBits, offset, subBits);
    }
    const uint32_t offset = PNGEntryBase(table[prefix]);
    for (uint32_t i = reversed >> primaryBits; i < (1u << subBits); i += 1u << (len - primaryBits))
      table[offset + i] = entry;
  }
  if (set == csLitLen) PairPNGLiterals(table, primaryBits, lengths, reversedCodes);
  return true;
}

// The entry of the code at the front of `bits`, through its subtable where it has one.
inline uint32_t LookUpPNG(const uint32_t* table, uint64_t bits, uint32_t primaryBits) {
  uint32_t e = table[bits & ((uint64_t{1} << primaryBits) - 1)];
  if (IsPNGSubtable(e))
    e = table[PNGEntryBase(e) + ((bits >> primaryBits) & ((uint64_t{1} << PNGEntryCodeBits(e)) - 1))];
  return e;
}

}  // namespace

TPNGInflater::TPNGInflater(TPull pull)
    : pull_(std::move(pull)), window_(kPNGWindow + kPNGOutputSpan + kPNGOutputSlack), input_(kPNGInputBlock) {
  litLen_.reserve(kPNGLitLenEntries);
  distance_.reserve(kPNGDistanceEntries);
}

TPNGInflater::~TPNGInflater() = default;

size_t TPNGInflater::HeldBytes() {
  return kPNGWindow + kPNGOutputSpan + kPNGOutputSlack + kPNGInputBlock +
         sizeof(uint32_t) * (kPNGLitLenEntries + kPNGDistanceEntries);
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
      // The fixed codes' tables stay until a block brings codes of its own.
      if (fixedTables_) break;
      fixedTables_ = true;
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
      fixedTables_ = false;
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
    if (!IsPNGLiteral(e)) return Fail(PNG_INFLATE_OVERRAN() || padding_ ? pfEnded : pfCompression);
    PNG_INFLATE_DROP(PNGEntryTaken(e));
    const uint32_t symbol = PNGFirstLiteral(e);
    if (symbol < 16) {
      lengths[i++] = static_cast<uint8_t>(symbol);
    } else {
      uint32_t repeat = 0;
      if (symbol == 16) {
        repeat = 3 + (bits_ & 3);
        PNG_INFLATE_DROP(2);
      } else if (symbol == 17) {
        repeat = 3 + (bits_ & 7);
        PNG_INFLATE_DROP(3);
      } else {
        repeat = 11 + (bits_ & 127);
        PNG_INFLATE_DROP(7);
      }
      // A repeat is judged once its count has come whole: one cut short is data that ended.
      if (PNG_INFLATE_OVERRAN()) return Fail(pfEnded);
      if ((symbol == 16 && i == 0) || i + repeat > total) return Fail(pfCompression);
      const uint8_t value = symbol == 16 ? lengths[i - 1] : 0;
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
  // The whole bytes left in the bit buffer, then runs straight from the input; the bit buffer,
  // emptied, must hold no bytes ahead of the input's position either.
  if (padding_ == 0) {
    for (; storedLeft_ > 0 && produced_ < limit && bitCount_ >= 8; --storedLeft_) {
      window_[produced_++] = static_cast<uint8_t>(bits_);
      PNG_INFLATE_DROP(8);
    }
    if (bitCount_ == 0) bits_ = 0;
    while (bitCount_ == 0 && storedLeft_ > 0 && produced_ < limit && (inAt_ < inEnd_ || PullInput())) {
      const size_t n = std::min({size_t{storedLeft_}, limit - produced_, inEnd_ - inAt_});
      std::memcpy(window_.data() + produced_, input_.data() + inAt_, n);
      produced_ += n;
      inAt_ += n;
      storedLeft_ -= static_cast<uint32_t>(n);
    }
  }
  // Near the stream's end: a byte at a time, each checked against it.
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
  // At least 56 bits from the next eight input bytes, where there are eight.
  auto refillFromWord = [&] {
    uint64_t word;
    std::memcpy(&word, in, 8);
    bits |= word << count;
    in += (63 - count) >> 3;
    count |= 56;
  };
  auto refill = [&] {
    if (inEnd - in >= 8 && padding == 0) {
      refillFromWord();
    } else {
      save();
      PNG_INFLATE_REFILL();
      load();
      padding = padding_;
    }
  };
  auto take = [&](uint32_t n) {
    bits >>= n;
    count -= n;
  };
  auto overran = [&] { return padding != 0 && count < padding * 8; };
  // Room for eight literals before the limit: the most four entries give.
  constexpr size_t kLiteralRun = 8;
  // A match's copy, 16 or 8 bytes at a time where each read lies wholly before the last write
  // or is that write (a read that takes part of a write still on its way waits for it to land),
  // a byte at a time otherwise. It may write up to 15 bytes past its end, within the output's
  // slack.
  auto copyMatch = [&](uint32_t length, uint32_t distance) {
    uint8_t* to = out + at;
    const uint8_t* from = to - distance;
    if (distance >= 16) {
      std::memcpy(to, from, 16);
      for (uint32_t i = 16; i < length; i += 16) std::memcpy(to + i, from + i, 16);
    } else if (distance == 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + 8, from + 8, 8);
      for (uint32_t i = 16; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else if (distance == 1) {
      std::memset(to, *from, length);
    } else {
      for (uint32_t i = 0; i < length; ++i) to[i] = from[i];
    }
    at += length;
  };
  TFailure failure = pfNone;
  while (at < limit) {
    // Where eight input bytes and room for eight literals remain, no symbol can reach past the
    // stream's end or the limit: each refill gives the 48 bits a length and its distance take
    // at the most, or the 44 of four literal entries.
    auto roomForFast = [&] { return inEnd - in >= 8 && at + kLiteralRun <= limit && padding == 0; };
    if (roomForFast()) {
      refillFromWord();
      // The next entry, looked up before the refill where its bits were there already.
      uint32_t e = litLen[bits & ((1u << kPNGLitLenBits) - 1)];
      for (;;) {
        if (IsPNGLiteral(e)) {
          for (int entries = 0; entries < 4; ++entries) {
            take(PNGEntryTaken(e));
            const uint16_t pair = static_cast<uint16_t>(e >> 8);
            std::memcpy(out + at, &pair, 2);
            at += 1 + (e >> 24 & 1);
            e = litLen[bits & ((1u << kPNGLitLenBits) - 1)];
            if (!IsPNGLiteral(e)) break;
          }
          // At least 12 bits are left: `e` stands.
          if (!roomForFast()) break;
          refillFromWord();
          continue;
        }
        if (IsPNGExceptional(e)) {
          if (IsPNGSubtable(e)) {
            e = litLen[PNGEntryBase(e) + ((bits >> kPNGLitLenBits) & ((uint64_t{1} << PNGEntryCodeBits(e)) - 1))];
            if (IsPNGLiteral(e)) {
              take(PNGEntryTaken(e));
              out[at++] = static_cast<uint8_t>(PNGFirstLiteral(e));
              if (!roomForFast()) break;
              refillFromWord();
              e = litLen[bits & ((1u << kPNGLitLenBits) - 1)];
              continue;
            }
          }
          if (IsPNGEndOfBlock(e)) {
            take(PNGEntryTaken(e));
            inBlock_ = false;
            save();
            produced_ = at;
            return true;
          }
          if (IsPNGExceptional(e)) {
            failure = pfCompression;
            break;
          }
        }
        const uint32_t length = PNGEntryValue(e, bits);
        take(PNGEntryTaken(e));
        uint32_t d = distances[bits & ((1u << kPNGDistanceBits) - 1)];
        if (IsPNGExceptional(d)) {
          if (IsPNGSubtable(d))
            d = distances[PNGEntryBase(d) + ((bits >> kPNGDistanceBits) & ((uint64_t{1} << PNGEntryCodeBits(d)) - 1))];
          if (IsPNGExceptional(d)) {
            failure = pfCompression;
            break;
          }
        }
        const uint32_t distance = PNGEntryValue(d, bits);
        take(PNGEntryTaken(d));
        // Behind the stream's first byte.
        if (distance > streamBefore + at) {
          failure = pfCompression;
          break;
        }
        // The next entry before the copy, which then overlaps its look-up.
        const bool more = inEnd - in >= 8 && at + length + kLiteralRun <= limit;
        if (more) {
          refillFromWord();
          e = litLen[bits & ((1u << kPNGLitLenBits) - 1)];
        }
        copyMatch(length, distance);
        if (!more) break;
      }
    }
    if (failure != pfNone || at >= limit) break;
    // Near the end of the input or the limit: one symbol at a time, each checked against both.
    refill();
    const uint32_t e = LookUpPNG(litLen, bits, kPNGLitLenBits);
    if (IsPNGLiteral(e)) {
      take(PNGFirstLiteralBits(e));
      if (overran()) {
        failure = pfEnded;
        break;
      }
      out[at++] = static_cast<uint8_t>(PNGFirstLiteral(e));
      continue;
    }
    if (IsPNGExceptional(e) && !IsPNGEndOfBlock(e)) {
      failure = padding ? pfEnded : pfCompression;
      break;
    }
    if (IsPNGEndOfBlock(e)) {
      take(PNGEntryTaken(e));
      if (overran()) {
        failure = pfEnded;
        break;
      }
      inBlock_ = false;
      break;
    }
    const uint32_t length = PNGEntryValue(e, bits);
    take(PNGEntryTaken(e));
    const uint32_t d = LookUpPNG(distances, bits, kPNGDistanceBits);
    if (IsPNGExceptional(d)) {
      failure = padding ? pfEnded : pfCompression;
      break;
    }
    const uint32_t distance = PNGEntryValue(d, bits);
    take(PNGEntryTaken(d));
    if (overran()) {
      failure = pfEnded;
      break;
    }
    if (distance > streamBefore + at) {
      failure = pfCompression;
      break;
    }
    copyMatch(length, distance);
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
      if (IsPNGLiteral(e)) return true;
      if (IsPNGExceptional(e) && !IsPNGEndOfBlock(e)) return padding_ != 0;
      if (IsPNGEndOfBlock(e)) {
        PNG_INFLATE_DROP(PNGEntryTaken(e));
        if (PNG_INFLATE_OVERRAN()) return true;
        inBlock_ = false;
        continue;
      }
      PNG_INFLATE_DROP(PNGEntryCodeBits(e));
      if (PNG_INFLATE_OVERRAN()) return true;
      PNG_INFLATE_DROP(PNGEntryTaken(e) - PNGEntryCodeBits(e));
      const uint32_t d = LookUpPNG(distance_.data(), bits_, kPNGDistanceBits);
      if (IsPNGExceptional(d)) return padding_ != 0;
      const uint32_t distance = PNGEntryValue(d, bits_);
      PNG_INFLATE_DROP(PNGEntryTaken(d));
      if (PNG_INFLATE_OVERRAN()) return true;
      return distance <= total_;
    }
  }
  return failure_ != pfCompression && !AdlerWrong();
}

}  // namespace formats
