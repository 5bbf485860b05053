#include "bitmap/controls/layers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bitmap/engine/transfer.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/controls/screen.h"

namespace bitmap {

namespace {

// Round half to even, kept inside the integer range so that a far-away float cannot overflow.
int32_t RoundToInt(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= double(std::numeric_limits<int32_t>::min()))) return std::numeric_limits<int32_t>::min();
  if (rounded > double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(rounded);
}

uint8_t ButtonBit(vcl::TMouseButton button) {
  switch (button) {
    case vcl::mbLeft: return 1;
    case vcl::mbRight: return 2;
    case vcl::mbMiddle: return 4;
  }
  return 0;
}

void SetScreenCursor(vcl::TCursor cursor) {
  if (vcl::Screen) vcl::Screen->SetCursor(cursor);
}

}  // namespace

// ---- TLayerCollection ----

TLayerCollection::TLayerCollection(vcl::TPersistent* owner) : owner_(owner) {}

TLayerCollection::~TLayerCollection() {
  life_.Fall();
  updateCount_ = 1;  // nothing is reported while the collection dies
  Clear();
}

TCustomLayer* TLayerCollection::Add(TLayerClass layerClass) { return layerClass->Create(this); }

void TLayerCollection::Clear() {
  // The destructor's own clear runs with the flag down already; any other ends when a layer's
  // destroy handler frees the collection (with the control that owns it).
  const std::shared_ptr<const bool> alive = AliveFlag();
  const bool dying = !*alive;
  if (!BeginUpdate()) return;
  try {
    while (items_.Count() > 0) {
      auto* layer = static_cast<TCustomLayer*>(items_.Last());
      // A layer whose destruction or making is telling of its change is freed or held by
      // whoever runs that: it is only let go of here.
      if (layer->destroying_ || layer == attaching_) {
        items_.Remove(layer);
        layer->collection_ = nullptr;
        continue;
      }
      delete layer;
      if (!dying && !*alive) return;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TLayerCollection::Assign(vcl::TPersistent* source) {
  auto* other = dynamic_cast<TLayerCollection*>(source);
  if (!other) {
    inherited::Assign(source);
    return;
  }
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (!BeginUpdate()) return;
  try {
    while (items_.Count() > 0) {
      delete static_cast<TCustomLayer*>(items_.Last());
      // A layer's destroy handler may free the collection, with the control that owns it.
      if (!*alive) return;
    }
    for (int i = 0; i < other->Count(); ++i) {
      TCustomLayer* original = other->Items(i);
      Add(original->LayerClassType())->Assign(original);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

bool TLayerCollection::BeginUpdate() {
  if (updateCount_ == 0 && OnChanging) {
    const std::shared_ptr<const bool> alive = AliveFlag();
    NotifyChanging();
    if (!*alive) return false;
  }
  ++updateCount_;
  return true;
}

void TLayerCollection::EndUpdate() {
  vcl::Assert(updateCount_ > 0, "Unpaired EndUpdate");
  if (--updateCount_ == 0) NotifyChanged();
}

void TLayerCollection::NotifyChanged() {
  // Inside an update bracket the one notice comes from the last EndUpdate. Here and below the
  // handler may free the collection (with the control that owns it): the callers find that out.
  if (updateCount_ != 0) return;
  vcl::FireEvent(OnChange, this);
}

void TLayerCollection::NotifyChanging() {
  // Inside an update bracket the first BeginUpdate has told of it already.
  if (updateCount_ != 0) return;
  vcl::FireEvent(OnChanging, this);
}

void TLayerCollection::OverlayUpdate() {
  // The handler (the owner's repaint of its overlays) may free the collection with its owner.
  if (updateCount_ != 0) return;
  vcl::FireEvent(OnOverlayUpdate, this);
}

TCustomLayer* TLayerCollection::Items(int index) const {
  return static_cast<TCustomLayer*>(items_.Items(index));
}

void TLayerCollection::AttachLayer(TCustomLayer* layer) {
  if (!BeginUpdate()) return;
  items_.Add(layer);
  layer->collection_ = this;
  const std::shared_ptr<const bool> alive = AliveFlag();
  attaching_ = layer;
  EndUpdate();
  if (*alive) attaching_ = nullptr;
}

void TLayerCollection::DetachLayer(TCustomLayer* layer) {
  if (!BeginUpdate()) return;
  items_.Remove(layer);
  layer->collection_ = nullptr;
  EndUpdate();
}

std::vector<TLayerCollection::TLayerRef> TLayerCollection::Snapshot() {
  std::vector<TLayerRef> layers;
  layers.reserve(static_cast<size_t>(items_.Count()));
  for (int i = 0; i < items_.Count(); ++i) {
    TCustomLayer* layer = Items(i);
    layers.push_back(TLayerRef{layer, layer->AliveFlag()});
  }
  return layers;
}

bool TLayerCollection::Holds(const TLayerRef& ref) const { return *ref.Alive && ref.Layer->Collection() == this; }

TCustomLayer* TLayerCollection::LayerAt(int X, int Y, uint32_t optionMask) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  const std::vector<TLayerRef> layers = Snapshot();
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (!Holds(*it) || (it->Layer->Options() & optionMask) == 0) continue;
    const bool hit = it->Layer->HitTestWithEvent(X, Y);
    if (!*alive) return nullptr;
    if (hit && Holds(*it)) return it->Layer;
  }
  return nullptr;
}

void TLayerCollection::SetCapturingLayer(TCustomLayer* layer) {
  if (layer == capturingLayer_) return;
  if (capturingLayer_) capturingLayer_->pressedButtons_ = 0;
  capturingLayer_ = layer;
}

TCustomLayer* TLayerCollection::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int X,
                                          int Y) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomLayer* target = capturingLayer_ ? capturingLayer_ : LayerAt(X, Y, loMouseEvents);
  if (!*alive) return nullptr;
  if (button == vcl::mbLeft && target != capturingLayer_ &&
      (!target || (target->Options() & loNoCapture) == 0))
    SetCapturingLayer(target);
  if (!capturingLayer_) return target;
  const std::shared_ptr<const bool> targetAlive = target ? target->AliveFlag() : nullptr;
  capturingLayer_->pressedButtons_ |= ButtonBit(button);
  capturingLayer_->MouseDown(button, shift, X, Y);
  // The handler may have freed the layer (its capture went with it) or the collection.
  return target && *targetAlive ? target : nullptr;
}

TCustomLayer* TLayerCollection::MouseMove(vcl::TShiftState shift, int X, int Y) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomLayer* target = capturingLayer_ ? capturingLayer_ : LayerAt(X, Y, loMouseEvents);
  if (!*alive) return nullptr;
  if (!target) {
    if (auto* control = dynamic_cast<vcl::TControl*>(owner_)) SetScreenCursor(control->Cursor());
    return nullptr;
  }
  const std::shared_ptr<const bool> targetAlive = target->AliveFlag();
  target->MouseMove(shift, X, Y);
  return *targetAlive ? target : nullptr;
}

TCustomLayer* TLayerCollection::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int X,
                                        int Y) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomLayer* target = capturingLayer_ ? capturingLayer_ : LayerAt(X, Y, loMouseEvents);
  if (!*alive) return nullptr;
  if (!target) return nullptr;
  const std::shared_ptr<const bool> targetAlive = target->AliveFlag();
  target->pressedButtons_ &= uint8_t(~ButtonBit(button));
  target->MouseUp(button, shift, X, Y);
  if (!*alive) return nullptr;
  // A freed layer let go of the capture as it left.
  if (capturingLayer_ && (capturingLayer_->pressedButtons_ & 7) == 0) SetCapturingLayer(nullptr);
  return *targetAlive ? target : nullptr;
}

