/*
 * Keeps a list of images as blocks of one growable store (a file, or memory when no file can be
 * had), each block holding the rows bottom-up and 32-bit aligned, then a 768-byte palette for
 * ie8p, then for an alpha image one flag byte and the 8-bit alpha rows. Free blocks are kept in
 * position order and merged before each allocation, which takes the first free block large enough
 * or else grows the store's end. Up to a cache of recently used blocks stay mapped, evicted oldest
 * first. A borrowed bitmap (a lock) is a memory copy of a block, counted per image and written
 * back when released with writeBack.
 */
#include "imaging/model/virtual_image_list.h"

#include <cstring>
#include <exception>
#include <limits>

#include "imaging/base/bit_helpers.h"
#include "imaging/model/bitmaps_being_written.h"
#include "imaging/model/routines/access_scope.h"

namespace imaging {

namespace {

// 256 palette entries of three bytes each, stored after the rows of an ie8p block whatever the
// bitmap's own palette length.
constexpr int64_t kPaletteBytes = 256 * 3;

// An image that holds no block.
void MakeEmpty(TIEVirtualImage* image) {
  // A zero size also makes a later ReleaseBlock of this image a no-op, so an image that lost its
  // block gives nothing back twice.
  image->position = image->size = 0;
  image->width = image->height = image->bitsPerPixel = 0;
  image->pixelFormat = ieNull;
  image->hasAlpha = false;
}

int64_t RowSize(int32_t width, int32_t bitsPerPixel) { return AlignedRowSize(width, bitsPerPixel, 32); }

// A borrowed bitmap whose rows lie bottom-up in one block, so that its bottom row's address is
// the start of all of them.
bool RowsAreOneBlock(TIEBitmap* bitmap) {
  return bitmap->Location() == ieMemory && bitmap->BlockCount() == 0 && !bitmap->ReversedRows() &&
         bitmap->GetHeight() > 0;
}

}  // namespace

// Example: an ie8p image with alpha takes height * RowSize(width, bits) + 768 + 1 + height *
// RowSize(width, 8) bytes; the lone byte is the flag that WriteBlock sets when the alpha is full.
int64_t TIEVirtualImageList::BlockSize(int32_t width, int32_t height, int32_t bitsPerPixel, TIEPixelFormat format,
                                       bool hasAlpha) {
  int64_t size = int64_t(height) * RowSize(width, bitsPerPixel);
  if (format == ie8p) size += kPaletteBytes;
  if (hasAlpha) size += 1 + int64_t(height) * RowSize(width, 8);
  return size;
}

TIEVirtualImageList::TIEVirtualImageList(const std::string& name, bool useFile)
    : fileBuffer_(std::make_unique<TIEFileBuffer>()), useFile_(useFile), name_(name) {
  // The store starts one growth step long; AllocateImage widens the step later.
  fileSize_ = growthStep_;
  ResizeFile();
}

TIEVirtualImageList::~TIEVirtualImageList() {
  try {
    ClearAll();
  } catch (...) {
    // Writing back a block of a store that is going away may fail; nothing is left to care.
  }
}

// ---- the store ----

bool TIEVirtualImageList::ResizeFile() {
  if (fileBuffer_->IsAllocated()) {
    // Every mapped image is unmapped first, so that none keeps an address across the size change.
    UnmapAllImages();
    // A temporary folder without room for more keeps the images in memory from here on.
    return fileBuffer_->SetSize(fileSize_) || fileBuffer_->MoveToMemory(fileSize_);
  }
  // Images already stored are never dropped here: without a store (the temporary folder
  // unusable, say) the blocks go to a memory stream instead.
  if (fileBuffer_->AllocateFile(name_, useFile_, fileSize_)) return true;
  // A file store that cannot be made is retried as a memory store; a memory store that fails gives
  // false.
  return useFile_ && fileBuffer_->AllocateFile(name_, false, fileSize_);
}

void TIEVirtualImageList::UnmapImage(TIEVirtualImage* image, bool writeBack) {
  if (!image->address) return;
  void* address = image->address;
  // The image is cleared and taken off the mapped list before the buffer is asked, so a throwing
  // Unmap or Discard leaves no entry pointing at the released address.
  image->address = nullptr;
  mapped_.erase(std::remove(mapped_.begin(), mapped_.end(), image), mapped_.end());
  if (writeBack)
    fileBuffer_->Unmap(address);
  else
    fileBuffer_->Discard(address);
}

void TIEVirtualImageList::UnmapAllImages() {
  while (!mapped_.empty()) UnmapImage(mapped_.back());
}

uint8_t* TIEVirtualImageList::EnsureMapped(TIEVirtualImage* image, uint8_t access) {
  // A block mapped with another access is unmapped and mapped again with the one asked for.
  if (image->address && image->access != access) UnmapImage(image);
  // The oldest mappings go until at most cacheSize_ remain, so with the new one pushed the list
  // holds at most cacheSize_ + 1; a failed Map leaves the image unmapped and returns null.
  if (!image->address) {
    while (static_cast<int32_t>(mapped_.size()) > cacheSize_) UnmapImage(mapped_.front());
    auto* address = static_cast<uint8_t*>(fileBuffer_->Map(access, image->position, image->size));
    if (address) {
      image->address = address;
      mapped_.push_back(image);
    }
  } else {
    // The most recently used goes last.
    mapped_.erase(std::remove(mapped_.begin(), mapped_.end(), image), mapped_.end());
    mapped_.push_back(image);
  }
  image->access = access;
  return image->address;
}

void TIEVirtualImageList::ReleaseBlock(int64_t position, int64_t size) {
  // A zero-size block, such as that of an emptied image, is not listed.
  if (size <= 0) return;
  // Kept in position order, so that neighbours meet whatever order they were freed in.
  auto at = std::lower_bound(freeBlocks_.begin(), freeBlocks_.end(), position,
                             [](const FreeBlock& block, int64_t p) { return block.position < p; });
  // Neighbours are not merged here; MergeFreeBlocks joins them at the next allocation.
  freeBlocks_.insert(at, FreeBlock{position, size});
}

void TIEVirtualImageList::MergeFreeBlocks() {
  // i does not advance after a merge, so a run such as [0,100), [100,150), [150,200) becomes
  // [0,200) in one pass.
  for (size_t i = 0; i + 1 < freeBlocks_.size();) {
    if (freeBlocks_[i].position + freeBlocks_[i].size == freeBlocks_[i + 1].position) {
      freeBlocks_[i].size += freeBlocks_[i + 1].size;
      freeBlocks_.erase(freeBlocks_.begin() + static_cast<ptrdiff_t>(i + 1));
    } else {
      ++i;
    }
  }
}

bool TIEVirtualImageList::AllocateImage(TIEVirtualImage* image, int32_t width, int32_t height,
                                        int32_t bitsPerPixel, TIEPixelFormat format, bool hasAlpha) {
  const int64_t size = BlockSize(width, height, bitsPerPixel, format, hasAlpha);
  MergeFreeBlocks();
  int64_t position = -1;
  bool fromEnd = false;
  // First fit in position order: the block's front is taken and its remainder stays listed.
  for (size_t i = 0; i < freeBlocks_.size(); ++i) {
    FreeBlock& block = freeBlocks_[i];
    if (block.size < size) continue;
    position = block.position;
    if (block.size == size) {
      freeBlocks_.erase(freeBlocks_.begin() + static_cast<ptrdiff_t>(i));
    } else {
      block.position += size;
      block.size -= size;
    }
    break;
  }
  if (position < 0) {
    // From the end of the store, which grows in steps that widen for large images.
    if (growthStep_ < size) growthStep_ = lastAllocation_ + size;
    // Example: with a step of 8 MB, a last allocation of 4 MB and a new block of 10 MB the step
    // becomes 14 MB; since the step is then at least the block's size, one step always covers end_
    // + size.
    lastAllocation_ = size;
    position = end_;
    fromEnd = true;
    // On failure the file size is restored and the image emptied; end_ has not moved yet.
    if (end_ + size > fileSize_) {
      fileSize_ += growthStep_;
      if (!ResizeFile()) {
        fileSize_ -= growthStep_;
        MakeEmpty(image);
        return false;
      }
    }
  }
  image->position = position;
  image->size = size;
  image->address = nullptr;
  image->width = width;
  image->height = height;
  image->hasAlpha = hasAlpha;
  image->bitsPerPixel = bitsPerPixel;
  image->pixelFormat = format;
  image->access = ieaWrite;
  // A block that cannot be mapped goes back where it came from, and the image holds none.
  auto undo = [&] {
    // Space taken from the end needs no undo: end_ only moves once the mapping has succeeded.
    if (!fromEnd) ReleaseBlock(position, size);
    MakeEmpty(image);
  };
  uint8_t* address = nullptr;
  try {
    address = EnsureMapped(image, ieaWrite);
  } catch (...) {
    undo();
    throw;
  }
  if (!address) {
    undo();
    return false;
  }
  // Moving end_ last keeps a failed mapping from leaving an unused gap before the store's end.
  if (fromEnd) end_ += size;
  return true;
}

void TIEVirtualImageList::ClearAll() {
  // Each borrowed bitmap is either handed to a save still writing it or freed when locks_ is
  // cleared.
  for (Lock& lock : locks_) LetGoOfBitmap(lock);
  locks_.clear();
  mapped_.clear();
  known_.clear();
  images_.clear();
  freeBlocks_.clear();
  end_ = 0;
  fileBuffer_->Close();
}

// ---- images ----

TIEVirtualImage* TIEVirtualImageList::AddImage(TIEBaseBitmap* bitmap) {
  if (!bitmap) return nullptr;
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
  const TIEPixelFormat format = bitmap->GetPixelFormat();
  if (width < 1 || height < 1 || format == ieNull) return nullptr;
  auto* library = dynamic_cast<TIEBitmap*>(bitmap);
  TIEBitmap* alpha = library && library->HasAlphaChannel() ? library->GetAlphaChannel() : nullptr;

  // The image is owned by images_ and listed in known_ before allocation, so DeleteImage, which
  // ignores unknown images, can undo a failed add.
  images_.push_back(std::make_unique<TIEVirtualImage>());
  TIEVirtualImage* image = images_.back().get();
  known_.insert(image);
  image->origWidth = width;
  image->origHeight = height;
  try {
    if (!AllocateImage(image, width, height, bitmap->GetBitCount(), format, alpha != nullptr)) {
      DeleteImage(image);
      return nullptr;
    }
    WriteBlock(image, image->address, bitmap, alpha);
  } catch (...) {
    DeleteImage(image);
    throw;
  }
  return image;
}

void TIEVirtualImageList::DeleteImage(TIEVirtualImage* image) {
  if (!Known(image)) return;
  std::exception_ptr failure;
  // Its pixels are not written back to a block that is given up: for a whole picture stored
  // moments ago (still mapped for writing) that was a copy of tens of megabytes into the store
  // on the thread that let the image go, a paint giving back far-away images.
  try {
    UnmapImage(image, false);
  } catch (...) {
    failure = std::current_exception();
  }
  // A bitmap still borrowed from the image stays with its borrower until released.
  for (Lock& lock : locks_)
    if (lock.image == image) lock.image = nullptr;
  // The block's position and size are read after the unmap, which leaves them as they were.
  ReleaseBlock(image->position, image->size);
  known_.erase(image);
  images_.erase(std::find_if(images_.begin(), images_.end(), [image](const auto& p) { return p.get() == image; }));
  // With the last image gone the store shrinks back to one growth step and all free blocks are
  // forgotten.
  if (images_.empty()) {
    freeBlocks_.clear();
    fileSize_ = growthStep_;
    end_ = 0;
    ResizeFile();
  }
  if (failure) std::rethrow_exception(failure);
}

TIEBitmap* TIEVirtualImageList::AcquireBitmap(TIEVirtualImage* image) {
  // Mapping first checks that the block can be read before any bitmap is made for it.
  if (!Known(image) || !EnsureMapped(image, ieaRead)) return nullptr;
  int32_t index = FindLockedIndex(image);
  if (index < 0) {
    auto bitmap = std::make_unique<TIEBitmap>();
    // In memory, so that its rows lie in one block like the stored ones.
    bitmap->SetMemoryThreshold(std::numeric_limits<int64_t>::max());
    // A second borrow of the same image gets the same bitmap, counted in useCount.
    bitmap->SetLocation(ieMemory);
    LoadToBitmap(image, bitmap.get());
    locks_.push_back(Lock{image, std::move(bitmap), 1});
    index = static_cast<int32_t>(locks_.size()) - 1;
  } else {
    ++locks_[index].useCount;
  }
  image->locked = true;
  return locks_[index].bitmap.get();
}

int32_t TIEVirtualImageList::LockIndexOfBitmap(const TIEBitmap* bitmap) const {
  for (size_t i = 0; i < locks_.size(); ++i)
    if (locks_[i].bitmap.get() == bitmap) return static_cast<int32_t>(i);
  return -1;
}

int32_t TIEVirtualImageList::FindLockedIndex(TIEVirtualImage* image) const {
  if (!image) return -1;
  for (size_t i = 0; i < locks_.size(); ++i)
    if (locks_[i].image == image) return static_cast<int32_t>(i);
  return -1;
}

void TIEVirtualImageList::ReleaseBitmap(TIEBitmap* bitmap, bool writeBack) {
  if (!bitmap) return;
  const int32_t index = LockIndexOfBitmap(bitmap);
  if (index < 0) return;
  // A bitmap held as a platform bitmap is brought back into its own pixels before anything is
  // stored from it.
  if (bitmap->Location() == ieTBitmap) bitmap->SyncFromVclBitmap();
  Lock& lock = locks_[index];
  --lock.useCount;
  // Each release with writeBack stores the bitmap, even while other borrows of it remain; an image
  // deleted meanwhile has a null lock image and is skipped.
  if (writeBack && lock.image) StoreFromBitmap(lock.image, bitmap);
  if (lock.useCount > 0) return;
  if (lock.image) lock.image->locked = false;
  LetGoOfBitmap(lock);
  locks_.erase(locks_.begin() + index);
}

// When the handover succeeds the unique_ptr gives up the bitmap without freeing it, and the save
// frees it.
void TIEVirtualImageList::LetGoOfBitmap(Lock& lock) {
  // A save may still be writing the bitmap (its borrower let go of it from the save's progress
  // handler): that save frees it when its codec has returned.
  if (HandOverBitmapBeingWritten(lock.bitmap.get(), nullptr)) static_cast<void>(lock.bitmap.release());
}

void TIEVirtualImageList::ReleaseImage(TIEVirtualImage* image, bool writeBack) {
  const int32_t index = FindLockedIndex(image);
  if (index >= 0) ReleaseBitmap(locks_[index].bitmap.get(), writeBack);
}

// ---- blocks and bitmaps ----

void TIEVirtualImageList::WriteBlock(TIEVirtualImage* image, uint8_t* block, TIEBaseBitmap* bitmap,
                                     TIEBitmap* alpha) {
  if (!block) return;
  const int32_t width = image->width, height = image->height;
  const int64_t rowSize = RowSize(width, image->bitsPerPixel);
  TIEAccessScope access(bitmap, ieaRead);
  // Rows are copied up to the shorter of the two row lengths; the rest of each stored row is
  // zeroed.
  const auto rowBytes = static_cast<size_t>(std::min<int64_t>(rowSize, bitmap->GetRowLen()));
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* target = block + r * rowSize;
    // Block row 0 is the bitmap's last scanline, so rows lie bottom-up in the block.
    std::memcpy(target, bitmap->GetScanline(height - 1 - r), rowBytes);
    std::memset(target + rowBytes, 0, static_cast<size_t>(rowSize) - rowBytes);
  }
  int64_t offset = height * rowSize;
  if (image->pixelFormat == ie8p) {
    std::memset(block + offset, 0, kPaletteBytes);
    if (const TRGB* palette = bitmap->GetPalette())
      std::memcpy(block + offset, palette, size_t(std::clamp(bitmap->GetPaletteLen(), 0, 256)) * 3);
    offset += kPaletteBytes;
  }
  if (!image->hasAlpha) return;
  // The flag is 1 for a full alpha or for none; LoadToBitmap and GetImageAlpha treat any nonzero
  // flag as no alpha to restore.
  block[offset++] = alpha && alpha->Full() ? 1 : 0;
  const int64_t alphaRowSize = RowSize(width, 8);
  // All alpha rows start opaque, so without an alpha bitmap, or past a shorter one, they read as
  // 255.
  std::memset(block + offset, 255, static_cast<size_t>(height * alphaRowSize));
  if (!alpha) return;
  TIEAccessScope alphaAccess(alpha, ieaRead);
  const auto alphaBytes = static_cast<size_t>(std::min<int64_t>(alphaRowSize, alpha->GetRowLen()));
  const int32_t alphaRows = std::min(height, alpha->GetHeight());
  for (int32_t r = 0; r < alphaRows; ++r)
    std::memcpy(block + offset + r * alphaRowSize, alpha->GetScanline(alphaRows - 1 - r), alphaBytes);
}

