#include "imaging/model/bitmaps_being_written.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "imaging/model/ie_bitmap.h"
#include "vcl/graphics/bitmap.h"

namespace imaging {

namespace {

struct TWrittenBitmap {
  int32_t saves = 0;
  // What the owner handed over while saves wrote it.
  std::unique_ptr<TIEBitmap> handedOver;
  std::unique_ptr<vcl::TBitmap> handedOverPlatform;
};

// Saves may run on worker threads while the owner goes on the user-interface thread.
std::mutex& WrittenBitmapsLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: saves may end after the statics
  return *lock;
}

std::map<const TIEBitmap*, TWrittenBitmap>& WrittenBitmaps() {
  static auto* bitmaps = new std::map<const TIEBitmap*, TWrittenBitmap>;
  return *bitmaps;
}

}  // namespace

TBitmapBeingWritten::TBitmapBeingWritten(TIEBitmap* bitmap) : bitmap_(bitmap) {
  if (!bitmap_) return;
  std::lock_guard<std::mutex> hold(WrittenBitmapsLock());
  ++WrittenBitmaps()[bitmap_].saves;
}

TBitmapBeingWritten::~TBitmapBeingWritten() {
  if (!bitmap_) return;
  std::unique_ptr<TIEBitmap> handedOver;
  std::unique_ptr<vcl::TBitmap> handedOverPlatform;
  {
    std::lock_guard<std::mutex> hold(WrittenBitmapsLock());
    const auto found = WrittenBitmaps().find(bitmap_);
    if (found == WrittenBitmaps().end() || --found->second.saves > 0) return;
    handedOver = std::move(found->second.handedOver);
    handedOverPlatform = std::move(found->second.handedOverPlatform);
    WrittenBitmaps().erase(found);
  }
  // The bitmap before the platform bitmap it wraps, as its owner would have freed them.
  handedOver.reset();
  handedOverPlatform.reset();
}

bool HandOverBitmapBeingWritten(TIEBitmap* bitmap, vcl::TBitmap* platform) {
  if (!bitmap) return false;
  std::lock_guard<std::mutex> hold(WrittenBitmapsLock());
  const auto found = WrittenBitmaps().find(bitmap);
  if (found == WrittenBitmaps().end() || found->second.handedOver) return false;
  found->second.handedOver.reset(bitmap);
  found->second.handedOverPlatform.reset(platform);
  return true;
}

}  // namespace imaging