// ---- TCustomLayer ----

TLayerClass TCustomLayer::LayerClass() {
  static const TLayerClassInfo info(StaticClass(), [](TLayerCollection* c) -> TCustomLayer* {
    return new TCustomLayer(c);
  });
  return &info;
}

TCustomLayer::TCustomLayer(TLayerCollection* collection) {
  SetCollection(collection);
  options_ = loVisible;
}

TCustomLayer::~TCustomLayer() {
  life_.Fall();
  NotifyDestroying();
  if (notifyList_) {
    // A layer told here may take itself off the list, or drop the whole list.
    for (int i = notifyList_->Count() - 1; notifyList_ && i >= 0; --i)
      if (i < notifyList_->Count()) static_cast<TCustomLayer*>(notifyList_->Items(i))->Notification(this);
    delete notifyList_;
    notifyList_ = nullptr;
  }
  try {
    SetCollection(nullptr);
  } catch (...) {
    // An owner's change handler failed while the layer left; the layer is gone either way.
  }
}

void TCustomLayer::NotifyDestroying() {
  if (destroying_) return;
  destroying_ = true;
  if (OnDestroy) {
    try {
      vcl::FireEvent(OnDestroy, this);
    } catch (...) {
      // A destructor must not fail; the layer is freed whatever the handler did.
    }
  }
}