void TIEVirtualImageList::LoadToBitmap(TIEVirtualImage* image, TIEBitmap* bitmap) {
  const uint8_t* block = EnsureMapped(image, ieaRead);
  if (!block) return;
  const int32_t width = image->width, height = image->height;
  if (bitmap->GetPixelFormat() != image->pixelFormat || bitmap->GetWidth() != width ||
      bitmap->GetHeight() != height) {
    // A bitmap of another format or size is allocated anew; if that fails nothing is loaded.
    if (!bitmap->Allocate(width, height, image->pixelFormat)) return;
  }
  const int64_t rowSize = RowSize(width, image->bitsPerPixel);
  TIEAccessScope access(bitmap, ieaRead | ieaWrite);
  const auto rowBytes = static_cast<size_t>(std::min<int64_t>(rowSize, bitmap->GetRowLen()));
  for (int32_t r = 0; r < height; ++r) std::memcpy(bitmap->GetScanline(height - 1 - r), block + r * rowSize, rowBytes);
  int64_t offset = height * rowSize;
  if (image->pixelFormat == ie8p) {
    if (TRGB* palette = bitmap->GetPalette())
      std::memcpy(palette, block + offset, size_t(std::clamp(bitmap->GetPaletteLen(), 0, 256)) * 3);
    bitmap->SyncPaletteToVclBitmap();
    offset += kPaletteBytes;
  }
  // No alpha, or a flag marking a full one, leaves the bitmap without an alpha channel.
  if (!image->hasAlpha || block[offset] != 0) {
    bitmap->RemoveAlphaChannel(false, 0);
    return;
  }
  ++offset;
  TIEBitmap* alpha = bitmap->GetAlphaChannel();
  if (alpha->GetWidth() != width || alpha->GetHeight() != height || alpha->GetPixelFormat() != ie8g)
    alpha->Allocate(width, height, ie8g);
  // A loaded alpha is marked not full, matching the zero flag that led here.
  alpha->SetFull(false);
  const int64_t alphaRowSize = RowSize(width, 8);
  TIEAccessScope alphaAccess(alpha, ieaRead | ieaWrite);
  const auto alphaBytes = static_cast<size_t>(std::min<int64_t>(alphaRowSize, alpha->GetRowLen()));
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(alpha->GetScanline(height - 1 - r), block + offset + r * alphaRowSize, alphaBytes);
}

