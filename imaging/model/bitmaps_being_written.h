// A save's codec reads its bitmap for as long as it writes, and it reports progress meanwhile.
// A progress handler may free the bitmap's owner (the view that lent it, with its layers); the
// owner then hands the bitmap over here instead of freeing it, and the save frees it once its
// codec has returned, so that no codec reads or writes freed memory.
#pragma once

namespace vcl {
class TBitmap;
}

namespace imaging {

class TIEBitmap;

// Marks `bitmap` as being written for as long as it lives (nil marks nothing); the last mark of
// a bitmap frees what was handed over while it was marked.
class TBitmapBeingWritten {
 public:
  explicit TBitmapBeingWritten(TIEBitmap* bitmap);
  ~TBitmapBeingWritten();
  TBitmapBeingWritten(const TBitmapBeingWritten&) = delete;
  TBitmapBeingWritten& operator=(const TBitmapBeingWritten&) = delete;

 private:
  TIEBitmap* bitmap_;
};

// Takes `bitmap`, and `platform` (the platform bitmap it wraps, freed with it; may be nil), when
// a save is writing it. True when taken: the caller then frees neither.
bool HandOverBitmapBeingWritten(TIEBitmap* bitmap, vcl::TBitmap* platform);

}  // namespace imaging