void TCustomLayer::SetCollection(TLayerCollection* value) {
  if (value == collection_) return;
  if (collection_) {
    if (collection_->CapturingLayer() == this) collection_->SetCapturingLayer(nullptr);
    // The collection's handlers may free this layer (with the collection): the move ends there.
    const std::shared_ptr<const bool> alive = AliveFlag();
    collection_->DetachLayer(this);
    if (!*alive) return;
  }
  if (value) value->AttachLayer(this);
}

int TCustomLayer::Index() const { return collection_ ? collection_->items_.IndexOf(const_cast<TCustomLayer*>(this)) : -1; }

void TCustomLayer::SetIndex(int value) {
  if (!collection_) return;
  const int current = Index();
  if (value == current) return;
  value = std::clamp(value, 0, collection_->Count() - 1);
  if (value == current) return;
  if (IsVisible()) {
    // The handler told of the coming move may free the collection, and this layer with it, or
    // this layer alone: the move is not made, and a bracket still open is closed.
    TLayerCollection* collection = collection_;
    const std::shared_ptr<const bool> alive = AliveFlag();
    if (!collection->BeginUpdate()) return;
    if (*alive) collection->items_.Move(current, value);
    collection->EndUpdate();
  } else {
    collection_->items_.Move(current, value);
  }
}

void TCustomLayer::SetOptions(uint32_t value) {
  if (value == options_) return;
  const bool wasVisible = IsVisible();
  if (!LayerChanging()) return;
  options_ = value;
  // A layer that was just hidden must still be taken off the screen.
  if (wasVisible && !IsVisible() && collection_ && (options_ & loSilent) == 0)
    collection_->NotifyChanged();
  else
    LayerChanged();
}

void TCustomLayer::AddNotification(TCustomLayer* layer) {
  if (!notifyList_) notifyList_ = new vcl::TList;
  if (notifyList_->IndexOf(layer) < 0) notifyList_->Add(layer);
}

void TCustomLayer::RemoveNotification(TCustomLayer* layer) {
  if (notifyList_) notifyList_->Remove(layer);
}

bool TCustomLayer::HitTestWithEvent(int X, int Y) {
  bool passed = HitTest(X, Y);
  // Here and below the handler may free the layer: the callers find that out.
  vcl::FireEvent(OnHitTest, this, X, Y, passed);
  return passed;
}

void TCustomLayer::PaintWithEvent(TBitmap32* buffer) {
  // A bitmap layer's combiner may free the layer (clear the layers, free the control): its
  // paint event then has no sender.
  const std::shared_ptr<const bool> alive = AliveFlag();
  Paint(buffer);
  if (*alive) vcl::FireEvent(OnPaint, this, buffer);
}

bool TCustomLayer::LayerChanging() {
  if (!IsVisible() || !collection_ || (options_ & loSilent) != 0 || !collection_->OnChanging) return true;
  const std::shared_ptr<const bool> alive = AliveFlag();
  collection_->NotifyChanging();
  return *alive;
}

void TCustomLayer::LayerChanged() {
  if (!collection_ || (options_ & loSilent) != 0) return;
  if (IsVisible())
    collection_->NotifyChanged();
  else if ((options_ & loCanvasOverlay) != 0)
    collection_->OverlayUpdate();
}

void TCustomLayer::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int X, int Y) {
  vcl::FireEvent(OnMouseDown, this, button, shift, X, Y);
}

void TCustomLayer::MouseMove(vcl::TShiftState shift, int X, int Y) {
  SetScreenCursor(cursor_);
  vcl::FireEvent(OnMouseMove, this, shift, X, Y);
}

