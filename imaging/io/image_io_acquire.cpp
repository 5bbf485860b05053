// TImageIO's media-file frames and the hand-over of acquired images.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/io/image_io.h"
#include "imaging/io/media_file.h"
#include "imaging/io/mpeg1_media_file.h"
#include "imaging/io/video_notices.h"
#include "imaging/model/ie_bitmap.h"
#include "vcl/controls/controls.h"

namespace imaging {

int32_t TImageIO::OpenMediaFile(const std::u16string& name) {
  CloseMediaFile();
  SetAborting(true);
  mediaFileFailure_ = "no video playback installed";
  if (!IEMediaFileFactory) return 0;
  std::unique_ptr<TIEMediaFile> playback = IEMediaFileFactory();
  if (!playback) return 0;
  // MPEG-1 files are counted by this system; the others pass through as the platform reads them.
  std::unique_ptr<TIEMediaFile> media = std::make_unique<TMpeg1MediaFile>(std::move(playback));
  if (!media->Open(name)) {
    mediaFileFailure_ = media->FailureReason();
    return 0;
  }
  const int64_t duration = media->MediaDuration();
  const int64_t frameDuration = media->FrameDuration();
  const int64_t averageFrameTime = media->AverageFrameTime();
  // A graph that stopped answering is refused with its reason, whatever it reported before.
  if (!media->FailureReason().empty()) {
    mediaFileFailure_ = media->FailureReason();
    return 0;
  }
  if (duration <= 0 && averageFrameTime <= 0) {
    // The file stays open, as a source that reports no time yet may still give frames.
    mediaFileFailure_ = "no duration";
    mediaFile_ = std::move(media);
    return 0;
  }
  TIEMediaFrames frames = MediaFrames(duration, frameDuration, averageFrameTime);
  if (averageFrameTime > 0 && (frameDuration == duration || frameDuration <= 0)) {
    // The duration of some containers (MPEG streams) is an estimate from the bit rate, or
    // none: the count is settled by where the last frame of the file starts.
    const int64_t tailFrom = frames.Count > 1 ? MediaFrameMiddle(frames, static_cast<int32_t>(frames.Count - 2)) : 0;
    int64_t lastStart = media->LastFrameStart(tailFrom);
    // A duration estimated too long seeks past the end: the whole file is read instead.
    if (lastStart < 0 && tailFrom > 0) lastStart = media->LastFrameStart(0);
    frames.Count = MediaFramesFromTail(frames, lastStart);
    if (!media->FailureReason().empty()) {
      mediaFileFailure_ = media->FailureReason();
      return 0;
    }
  }
  mediaFrameCount_ = frames.Count;
  mediaFrameStep_ = frames.Step;
  mediaFrameDelay_ = frames.Count > 0 ? frames.Step / 10000.0 : 0;
  mediaFile_ = std::move(media);
  if (frames.Count <= 0) {
    mediaFileFailure_ = "no frames";
    return 0;
  }
  mediaFileFailure_.clear();
  SetAborting(false);
  TIOParamsVals& p = *params_;
  p.MediaFileFrameCount = static_cast<int32_t>(frames.Count);
  p.FileType = 0;
  p.FileName = name;
  int32_t width = 0, height = 0;
  mediaFile_->VideoSize(width, height);
  p.Width = p.StoredWidth = width;
  p.Height = p.StoredHeight = height;
  return static_cast<int32_t>(frames.Count);
}

void TImageIO::CloseMediaFile() {
  if (!mediaFile_) return;
  mediaFile_->Close();
  mediaFile_.reset();
  mediaFrameCount_ = 0;
}

void TImageIO::LoadMediaFrame(int32_t index) {
  // Each read tells its own outcome: a failed one before does not make this one fail.
  SetAborting(true);
  if (!mediaFile_) {
    mediaFileFailure_ = "no media file open";
    return;
  }
  if (!CheckBitmap()) return;
  params_->SetImageIndex(index);
  if (index < 0 || index >= mediaFrameCount_) {
    mediaFileFailure_ = "no frame at this position";
    return;
  }
  TIEMediaFrames frames;
  frames.Count = mediaFrameCount_;
  frames.Step = mediaFrameStep_;
  mediaFile_->Seek(MediaFrameMiddle(frames, index));
  if (!mediaFile_->GrabFrame(ieBitmap_)) {
    mediaFileFailure_ = mediaFile_->FailureReason();
    return;
  }
  mediaFileFailure_.clear();
  SetAborting(false);
  params_->MediaFileFrameDelayTime = static_cast<int32_t>(std::nearbyint(mediaFrameDelay_));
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
