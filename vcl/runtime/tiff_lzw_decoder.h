// TTIFFLZWDecoder: decodes one strip or tile of TIFF LZW data (codes packed most significant bit
// first, 9 to 12 bits wide, each width taken one code early), handing out its bytes a piece at
// a time. Both picture readers decode through it, so that an LZW file reads the same in either.
//
// The decoder never reads past the `length` bytes it is given: a code the data cannot hold in
// full is the end of information, and bytes the data does not supply read as zero. Data that
// proves malformed (a code that names no string, a table that overflows) fails the decoder.
#pragma once

#include <cstdint>
#include <vector>

namespace vcl {

// The codes every TIFF LZW stream shares: the clear code, the end of information, and the
// first code the table assigns.
inline constexpr int32_t kTIFFLZWClearCode = 256;
inline constexpr int32_t kTIFFLZWEndCode = 257;
inline constexpr int32_t kTIFFLZWFirstFree = 258;
// Codes of at most 12 bits.
inline constexpr int32_t kTIFFLZWMostCodes = 4096;

class TTIFFLZWDecoder {
 public:
  // `reversed`: the data's bytes hold their bits least significant first (FillOrder 2).
  TTIFFLZWDecoder(const uint8_t* data, int64_t length, bool reversed);

  // The next `count` bytes, valid until the next call; nil once the data has proved malformed.
  uint8_t* Next(int32_t count);

 private:
  // A string of the table lies in the output already: `length` bytes from absolute position
  // `offset`.
  struct TEntry {
    int64_t offset;
    int32_t length;
  };

  void MakeRoom(int64_t start, int64_t target);
  uint8_t ByteAt(int64_t index) const;
  bool ReadCode(int64_t& bitPos, int32_t width, int32_t& code) const;
  void DecodeUntil(int64_t target);

  const uint8_t* data_;
  const int64_t length_;
  const bool reversed_;
  int64_t bitPos_ = 0;
  int32_t width_ = 9;
  int32_t nextFree_ = kTIFFLZWFirstFree;
  int32_t previous_ = -1;        // the last code decoded, -1 before the first
  int64_t previousAt_ = 0;       // where its string was written, and its length
  int32_t previousLength_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  // Positions are counted from the strip's first decoded byte; output_ holds them from base_.
  std::vector<uint8_t> output_;
  int64_t base_ = 0;
  int64_t held_ = 0;         // the end of the bytes decoded
  int64_t delivered_ = 0;    // the end of the bytes handed out
  int64_t windowStart_ = 0;  // the first byte the table's strings may lie in
  TEntry entries_[kTIFFLZWMostCodes];
};

}  // namespace vcl
