// Scratch memory for the routines' work rows, handed back when a routine ends and given to the
// next one that needs no more: the first write to each page of fresh memory costs more than
// the rows of a middle-sized resample take to compute.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// A block of at least `bytes` bytes (contents undefined), taken from those kept when one is
// large enough, else allocated; raises EOutOfMemory when it cannot be had. Freed (or kept for
// the next) when it goes.
class TScratchBlock {
 public:
  explicit TScratchBlock(size_t bytes);
  ~TScratchBlock();
  TScratchBlock(const TScratchBlock&) = delete;
  TScratchBlock& operator=(const TScratchBlock&) = delete;
  uint8_t* Data() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
  size_t capacity_ = 0;
};

// What the kept blocks may hold at most, together and one by one: a block larger than this
// is freed when it goes.
constexpr size_t kScratchKeptBytes = size_t{96} << 20;
constexpr size_t kScratchKeptBlocks = 24;

// The bytes kept now (for tests of the bound).
size_t ScratchKeptBytes();

}  // namespace imaging
