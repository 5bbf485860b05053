// Services beside the geometry: the I/O and processing objects made on demand, the event forwarding to it,
// keeping the image inside a platform bitmap or not, showing a bitmap owned elsewhere, and the
// navigator link.
#include <algorithm>
#include <cmath>

#include "imaging/base/number_helpers.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/proc/image_proc.h"
#include "imaging/view/image_view.h"
#include "imaging/view/view_params.h"
#include "vcl/graphics/bitmap.h"

namespace imaging {

TImageIO* TImageView::GetIO() {
  if (!io_) {
    io_ = new TImageIO(this);
    io_->FreeNotification(this);
    io_->SetAttachedImage(this);
    io_->OnProgress = [this](vcl::TObject* sender, int32_t per) {
      vcl::FireEvent(OnProgress, sender, per);
    };
    io_->OnFinishWork = [this](vcl::TObject* sender) {
      vcl::FireEvent(OnFinishWork, sender);
    };
  }
  return io_;
}

TImageProc* TImageView::GetProc() {
  if (!proc_) {
    proc_ = new TImageProc(this);
    proc_->FreeNotification(this);
    proc_->SetAttachedImage(this);
    // Forwarders, so that handlers set on the view later reach the processing object too.
    proc_->OnProgress = [this](vcl::TObject* sender, int32_t per) {
      vcl::FireEvent(OnProgress, sender, per);
    };
    proc_->OnFinishWork = [this](vcl::TObject* sender) {
      vcl::FireEvent(OnFinishWork, sender);
    };
    proc_->OnSaveUndo = [this](vcl::TObject* sender, TIEUndoSource source) {
      vcl::FireEvent(OnSaveUndo, sender, source);
    };
  }
  return proc_;
}

void TImageView::SetLegacyBitmap(bool value) {
  if (value == legacyBitmap_) return;
  TIELayer* layer = layers_[layersCurrent_].get();
  if (!value) {
    // The pixels leave the view's platform bitmap for a store of their own.
    auto* own = new TIEBitmap();
    own->SetLocation(ieFile);
    own->Assign(ieBitmap_);
    layer->SetBitmap(own, true);
    ieBitmap_ = own;
    vclBitmap_ = nullptr;
  } else {
    ieBitmap_->SetLocation(ieTBitmap);
    vclBitmap_ = ieBitmap_->VclBitmap();
  }
  legacyBitmap_ = value;
  // The navigator's update, run by the notice, may free this view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  NotifyBitmapChange();
  if (*alive) Update();
}

// The notice runs the navigator's update, whose handlers may free this view: no update then.
void TImageView::AttachExternalBitmap(TIEBitmap* bitmap) {
  if (layersCurrent_ < 0) return;
  const std::shared_ptr<const bool> alive = AliveFlag();
  TIELayer* layer = layers_[layersCurrent_].get();
  if (!bitmap) {
    // The layer gets a bitmap of its own at once, so that nothing here can free the bitmap it
    // was showing (a target view's, for a navigator).
    auto* own = new TIEBitmap();
    vcl::TBitmap* platform = nullptr;
    if (legacyBitmap_) {
      platform = new vcl::TBitmap();
      platform->SetPixelFormat(vcl::pf24bit);
      own->AttachVclBitmap(platform, false);
    }
    layer->SetBitmap(own, true);
    ieBitmap_ = own;
    vclBitmap_ = platform;
    // The I/O and processing objects (and a navigator) follow at once: the bitmap let go of
    // may be freed by its owner right after this.
    NotifyBitmapChange();
    if (*alive) Update();
    return;
  }
  layer->SetBitmap(bitmap, false);
  ieBitmap_ = bitmap;
  vclBitmap_ = bitmap->VclBitmapExternal() ? bitmap->VclBitmap() : nullptr;
  NotifyBitmapChange();
  if (*alive) Update();
}

vcl::TBitmap* TImageView::GetBackBuffer() {
  // Whoever takes the buffer may keep drawing from it: it stays the one buffer from now on.
  backBufferLent_ = true;
  spareBackBuffer_.reset();
  return backBuffer_ ? backBuffer_->GetVclBitmap() : nullptr;
}

void TImageView::SetInteractionHint(const std::string& text, int32_t x, int32_t y, const std::string& templ) {
  hintText_ = text;
  hintX_ = x;
  hintY_ = y;
  hintTemplate_ = templ;
}

// ---- the navigator ----

void TImageView::DetachNavigator() {
  if (!navigator_) return;
  TImageView* navigator = navigator_;
  navigator_ = nullptr;
  RemoveBitmapChangeHandler(navigatorHandle_);
  navigatorHandle_ = 0;
  navigator->OnSelectionChanging = nullptr;
  if (linkOptions_ & ienoMouseWheelZoom) navigator->OnMouseWheel = nullptr;
  linkOptions_ = 0;
  navigator->RemoveFreeNotification(this);
  navigator->isNavigator_ = false;
  navigator->navigatorOptions_ = 0;
  // The last step: the navigator's update runs its handlers, which may free it or this view.
  navigator->AttachExternalBitmap(nullptr);
}

// The navigator's set-up updates it, and its handlers run meanwhile may free it or this view:
// it is linked (and watched) first, so that one freed is forgotten, and the set-up goes no
// further than what is left.
void TImageView::SetNavigator(TImageView* navigator, uint8_t options) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (!navigator || navigator == this) {
    DetachNavigator();
    return;
  }
  // Unlinking the navigator before updates it, whose handlers may free it: the one given
  // here, when it is linked again.
  const std::shared_ptr<const bool> navigatorAlive = navigator->AliveFlag();
  DetachNavigator();
  if (!*alive || !*navigatorAlive) return;
  navigator_ = navigator;
  linkOptions_ = options;
  navigator->FreeNotification(this);
  const auto linked = [&] { return *alive && navigator_ == navigator; };
  navigator->isNavigator_ = true;
  // The navigator paints by its own options (the shading); the target keeps them to undo the link.
  navigator->navigatorOptions_ = options;
  navigator->SetEnableAlphaChannel(enableAlphaChannel_);
  if (!linked()) return;
  navigator->SetAutoFit(true);
  if (!linked()) return;
  navigator->SetMouseInteract(miSelect);
  if (!linked()) return;
  navigator->SetSelectionBase(iesbBitmap);
  navigator->SetSelectionOptions(iesoMoveable | iesoCanScroll);
  if (!linked()) return;
  navigator->AttachExternalBitmap(ieBitmap_);
  if (!linked()) return;
  // The navigator shows this view's current bitmap: whenever that changes (another layer made
  // current, layers removed, cleared or loaded) it is attached again, never left dangling.
  navigatorHandle_ = AddBitmapChangeHandler([this](bool destroying) {
    if (!destroying) NavigatorBitmapChanged();
  });
  navigator->OnSelectionChanging = [this](vcl::TObject* sender) { NavigatorSelectionChanging(sender); };
  if (options & ienoMouseWheelZoom)
    navigator->OnMouseWheel = [this](vcl::TObject* sender, vcl::TShiftState shift, int delta, vcl::TPoint pos,
                                     bool& handled) { NavigatorMouseWheel(sender, shift, delta, pos, handled); };
  navigator->Update();
  if (linked()) SyncNavigator();
}

