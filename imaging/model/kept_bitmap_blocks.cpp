/*
 * Lends large bitmap blocks again instead of asking memory anew. Allocated records each new large
 * block in live_, and Take moves a kept block back into live_. Keep only accepts a block it finds
 * in live_, so a block the store never saw is refused and the caller frees it. Kept blocks are
 * searched newest first and dropped oldest first.
 */
#include "imaging/model/kept_bitmap_blocks.h"

#include <cstring>

#include "imaging/model/ie_bitmap.h"

namespace imaging {

void* TKeptBitmapBlocks::Take(uint8_t kind, int64_t size, bool clear) {
  // Blocks under kMinSize are never kept, so there is nothing to find. Under a replaced allocator
  // nil is returned, so the caller allocates through the replacement.
  if (size < kMinSize || IEBitmapBlockAllocator != IEDefaultBlockAllocator) return nullptr;
  void* block = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The newest block of this kind and size: the one whose pages are most likely still in
    // the processor's caches.
    for (size_t k = kept_.size(); k-- > 0;)
      if (kept_[k].kind == kind && kept_[k].size == size) {
        block = kept_[k].block;
        keptBytes_ -= size;
        kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(k));
        // Back in live_, so a later Keep of this block is accepted.
        live_.emplace(block, size);
        if (clear) clearedBytes_ += uint64_t(size);
        break;
      }
  }
  // Cleared after the lock is released, so other threads are not held up while a large block is
  // zeroed.
  if (block && clear) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

void TKeptBitmapBlocks::Allocated(void* block, int64_t size) {
  if (!block || size < kMinSize) return;
  std::lock_guard<std::mutex> hold(lock_);
  live_.emplace(block, size);
  ++madeNew_;
}

bool TKeptBitmapBlocks::Keep(uint8_t kind, void* block, std::vector<TDropped>& dropped) {
  std::lock_guard<std::mutex> hold(lock_);
  const auto found = live_.find(block);
  if (found == live_.end()) return false;
  const int64_t size = found->second;
  // Erased before the allocator check, so a block returned under a replaced allocator is forgotten
  // and the caller frees it.
  live_.erase(found);
  if (IEBitmapBlockAllocator != IEDefaultBlockAllocator) return false;
  kept_.push_back({block, size, kind});
  keptBytes_ += size;
  // Runs only while more than one block is kept, so the newest stays even alone over the byte
  // bound: a single 300 MiB block is kept, though kMaxKeptBytes is 256 MiB.
  while (kept_.size() > 1 && (keptBytes_ > kMaxKeptBytes || kept_.size() > kMaxKeptBlocks)) {
    dropped.push_back({kept_.front().block, kept_.front().kind});
    keptBytes_ -= kept_.front().size;
    kept_.erase(kept_.begin());
  }
  return true;
}

TKeptBitmapBlockCounts TKeptBitmapBlocks::Counts() {
  std::lock_guard<std::mutex> hold(lock_);
  return {madeNew_, kept_.size(), keptBytes_, clearedBytes_};
}

TKeptBitmapBlocks& KeptBitmapBlocks() {
  static TKeptBitmapBlocks* kept = new TKeptBitmapBlocks;  // never destroyed: bitmaps may outlive statics
  return *kept;
}

}  // namespace imaging