void TIEVirtualImageList::StoreFromBitmap(TIEVirtualImage* image, TIEBitmap* bitmap) {
  TIEBitmap* alpha = bitmap->HasAlphaChannel() ? bitmap->GetAlphaChannel() : nullptr;
  const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight(), bits = bitmap->GetBitCount();
  const TIEPixelFormat format = bitmap->GetPixelFormat();
  // Any change of geometry, format or alpha needs a block of the new layout; the old block is
  // given back for reuse.
  if (width != image->width || height != image->height || bits != image->bitsPerPixel ||
      format != image->pixelFormat || (alpha != nullptr) != image->hasAlpha) {
    // The old block is unmapped before it is listed free, so no mapping points into space another
    // image may take.
    UnmapImage(image);
    ReleaseBlock(image->position, image->size);
    // Without a store left for it the image becomes empty rather than pointing at freed space.
    if (!AllocateImage(image, width, height, bits, format, alpha != nullptr)) return;
  }
  // Mapped for reading and writing; a null address from a failed mapping or allocation makes
  // WriteBlock do nothing.
  WriteBlock(image, EnsureMapped(image, ieaRead | ieaWrite), bitmap, alpha);
}

// ---- getters ----

int32_t TIEVirtualImageList::GetImageWidth(TIEVirtualImage* image) {
  if (!Known(image)) return 0;
  const int32_t index = FindLockedIndex(image);
  // A borrowed bitmap may have been resized by its borrower, so its size wins over the stored one.
  return index >= 0 ? locks_[index].bitmap->GetWidth() : image->width;
}