void TCustomLayer::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int X, int Y) {
  SetScreenCursor(vcl::crDefault);
  vcl::FireEvent(OnMouseUp, this, button, shift, X, Y);
}

// ---- TPositionedLayer ----

TPositionedLayer::TPositionedLayer(TLayerCollection* collection) : TCustomLayer(collection) {
  SetDefaultOptions(loVisible | loMouseEvents);
}

TPositionedLayer::~TPositionedLayer() { NotifyDestroying(); }

void TPositionedLayer::SetLocation(const TFloatRect& value) {
  if (!LayerChanging()) return;
  StoreLocation(value);
  LayerChanged();
}

void TPositionedLayer::SetScaled(bool value) {
  if (value == scaled_) return;
  if (!LayerChanging()) return;
  scaled_ = value;
  LayerChanged();
}

TFloatRect TPositionedLayer::ScreenLocation() const {
  const TViewTransform* transform = Collection() ? Collection()->ViewTransform() : nullptr;
  if (!scaled_ || !transform) return location_;
  auto mapX = [&](float x) { return float(double(transform->ScaleX) * x / 65536.0 + transform->OffsetX); };
  auto mapY = [&](float y) { return float(double(transform->ScaleY) * y / 65536.0 + transform->OffsetY); };
  return TFloatRect{mapX(location_.Left), mapY(location_.Top), mapX(location_.Right),
                    mapY(location_.Bottom)};
}

bool TPositionedLayer::HitTest(int X, int Y) {
  const TFloatRect r = ScreenLocation();
  return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom;
}

// ---- TBitmapLayer ----

TBitmapLayer::TBitmapLayer(TLayerCollection* collection)
    : TPositionedLayer(collection), bitmap_(std::make_unique<TBitmap32>()) {
  bitmap_->OnChange = [this](vcl::TObject* sender) { BitmapChangedHandler(sender); };
}

TBitmapLayer::~TBitmapLayer() {
  NotifyDestroying();
  bitmap_->OnChange = nullptr;
  bitmap_.reset();
}

void TBitmapLayer::SetCropToBitmap(bool value) {
  if (value == cropToBitmap_) return;
  if (!LayerChanging()) return;
  cropToBitmap_ = value;
  LayerChanged();
}

bool TBitmapLayer::HitTest(int X, int Y) {
  const bool inside = TPositionedLayer::HitTest(X, Y);
  if (!inside || !hitByAlpha_) return inside;
  const TFloatRect r = ScreenLocation();
  const int32_t w = RoundToInt(double(r.Right) - r.Left), h = RoundToInt(double(r.Bottom) - r.Top);
  if (w < 1 || h < 1) return false;
  const int32_t bx = RoundToInt((X - double(r.Left)) * bitmap_->Width() / w);
  const int32_t by = RoundToInt((Y - double(r.Top)) * bitmap_->Height() / h);
  return AlphaOf(bitmap_->GetPixelSafe(bx, by)) != 0;
}

void TBitmapLayer::Paint(TBitmap32* buffer) {
  if (bitmap_->IsEmpty() || !buffer || buffer->IsEmpty()) return;
  const TFloatRect location = ScreenLocation();
  const TRect dstRect{RoundToInt(location.Left), RoundToInt(location.Top), RoundToInt(location.Right),
                      RoundToInt(location.Bottom)};
  TRect clip = buffer->BoundsRect();
  auto* owner = Collection() ? dynamic_cast<ILayerOwner*>(Collection()->GetOwner()) : nullptr;
  if (cropToBitmap_ && owner && !owner->PaintToActive()) {
    if (int64_t(dstRect.Right) - dstRect.Left < 1 || int64_t(dstRect.Bottom) - dstRect.Top < 1) return;
    IntersectRects(clip, clip, owner->GetBitmapRect());
  }
  GdiFlush();  // platform drawing into the layer's bitmap must have reached its pixels
  TransferRect(buffer, dstRect, clip, bitmap_.get(), bitmap_->BoundsRect(), bitmap_->StretchFilter(),
               bitmap_->DrawMode(), bitmap_->OnPixelCombine);
}

}  // namespace bitmap
