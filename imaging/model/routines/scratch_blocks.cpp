#include "imaging/model/routines/scratch_blocks.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// The kept blocks, oldest first. A taker gets the smallest that fits, so that a small request
// leaves the large blocks to large ones.
class TScratchKeeper {
 public:
  uint8_t* Take(size_t bytes, size_t& capacity) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t best = kept_.size();
    for (size_t k = 0; k < kept_.size(); ++k)
      if (kept_[k].second >= bytes && (best == kept_.size() || kept_[k].second < kept_[best].second)) best = k;
    // A block much larger than asked for stays for a caller that needs it.
    if (best == kept_.size() || kept_[best].second / 4 > bytes + 65536) return nullptr;
    uint8_t* block = kept_[best].first;
    capacity = kept_[best].second;
    keptBytes_ -= capacity;
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(best));
    return block;
  }

  // Keeps the block when the bounds allow, dropping the oldest kept blocks to make room;
  // false when the caller must free it.
  bool Keep(uint8_t* block, size_t capacity) {
    if (capacity > kScratchKeptBytes) return false;
    std::vector<uint8_t*> dropped;
    {
      std::lock_guard<std::mutex> hold(lock_);
      while (!kept_.empty() && (keptBytes_ + capacity > kScratchKeptBytes || kept_.size() >= kScratchKeptBlocks)) {
        dropped.push_back(kept_.front().first);
        keptBytes_ -= kept_.front().second;
        kept_.erase(kept_.begin());
      }
      kept_.emplace_back(block, capacity);
      keptBytes_ += capacity;
    }
    for (uint8_t* old : dropped) delete[] old;
    return true;
  }

  size_t KeptBytes() {
    std::lock_guard<std::mutex> hold(lock_);
    return keptBytes_;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<uint8_t*, size_t>> kept_;  // oldest first
  size_t keptBytes_ = 0;
};

TScratchKeeper& ScratchKeeper() {
  static TScratchKeeper* keeper = new TScratchKeeper;  // never destroyed: worker threads outlive statics
  return *keeper;
}

}  // namespace

TScratchBlock::TScratchBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  data_ = ScratchKeeper().Take(bytes, capacity_);
  if (data_) return;
  data_ = new (std::nothrow) uint8_t[bytes];
  if (!data_) throw vcl::EOutOfMemory("Out of memory");
  capacity_ = bytes;
}

TScratchBlock::~TScratchBlock() {
  if (!ScratchKeeper().Keep(data_, capacity_)) delete[] data_;
}

size_t ScratchKeptBytes() { return ScratchKeeper().KeptBytes(); }

}  // namespace imaging