int32_t TIEVirtualImageList::GetImageHeight(TIEVirtualImage* image) {
  if (!Known(image)) return 0;
  const int32_t index = FindLockedIndex(image);
  return index >= 0 ? locks_[index].bitmap->GetHeight() : image->height;
}

TIEPixelFormat TIEVirtualImageList::GetImagePixelFormat(TIEVirtualImage* image) {
  if (!Known(image)) return ieNull;
  const int32_t index = FindLockedIndex(image);
  return index >= 0 ? locks_[index].bitmap->GetPixelFormat() : image->pixelFormat;
}

int32_t TIEVirtualImageList::GetImageOrigWidth(TIEVirtualImage* image) const {
  return Known(image) ? image->origWidth : 0;
}

int32_t TIEVirtualImageList::GetImageOrigHeight(TIEVirtualImage* image) const {
  return Known(image) ? image->origHeight : 0;
}

void TIEVirtualImageList::SetImageOrigWidth(TIEVirtualImage* image, int32_t width) {
  if (Known(image)) image->origWidth = width;
}

void TIEVirtualImageList::SetImageOrigHeight(TIEVirtualImage* image, int32_t height) {
  if (Known(image)) image->origHeight = height;
}

void* TIEVirtualImageList::GetImageBits(TIEVirtualImage* image) {
  if (!Known(image)) return nullptr;
  if (image->locked) {
    const int32_t index = FindLockedIndex(image);
    if (index < 0) return nullptr;
    TIEBitmap* bitmap = locks_[index].bitmap.get();
    // Only a bitmap whose rows lie bottom-up in one memory block can be given out as one address,
    // its bottom row's; otherwise null.
    return RowsAreOneBlock(bitmap) ? bitmap->GetScanline(bitmap->GetHeight() - 1) : nullptr;
  }
  return EnsureMapped(image, ieaRead);
}

