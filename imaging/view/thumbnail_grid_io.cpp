/*
 * Keeps a list of parameter blocks, one per image of an attached thumbnail grid, and puts acquired
 * bitmaps into that grid. SetAttachedMView registers a free notification and a bitmap-change
 * handler, then pads the list up to the grid's image count. ViewChanged then repeats each insert,
 * delete, move or swap of the grid on the list. GetWia lazily builds an inner TImageIO whose
 * acquired bitmaps go through DoAcquireBitmap. The shared alive_ flag lets code that fires an
 * event see that a handler destroyed the object.
 */
#include "imaging/view/thumbnail_grid_io.h"

#include <algorithm>
#include <string>

#include "imaging/io/adjust_bitmap_dpi.h"
#include "imaging/io/image_io.h"
#include "imaging/io/scanner_params.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_params.h"
#include "imaging/view/thumbnail_grid.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// DeleteParams uses this for a negative index, and SwapParams for either index out of range; the
// message carries the bad index.
[[noreturn]] void RaiseIndexError(int32_t index) {
  throw vcl::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

TImageMIO::TImageMIO(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      twainParams_(std::make_unique<TIETWainParams>(this)),
      previewFont_(std::make_unique<vcl::TFont>()),
      printPreviewParams_(std::make_unique<TIOPrintPreviewParams>()) {}

TImageMIO::~TImageMIO() {
  *alive_ = false;
  // Unregisters from the grid, so the grid no longer calls back into this object while it is torn
  // down.
  Detach();
  acquireIO_.reset();
  params_.clear();
}

VCL_PUBLISHED(TImageMIO, p) {
  p.Component("AttachedMView", &TImageMIO::AttachedMView, &TImageMIO::SetAttachedMView)
      .Bool("SimplifiedParamsDialogs", &TImageMIO::SimplifiedParamsDialogs, &TImageMIO::SetSimplifiedParamsDialogs,
            true)
      .Enum("MsgLanguage", &TImageMIO::MsgLanguage, &TImageMIO::SetMsgLanguage, MsgLanguageNames(), msSystem)
      .Set("PreviewsParams", &TImageMIO::PreviewsParams, &TImageMIO::SetPreviewsParams, IOPreviewsParamsNames(), 0)
      .Bool("AutoAdjustDPI", &TImageMIO::AutoAdjustDPI, &TImageMIO::SetAutoAdjustDPI, false)
      .Bool("FilteredAdjustDPI", &TImageMIO::FilteredAdjustDPI, &TImageMIO::SetFilteredAdjustDPI, false)
      .Enum("DialogsMeasureUnit", &TImageMIO::DialogsMeasureUnit, &TImageMIO::SetDialogsMeasureUnit,
            DialogsMeasureUnitNames(), ieduInches)
      .Object("PreviewFont", &TImageMIO::PreviewFont, &TImageMIO::SetPreviewFont)
      .Event("OnProgress", &TImageMIO::OnProgress)
      .Event("OnFinishWork", &TImageMIO::OnFinishWork)
      .Event("OnAcquireBitmap", &TImageMIO::OnAcquireBitmap)
      .Event("OnAfterAcquireBitmap", &TImageMIO::OnAfterAcquireBitmap)
      .Event("OnDoPreviews", &TImageMIO::OnDoPreviews);
}

TImageMView* TImageMIO::Grid() const { return dynamic_cast<TImageMView*>(attachedView_); }

void TImageMIO::Detach() {
  if (!attachedView_) return;
  attachedView_->RemoveBitmapChangeHandler(changeHandle_);
  attachedView_->RemoveFreeNotification(this);
  attachedView_ = nullptr;
  changeHandle_ = 0;
}

void TImageMIO::SetAttachedMView(TIEView* view) {
  Detach();
  if (!view) return;
  // Checked before anything is registered, so that a wrong view leaves no handler behind.
  auto* grid = vcl::As<TImageMView>(view);
  attachedView_ = grid;
  grid->FreeNotification(this);
  changeHandle_ = grid->AddBitmapChangeHandler([this](bool destroying) { ViewChanged(destroying); });
  while (ParamsCount() < grid->ImageCount()) InsertParams(ParamsCount());
}

void TImageMIO::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TComponent::Notification(component, operation);
  // Only the removal of the attached grid changes state here; every other notification just goes
  // to the base class.
  if (operation == vcl::opRemove && attachedView_ && component == attachedView_) {
    attachedView_->RemoveBitmapChangeHandler(changeHandle_);
    attachedView_ = nullptr;
    changeHandle_ = 0;
  }
}

TIOParamsVals* TImageMIO::GetParams(int32_t index) const {
  return index >= 0 && index < ParamsCount() ? params_[index].get() : nullptr;
}

void TImageMIO::InsertParams(int32_t index) {
  auto block = std::make_unique<TIOParamsVals>(nullptr);
  if (!params_.empty()) {
    // The settings come from the block now at index, or from the last block when index is out of
    // range. With 3 blocks and index 5, block 2 is copied and the new block is appended.
    const int32_t from = index >= 0 && index < ParamsCount() ? index : ParamsCount() - 1;
    block->AssignCompressionParams(*params_[from]);
  }
  if (index < 0 || index >= ParamsCount())
    params_.push_back(std::move(block));
  else
    params_.insert(params_.begin() + index, std::move(block));
}

void TImageMIO::DeleteParams(int32_t index) {
  if (index < 0) RaiseIndexError(index);
  // A negative index raises, while an index past the end is silently ignored.
  if (index < ParamsCount()) params_.erase(params_.begin() + index);
}

void TImageMIO::MoveParams(int32_t index, int32_t newIndex) {
  // newIndex counts positions after the block is removed. Moving 0 to 2 in [A,B,C,D] gives
  // [B,C,A,D], and a newIndex past the new end appends.
  if (index < 0 || index >= ParamsCount() || newIndex < 0 || index == newIndex) return;
  auto block = std::move(params_[index]);
  params_.erase(params_.begin() + index);
  if (newIndex < ParamsCount())
    params_.insert(params_.begin() + newIndex, std::move(block));
  else
    params_.push_back(std::move(block));
}

void TImageMIO::SwapParams(int32_t index1, int32_t index2) {
  if (index1 < 0 || index1 >= ParamsCount()) RaiseIndexError(index1);
  if (index2 < 0 || index2 >= ParamsCount()) RaiseIndexError(index2);
  std::swap(params_[index1], params_[index2]);
}

void TImageMIO::ViewChanged(bool destroying) {
  // The grid is going away, so only the free notification is dropped before the link is cleared.
  if (destroying) {
    if (attachedView_) attachedView_->RemoveFreeNotification(this);
    attachedView_ = nullptr;
    changeHandle_ = 0;
    return;
  }
  TImageMView* grid = Grid();
  if (!grid) return;
  // Change codes 1 to 4 are repeated on the list; any other code leaves it unchanged.
  switch (grid->GetLastChange()) {
    case 1:
      InsertParams(grid->GetLastChangeIndex());
      break;
    case 2:
      DeleteParams(grid->GetLastChangeIndex());
      break;
    case 3:
      MoveParams(grid->GetLastChangeIndex(), grid->GetLastChangeIndex2());
      break;
    case 4:
      SwapParams(grid->GetLastChangeIndex(), grid->GetLastChangeIndex2());
      break;
    default:
      break;
  }
}

void TImageMIO::DoAcquireBitmap(TIEBitmap* bitmap, TIOParamsVals*& params) {
  bool handled = false;
  // Either handler may free this object, or clear the grid's images: the grid and the place of
  // the image are found again after the first, and nothing of this object is touched once it is
  // gone.
  // Copies of the handlers are called: one that frees this object frees the events with it.
  const std::shared_ptr<const bool> alive = alive_;
  if (!vcl::FireEventWatching(OnAcquireBitmap, {alive}, this, bitmap, handled)) return;
  TImageMView* grid = Grid();
  if (handled || !grid || !bitmap) return;
  // An out-of-range acquisition index is pulled into the grid. With 3 images, 7 becomes 3, which
  // appends, and -1 becomes 0.
  const int32_t i = std::clamp(acquisitionIndex_, 0, grid->ImageCount());
  acquisitionIndex_ = i;
  grid->InsertImage(i);
  params = GetParams(i);
  TIEBitmap* stored = bitmap;
  // A different bitmap returned by AdjustBitmapDPI is freed here after the grid has been given it;
  // the caller's bitmap is never deleted.
  if (autoAdjustDPI_ && params) stored = AdjustBitmapDPI(bitmap, *params, filteredAdjustDPI_);
  grid->SetImageEx(i, stored);
  if (stored != bitmap) delete stored;
  grid->SetImageDelayTime(i, 100);
  // The index moves past the new image only when the after-acquire event reports true.
  if (vcl::FireEventWatching(OnAfterAcquireBitmap, {alive}, this, i)) acquisitionIndex_ = i + 1;
}

void TImageMIO::DoFinishWork() {
  const std::shared_ptr<const bool> alive = alive_;
  vcl::FireEvent(OnProgress, this, 100);
  // OnFinishWork fires only if the progress handler left the object alive.
  if (!*alive) return;
  vcl::FireEvent(OnFinishWork, this);
}

vcl::TObject* TImageMIO::GetWia() {
  // Built once on the first call. Its handlers capture this, which holds because acquireIO_ is
  // owned and reset in the destructor.
  if (!acquireIO_) {
    acquireIO_ = std::make_unique<TImageIO>(nullptr);
    acquireIO_->OnProgress = [this](vcl::TObject*, int32_t per) {
      vcl::FireEvent(OnProgress, this, per);
    };
    acquireIO_->OnAcquireBitmap = [this](vcl::TObject*, TIEBitmap* bitmap, bool& handled) {
      TIOParamsVals* params = nullptr;
      DoAcquireBitmap(bitmap, params);
      // The inner TImageIO always sees the bitmap as handled, whatever DoAcquireBitmap did with
      // it.
      handled = true;
    };
  }
  return acquireIO_->GetWia();
}

// An object freed by the handler aborts the acquisition it was reporting.
bool TImageMIO::WiaProgress(int32_t percent) {
  const std::shared_ptr<const bool> alive = alive_;
  vcl::FireEvent(OnProgress, this, percent);
  // False tells the caller to stop: the object was freed by the handler, or aborting_ is set.
  return *alive && !aborting_;
}

void TImageMIO::SetPreviewFont(vcl::TFont* font) {
  // A null font is ignored. Otherwise its settings are copied into the owned font, and the caller
  // keeps its own.
  if (font) previewFont_->Assign(font);
}

}  // namespace imaging
