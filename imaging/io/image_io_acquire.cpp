// TImageIO's media-file frames and the hand-over of acquired images.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/io/image_io.h"
#include "imaging/io/media_frame_reader.h"
#include "imaging/io/video_notices.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/controls/controls.h"

namespace imaging {

int32_t TImageIO::OpenMediaFile(const std::u16string& name) {
  CloseMediaFile();
  SetAborting(true);
  if (!mediaFrames_) mediaFrames_ = std::make_unique<TMediaFrameReader>();
  const int64_t count = mediaFrames_->Open(name);
  if (count <= 0) return 0;
  SetAborting(false);
  TIOParamsVals& p = *params_;
  p.MediaFileFrameCount = static_cast<int32_t>(count);
  p.FileType = 0;
  p.FileName = name;
  int32_t width = 0, height = 0;
  mediaFrames_->VideoSize(width, height);
  p.Width = p.StoredWidth = width;
  p.Height = p.StoredHeight = height;
  return static_cast<int32_t>(count);
}

void TImageIO::CloseMediaFile() {
  if (mediaFrames_) mediaFrames_->Close();
}

bool TImageIO::IsMediaFileOpen() const { return mediaFrames_ && mediaFrames_->IsOpen(); }

const std::string& TImageIO::MediaFileFailure() const {
  static const std::string none;
  return mediaFrames_ ? mediaFrames_->Failure() : none;
}

void TImageIO::LoadMediaFrame(int32_t index) {
  // Each read tells its own outcome: a failed one before does not make this one fail.
  SetAborting(true);
  if (!mediaFrames_) mediaFrames_ = std::make_unique<TMediaFrameReader>();
  if (!mediaFrames_->IsOpen()) {
    mediaFrames_->Read(index, nullptr);
    return;
  }
  if (!CheckBitmap()) return;
  params_->SetImageIndex(index);
  if (!mediaFrames_->Read(index, ieBitmap_)) return;
  SetAborting(false);
  params_->MediaFileFrameDelayTime = static_cast<int32_t>(std::nearbyint(mediaFrames_->FrameDelay(index)));
  UpdateAttached();
}

void TImageIO::DoAcquireBitmap(TIEBitmap* bitmap, TIOParamsVals*& params) {
  if (!bitmap || !CheckBitmap()) return;
  bool handled = false;
  // The handler may free this object (closing its form): the image then goes nowhere, and the
  // source is given no parameters to read. A handler that changed the picture the image goes
  // into keeps its change: the image would land over it, or in another layer.
  const std::shared_ptr<TUIRelay> relay = relay_;
  TIEBitmap* target = ieBitmap_;
  const uint64_t storage = target->StorageChanges();
  DoAcquireBitmapEvent(bitmap, handled);
  if (handled || !relay->io.load()) return;
  // The target is read only while this object still holds it: a removed layer took it along.
  if (ieBitmap_ != target || target->StorageChanges() != storage) return;
  params = params_.get();
  ieBitmap_->Assign(bitmap);
  ++acquisitionCount_;
  if (autoAdjustDPI_) AdjustDPI();
  UpdateAttached();
}

vcl::TObject* TImageIO::GetWia() {
  if (!wia_ && IEAcquisitionFactories.Wia) wia_ = IEAcquisitionFactories.Wia(*this);
  return wia_.get();
}

// An object freed by the handler aborts the acquisition it was reporting.
bool TImageIO::WiaProgress(int32_t per) {
  const std::shared_ptr<TUIRelay> relay = relay_;
  DoProgress(this, per);
  return relay->io.load() && !Aborting();
}

namespace {
constexpr UINT kNewFrameMessage = IEM_DSHOW_NEWFRAME, kGraphEventMessage = IEM_DSHOW_EVENT;
}

vcl::TObject* TImageIO::GetDirectShow() {
  if (!directShow_ && IEAcquisitionFactories.DirectShow) {
    directShow_ = IEAcquisitionFactories.DirectShow(*this);
    if (directShow_ && attachedImage_ && IEAcquisitionFactories.NotifyDirectShow) {
      directShowWindow_ = attachedImage_->ViewHandle();
      IEAcquisitionFactories.NotifyDirectShow(*directShow_, directShowWindow_, kNewFrameMessage, kGraphEventMessage);
    }
  }
  FollowViewWindow();
  return directShow_.get();
}

void TImageIO::UpdateDirectShowNotifyWindow() {
  if (!directShow_ || !attachedImage_ || !IEAcquisitionFactories.NotifyDirectShow) return;
  RetargetDirectShow(attachedImage_->ViewHandle());
}

void TImageIO::RetargetDirectShow(HWND window) {
  if (!directShow_ || !IEAcquisitionFactories.NotifyDirectShow || window == directShowWindow_) return;
  directShowWindow_ = window;
  IEAcquisitionFactories.NotifyDirectShow(*directShow_, window, kNewFrameMessage, kGraphEventMessage);
}

void TImageIO::FollowViewWindow() {
  auto* control = directShow_ && attachedImage_ ? dynamic_cast<vcl::TControl*>(attachedImage_->ViewComponent()) : nullptr;
  if (!control || (control == linkedView_ && viewWindowLink_.Installed())) return;
  linkedView_ = control;
  viewWindowLink_ = control->WindowProc.Install([this, control](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
    // The window being destroyed takes no more notices; the new one gets them once it exists.
    const bool attached = attachedImage_ && attachedImage_->ViewComponent() == control;
    if (attached && message.Msg == WM_DESTROY) RetargetDirectShow(nullptr);
    next(message);
    if (attached && message.Msg == WM_CREATE) UpdateDirectShowNotifyWindow();
  });
}

}  // namespace imaging