void* TIEVirtualImageList::GetImagePalette(TIEVirtualImage* image) {
  if (!Known(image)) return nullptr;
  if (image->locked) {
    const int32_t index = FindLockedIndex(image);
    return index >= 0 ? locks_[index].bitmap->GetPalette() : nullptr;
  }
  // Only a palette image has one after its rows.
  if (image->pixelFormat != ie8p) return nullptr;
  uint8_t* block = EnsureMapped(image, ieaRead);
  return block ? block + int64_t(image->height) * RowSize(image->width, image->bitsPerPixel) : nullptr;
}

void* TIEVirtualImageList::GetImageAlpha(TIEVirtualImage* image) {
  if (!Known(image) || !image->hasAlpha) return nullptr;
  if (image->locked) {
    const int32_t index = FindLockedIndex(image);
    if (index < 0) return nullptr;
    TIEBitmap* bitmap = locks_[index].bitmap.get();
    if (!bitmap->HasAlphaChannel()) return nullptr;
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    return RowsAreOneBlock(alpha) ? alpha->GetScanline(alpha->GetHeight() - 1) : nullptr;
  }
  uint8_t* block = EnsureMapped(image, ieaRead);
  if (!block) return nullptr;
  int64_t offset = int64_t(image->height) * RowSize(image->width, image->bitsPerPixel);
  if (image->pixelFormat == ie8p) offset += kPaletteBytes;
  // The alpha rows start after the flag byte, and only a zero flag means they hold a partial alpha
  // worth returning.
  return block[offset] == 0 ? block + offset + 1 : nullptr;
}

}  // namespace imaging
