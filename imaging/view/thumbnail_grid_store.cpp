#include "imaging/view/thumbnail_grid_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "clib/large_pages.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/kept_bitmap_blocks.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/view/thumbnail_grid_loader.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/win.h"

namespace imaging {

namespace {

using TStoreState = TIEMPendingStore::TState;

// Under the store's own lock: whether the worker is to let go of it now (marked as let go).
bool LetGoIfUnwanted(TIEMPendingStore& store) {
  TGridLockScope hold(store.stateLock);
  if (!store.takenBack && !store.dropped) return false;
  store.state = TStoreState::finished;
  store.released.SetEvent();
  return true;
}

// The thumbnail (when the settings reduce the picture) and the cell's picture of a store.
void MakeStoreImages(TIEMPendingStore& store) {
  const TIEMLoaderSettings& settings = store.settings;
  store.thumbnail = MakeSetImageThumbnail(store.picture.get(), settings.storeType, settings.thumbWidth,
                                          settings.thumbHeight, settings.stretchSmallImages, settings.filter);
  TIEBitmap* stored = store.thumbnail ? store.thumbnail.get() : store.picture.get();
  const TIEMCellSize& cell = store.cell;
  if (cell.w > 0 && cell.availH > 0) {
    int32_t o = 0, t = 0;
    CellDisplaySize(stored->Width(), stored->Height(), cell.w, cell.availH, settings.stretchSmallImages, o, t);
    if (o > 0 && t > 0) store.display = MakeCellDisplay(stored, o, t, cell.w, cell.h, settings, nullptr, store.imageRect);
  }
  store.made = true;
}

}  // namespace

TIEMPendingStore::TIEMPendingStore(TIEMImageRecord* record, std::unique_ptr<TIEBitmap> picture,
                                   const TIEMLoaderSettings& settings, const TIEMCellSize& cell)
    : record(record), picture(std::move(picture)), settings(settings), cell(cell) {
  origWidth = this->picture->Width();
  origHeight = this->picture->Height();
}

namespace {

std::function<void()>& StoreInsertionHook() {
  static std::function<void()> hook;
  return hook;
}

void RunStoreInsertionHook() {
  if (const std::function<void()>& hook = StoreInsertionHook()) hook();
}

}  // namespace

void SetStoreInsertionHook(std::function<void()> hook) { StoreInsertionHook() = std::move(hook); }

bool IsLargeProgramPicture(int32_t width, int32_t height) { return int64_t(width) * height >= int64_t(1) << 20; }

namespace {

// Gives `copy` the geometry of `source` and copies its rows, in bands on the runtime's worker
// threads: a whole picture's block mapped anew costs the faults of every page it writes, which
// one thread took a good part of a second over. False when the copy is not in memory.
bool CopyRowsInBands(TIEBitmap* source, TIEBitmap* copy) {
  copy->SetRowAlignment(source->RowAlignment());
  const int32_t width = source->Width(), height = source->Height();
  const TIEPixelFormat format = source->PixelFormat();
  // A kept block need not be cleared first (every byte of it is written), but where rows are
  // padded, allocating to overwrite clears each row's padding on this thread, which in a block
  // mapped anew is a fault on every page: there the block is taken as it comes (a fresh one is
  // not written to, a kept one is cleared in one sweep of memory already mapped).
  const bool paddedRows = int64_t(width) * IEBitsPerPixel(format) / 8 < source->RowLen();
  const bool allocated =
      paddedRows ? copy->Allocate(width, height, format) : copy->AllocateToOverwrite(width, height, format);
  if (!allocated || copy->Location() != ieMemory || copy->RowLen() != source->RowLen()) return false;
  const size_t rowBytes = static_cast<size_t>(source->RowLen());
  RunRowBands(source->Height(), true, nullptr, [&](int32_t first, int32_t end) {
    for (int32_t y = first; y < end; ++y) std::memcpy(copy->Scanline(y), source->Scanline(y), rowBytes);
  });
  return true;
}

}  // namespace

std::unique_ptr<TIEBitmap> CopyProgramPicture(TIEBitmap* source) {
  TIEBitmap* sourceAlpha = source->HasAlphaChannel() ? source->AlphaChannel() : nullptr;
  auto picture = std::make_unique<TIEBitmap>();
  if (!RowsShareable(source, sourceAlpha) || source->Location() == ieTBitmap ||
      (sourceAlpha && sourceAlpha->Location() == ieTBitmap)) {
    // Rows that are not plain memory are read by the one thread.
    picture->Assign(source);
    const bool inMemory =
        picture->Location() == ieMemory && (!picture->HasAlphaChannel() || picture->AlphaChannel()->Location() == ieMemory);
    return inMemory ? std::move(picture) : nullptr;
  }
  if (!CopyRowsInBands(source, picture.get())) return nullptr;
  source->CopyPaletteTo(picture.get());
  picture->SetFull(source->Full());
  picture->SetConvertTo1BitMethod(source->ConvertTo1BitMethod());
  if (sourceAlpha) {
    auto alpha = std::make_unique<TIEBitmap>();
    if (!CopyRowsInBands(sourceAlpha, alpha.get())) return nullptr;
    alpha->SetFull(sourceAlpha->Full());
    picture->AttachAlphaChannel(std::move(alpha));
  }
  return picture;
}

// ---- the worker ----

namespace {

// The geometry of a bitmap's block, read while the bitmap is known to be there.
struct TBlockGeometry {
  int32_t width = 0, height = 0, rowAlignment = 32;
  TIEPixelFormat format = ieNull;
};

TBlockGeometry GeometryOf(TIEBitmap* bitmap) {
  if (bitmap->Location() != ieMemory) return {};
  return {bitmap->Width(), bitmap->Height(), bitmap->RowAlignment(), bitmap->PixelFormat()};
}

// Blocks for a program's pictures of one size kept ready, their pages written once on the
// store worker, for the next copies: while one picture is stored, a program giving a picture
// call after call has one waiting behind it and copies another, and each copy into memory
// mapped anew held the caller ten to twenty times as long as one into memory already mapped.
constexpr int32_t kBlocksKeptForNextPictures = 2;

// Leaves `count` blocks of the geometry among the blocks bitmaps let go of, their pages mapped,
// unless they are kept already. All are taken before the first is let go of (a block let go of
// is the next one taken). Each is let go of just before its pages are mapped, which leaves what
// it holds as it is: a picture that comes meanwhile takes it and maps on its caller's thread
// only the pages not mapped yet, instead of every page of memory of its own.
void KeepMappedBlocks(const TBlockGeometry& geometry, int32_t count) {
  if (geometry.format == ieNull) return;
  struct TSpare {
    std::unique_ptr<TIEBitmap> bitmap;
    bool madeNew;
  };
  std::vector<TSpare> spares;
  for (int32_t i = 0; i < count; ++i) {
    auto spare = std::make_unique<TIEBitmap>();
    spare->SetRowAlignment(geometry.rowAlignment);
    const uint64_t madeBefore = KeptBitmapBlockCounts().madeNew;
    if (!spare->AllocateToOverwrite(geometry.width, geometry.height, geometry.format) || spare->Location() != ieMemory)
      break;
    spares.push_back({std::move(spare), KeptBitmapBlockCounts().madeNew != madeBefore});
  }
  for (TSpare& spare : spares) {
    TIEBitmap* bitmap = spare.bitmap.get();
    auto* first = static_cast<uint8_t*>(bitmap->Scanline(0));
    auto* last = static_cast<uint8_t*>(bitmap->Scanline(bitmap->Height() - 1));
    uint8_t* start = std::min(first, last);
    const size_t bytes = static_cast<size_t>(std::max(first, last) - start) + static_cast<size_t>(bitmap->RowLen());
    // Where the system cannot map pages without writing them, they are written while the
    // block is still this one's.
    if (spare.madeNew && !clib_map_for_writing(start, std::min<size_t>(bytes, 4096))) {
      for (int32_t y = 0; y < bitmap->Height(); ++y)
        std::memset(bitmap->Scanline(y), 0, static_cast<size_t>(bitmap->RowLen()));
      spare.madeNew = false;
    }
    spare.bitmap.reset();
    // A block that may have served another picture already: mapping asks nothing of it but its
    // address, and a block let go of since is simply not mapped (or mapped for its next owner).
    if (spare.madeNew) clib_map_for_writing(start, bytes);
  }
}

// For the program's next pictures: blocks like the store's picture (and its alpha channel),
// unless the store is no longer wanted (a newer picture has taken its place, whose store
// comes next).
void KeepMappedBlocksForNextPictures(TIEMPendingStore& store) {
  TBlockGeometry picture, alpha;
  {
    // Read under the store's lock: a store dropped while it waits lets go of its picture.
    TGridLockScope hold(store.stateLock);
    if (store.state != TStoreState::waiting || store.takenBack || store.dropped) return;
    picture = GeometryOf(store.picture.get());
    if (store.picture->HasAlphaChannel()) alpha = GeometryOf(store.picture->AlphaChannel());
  }
  try {
    KeepMappedBlocks(picture, kBlocksKeptForNextPictures);
    KeepMappedBlocks(alpha, kBlocksKeptForNextPictures);
  } catch (...) {
    // Out of memory: the next picture takes what it finds.
  }
}

}  // namespace

TIEMStoreWorker::TIEMStoreWorker(TImageMView* grid) : vcl::TThread(false), grid_(grid) {}

TIEMStoreWorker::~TIEMStoreWorker() = default;

void TIEMStoreWorker::Add(std::shared_ptr<TIEMPendingStore> store) {
  {
    TGridLockScope hold(queueLock_);
    queue_.push_back(std::move(store));
  }
  event_.SetEvent();
}

void TIEMStoreWorker::Signal() { event_.SetEvent(); }

std::shared_ptr<TIEMPendingStore> TIEMStoreWorker::Take() {
  TGridLockScope hold(queueLock_);
  if (queue_.empty()) return nullptr;
  std::shared_ptr<TIEMPendingStore> store = std::move(queue_.front());
  queue_.pop_front();
  return store;
}

void TIEMStoreWorker::Execute() {
  while (!Terminated()) {
    std::shared_ptr<TIEMPendingStore> store = Take();
    if (!store) {
      event_.WaitFor();
      continue;
    }
    KeepMappedBlocksForNextPictures(*store);
    grid_->RunPendingStore(store);
    // The paint shows the stored picture (from the cache the worker filled, when it could).
    TImageMView* grid = grid_;
    vcl::TThread::Queue(this, [grid] { grid->Invalidate(); });
  }
}

// ---- the grid's side ----

bool TImageMView::StoreOffThread(TIEMImageRecord* record, int32_t index, TIEBitmap* bitmap) {
  if (threadPoolSize_ <= 0 || destroying_ || !IsLargeProgramPicture(bitmap->Width(), bitmap->Height())) return false;
  // The copy is in memory of its own, or the picture is stored here.
  std::unique_ptr<TIEBitmap> picture = CopyProgramPicture(bitmap);
  if (!picture) return false;
  const TIEMLoaderSettings settings = CurrentLoaderSettings();
  // The worker holds the grid's lock while it puts a picture in, which for a large one in the
  // image list took up to two seconds: a picture that comes meanwhile is handed to it, to be
  // placed before it lets go, instead of waited for.
  if (HandOverOrTakeLock(record, index, picture, settings)) return true;
  TGridLockRelease release(lock_);
  PlaceStore(record, index, std::move(picture), settings);
  return true;
}

bool TImageMView::HandOverOrTakeLock(TIEMImageRecord* record, int32_t index, std::unique_ptr<TIEBitmap>& picture,
                                     const TIEMLoaderSettings& settings) {
  // A picture handed over before for the same image, which this one overtakes: let go of once
  // the hand-over lock is, so that its block serves the next picture's copy at once.
  std::unique_ptr<TIEBitmap> overtaken;
  {
    // The worker takes the grid's lock and lets go of it only under the hand-over lock, naming
    // its store meanwhile: so a grid's lock held by the worker is always seen with its store,
    // and this thread never waits for the worker's insertion.
    TGridLockScope hold(handOverLock_);
    if (lock_.TryEnter()) return false;
    if (insertingStore_) {
      // The selected image's borrowed bitmap goes back with the image it was borrowed from, by
      // the worker under the grid's lock; this thread lets go of it now, as a picture put in at
      // once takes it.
      TIEBitmap* borrowed = index == selectedImage_ ? std::exchange(selectedBitmap_, nullptr) : nullptr;
      for (TIEMHandedOverPicture& earlier : insertingStore_->handedOver)
        if (earlier.record == record && earlier.picture) overtaken = std::move(earlier.picture);
      insertingStore_->handedOver.push_back(TIEMHandedOverPicture{record, std::move(picture), settings, borrowed});
      return true;
    }
  }
  // Held by another (a load worker storing a file's image): a short step of its own.
  lock_.Enter();
  return false;
}

bool TImageMView::EnterLockToInsert(TIEMPendingStore* store) {
  TGridLockScope hold(handOverLock_);
  if (!lock_.TryEnter()) return false;
  insertingStore_ = store;
  return true;
}

void TImageMView::PlaceHandedOverPicturesAndLeave(TIEMPendingStore* store) {
  // Pictures handed over while these are placed (letting go of the images they replace may
  // take a while) are placed too: the store stops taking them only once none is left, and the
  // grid's lock goes with it.
  for (;;) {
    std::vector<TIEMHandedOverPicture> pictures;
    {
      TGridLockScope hold(handOverLock_);
      if (store->handedOver.empty()) {
        insertingStore_ = nullptr;
        lock_.Leave();
        return;
      }
      pictures.swap(store->handedOver);
    }
    // The records are still there: the caller could not delete them without the grid's lock.
    for (TIEMHandedOverPicture& handed : pictures) {
      try {
        if (handed.borrowed) imageList_->ReleaseBitmap(handed.borrowed, false);
        const int32_t index = IndexOfRecord(handed.record);
        if (handed.picture && index >= 0) PlaceStore(handed.record, index, std::move(handed.picture), handed.settings);
      } catch (...) {
        // Not placed: the record keeps what it had, as a store that failed leaves it.
      }
    }
  }
}

void TImageMView::PlaceStore(TIEMImageRecord* record, int32_t index, std::unique_ptr<TIEBitmap> picture,
                             const TIEMLoaderSettings& settings) {
  // The image it replaces leaves the record now, as it would with the picture stored at once,
  // but stays in the image list until the store ends (an image an earlier picture on its way
  // was to replace passes on to this one).
  TIEVirtualImage* replaced = record->pending ? std::exchange(record->pending->replaced, nullptr) : nullptr;
  DropPendingStore(record);
  if (TIEVirtualImage* own = DetachRecordImage(record, index)) {
    if (replaced) imageList_->DeleteImage(replaced);
    replaced = own;
  }
  auto store = std::make_shared<TIEMPendingStore>(record, std::move(picture), settings, CellForWorker(record, settings));
  store->replaced = replaced;
  record->pending = store;
  if (!storeWorker_) storeWorker_ = vcl::NewThread<TIEMStoreWorker>(this);
  storeWorker_->Add(std::move(store));
}

void TImageMView::PrepareStoreThreads() {
  // Made before a program's first large picture, whose copy they would otherwise hold up:
  // starting them cost the calling thread more than its own share of the copy, and starting
  // the store worker a millisecond or two more.
  if (threadPoolSize_ <= 0 || destroying_) return;
  vcl::ParallelRowThreads();
  if (!storeWorker_) storeWorker_ = vcl::NewThread<TIEMStoreWorker>(this);
}

void TImageMView::RunPendingStore(const std::shared_ptr<TIEMPendingStore>& store) {
  {
    TGridLockScope hold(store->stateLock);
    if (store->state != TStoreState::waiting) return;
    store->state = TStoreState::preparing;
  }
  try {
    MakeStoreImages(*store);
  } catch (...) {
    // The user-interface thread makes them when it puts the picture in.
    store->thumbnail.reset();
    store->display.reset();
    store->made = false;
  }
  {
    TGridLockScope hold(store->stateLock);
    store->state = TStoreState::prepared;
  }
  // The grid's lock is taken without waiting: the user-interface thread may hold it while it
  // takes this store back, and then waits for the worker to let go.
  for (;;) {
    if (LetGoIfUnwanted(*store)) return;
    if (EnterLockToInsert(store.get())) break;
    Sleep(1);
  }
  bool wanted = false;
  {
    TGridLockScope hold(store->stateLock);
    wanted = !store->takenBack && !store->dropped;
    if (wanted) store->state = TStoreState::inserting;
  }
  if (wanted) {
    RunStoreInsertionHook();
    try {
      if (!store->made) MakeStoreImages(*store);
      InsertPendingStore(store.get());
    } catch (...) {
      // Nothing stored: the record is left without the picture, as a failed store leaves it.
      // Nothing may leave here before the grid's lock is let go of below.
      if (store->record->pending.get() == store.get()) {
        store->record->pending.reset();
        try {
          LetGoOfReplacedImage(store.get());
        } catch (...) {
        }
      }
    }
  }
  PlaceHandedOverPicturesAndLeave(store.get());
  TGridLockScope hold(store->stateLock);
  store->state = TStoreState::finished;
  store->released.SetEvent();
}

void TImageMView::SettlePendingStore(TIEMImageRecord* record) {
  std::shared_ptr<TIEMPendingStore> store;
  {
    TGridLockScope hold(lock_);
    store = record->pending;
  }
  if (!store) return;
  bool wait = false;
  {
    TGridLockScope hold(store->stateLock);
    switch (store->state) {
      case TStoreState::waiting:
        // The worker will pass it by.
        store->takenBack = true;
        store->state = TStoreState::finished;
        store->released.SetEvent();
        break;
      case TStoreState::preparing:
      case TStoreState::prepared:
        // The worker lets go after its step (it never waits for this thread meanwhile).
        store->takenBack = true;
        wait = true;
        break;
      case TStoreState::inserting:
        // The worker holds the grid's lock, so this thread does not: its last step ends alone.
        wait = true;
        break;
      case TStoreState::finished:
        break;
    }
  }
  if (wait) store->released.WaitFor();
  TGridLockScope hold(lock_);
  if (record->pending != store) return;  // put in by the worker, or not wanted any more
  if (!store->made) MakeStoreImages(*store);
  userInterfaceImagePixels_ += int64_t(store->picture->Width()) * store->picture->Height();
  InsertPendingStore(store.get());
  Invalidate();
}

void TImageMView::DropPendingStore(TIEMImageRecord* record) {
  if (!record->pending) return;
  std::shared_ptr<TIEMPendingStore> store = std::move(record->pending);
  record->pending.reset();
  LetGoOfReplacedImage(store.get());
  TGridLockScope hold(store->stateLock);
  store->dropped = true;
  if (store->state == TStoreState::waiting) {
    store->state = TStoreState::finished;
    store->released.SetEvent();
    // The worker never reads it now: its block serves the next picture's copy at once,
    // instead of once the worker comes to the store in its queue.
    store->picture.reset();
  }
}

void TImageMView::InsertPendingStore(TIEMPendingStore* store) {
  TIEMImageRecord* record = store->record;
  if (record->pending.get() != store) return;
  const std::shared_ptr<TIEMPendingStore> keep = std::move(record->pending);
  record->pending.reset();
  // Let go of before the picture is stored, so that the picture takes its block.
  LetGoOfReplacedImage(store);
  const int32_t index = IndexOfRecord(record);
  if (index < 0) return;
  TIEBitmap* stored = store->thumbnail ? store->thumbnail.get() : store->picture.get();
  PutRecordImage(record, index, stored, store->origWidth, store->origHeight);
  if (record->image && store->display)
    PutWorkerDisplay(record, index, store->display.get(), store->imageRect, store->cell, store->settings,
                     stored->Width(), stored->Height());
}

void TImageMView::LetGoOfReplacedImage(TIEMPendingStore* store) {
  if (TIEVirtualImage* replaced = std::exchange(store->replaced, nullptr)) imageList_->DeleteImage(replaced);
}

int32_t TImageMView::PendingStoreCount() {
  TGridLockScope hold(lock_);
  int32_t count = 0;
  for (const auto& record : records_)
    if (record->pending) ++count;
  return count;
}

int32_t TImageMView::ListedImageCount() {
  TGridLockScope hold(lock_);
  return imageList_->ImageCount();
}

void TImageMView::StopStoreWorker() {
  {
    TGridLockScope hold(lock_);
    for (const auto& record : records_) DropPendingStore(record.get());
  }
  if (!storeWorker_) return;
  storeWorker_->Terminate();
  storeWorker_->Signal();
  storeWorker_->WaitFor();
  delete storeWorker_;
  storeWorker_ = nullptr;
}

bool TImageMView::DrawPendingCellImage(vcl::TBitmap* bitmap, TIEMImageRecord* record, int32_t x, int32_t y, int32_t w,
                                       int32_t h, int32_t upper, int32_t availH, int32_t& l, int32_t& m, int32_t& o,
                                       int32_t& t) {
  TIEMPendingStore* store = record->pending.get();
  const TIEMLoaderSettings settings = CurrentLoaderSettings();
  // Only a picture stored as it is, drawn by sampling (no filter reads every pixel of it).
  if (store->settings.storeType != ietNormal || settings.displayFilter != rfNone) return false;
  TIEBitmap* picture = store->picture.get();
  CellDisplaySize(picture->Width(), picture->Height(), w, availH, stretchSmallImages_, o, t);
  if (o <= 0 || t <= 0) return false;
  l = x + std::abs(w - o) / 2;
  m = y + upper + std::abs(availH - t) / 2;
  std::unique_ptr<TIEBitmap> display = MakeCellDisplay(picture, o, t, w, h, settings, this, record->imageRect);
  display->RenderToVclBitmapFull(bitmap, nullptr, nullptr, nullptr, nullptr, l, m, o, t, 0, 0, o, t,
                                 enableAlphaChannel_, false, 255, rfNone, true, 0);
  return true;
}

}  // namespace imaging
