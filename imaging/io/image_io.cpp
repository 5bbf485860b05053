// TImageIO itself: the target and its attachments, the aborting flag, progress and finish-work
// reporting, and the workers.
#include "imaging/io/image_io.h"

#include <algorithm>
#include <utility>

#include "imaging/base/startup.h"
#include "imaging/io/avi_state.h"
#include "imaging/io/open_documents.h"
#include "imaging/io/preset_images.h"
#include "imaging/io/io_startup.h"
#include "imaging/io/io_thread.h"
#include "imaging/io/io_workers.h"
#include "imaging/io/media_file.h"
#include "imaging/io/media_frame_reader.h"
#include "imaging/io/scanner_params.h"
#include "imaging/io/worker_loads.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_settings.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/colours.h"
#include "vcl/graphics/gdiobjects.h"
#include "vcl/graphics/picture.h"
#include "vcl/stdctrls/extctrls.h"

namespace imaging {

namespace {
// The module's settings and registry belong to the library's shared start-up.
const bool kHooksRegistered = [] {
  IERegisterStaticHooks(ieshImageIO, ImageIOStaticInit, ImageIOStaticFinalize);
  IERegisterStaticHooks(ieshPresetIm, IEPresetImStaticInit, IEPresetImStaticFinalize);
  return true;
}();
}  // namespace

TImageIO::TImageIO(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      params_(std::make_unique<TIOParamsVals>(this)),
      workers_(std::make_shared<TWorkers>()),
      relay_(std::make_shared<TUIRelay>()) {
  TakeEmptyBitmapOfItsOwn();
  relay_->io = this;
  twainParams_ = std::make_unique<TIETWainParams>(this);
  printPreviewParams_ = std::make_unique<TIOPrintPreviewParams>();
  previewFont_ = std::make_unique<vcl::TFont>();
}

std::unique_ptr<TImageIO> TImageIO::CreateFromBitmap(TIEBitmap* bitmap) {
  auto io = std::make_unique<TImageIO>(nullptr);
  io->SetAttachedIEBitmap(bitmap);
  return io;
}

TImageIO::~TImageIO() {
  WaitForWorkers(false);
  // What they read lands without the view's handlers: the object is going.
  ApplyWaitingLoads(false);
  CloseMediaFile();
  // The capture graph may still post to the view, and the service link reports to this object.
  directShow_.reset();
  wia_.reset();
  CloseAVIFile();
  try {
    ClosePSFile();
    ClosePDFFile();
  } catch (...) {
    // A document that cannot be finished is lost with the object; nothing may leave a destructor.
  }
  // Reports still queued for the user-interface thread are dropped from now on.
  relay_->io = nullptr;
  DetachFromView();
  if (attachedTImage_) RemoveFreeNotification(attachedTImage_);
  // A codec inside a progress handler that freed the object still uses its parameters and the
  // bitmap it reads or writes; the relay its load or save holds keeps them, cut from the object,
  // until the codec has returned.
  params_->IO = nullptr;
  relay_->keptParams = std::move(params_);
  if (ownsBitmap_) relay_->keptBitmap.reset(ieBitmap_);
  ieBitmap_ = nullptr;
}

// ---- the target ----

void TImageIO::SetWorkBitmap(TIEBitmap* bitmap) {
  ++targetSwitches_;
  vclBitmap_ = nullptr;
  if (ownsBitmap_) delete ieBitmap_;
  ieBitmap_ = bitmap;
  ownsBitmap_ = false;
}

void TImageIO::DetachFromView() {
  if (!attachedImage_) return;
  if (bitmapChangeHandle_ >= 0) attachedImage_->RemoveBitmapChangeHandler(bitmapChangeHandle_);
  bitmapChangeHandle_ = -1;
  if (vcl::TComponent* component = attachedImage_->ViewComponent()) RemoveFreeNotification(component);
  attachedImage_ = nullptr;
}

void TImageIO::SetAttachedImage(TIEAttachedView* view) {
  ++targetSwitches_;
  DetachFromView();
  if (ownsBitmap_) delete ieBitmap_;
  ieBitmap_ = nullptr;
  ownsBitmap_ = false;
  vclBitmap_ = nullptr;
  if (!view) {
    TakeEmptyBitmapOfItsOwn();
    return;
  }
  attachedImage_ = view;
  if (TIEBitmap* bitmap = view->GetIEBitmap()) {
    ieBitmap_ = bitmap;
  } else {
    // A view that shows a platform bitmap only: work on that bitmap in place.
    vclBitmap_ = view->GetTBitmap();
    TakeEmptyBitmapOfItsOwn();
    if (vclBitmap_) ieBitmap_->AttachVclBitmap(vclBitmap_, true);
  }
  if (vcl::TComponent* component = view->ViewComponent()) FreeNotification(component);
  if (attachedTImage_) {
    RemoveFreeNotification(attachedTImage_);
    attachedTImage_ = nullptr;
  }
  bitmapChangeHandle_ = view->AddBitmapChangeHandler([this](bool destroying) { ViewBitmapChanged(destroying); });
}

void TImageIO::SetAttachedTImage(vcl::TImage* image) {
  ++targetSwitches_;
  DetachFromView();
  if (attachedTImage_ && attachedTImage_ != image) RemoveFreeNotification(attachedTImage_);
  attachedTImage_ = image;
  if (!ieBitmap_ || !ownsBitmap_) {
    // The target was somebody else's: work on an own bitmap over the control's picture.
    TakeEmptyBitmapOfItsOwn();
  }
  if (image) {
    vclBitmap_ = image->Picture()->Bitmap();
    ieBitmap_->AttachVclBitmap(vclBitmap_, true);
    FreeNotification(image);
  } else {
    vclBitmap_ = nullptr;
    ieBitmap_->FreeImage(true);
  }
}

void TImageIO::SetAttachedIEBitmap(TIEBitmap* bitmap) {
  // Asked before detaching: nil with a view or image control attached only leaves the view.
  const bool onlyDetach = !bitmap && (attachedImage_ || attachedTImage_);
  DetachFromView();
  if (onlyDetach) return;
  if (!bitmap) {
    // Back to an own empty bitmap rather than no target at all.
    SetWorkBitmap(nullptr);
    TakeEmptyBitmapOfItsOwn();
    return;
  }
  SetWorkBitmap(bitmap);
  if (attachedTImage_) RemoveFreeNotification(attachedTImage_);
  attachedTImage_ = nullptr;
}

void TImageIO::TakeEmptyBitmapOfItsOwn() {
  ++targetSwitches_;
  ieBitmap_ = new TIEBitmap();
  ownsBitmap_ = true;
}

void TImageIO::ForgetGoingView() {
  ++targetSwitches_;
  // Its handler list goes with it.
  bitmapChangeHandle_ = -1;
  attachedImage_ = nullptr;
  // The bitmap the view lent goes with it: an empty one of this object's own takes its place,
  // so that a load or a save after it, or one whose handler freed the view, reaches nothing of
  // the view. An own bitmap over the view's platform bitmap lets go of that.
  if (!ownsBitmap_) {
    TakeEmptyBitmapOfItsOwn();
  } else if (vclBitmap_ && ieBitmap_->Location() == ieTBitmap && ieBitmap_->VclBitmapExternal()) {
    ieBitmap_->FreeImage(true);
  }
  vclBitmap_ = nullptr;
}

void TImageIO::ViewBitmapChanged(bool destroying) {
  if (destroying) {
    ForgetGoingView();
    return;
  }
  if (!attachedImage_) return;
  // Another layer, or another bitmap in the layer: a load made before lands nowhere.
  ++targetSwitches_;
  if (TIEBitmap* bitmap = attachedImage_->GetIEBitmap()) {
    if (ownsBitmap_) delete ieBitmap_;
    ieBitmap_ = bitmap;
    ownsBitmap_ = false;
    vclBitmap_ = nullptr;
  } else if (!ownsBitmap_) {
    // The view lends none now (a grid left without a selection) and has let go of the one it
    // lent: an empty bitmap of this object's own takes its place, as when the view goes.
    TakeEmptyBitmapOfItsOwn();
  }
  params_->DpiX = attachedImage_->GetDpiX();
  params_->DpiY = attachedImage_->GetDpiY();
}

void TImageIO::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  vcl::TComponent::Notification(component, operation);
  if (operation != vcl::opRemove) return;
  if (attachedImage_ && attachedImage_->ViewComponent() == component) ForgetGoingView();
  if (attachedTImage_ && static_cast<vcl::TComponent*>(attachedTImage_) == component) {
    ++targetSwitches_;
    attachedTImage_ = nullptr;
    if (ieBitmap_ && ieBitmap_->Location() == ieTBitmap && ieBitmap_->VclBitmapExternal()) ieBitmap_->FreeImage(true);
    vclBitmap_ = nullptr;
  }
}

vcl::TBitmap* TImageIO::GetVclBitmap() {
  if (ieBitmap_ && ieBitmap_->Location() == ieTBitmap) return ieBitmap_->VclBitmap();
  return vclBitmap_;
}

bool TImageIO::CheckBitmap(std::initializer_list<TIEPixelFormat> formats) {
  if (!ieBitmap_) return false;
  // The platform bitmap may have changed size or format since it was attached.
  if (vclBitmap_) ieBitmap_->AttachVclBitmap(vclBitmap_, false);
  if (formats.size() == 0) return true;
  return std::find(formats.begin(), formats.end(), ieBitmap_->PixelFormat()) != formats.end();
}

bool TImageIO::UpdateAttached() {
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (vclBitmap_ && ieBitmap_) ieBitmap_->RemoveAlphaChannel(false, 0);
  if (attachedImage_ && ViewMessagesApply()) PostMessageW(attachedImage_->ViewHandle(), IEM_UPDATE, 0, 0);
  RunOnUIThread([posted = attachedImage_ && ViewMessagesApply()](TImageIO& io) {
    if (io.attachedImage_) {
      // The update's changing event may free the view, and this object with it when the view
      // owns it; a view that went has been forgotten (its end detached it).
      const std::shared_ptr<const bool> alive = io.AliveFlag();
      if (!posted) io.attachedImage_->Update();
      if (*alive && io.attachedImage_) io.attachedImage_->ImageChange();
    } else if (io.vclBitmap_) {
      // Repaints the control that shows the bitmap.
      io.vclBitmap_->SetModified(true);
    }
  });
  return *alive;
}

vcl::TComponent* TImageIO::AttachedImageComponent() const {
  return attachedImage_ ? attachedImage_->ViewComponent() : nullptr;
}

void TImageIO::SetAttachedImageComponent(vcl::TComponent* component) {
  SetAttachedImage(vcl::As<TIEAttachedView>(component));
}

// ---- state and settings ----

bool TImageIO::Aborting() const { return relay_->aborting.load(); }

void TImageIO::SetAborting(bool value) { relay_->aborting.store(value); }

vcl::TColor TImageIO::GetBackground() { return attachedImage_ ? attachedImage_->GetBackground() : background_; }

void TImageIO::SetBackground(vcl::TColor colour) {
  if (!attachedImage_) background_ = colour;
}

void TImageIO::SetBilevelConversion(uint8_t value) {
  bilevelConversion_ = value;
  if (ieBitmap_) ieBitmap_->SetConvertTo1BitMethod(value);
}

// ---- the parameter block's owner ----

bool TImageIO::GetTargetPlatformBitmapSize(int32_t& width, int32_t& height) {
  vcl::TBitmap* bitmap = vclBitmap_;
  if (!bitmap) return false;
  width = bitmap->Width();
  height = bitmap->Height();
  return true;
}

void TImageIO::DpiXChanged(int32_t dpiX) {
  if (loadsRunning_ > 0 || !attachedImage_) return;
  RunOnUIThread([dpiX](TImageIO& io) {
    if (io.attachedImage_) io.attachedImage_->SetDpiX(dpiX);
  });
}

void TImageIO::DpiYChanged(int32_t dpiY) {
  if (loadsRunning_ > 0 || !attachedImage_) return;
  RunOnUIThread([dpiY](TImageIO& io) {
    if (io.attachedImage_) io.attachedImage_->SetDpiY(dpiY);
  });
}

bool TImageIO::UpdateViewDPI(int32_t dpiX, int32_t dpiY) {
  if (!attachedImage_) return true;
  const std::shared_ptr<TUIRelay> relay = relay_;
  RunOnUIThread([dpiX, dpiY, relay](TImageIO& io) {
    TIEAttachedView* const view = io.attachedImage_;
    if (!view) return;
    // The first setting's update (a resize as the view's bars come or go) may free the view
    // and this object: the second goes only to a view still attached to a live object.
    view->SetDpiX(dpiX);
    if (relay->io.load() == &io && io.attachedImage_ == view) view->SetDpiY(dpiY);
  });
  return relay->io.load() != nullptr;
}

// ---- progress and finish-work ----

bool TImageIO::ViewMessagesApply() {
  return attachedImage_ && attachedImage_->HasParentWindow() && IsInsideWorker();
}

void TImageIO::ProgressThunk(void* data, vcl::TObject* sender, int32_t percent) {
  // The relay, held by the load or save that made the record: the object may be gone already.
  TUIRelay& relay = *static_cast<TUIRelay*>(data);
  if (TImageIO* io = relay.io.load()) {
    // A load on a worker whose target the user-interface thread found changed at an earlier
    // report ends here: its picture would be refused anyway.
    if (io->loadsRunning_.load() > 0) {
      const std::shared_ptr<TTargetTicket> ticket = io->WorkerTicket();
      if (ticket && ticket->targetChanged.load()) relay.aborting.store(true);
    }
    // A handler run here (not queued from a worker) that changed the picture a load goes into
    // (an undo, a resample, another picture, another layer made current) ends the load at this
    // report: its picture would land over the handler's edit, or in another layer.
    const bool watched = io->loadsRunning_.load() > 0 && !io->IsInsideWorker();
    TIEBitmap* target = watched ? io->ieBitmap_ : nullptr;
    const uint64_t storage = target ? target->StorageChanges() : 0;
    io->DoProgress(sender, percent);
    // Read only while the object lives; a target it still holds lives with it.
    if (watched && relay.io.load() == io &&
        (io->ieBitmap_ != target || (target && target->StorageChanges() != storage)))
      relay.aborting.store(true);
  }
  // A handler that freed the object ends the codec's work, which must not report again.
  if (!relay.io.load()) relay.aborting.store(true);
}

TCodecProgress TImageIO::MakeProgress(bool withEvents) {
  TCodecProgress progress;
  if (withEvents) {
    progress.OnProgressCode = ProgressThunk;
    progress.OnProgressData = relay_.get();
    progress.Sender = this;
  }
  progress.Aborting = &relay_->aborting;
  return progress;
}

void TImageIO::DoProgress(vcl::TObject* sender, int32_t per) {
  if (!OnProgress) return;
  if (std::shared_ptr<TTargetTicket> ticket = WorkerTicket()) {
    // Queued, so that the call's reports, its picture and its finish come in that order.
    RunOnUIThread([sender, per, ticket = std::move(ticket)](TImageIO& io) {
      io.ReportWorkerProgress(sender, per, ticket);
    });
    return;
  }
  // A copy: the handler may free the object, and the event with it.
  vcl::FireEvent(OnProgress, sender, per);
}

void TImageIO::DoFinishWork() {
  // A call made inside another reports nothing: the outer call ends with the one report.
  if (innerCalls_ > 0) return;
  const std::shared_ptr<TUIRelay> relay = relay_;
  DoProgress(this, 100);
  if (!relay->io.load() || !OnFinishWork) return;  // the progress handler may have freed the object
  if (IsInsideWorker()) {
    RunOnUIThread([](TImageIO& io) { io.ReportWorkerFinish(); });
    return;
  }
  vcl::FireEvent(OnFinishWork, this);
}

void TImageIO::DoAcquireBitmapEvent(TIEBitmap* bitmap, bool& handled) {
  vcl::FireEvent(OnAcquireBitmap, this, bitmap, handled);
}

// ---- workers ----

bool TImageIO::IsInsideWorker() {
  const uint32_t current = GetCurrentThreadId();
  EnterCriticalSection(&workers_->lock);
  bool inside = false;
  for (TIEIOThread* worker : workers_->list)
    if (worker->ThreadID() == current) inside = true;
  LeaveCriticalSection(&workers_->lock);
  return inside;
}

bool TImageIO::HandToWorker(std::function<void()> call) {
  if (ownsBitmap_ || !asynchronous_ || IsInsideWorker()) return false;
  vcl::NewThread<TIEIOThread>(this, std::move(call), TakeTicket());
  return true;
}

void TImageIO::RunOnUIThread(std::function<void(TImageIO& io)> call) {
  if (!IsInsideWorker()) {
    call(*this);
    return;
  }
  std::shared_ptr<TUIRelay> relay = relay_;
  vcl::TThread::Queue(nullptr, [relay, call = std::move(call)] {
    if (TImageIO* io = relay->io.load()) call(*io);
  });
}

void TImageIO::WaitThreads(bool abort) {
  WaitForWorkers(abort);
  ApplyWaitingLoads(true);
}

void TImageIO::WaitForWorkers(bool abort) {
  EnterCriticalSection(&workers_->lock);
  for (;;) {
    if (abort) {
      SetAborting(true);
      for (TIEIOThread* worker : workers_->list) worker->Cancel();
    }
    if (workers_->list.empty()) break;
    // Workers never wait for the user-interface thread (their reports are posted or queued),
    // so blocking it here cannot deadlock.
    SleepConditionVariableCS(&workers_->changed, &workers_->lock, INFINITE);
  }
  LeaveCriticalSection(&workers_->lock);
}

// ---- published properties ----

const std::vector<std::string>& DialogsMeasureUnitNames() {
  static const std::vector<std::string> names{"ieduInches", "ieduCm", "ieduSelectableDefInches",
                                              "ieduSelectableDefCm"};
  return names;
}

const std::vector<std::string>& IOPreviewsParamsNames() {
  static const std::vector<std::string> names{"ioppDefaultLockPreview", "ioppApplyButton"};
  return names;
}

VCL_PUBLISHED(TImageIO, p) {
  p.Component("AttachedImage", &TImageIO::AttachedImageComponent, &TImageIO::SetAttachedImageComponent)
      .Component("AttachedTImage", &TImageIO::AttachedTImage, &TImageIO::SetAttachedTImage)
      .Integer("Background", &TImageIO::GetBackground, &TImageIO::SetBackground, 0)
      .Idents(vcl::ColorToIdent, vcl::IdentToColor)
      .Event("OnProgress", &TImageIO::OnProgress)
      .Enum("MsgLanguage", &TImageIO::MsgLanguage, &TImageIO::SetMsgLanguage, MsgLanguageNames(), msSystem)
      .Set("PreviewsParams", &TImageIO::PreviewsParams, &TImageIO::SetPreviewsParams, IOPreviewsParamsNames(), 0)
      .Bool("StreamHeaders", &TImageIO::StreamHeaders, &TImageIO::SetStreamHeaders, false)
      .Object("PreviewFont", &TImageIO::PreviewFont, &TImageIO::SetPreviewFont)
      .Event("OnIOPreview", &TImageIO::OnIOPreview)
      .Enum("DialogsMeasureUnit", &TImageIO::DialogsMeasureUnit, &TImageIO::SetDialogsMeasureUnit,
            DialogsMeasureUnitNames(), ieduInches)
      .Bool("AutoAdjustDPI", &TImageIO::AutoAdjustDPI, &TImageIO::SetAutoAdjustDPI, false)
      .Bool("FilteredAdjustDPI", &TImageIO::FilteredAdjustDPI, &TImageIO::SetFilteredAdjustDPI, false)
      .Event("OnFinishWork", &TImageIO::OnFinishWork)
      .Event("OnAcquireBitmap", &TImageIO::OnAcquireBitmap)
      .Bool("SimplifiedParamsDialogs", &TImageIO::SimplifiedParamsDialogs, &TImageIO::SetSimplifiedParamsDialogs,
            true)
      .Event("OnDoPreviews", &TImageIO::OnDoPreviews)
      .Bool("NativePixelFormat", &TImageIO::GetNativePixelFormat, &TImageIO::SetNativePixelFormat, false);
}

}  // namespace imaging
