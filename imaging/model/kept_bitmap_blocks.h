// The last large blocks bitmaps let go of, kept for the next bitmaps that need blocks of the
// same kind and size (a picture loaded again, pictures of a few sizes in turn, the copies a
// pipeline makes and frees on every step, a resample into a bitmap made for each call): the
// first write to each page of fresh memory costs more than decoding into memory already
// mapped. Only blocks of the default allocator are kept, within a bound of their own (the
// newest block is kept whatever its size, as one reload at the same size is common); a kept
// block is cleared before it serves again, as fresh global memory is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace imaging {

// The large blocks the default allocator made so far, and those kept now with their bytes:
// what tests of repeated work look at.
struct TKeptBitmapBlockCounts {
  uint64_t madeNew = 0;
  size_t kept = 0;
  int64_t keptBytes = 0;
  uint64_t clearedBytes = 0;  // of kept blocks cleared before they served again
};

class TKeptBitmapBlocks {
 public:
  static constexpr int64_t kMinSize = int64_t{256} << 10;
  static constexpr int64_t kMaxKeptBytes = int64_t{256} << 20;
  static constexpr size_t kMaxKeptBlocks = 8;

  // A kept block of this kind and size (cleared where `clear`), or nil.
  void* Take(uint8_t kind, int64_t size, bool clear);
  // Remembers the size of a large block the default allocator just made.
  void Allocated(void* block, int64_t size);
  // Keeps a large block of the default allocator; answers false for any other block (and for
  // a block given back while the allocator was replaced), which the caller frees. Blocks kept
  // before that the bound no longer has room for are added to `dropped` for the caller to free.
  struct TDropped {
    void* block;
    uint8_t kind;
  };
  bool Keep(uint8_t kind, void* block, std::vector<TDropped>& dropped);
  TKeptBitmapBlockCounts Counts();

 private:
  struct TEntry {
    void* block;
    int64_t size;
    uint8_t kind;
  };
  std::mutex lock_;
  std::vector<TEntry> kept_;  // oldest first
  int64_t keptBytes_ = 0;
  uint64_t madeNew_ = 0;
  uint64_t clearedBytes_ = 0;
  std::unordered_map<void*, int64_t> live_;
};

// The one store of the process.
TKeptBitmapBlocks& KeptBitmapBlocks();
inline TKeptBitmapBlockCounts KeptBitmapBlockCounts() { return KeptBitmapBlocks().Counts(); }

}  // namespace imaging
