// TPNGInflater: the zlib stream of a PNG file's image data inflated as the rows need it, the
// compressed bytes pulled from the file as it goes. Written for the reader's one pattern (a
// single stream, read from start to end, some rows at a time): nearly every symbol, and many
// pairs of literals, take one table look-up from a 64-bit bit buffer refilled a word at a time;
// back-references copy 16 bytes at a time, within a window of the last 32 KB kept in front of
// the output.
//
// Damaged data (a bad header, code set, symbol or distance, or a wrong Adler-32 check where the
// stream ends) stops it with "compression" failure; data that ends before the output asked for
// stops it with "ended". Valid streams give exactly the bytes any inflater gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace formats {

class TPNGInflater {
 public:
  enum TFailure { pfNone, pfEnded, pfCompression };
  // `pull` writes up to `count` bytes of the compressed stream to `to` and answers how many (0
  // at its end).
  using TPull = std::function<size_t(uint8_t* to, size_t count)>;

  explicit TPNGInflater(TPull pull);
  ~TPNGInflater();

  // Up to `count` bytes of the inflated stream into `out`; answers how many. Fewer only when
  // Failure() says why.
  size_t Inflate(uint8_t* out, size_t count);
  TFailure Failure() const { return failure_; }
  // After the last byte the picture needs: where the stream's end follows at once, its check is
  // made as a streaming inflater makes it (false when it does not match).
  bool CheckEnd();

  // The memory it holds: its window, output, input and tables.
  static size_t HeldBytes();

 private:
  struct TTables;
  bool Produce(size_t wanted);
  bool ReadHeader();
  bool StartBlock();
  bool ReadDynamicTables();
  bool DecodeSymbols(size_t limit);
  bool CopyStored(size_t limit);
  void ReadTrailer();
  void SlowRefill();
  bool PullInput();
  bool Fail(TFailure failure);
  // The stream's stored check has been read and does not match what it gave (once read, no
  // more output follows, so the check is final).
  bool AdlerWrong() const { return trailerRead_ && adler_ != expected_; }

  TPull pull_;
  std::vector<uint8_t> window_;  // history, then the output not yet handed out
  size_t produced_ = 0;          // end of the output in window_
  size_t delivered_ = 0;         // what Inflate has handed out
  uint64_t total_ = 0;           // bytes produced in all, to the last Produce
  size_t produceStart_ = 0;      // where in window_ the running Produce began
  std::vector<uint8_t> input_;
  size_t inAt_ = 0, inEnd_ = 0;
  bool inputEnded_ = false;
  uint32_t padding_ = 0;  // zero bytes put in the bit buffer past the stream's end
  uint64_t bits_ = 0;
  uint32_t bitCount_ = 0;
  bool headerRead_ = false, inBlock_ = false, finalBlock_ = false, streamEnded_ = false;
  int blockType_ = 0;
  bool fixedTables_ = false;  // the tables hold the fixed codes
  uint32_t storedLeft_ = 0;
  uint32_t adler_ = 1;
  bool trailerRead_ = false;  // the stream's end and its check, whole
  uint32_t expected_ = 0;     // the check it stores
  TFailure failure_ = pfNone;
  std::vector<uint32_t> litLen_, distance_;
};

}  // namespace formats