// This view's paint runs its handlers, and the navigator's selection its own: either may free
// the navigator (Notification forgets it) or this view. The step goes no further than what is
// left.
bool TImageView::SyncNavigator() {
  if (!navigator_ || navigatorSync_ || paintLock_ > 0) return true;
  const std::shared_ptr<const bool> alive = AliveFlag();
  navigatorSync_ = true;
  try {
    if (PaintNow() && navigator_) {
      const int32_t x1 = ClientToBitmapX(offsetX_), y1 = ClientToBitmapY(offsetY_);
      const int32_t x2 = ClientToBitmapX(offsetX_ + extentX_), y2 = ClientToBitmapY(offsetY_ + extentY_);
      navigator_->SetFixedSelectionSize(x2 - x1, y2 - y1);
      navigator_->SetFixedSelectionRatio(0);
      navigator_->Select(x1, y1, x2, y2, 0);
    }
  } catch (...) {
    if (*alive) navigatorSync_ = false;
    throw;
  }
  if (!*alive) return false;
  navigatorSync_ = false;
  return true;
}

void TImageView::NavigatorSelectionChanging(vcl::TObject*) {
  if (!navigator_ || navigatorSync_ || !navigator_->Selected()) return;
  navigatorSync_ = true;
  auto origin = [](int32_t bitmap, double zoom) { return RoundCoordinate(bitmap * zoom / 100); };
  // The move's changing event may free this view.
  const std::shared_ptr<const bool> alive = AliveFlag();
  try {
    SetViewXY(origin(navigator_->GetSelX1(), zoomX_), origin(navigator_->GetSelY1(), zoomY_));
  } catch (...) {
    if (*alive) navigatorSync_ = false;
    throw;
  }
  if (*alive) navigatorSync_ = false;
}

void TImageView::NavigatorMouseWheel(vcl::TObject*, vcl::TShiftState, int wheelDelta, vcl::TPoint mousePos,
                                     bool& handled) {
  // A turn of no notches has no direction: it zooms neither way.
  if (!navigator_ || wheelDelta == 0) return;
  // The wheel settings are the navigator's, which the zoom's handlers may free: read first.
  const TIEMouseWheelParams* params = navigator_->MouseWheelParams();
  const bool atCursor = params->ZoomAtCursor();
  int32_t d = wheelDelta <= 0 ? 1 : -1;
  if (params->InvertWheel()) d = -d;
  const double step = params->StepValue();
  double z = zoomX_;
  if (params->StepKind() == iemwAbsolute)
    z = zoomX_ + d * step;
  else if (params->StepKind() == iemwPercentage)
    z = zoomX_ + d * std::max(RoundCoordinate(step * zoomX_ / 100), 1);
  // A handler that freed this view ends the turn; the navigator's own wheel handling stays off.
  const bool freed = z > zoomX_ ? !FireZoomIn(z) : (z < zoomX_ && !FireZoomOut(z));
  if (freed) {
    handled = true;
    return;
  }
  if (atCursor)
    ZoomAt(mousePos.x, mousePos.y, z, false);
  else
    SetZoom(z);
  handled = true;
}

void TImageView::NavigatorBitmapChanged() {
  if (navigator_ && navigator_->GetIEBitmap() != ieBitmap_) navigator_->AttachExternalBitmap(ieBitmap_);
}

}  // namespace imaging
