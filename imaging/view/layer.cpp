/*
 * A layer of the view: one bitmap with an ownership flag, a user data block, and a cached mask
 * alpha that can be exchanged with the bitmap's own alpha channel. It also holds the display
 * properties, and converts coordinates through the view when it has one. FreeBitmap, FreeUserData
 * and FreeCachedMaskAlpha each release one of these resources, and the destructor, SetBitmap,
 * SetUserData and ResetDefaults reuse them.
 */
#include "imaging/view/layer.h"

#include <cmath>
#include <cstring>

#include "imaging/base/number_helpers.h"
#include "imaging/model/bitmaps_being_written.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/view/image_view.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/win.h"

#include <objbase.h>

namespace imaging {

namespace {

// Takes the layer's identifier from a new system GUID, copying its 16 bytes as they lie in memory.
std::array<uint8_t, 16> NewGuid() {
  GUID guid{};
  CoCreateGuid(&guid);
  std::array<uint8_t, 16> bytes{};
  static_assert(sizeof(guid) == 16);
  std::memcpy(bytes.data(), &guid, 16);
  return bytes;
}

}  // namespace

// With useGivenBitmap the layer takes the given pointer (null included). Otherwise it makes its
// own bitmap, shaped like the given one but with none of its pixels. A wrapped platform bitmap
// gets a new platform bitmap of the same format and size; any other bitmap gets a store allocated
// in the same location, size and pixel format.
TIELayer::TIELayer(TImageView* view, bool useGivenBitmap, TIEBitmap* bitmap) : Guid(NewGuid()), view_(view) {
  if (useGivenBitmap) {
    bitmap_ = bitmap;
  } else {
    bitmap_ = new TIEBitmap();
    if (bitmap) {
      if (bitmap->VclBitmapExternal()) {
        vcl::TBitmap* source = bitmap->VclBitmap();
        auto* own = new vcl::TBitmap();
        own->SetWidth(1);
        own->SetHeight(1);
        own->SetPixelFormat(source->PixelFormat());
        own->SetWidth(source->Width());
        own->SetHeight(source->Height());
        bitmap_->AttachVclBitmap(own, true);
      } else {
        bitmap_->SetLocation(bitmap->Location());
        bitmap_->Allocate(bitmap->Width(), bitmap->Height(), bitmap->PixelFormat());
      }
    }
  }
  // The layer owns its bitmap in both cases; SetBitmap can later mark one as borrowed.
  ownsBitmap_ = true;
  ResetDefaults();
}

TIELayer::~TIELayer() {
  if (ownsBitmap_) FreeBitmap();
  FreeUserData();
  FreeCachedMaskAlpha();
}

void TIELayer::FreeBitmap() {
  if (!bitmap_) return;
  // A platform bitmap that the layer's bitmap only wraps belongs to the layer as well.
  vcl::TBitmap* platform = bitmap_->VclBitmapExternal() ? bitmap_->VclBitmap() : nullptr;
  // A save may still be writing it, from a progress handler that removed the layer or freed
  // the view: that save frees it when its codec has returned.
  if (!HandOverBitmapBeingWritten(bitmap_, platform)) {
    delete bitmap_;
    delete platform;
  }
  // Cleared either way, so a later free or SetBitmap does not touch the bitmap again.
  bitmap_ = nullptr;
}

void TIELayer::FreeUserData() {
  // Only a block with a recorded size is deleted; one taken over by Assign has size 0 and is only
  // forgotten.
  if (userDataSize_ > 0) delete[] static_cast<uint8_t*>(userData_);
  userData_ = nullptr;
  userDataSize_ = 0;
}

void TIELayer::SetCachedMaskAlpha(TIEBitmap* alpha) {
  // Setting the same pointer again must not delete it; otherwise the layer takes ownership and
  // deletes the previous cache.
  if (alpha == cachedMaskAlpha_) return;
  delete cachedMaskAlpha_;
  cachedMaskAlpha_ = alpha;
}

void TIELayer::FreeCachedMaskAlpha() {
  // While lent, the cache holds the bitmap's own alpha, so it is swapped back before the cache is
  // deleted.
  if (maskAlphaLent_) SwapMaskAlpha();
  delete cachedMaskAlpha_;
  cachedMaskAlpha_ = nullptr;
}

void TIELayer::SwapMaskAlpha() {
  // Without a cache, a bitmap or an alpha channel, nothing moves and the lent flag stays as it is.
  if (!cachedMaskAlpha_ || !bitmap_ || !bitmap_->HasAlphaChannel()) return;
  TIEBitmap spare;
  TIEBitmap* alpha = bitmap_->GetAlphaChannel();
  alpha->MoveContentTo(&spare);
  cachedMaskAlpha_->MoveContentTo(alpha);
  spare.MoveContentTo(cachedMaskAlpha_);
  // Each call exchanges the contents, so two calls restore the original alpha.
  maskAlphaLent_ = !maskAlphaLent_;
}

void TIELayer::SetBitmap(TIEBitmap* bitmap, bool owned) {
  // The same pointer passed again only changes the ownership flag.
  if (bitmap != bitmap_ && ownsBitmap_) FreeBitmap();
  bitmap_ = bitmap;
  ownsBitmap_ = owned;
}

TIEBitmap* TIELayer::ReleaseBitmap() {
  // The caller takes over the bitmap; the ownership flag no longer matters, since FreeBitmap
  // returns on null.
  TIEBitmap* bitmap = bitmap_;
  bitmap_ = nullptr;
  return bitmap;
}

void TIELayer::SetUserData(void* data, int32_t size) {
  // The same pair is ignored, so the block being set is never freed. A null block records size 0.
  if (data == userData_ && size == userDataSize_) return;
  FreeUserData();
  userData_ = data;
  userDataSize_ = data ? size : 0;
}

uint8_t* TIELayer::AllocateUserData(int32_t size) {
  FreeUserData();
  // The new block is zero-filled; a size of zero or less leaves no data.
  if (size <= 0) return nullptr;
  auto* block = new uint8_t[size]();
  userData_ = block;
  userDataSize_ = size;
  return block;
}

void TIELayer::ResetDefaults() {
  Width = 0;
  Height = 0;
  Visible = true;
  VisibleBox = true;
  Transparency = 255;
  PosX = 0;
  PosY = 0;
  ClientAreaBox = vcl::TRect{0, 0, 0, 0};
  Cropped = false;
  Locked = false;
  Selectable = true;
  Magnify = false;
  MagnifyZoom = 2.0;
  MagnifyShape = 0;
  MagnifySource = 1;
  Operation = 0;
  FreeUserData();
  IsMask = false;
  DrawnDest = {};
  DrawnSource = {};
  RotatedCorners = {};
  DimOutside = false;
  SetRotate(0);
  RotateCenterX = 0.5;
  RotateCenterY = 0.5;
}

// Copies the properties and, when both layers have bitmaps, the pixels. The Guid, ownership,
// rotation, rotation centre and drawn rectangles stay as they are.
void TIELayer::Assign(TIELayer* source) {
  if (!source || source == this) return;
  Width = source->Width;
  Height = source->Height;
  if (bitmap_ && source->bitmap_) bitmap_->Assign(source->bitmap_);
  Visible = source->Visible;
  VisibleBox = source->VisibleBox;
  Selectable = source->Selectable;
  Transparency = source->Transparency;
  PosX = source->PosX;
  PosY = source->PosY;
  ClientAreaBox = source->ClientAreaBox;
  Cropped = source->Cropped;
  Locked = source->Locked;
  Magnify = source->Magnify;
  MagnifyZoom = source->MagnifyZoom;
  MagnifyShape = source->MagnifyShape;
  MagnifySource = source->MagnifySource;
  Operation = source->Operation;
  // The copy points at the same block but never frees it.
  FreeUserData();
  userData_ = source->userData_;
  ResampleFilter = source->ResampleFilter;
  UseResampleFilter = source->UseResampleFilter;
  Name = source->Name;
  IsMask = source->IsMask;
  DimOutside = source->DimOutside;
}

int32_t TIELayer::GetWidth() {
  // A Width of 0 follows the bitmap, e.g. a 640-wide bitmap gives 640 and no bitmap gives 0.
  if (Width != 0) return Width;
  return bitmap_ ? bitmap_->Width() : 0;
}

int32_t TIELayer::GetHeight() {
  if (Height != 0) return Height;
  return bitmap_ ? bitmap_->Height() : 0;
}

void TIELayer::SetRotate(double angle) {
  // Whole multiples of 360 are stored as 0, e.g. 720 or -360; 370.5 is kept.
  if (std::trunc(angle) == angle && std::fmod(angle, 360.0) == 0)
    rotate_ = 0;
  else
    rotate_ = angle;
}

// The view answers which layer pixel it draws where; without a view, client and layer
// coordinates are taken as the bitmap's at zoom 100.
int32_t TIELayer::ClientToLayerX(int32_t x) {
  if (view_) return view_->LayerColumnAt(this, x);
  return TruncRatio(x - PosX, bitmap_ ? bitmap_->Width() : 0, GetWidth());
}

int32_t TIELayer::ClientToLayerY(int32_t y) {
  if (view_) return view_->LayerRowAt(this, y);
  return TruncRatio(y - PosY, bitmap_ ? bitmap_->Height() : 0, GetHeight());
}

int32_t TIELayer::LayerToClientX(int32_t x) {
  if (view_) return view_->LayerColumnStart(this, x);
  // The reverse of ClientToLayerX: the layer position is added after scaling, not subtracted
  // before it.
  return TruncRatio(x, GetWidth(), bitmap_ ? bitmap_->Width() : 0) + PosX;
}

int32_t TIELayer::LayerToClientY(int32_t y) {
  if (view_) return view_->LayerRowStart(this, y);
  return TruncRatio(y, GetHeight(), bitmap_ ? bitmap_->Height() : 0) + PosY;
}

}  // namespace imaging
