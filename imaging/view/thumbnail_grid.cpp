/*
 * Runs a grid of image thumbnails. TImageMView keeps a list of image records, and each record owns
 * an entry in a virtual image list, an optional cache entry and three captions (TIEMText). Most
 * setters store a value and call Update, which refreshes the layout. Edits to the list (insert,
 * delete, move, swap) follow one order: stop playback, deselect, change records_ under lock_,
 * count the edit, note what changed, then lay out again from the first index touched. Load and
 * store workers share lock_ and the records, so the destructor tears them down in a fixed order.
 * The selected image's bitmap is borrowed from the image list and is given back whenever the image
 * behind selectedImage_ changes.
 */
#include "imaging/view/thumbnail_grid.h"

#include <algorithm>
#include <utility>

#include "imaging/base/geometry.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/nearest_stretch.h"
#include "imaging/model/routines/resample.h"
#include "imaging/model/routines/resample_fast.h"
#include "imaging/proc/bitmap_edits.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/thumbnail_grid_io.h"
#include "imaging/view/thumbnail_grid_loader.h"
#include "imaging/view/thumbnail_grid_store.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/graphics/picture.h"

namespace imaging {

using TLockScope = TGridLockScope;

// ---- TIEMText ----

TIEMText::TIEMText(TImageMView* owner, uint8_t position)
    : Background(owner ? owner->Background() : static_cast<vcl::TColor>(0x8000000F)),
      font_(std::make_unique<vcl::TFont>()),
      owner_(owner),
      position_(position) {
  // Position 0 copies the top-text font, 1 the bottom-text font and any other value the info-text
  // font. With no owner, the font keeps its defaults and the background keeps the same constant
  // colour the grid's constructor sets.
  if (owner) {
    vcl::TFont* source = position == 0 ? owner->TopTextFont() : position == 1 ? owner->BottomTextFont()
                                                                              : owner->InfoTextFont();
    if (source) font_->Assign(source);
  }
}

TIEMText::~TIEMText() = default;

// ---- construction ----

TImageMView::TImageMView(vcl::TComponent* owner) : TIEView(owner) {
  // The back buffer is created at once and set to the ieTBitmap location before anything else is
  // built.
  backBuffer_ = std::make_unique<TIEBitmap>();
  backBuffer_->SetLocation(ieTBitmap);
  SetBackground(static_cast<vcl::TColor>(0x8000000F));
  SetHeight(90);
  SetWidth(180);
  topTextFont_ = std::make_unique<vcl::TFont>();
  bottomTextFont_ = std::make_unique<vcl::TFont>();
  infoTextFont_ = std::make_unique<vcl::TFont>();
  // io_ is a raw owned pointer, deleted at the very end of the destructor, after every record is
  // gone.
  io_ = new TImageIO(this);
  hScrollParams_ = std::make_unique<TIEScrollBarParams>();
  vScrollParams_ = std::make_unique<TIEScrollBarParams>();
  // While the component is being designed, both virtual lists are created with useFile false; at
  // run time they get true.
  const bool useFile = !ComponentState().Contains(vcl::csDesigning);
  imageList_ = std::make_unique<TIEVirtualImageList>("ILIST", useFile);
  // The list starts with the cache size held in imageCacheSize_; SetImageCacheSize later changes
  // both the field and the list.
  imageList_->SetCacheSize(imageCacheSize_);
  cacheList_ = std::make_unique<TIEVirtualImageList>("ICACHE", useFile);
  transitions_ = IECreateTransitions(this);
  wallPaper_ = std::make_unique<vcl::TPicture>();
  // This takes a copy of the current loader settings; SetThreadPoolSize later edits its poolSize
  // under the lock.
  loaderSettings_ = CurrentLoaderSettings();
}

TImageMView::~TImageMView() {
  // Freed by a handler this thread runs under the grid's lock (an image asked for by its ID, a
  // drawing event): the lock goes first, since the workers waited for below take it; the code
  // under it finds the grid gone and leaves it no more.
  lock_.LeaveHeldByThisThread();
  destroying_ = true;
  // Whoever watches the grid (the companion, a processing object) lets go first, rather than
  // following every image out one by one.
  NotifyViewDestroying();
  transitions_.reset();
  static_cast<void>(DeselectNoUpdate());  // no event fires while the grid is destroyed
  // Every job is cancelled and waited for, then the workers end, and only then do the records
  // and lists they refer to go.
  StopLoading();
  // Freed by a handler of the hand-over of finished jobs, which then ends at once: the jobs it
  // had not freed yet are freed here (every one has ended).
  if (processingJobs_) {
    for (TIEMLoadJob* job : jobs_) delete job;
    for (TIEMLoadJob* job : handingOver_) delete job;
    jobs_.clear();
    handingOver_.clear();
  }
  // The workers end only after their jobs have been cancelled, waited for and freed above.
  StopLoadWorkers();
  StopStoreWorker();
  FreeFrameIOs();
  delete mio_;
  mio_ = nullptr;
  delete proc_;
  proc_ = nullptr;
  // Deleting from the last index down means each DeleteImage removes the tail, so no record still
  // to be deleted moves.
  for (int32_t i = ImageCount() - 1; i >= 0; --i) DeleteImage(i);
  // io_ goes after the records, so any image deletion above still finds it.
  delete io_;
  io_ = nullptr;
}

// Each entry gives a property name, getter and setter and, last, its default. The Idents call that
// follows a colour property attaches colour-name conversion to that property.
VCL_PUBLISHED(TImageMView, p) {
  p.Integer("ThumbWidth", &TImageMView::ThumbWidth, &TImageMView::SetThumbWidth, 100)
      .Integer("ThumbHeight", &TImageMView::ThumbHeight, &TImageMView::SetThumbHeight, 100)
      .Integer("HorizBorder", &TImageMView::HorizBorder, &TImageMView::SetHorizBorder, 4)
      .Integer("VertBorder", &TImageMView::VertBorder, &TImageMView::SetVertBorder, 4)
      .Integer("UpperGap", &TImageMView::UpperGap, &TImageMView::SetUpperGap, 0)
      .Integer("BottomGap", &TImageMView::BottomGap, &TImageMView::SetBottomGap, 0)
      .Integer("GridWidth", &TImageMView::GridWidth, &TImageMView::SetGridWidth, 0)
      .Enum("ScrollBars", &TImageMView::ScrollBars, &TImageMView::SetScrollBars,
            {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}, vcl::ssBoth)
      .Bool("FlatScrollBars", &TImageMView::FlatScrollBars, &TImageMView::SetFlatScrollBars, false)
      .Enum("StoreType", &TImageMView::StoreType, &TImageMView::SetStoreType, {"ietNormal", "ietThumb"}, ietNormal)
      .Enum("DisplayMode", &TImageMView::DisplayMode, &TImageMView::SetDisplayMode, {"mdGrid", "mdSingle"}, mdGrid)
      .Enum("Style", &TImageMView::Style, &TImageMView::SetStyle, {"iemsFlat", "iemsACD"}, iemsACD)
      .Enum("SelectionStyle", &TImageMView::SelectionStyle, &TImageMView::SetSelectionStyle,
            {"iessAround", "iessACD"}, iessAround)
      .Bool("VisibleSelection", &TImageMView::VisibleSelection, &TImageMView::SetVisibleSelection, true)
      .Integer("SelectionWidth", &TImageMView::SelectionWidth, &TImageMView::SetSelectionWidth, 2)
      .Integer("SelectionWidthNoFocus", &TImageMView::SelectionWidthNoFocus,
               &TImageMView::SetSelectionWidthNoFocus, 1)
      .Bool("SelectionAntialias", &TImageMView::SelectionAntialias, &TImageMView::SetSelectionAntialias, true)
      .Integer("SelectionColor", &TImageMView::SelectionColor, &TImageMView::SetSelectionColor, 0xFFA0A0)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Integer("SelectionBackColor", &TImageMView::SelectionBackColor, &TImageMView::SetSelectionBackColor,
               vcl::clHighlight)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Integer("SelectionFontColor", &TImageMView::SelectionFontColor, &TImageMView::SetSelectionFontColor,
               vcl::clHighlightText)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Bool("RemoveCorrupted", &TImageMView::RemoveCorrupted, &TImageMView::SetRemoveCorrupted, false)
      .Bool("DrawImageBackground", &TImageMView::DrawImageBackground, &TImageMView::SetDrawImageBackground, false)
      .Bool("EnableAlphaChannel", &TImageMView::EnableAlphaChannel, &TImageMView::SetEnableAlphaChannel, true)
      .Enum("BackgroundStyle", &TImageMView::BackgroundStyle, &TImageMView::SetBackgroundStyle,
            {"iebsSolid", "iebsHorizontal", "iebsVertical", "iebsFDiagonal", "iebsBDiagonal", "iebsCross",
             "iebsDiagCross", "iebsChessboard", "iebsDiagonals", "iebsCropped", "iebsCropShadow", "iebsGradient",
             "iebsSoftShadow", "iebsPhotoLike"},
            iebsSolid)
      .Enum("ThumbnailsBackgroundStyle", &TImageMView::ThumbnailsBackgroundStyle,
            &TImageMView::SetThumbnailsBackgroundStyle,
            {"iebsSolid", "iebsHorizontal", "iebsVertical", "iebsFDiagonal", "iebsBDiagonal", "iebsCross",
             "iebsDiagCross", "iebsChessboard", "iebsDiagonals", "iebsCropped", "iebsCropShadow", "iebsGradient",
             "iebsSoftShadow", "iebsPhotoLike"},
            iebsSolid)
      .Bool("EnableMultiSelect", &TImageMView::EnableMultiSelect, &TImageMView::SetEnableMultiSelect, false)
      .Set("MultiSelectionOptions", &TImageMView::MultiSelectionOptions, &TImageMView::SetMultiSelectionOptions,
           {"iemoRegion", "iemoSelectOnMouseUp", "iemoLeaveOneSelected"}, 0)
      .Integer("ThumbnailsBorderWidth", &TImageMView::ThumbnailsBorderWidth, &TImageMView::SetThumbnailsBorderWidth,
               0)
      .Integer("ThumbnailsBorderColor", &TImageMView::ThumbnailsBorderColor, &TImageMView::SetThumbnailsBorderColor,
               vcl::clBtnFace)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Bool("ThumbnailsInternalBorder", &TImageMView::ThumbnailsInternalBorder,
            &TImageMView::SetThumbnailsInternalBorder, false)
      .Integer("ThumbnailsInternalBorderColor", &TImageMView::ThumbnailsInternalBorderColor,
               &TImageMView::SetThumbnailsInternalBorderColor, 0)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Integer("ThumbnailsBackground", &TImageMView::ThumbnailsBackground, &TImageMView::SetThumbnailsBackground,
               vcl::clBtnFace)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Object("WallPaper", &TImageMView::WallPaper, &TImageMView::SetWallPaper)
      .Enum("WallPaperStyle", &TImageMView::WallPaperStyle, &TImageMView::SetWallPaperStyle,
            {"iewoNormal", "iewoStretch", "iewoTile"}, iewoNormal)
      .Integer("ImageCacheSize", &TImageMView::ImageCacheSize, &TImageMView::SetImageCacheSize, 10)
      .Set("MouseInteract", &TImageMView::MouseInteract, &TImageMView::SetMouseInteract, {"mmiScroll", "mmiSelect"},
           mmiSelect)
      .Set("KeyInteract", &TImageMView::KeyInteract, &TImageMView::SetKeyInteract, {"mkiMoveSelected"},
           mkiMoveSelected)
      .Integer("ThreadPoolSize", &TImageMView::ThreadPoolSize, &TImageMView::SetThreadPoolSize, 5)
      .Bool("EnableAdjustOrientation", &TImageMView::EnableAdjustOrientation,
            &TImageMView::SetEnableAdjustOrientation, false)
      .Bool("EnableLoadEXIFThumbnails", &TImageMView::EnableLoadEXIFThumbnails,
            &TImageMView::SetEnableLoadEXIFThumbnails, true)
      .Bool("FillThumbnail", &TImageMView::FillThumbnail, &TImageMView::SetFillThumbnail, true)
      .Bool("StretchSmallImages", &TImageMView::StretchSmallImages, &TImageMView::SetStretchSmallImages, true)
      .Bool("EnableImageCaching", &TImageMView::EnableImageCaching, &TImageMView::SetEnableImageCaching, true)
      .Bool("ShowText", &TImageMView::ShowText, &TImageMView::SetShowText, true)
      .Bool("UseFileIconOnError", &TImageMView::UseFileIconOnError, &TImageMView::SetUseFileIconOnError, true)
      .Bool("PlayLoop", &TImageMView::PlayLoop, &TImageMView::SetPlayLoop, true)
      .Integer("ThumbnailRoundness", &TImageMView::ThumbnailRoundness, &TImageMView::SetThumbnailRoundness, 0)
      .Integer("MaintainInvisibleImages", &TImageMView::MaintainInvisibleImages,
               &TImageMView::SetMaintainInvisibleImages, 15)
      .Integer("LookAhead", &TImageMView::LookAhead, &TImageMView::SetLookAhead, 0)
      .Enum("TransitionEffect", &TImageMView::TransitionEffect, &TImageMView::SetTransitionEffect,
            TransitionTypeNames(), iettNone)
      .Integer("TransitionDuration", &TImageMView::TransitionDuration, &TImageMView::SetTransitionDuration, 1000)
      .String("ImageVersion", &TImageMView::ImageVersion, &TImageMView::SetImageVersion)
      .Event("OnViewChange", &TImageMView::OnViewChange)
      .Event("OnImageSelect", &TImageMView::OnImageSelect)
      .Event("OnImageDeselect", &TImageMView::OnImageDeselect)
      .Event("OnImageIDRequest", &TImageMView::OnImageIDRequest)
      .Event("OnImageIDRequestEx", &TImageMView::OnImageIDRequestEx)
      .Event("OnBeforeImageDraw", &TImageMView::OnBeforeImageDraw)
      .Event("OnBeforeImageDrawEx", &TImageMView::OnBeforeImageDrawEx)
      .Event("OnImageDraw", &TImageMView::OnImageDraw)
      .Event("OnImageDraw2", &TImageMView::OnImageDraw2)
      .Event("OnDrawProgress", &TImageMView::OnDrawProgress)
      .Event("OnAllDisplayed", &TImageMView::OnAllDisplayed)
      .Event("OnWrongImage", &TImageMView::OnWrongImage)
      .Event("OnIOProgress", &TImageMView::OnIOProgress)
      .Event("OnPlayFrame", &TImageMView::OnPlayFrame)
      .Event("OnProgress", &TImageMView::GetOnProgress, &TImageMView::SetOnProgress)
      .Event("OnFinishWork", &TImageMView::GetOnFinishWork, &TImageMView::SetOnFinishWork);
}

// ---- settings ----

void TImageMView::SetThumbWidth(int32_t v) {
  // The cell size changes, so every cached entry is dropped before the relayout; the height setter
  // below does the same.
  thumbWidth_ = v;
  ClearCache();
  Update();
}
void TImageMView::SetThumbHeight(int32_t v) {
  thumbHeight_ = v;
  ClearCache();
  Update();
}
void TImageMView::SetHorizBorder(int32_t v) {
  horizBorder_ = v;
  Update();
}
void TImageMView::SetVertBorder(int32_t v) {
  vertBorder_ = v;
  Update();
}
void TImageMView::SetUpperGap(int32_t v) {
  // The alternate gap is set to the same value, so both gaps start equal after this call; the
  // bottom gap below works the same way.
  upperGap_ = altUpperGap_ = v;
  Update();
}
void TImageMView::SetBottomGap(int32_t v) {
  bottomGap_ = altBottomGap_ = v;
  Update();
}
void TImageMView::SetGridWidth(int32_t v) {
  gridWidth_ = v;
  Update();
}
void TImageMView::SetVisibleSelection(bool v) {
  visibleSelection_ = v;
  Update();
}
void TImageMView::SetSelectionWidth(int32_t v) {
  selectionWidth_ = v;
  Update();
}
void TImageMView::SetSelectionColor(vcl::TColor v) {
  selectionColor_ = v;
  Update();
}
void TImageMView::SetRemoveCorrupted(bool v) {
  removeCorrupted_ = v;
  Update();
}
void TImageMView::SetDrawImageBackground(bool v) {
  drawImageBackground_ = v;
  Update();
}
void TImageMView::SetEnableAlphaChannel(bool v) {
  enableAlphaChannel_ = v;
  Update();
}
void TImageMView::SetBackgroundStyle(TIEBackgroundStyle v) {
  backgroundStyle_ = v;
  Update();
}
void TImageMView::SetThumbnailsBackgroundStyle(TIEBackgroundStyle v) {
  thumbsBackgroundStyle_ = v;
  Update();
}
void TImageMView::SetStyle(TIEMStyle v) { SetAndUpdate(style_, v); }
void TImageMView::SetSelectionStyle(TIESStyle v) { SetAndUpdate(selectionStyle_, v); }
void TImageMView::SetEnableMultiSelect(bool v) { SetAndUpdate(enableMultiSelect_, v); }
void TImageMView::SetThumbnailsBorderWidth(int32_t v) { SetAndUpdate(thumbsBorderWidth_, v); }
void TImageMView::SetThumbnailsBorderColor(vcl::TColor v) { SetAndUpdate(thumbsBorderColor_, v); }
void TImageMView::SetThumbnailsInternalBorder(bool v) { SetAndUpdate(thumbsInternalBorder_, v); }
void TImageMView::SetThumbnailsInternalBorderColor(vcl::TColor v) { SetAndUpdate(thumbsInternalBorderColor_, v); }
void TImageMView::SetWallPaper(vcl::TPicture* picture) {
  wallPaper_->Assign(picture);
  Update();
}
void TImageMView::SetWallPaperStyle(TIEWallPaperStyle v) { SetAndUpdate(wallPaperStyle_, v); }
void TImageMView::SetImageCacheSize(int32_t v) {
  // The field is written without the lock, but the list, which the workers also use, is resized
  // under it.
  imageCacheSize_ = v;
  TLockScope hold(lock_);
  imageList_->SetCacheSize(v);
}
void TImageMView::SetBackground(vcl::TColor colour) {
  TIEView::SetBackground(colour);
  Update();
}
void TImageMView::SetDisplayMode(TIEMDisplayMode v) {
  // During playback the new mode is only saved in savedDisplayMode_; displayMode_ and the layout
  // stay as they are.
  if (playing_) {
    savedDisplayMode_ = v;
    return;
  }
  displayMode_ = v;
  Update();
}
void TImageMView::SetThreadPoolSize(int32_t v) {
  // Negative sizes clamp to zero: -3 becomes 0, and 5 stays 5. The value then goes into the loader
  // settings under the lock, and the workers are signalled to pick it up.
  threadPoolSize_ = std::max(v, 0);
  TLockScope hold(lock_);
  loaderSettings_.poolSize = threadPoolSize_;
  SignalLoadWorkers(false);
}

void TImageMView::SetOnProgress(TIEProgressEvent event) {
  // An existing companion gets the new handler here; one created later gets it from GetMIO or
  // GetProc at creation.
  onProgress_ = std::move(event);
  if (mio_) mio_->OnProgress = onProgress_;
  if (proc_) proc_->OnProgress = onProgress_;
}

void TImageMView::SetOnFinishWork(vcl::TNotifyEvent event) {
  onFinishWork_ = std::move(event);
  if (mio_) mio_->OnFinishWork = onFinishWork_;
  if (proc_) proc_->OnFinishWork = onFinishWork_;
}

// ---- companions ----

TImageMIO* TImageMView::GetMIO() {
  // The companion is created on first use, attached to this grid and given the current progress
  // and finish handlers; the destructor deletes it.
  if (!mio_) {
    mio_ = new TImageMIO(this);
    mio_->SetAttachedMView(this);
    mio_->OnProgress = onProgress_;
    mio_->OnFinishWork = onFinishWork_;
  }
  return mio_;
}

TImageProc* TImageMView::GetProc() {
  if (!proc_) {
    proc_ = new TImageProc(this);
    proc_->SetAttachedImage(this);
    proc_->OnProgress = onProgress_;
    proc_->OnFinishWork = onFinishWork_;
  }
  // Whenever nothing is selected and images exist, image 0 is selected first, so the processing
  // object has a current image to work on.
  if (selectedImage_ < 0 && ImageCount() > 0) SetSelectedImage(0);
  return proc_;
}

// ---- the image list ----

int32_t TImageMView::IndexOfRecord(const TIEMImageRecord* record) const {
  // A linear search by pointer; -1 when the record is not in the list.
  for (int32_t i = 0; i < ImageCount(); ++i)
    if (records_[i].get() == record) return i;
  return -1;
}

void TImageMView::StopPlayingForEdit() { SetPlaying(false); }

void TImageMView::InsertImage(int32_t index) {
  // Playback stops before any edit of the list.
  StopPlayingForEdit();
  auto record = std::make_unique<TIEMImageRecord>();
  record->owner = this;
  record->background = Background();
  // Each caption copies the grid's font for its position as it stands now; changing the grid's
  // fonts later does not reach captions already made.
  record->topText = std::make_unique<TIEMText>(this, 0);
  record->bottomText = std::make_unique<TIEMText>(this, 1);
  record->infoText = std::make_unique<TIEMText>(this, 2);
  {
    TLockScope hold(lock_);
    // An index outside the list appends. With 3 images, index -1 or 7 both become 3.
    if (index < 0 || index >= ImageCount()) {
      index = ImageCount();
      records_.push_back(std::move(record));
    } else {
      records_.insert(records_.begin() + index, std::move(record));
    }
    // listEdits_ counts every structural change to records_ made under the lock.
    ++listEdits_;
  }
  // The store threads are prepared when the list goes from empty to one image.
  if (ImageCount() == 1) PrepareStoreThreads();
  // The selected index stays, so the borrowed bitmap (of the image that moved on) is given
  // back: the index and the bitmap must name the same image.
  if (selectedImage_ >= 0 && index <= selectedImage_ && selectedBitmap_) {
    TLockScope hold(lock_);
    imageList_->ReleaseBitmap(selectedBitmap_, true);
    selectedBitmap_ = nullptr;
  }
  // lastChange_ uses 1 for an insert, 2 for a delete, 3 for a move and 4 for a swap.
  // NotifyBitmapChange sets it back to 0 after the base notification, so these values describe the
  // edit only while that notification runs.
  lastChange_ = 1;
  changeIndex_ = index;
  LayoutChangedFrom(index);
  NotifyBitmapChange();
  // An insert defers the layout refresh to the next paint, whereas delete, move and swap refresh
  // at once.
  RefreshLayoutAtNextPaint();
}

// The new image is always appended, so its index is the last one.
int32_t TImageMView::AppendImage() {
  InsertImage(ImageCount());
  return ImageCount() - 1;
}

void TImageMView::DeleteRecordImages(TIEMImageRecord* record) {
  // The pending store is dropped before the images, so nothing still waiting to be stored remains
  // for this record once its entries are gone.
  TLockScope hold(lock_);
  DropPendingStore(record);
  if (record->image) imageList_->DeleteImage(record->image);
  if (record->cacheImage) cacheList_->DeleteImage(record->cacheImage);
  record->image = nullptr;
  record->cacheImage = nullptr;
}

bool TImageMView::DeleteImage(int32_t index) {
  StopPlayingForEdit();
  // An index outside the list returns false and nothing changes.
  if (index < 0 || index >= ImageCount()) return false;
  // The record's load is cancelled before the deselect and before the record goes.
  CancelImageLoad(index);
  const int32_t previous = selectedImage_;
  // A deselect handler run from a user's action may free the grid: nothing is deleted then.
  if (!DeselectNoUpdate() || index >= ImageCount()) return false;
  {
    TLockScope hold(lock_);
    TIEMImageRecord* record = records_[index].get();
    DeleteRecordImages(record);
    // Every other list that refers to the record lets go of it: the wanted set, the holder list
    // (only if the record was put there) and the reading list.
    wanted_.erase(record);
    if (record->listedAsHolder) std::erase(sourcedImageHolders_, record);
    // In the reading list, entries are overwritten with null rather than erased, so that list
    // keeps its length and positions.
    std::replace(readingRecords_.begin(), readingRecords_.end(), record, static_cast<TIEMImageRecord*>(nullptr));
    records_.erase(records_.begin() + index);
    ++listEdits_;
  }
  // Multiple selections keep naming the same images.
  if (previous >= 0) {
    // Worked examples with 6 images and image 5 selected. Deleting image 2 selects 4. Deleting
    // image 5 leaves 5 images, and 5 >= 5 gives 4. Deleting image 5 when it was not the last keeps
    // 5, now the next image. Deleting image 7 from a longer list keeps 5.
    const int32_t kept = index == previous && index >= ImageCount() ? ImageCount() - 1
                         : index < previous                        ? previous - 1
                                                                   : previous;
    // When DoSelectImage answers false, the method returns true: the record is already deleted,
    // but the change notes and layout below are skipped.
    if (!DoSelectImage(kept)) return true;
  }
  lastChange_ = 2;
  changeIndex_ = index;
  LayoutChangedFrom(index);
  NotifyBitmapChange();
  RefreshLayout(false);
  return true;
}

void TImageMView::Clear() {
  // Painting is locked so the deletions below do not each repaint; UnlockPaint at the end updates
  // once.
  LockPaint();
  // Every load is called off first, at once: a worker then stores nothing more that the
  // deletions below would wait for. Running jobs end by themselves; nothing waits for them.
  {
    TGridLockScope hold(lock_);
    queue_.clear();
    lookAheadList_.clear();
    for (TIEMLoadJob* job : jobs_)
      if (job->Record()) job->Cancel();
    for (TIEMLoadJob* job : handingOver_)
      if (job->Record()) job->Cancel();
  }
  // A deselect handler run from a user's action may free the grid: the clearing ends there.
  const vcl::TAliveFlag alive = AliveFlag();
  for (int32_t i = ImageCount() - 1; i >= 0; --i) {
    DeleteImage(i);
    if (!*alive) return;
  }
  // With the list empty, the view scrolls back to its origin.
  viewX_ = viewY_ = 0;
  UnlockPaint();
}

void TImageMView::MoveImage(int32_t index, int32_t newIndex) {
  // Negative targets, bad sources and no-op moves return early; a target past the end moves the
  // image to the end.
  if (index < 0 || index >= ImageCount() || newIndex < 0 || index == newIndex) return;
  StopPlayingForEdit();
  if (!DeselectNoUpdate()) return;
  {
    TLockScope hold(lock_);
    // The record is taken out first, so newIndex counts positions in the shortened list. With 5
    // images, moving 1 to 3 removes it and inserts it at 3 of the remaining 4, so it ends at index
    // 3.
    auto record = std::move(records_[index]);
    records_.erase(records_.begin() + index);
    if (newIndex >= ImageCount())
      records_.push_back(std::move(record));
    else
      records_.insert(records_.begin() + newIndex, std::move(record));
    ++listEdits_;
  }
  lastChange_ = 3;
  changeIndex_ = index;
  changeIndex2_ = newIndex;
  // The layout is redone from the lower of the two positions, because everything from there on may
  // have shifted.
  LayoutChangedFrom(std::min(index, newIndex));
  NotifyBitmapChange();
  RefreshLayout(false);
}

void TImageMView::SwapImages(int32_t index1, int32_t index2) {
  // Both indices must name existing records, and a swap of an image with itself does nothing.
  if (!Record(index1) || !Record(index2) || index1 == index2) return;
  StopPlayingForEdit();
  if (!DeselectNoUpdate()) return;
  {
    TLockScope hold(lock_);
    std::swap(records_[index1], records_[index2]);
    ++listEdits_;
  }
  lastChange_ = 4;
  changeIndex_ = index1;
  changeIndex2_ = index2;
  LayoutChangedFrom(std::min(index1, index2));
  NotifyBitmapChange();
  RefreshLayout(false);
}

namespace {

// The thumbnail of `source` for a cell, or nil when the source is stored as it is.
std::unique_ptr<TIEBitmap> MakeThumbnail(TIEBitmap* source, TIEStoreType storeType, int32_t cellWidth,
                                         int32_t cellHeight, bool stretchSmall, TResampleFilter filter,
                                         bool convertFirst) {
  // Nothing is made when the store type is not ietThumb, when a small image fits the cell and
  // stretching is off, when the fitted size equals the source size, or when the fitted size falls
  // below one pixel.
  if (storeType != ietThumb) return nullptr;
  const int32_t w = source->Width(), h = source->Height();
  if (!stretchSmall && w <= cellWidth && h <= cellHeight) return nullptr;
  int32_t tw = cellWidth, th = cellHeight;
  // A source with a zero width or height keeps the full cell size as its target.
  if (w != 0 && h != 0) ScaleSizeToFit(w, h, cellWidth, cellHeight, tw, th);
  if (tw == w && th == h) return nullptr;
  if (tw < 1 || th < 1) return nullptr;
  auto thumb = std::make_unique<TIEBitmap>(tw, th, ie24RGB);
  // Transparent pixels turn grey in a copy: the caller's image stays as it was.
  std::unique_ptr<TIEBitmap> filled;
  TIEBitmap* from = source;
  if (source->HasAlphaChannel() && source->PixelFormat() == ie24RGB) {
    filled = std::make_unique<TIEBitmap>();
    filled->Assign(source);
    FillTransparentPixels(filled.get(), 0x808080);
    from = filled.get();
  }
  std::unique_ptr<TIEBitmap> converted;
  // One-bit images are resampled over their whole rectangle into 24-bit grey, whatever the filter.
  if (from->PixelFormat() == ie1g) {
    Resample1BitToGray24(from, 0, 0, w - 1, h - 1, thumb.get());
  } else {
    // Only when convertFirst is set does a copy drop its alpha and convert to 24-bit, so that the
    // filtered resample applies to it. When it is clear, a non-24-bit source goes to
    // nearest-neighbour below.
    if (convertFirst && from->PixelFormat() != ie24RGB && filter != rfNone) {
      converted = std::make_unique<TIEBitmap>();
      converted->Assign(from);
      converted->RemoveAlphaChannel(false, 0);
      converted->ConvertTo(ie24RGB);
      from = converted.get();
    }
    // The filtered resample runs only for 24-bit data with a filter. Otherwise the thumbnail is
    // reallocated in the source's pixel format and stretched nearest-neighbour.
    if (from->PixelFormat() == ie24RGB && filter != rfNone) {
      ResampleBitmap(from, thumb.get(), filter, nullptr);
    } else {
      thumb->Allocate(tw, th, from->PixelFormat());
      ResampleNearest(from, thumb.get(), nullptr);
    }
  }
  // The alpha channel is resampled from the original source, not the grey-filled copy. When no
  // filter is given, it falls back to rfFastLinear, and the source channel's Full flag is carried
  // over.
  if (source->HasAlphaChannel()) {
    auto alpha = TIEBitmap::CreateAlphaChannel(tw, th, ieMemory);
    ResampleGray8(source->GetAlphaChannel(), alpha.get(), filter == rfNone ? rfFastLinear : filter);
    alpha->SetFull(source->GetAlphaChannel()->Full());
    thumb->AttachAlphaChannel(std::move(alpha));
  }
  return thumb;
}

}  // namespace

// The grid's own thumbnails convert non-24-bit sources first (convertFirst true).
std::unique_ptr<TIEBitmap> MakeGridThumbnail(TIEBitmap* source, TIEStoreType storeType, int32_t cellWidth,
                                             int32_t cellHeight, bool stretchSmall, TResampleFilter filter) {
  return MakeThumbnail(source, storeType, cellWidth, cellHeight, stretchSmall, filter, true);
}

// The same as MakeGridThumbnail, but without the conversion: a non-24-bit source is stretched
// nearest-neighbour.
std::unique_ptr<TIEBitmap> MakeSetImageThumbnail(TIEBitmap* source, TIEStoreType storeType, int32_t cellWidth,
                                                 int32_t cellHeight, bool stretchSmall, TResampleFilter filter) {
  return MakeThumbnail(source, storeType, cellWidth, cellHeight, stretchSmall, filter, false);
}

void TImageMView::SetImage(int32_t index, vcl::TBitmap* bitmap) {
  // A null bitmap is ignored; otherwise a local TIEBitmap copy is handed to SetImageEx.
  if (!bitmap) return;
  TIEBitmap copy;
  copy.CopyFromVclBitmap(bitmap);
  SetImageEx(index, &copy);
}

void TImageMView::SetImageEx(int32_t index, TIEBitmap* bitmap) {
  if (!bitmap) return;
  TIEMImageRecord* record = Record(index);
  // When StoreOffThread takes the bitmap, no thumbnail is made here. Otherwise the thumbnail, or
  // the bitmap itself when none is made, is stored with the bitmap's original size.
  if (record && !StoreOffThread(record, index, bitmap)) {
    std::unique_ptr<TIEBitmap> thumb = MakeThumbnail(bitmap, storeType_, thumbWidth_, thumbHeight_,
                                                     stretchSmallImages_, thumbResampleFilter_, false);
    PutRecordImage(record, index, thumb ? thumb.get() : bitmap, bitmap->Width(), bitmap->Height());
    // The pixel count is multiplied in 64 bits, so large pictures do not overflow int32.
    if (IsLargeProgramPicture(bitmap->Width(), bitmap->Height()))
      userInterfaceImagePixels_ += int64_t(bitmap->Width()) * bitmap->Height();
  }
  // This runs even when the index names no record, or when the store went off-thread.
  ImageStored(index);
}

void TImageMView::DropRecordImage(TIEMImageRecord* record, int32_t index) {
  // The detached image is deleted from the list; a record with no image does nothing.
  if (TIEVirtualImage* image = DetachRecordImage(record, index)) imageList_->DeleteImage(image);
}

TIEVirtualImage* TImageMView::DetachRecordImage(TIEMImageRecord* record, int32_t index) {
  if (!record->image) return nullptr;
  // The selected image's bitmap is borrowed from the entry that goes.
  if (index == selectedImage_ && selectedBitmap_) {
    imageList_->ReleaseBitmap(selectedBitmap_, false);
    selectedBitmap_ = nullptr;
  }
  ClearImageCache(index);
  // Returns the former image and leaves the record empty.
  return std::exchange(record->image, nullptr);
}

void TImageMView::PutRecordImage(TIEMImageRecord* record, int32_t index, TIEBitmap* stored, int32_t width,
                                 int32_t height) {
  TLockScope hold(lock_);
  // A picture still on its way is replaced too.
  DropPendingStore(record);
  // The old image is dropped before the new one is added, under the same lock.
  DropRecordImage(record, index);
  // AddImage may answer null; then no original size is set and the record is not listed.
  record->image = imageList_->AddImage(stored);
  if (record->image) {
    imageList_->SetImageOrigWidth(record->image, width);
    imageList_->SetImageOrigHeight(record->image, height);
    // Only an image that can be read again is ever given back by a paint.
    if (!record->listedAsHolder && HasImageSource(index)) {
      record->listedAsHolder = true;
      sourcedImageHolders_.push_back(record);
    }
  }
}

void TImageMView::ImageStored(int32_t index) {
  if (index == selectedImage_ && index >= 0) {
    // The pointer is only forgotten here. On the PutRecordImage path, DetachRecordImage has
    // already given the borrowed bitmap back whenever the record held an image.
    selectedBitmap_ = nullptr;
    NotifyBitmapChange();
  }
}

TIEBitmap* TImageMView::GetTIEBitmap(int32_t index) {
  TIEMImageRecord* record = Record(index);
  if (!record) return nullptr;
  // A store still pending is settled before the record's image is looked at.
  SettlePendingStore(record);
  // The read's events may free the grid.
  const vcl::TAliveFlag alive = AliveFlag();
  TLockScope hold(lock_, alive);
  if (!record->image) {
    // A missing image is loaded on demand, which also covers images dropped by SetImageFileName.
    LoadImage(index);
    if (!*alive) return nullptr;
  }
  record = Record(index);  // an event of the load may have edited the list
  if (!record || !record->image) return nullptr;
  // The bitmap is acquired from the list and is paired with ReleaseBitmap; GetIEBitmap keeps the
  // selected one in selectedBitmap_.
  return imageList_->AcquireBitmap(record->image);
}

void TImageMView::ReleaseBitmap(TIEBitmap* bitmap, bool writeBack) {
  if (!bitmap) return;
  TLockScope hold(lock_);
  imageList_->ReleaseBitmap(bitmap, writeBack);
}

std::u16string TImageMView::GetImageFileName(int32_t index) const {
  // RecordField answers the given default (here an empty string) for an index with no record; the
  // getters below use it the same way.
  return RecordField(index, &TIEMImageRecord::fileName, std::u16string());
}

void TImageMView::SetImageFileName(int32_t index, const std::u16string& name) {
  TIEMImageRecord* record = Record(index);
  if (!record) return;
  CancelImageLoad(index);
  TLockScope hold(lock_);
  record->fileName = name;
  // The selected image keeps its stored image and pending store. Any other image loses both, so
  // the next GetTIEBitmap reads the new file.
  if (index != selectedImage_) DropPendingStore(record);
  if (record->image && index != selectedImage_) {
    imageList_->DeleteImage(record->image);
    record->image = nullptr;
  }
  ClearImageCache(index);
  Invalidate();
}

int32_t TImageMView::GetImageID(int32_t index) const { return RecordField(index, &TIEMImageRecord::ID, -1); }

void TImageMView::SetImageID(int32_t index, int32_t id) {
  if (TIEMImageRecord* record = Record(index)) record->ID = id;
}

int32_t TImageMView::GetImageRow(int32_t index) const { return RecordField(index, &TIEMImageRecord::row, 0); }
int32_t TImageMView::GetImageCol(int32_t index) const { return RecordField(index, &TIEMImageRecord::column, 0); }
int32_t TImageMView::GetImageX(int32_t index) const { return RecordField(index, &TIEMImageRecord::X, 0); }
int32_t TImageMView::GetImageY(int32_t index) const { return RecordField(index, &TIEMImageRecord::Y, 0); }
int32_t TImageMView::GetImageDelayTime(int32_t index) const {
  return RecordField(index, &TIEMImageRecord::delayTime, 0);
}
void TImageMView::SetImageDelayTime(int32_t index, int32_t ms) {
  if (TIEMImageRecord* record = Record(index)) record->delayTime = ms;
}
vcl::TColor TImageMView::GetImageBackground(int32_t index) const {
  return RecordField(index, &TIEMImageRecord::background, 0);
}
TIEMText* TImageMView::GetImageTopText(int32_t index) const {
  const TIEMImageRecord* record = Record(index);
  return record ? record->topText.get() : nullptr;
}
TIEMText* TImageMView::GetImageBottomText(int32_t index) const {
  const TIEMImageRecord* record = Record(index);
  return record ? record->bottomText.get() : nullptr;
}
TIEMText* TImageMView::GetImageInfoText(int32_t index) const {
  const TIEMImageRecord* record = Record(index);
  return record ? record->infoText.get() : nullptr;
}
vcl::TRect TImageMView::GetImageRect(int32_t index) const {
  return RecordField(index, &TIEMImageRecord::imageRect, vcl::TRect{0, 0, 0, 0});
}

bool TImageMView::IsImageLoaded(int32_t index) {
  TLockScope hold(lock_);
  const TIEMImageRecord* record = Record(index);
  // An image only waiting in a pending store also counts as loaded.
  return record && (record->image || record->cacheImage || record->pending);
}

void TImageMView::SetImageOriginalWidth(int32_t index, int32_t value) {
  TLockScope hold(lock_);
  TIEMImageRecord* record = Record(index);
  if (record && record->image) imageList_->SetImageOrigWidth(record->image, value);
  // The size is written to both the stored image and the pending store, whichever exist.
  if (record && record->pending) record->pending->origWidth = value;
}
void TImageMView::SetImageOriginalHeight(int32_t index, int32_t value) {
  TLockScope hold(lock_);
  TIEMImageRecord* record = Record(index);
  if (record && record->image) imageList_->SetImageOrigHeight(record->image, value);
  if (record && record->pending) record->pending->origHeight = value;
}
int32_t TImageMView::GetImageOriginalWidth(int32_t index) {
  TLockScope hold(lock_);
  TIEMImageRecord* record = Record(index);
  // While a store is pending, its size is the one reported; 0 when there is neither.
  if (record && record->pending) return record->pending->origWidth;
  return record && record->image ? imageList_->GetImageOrigWidth(record->image) : 0;
}
int32_t TImageMView::GetImageOriginalHeight(int32_t index) {
  TLockScope hold(lock_);
  TIEMImageRecord* record = Record(index);
  if (record && record->pending) return record->pending->origHeight;
  return record && record->image ? imageList_->GetImageOrigHeight(record->image) : 0;
}

void TImageMView::ClearImageCache(int32_t index) {
  TLockScope hold(lock_);
  // Only the cache entry goes; the stored image stays.
  TIEMImageRecord* record = Record(index);
  if (record && record->cacheImage) {
    cacheList_->DeleteImage(record->cacheImage);
    record->cacheImage = nullptr;
  }
}

void TImageMView::ClearCache() {
  TLockScope hold(lock_);
  // lock_ is taken again by the same thread inside ClearImageCache while it is held here.
  for (int32_t i = 0; i < ImageCount(); ++i) ClearImageCache(i);
}

// ---- TIEView ----

TIEBitmap* TImageMView::GetIEBitmap() {
  // Nothing selected gives null; otherwise the bitmap is acquired once and reused until
  // ImageStored or a detach forgets it.
  if (selectedImage_ < 0) return nullptr;
  if (!selectedBitmap_) selectedBitmap_ = GetTIEBitmap(selectedImage_);
  return selectedBitmap_;
}

vcl::TBitmap* TImageMView::GetTBitmap() {
  TIEBitmap* bitmap = GetIEBitmap();
  // The selected image's VCL bitmap, or null when nothing is selected or it cannot be had.
  return bitmap ? bitmap->VclBitmap() : nullptr;
}

// Paint locks nest: each LockPaint needs one unlock.
void TImageMView::LockPaint() { ++paintLock_; }

int32_t TImageMView::UnlockPaint() {
  // Extra unlocks at zero do nothing and return 0; only the unlock that reaches zero updates.
  if (paintLock_ > 0) {
    --paintLock_;
    if (paintLock_ == 0) Update();
  }
  return paintLock_;
}

int32_t TImageMView::UnlockPaintNoUpdate() {
  // The same count as UnlockPaint, but reaching zero does not update.
  if (paintLock_ > 0) --paintLock_;
  return paintLock_;
}

void TImageMView::NotifyBitmapChange() {
  TIEView::NotifyBitmapChange();
  // Clears the edit code set by InsertImage, DeleteImage, MoveImage or SwapImages, once the base
  // notification has run.
  lastChange_ = 0;
}

// Every setter's Update is an immediate layout refresh, RefreshLayout(true).
void TImageMView::Update() { RefreshLayout(true); }

}  // namespace imaging
