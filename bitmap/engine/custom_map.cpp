#include "bitmap/engine/custom_map.h"

#include <algorithm>

#include "vcl/runtime/exceptions.h"

namespace bitmap {

void TThreadPersistent::EndUpdate() {
  vcl::Assert(updateCount_ > 0, "Unpaired TThreadPersistent.EndUpdate");
  --updateCount_;
}

void TThreadPersistent::Changed() {
  ++changeStamp_;
  // The handler may free the object: the callers find that out.
  if (updateCount_ != 0) return;
  vcl::FireEvent(OnChange, this);
}

bool TCustomMap::SetSize(int32_t newWidth, int32_t newHeight) {
  if (newWidth < 0) newWidth = 0;
  if (newHeight < 0) newHeight = 0;
  if (newWidth == width_ && newHeight == height_) return false;
  // The storage tells of its new handle, then the change and the resize are signalled: each
  // handler may free the map.
  const std::shared_ptr<const bool> alive = AliveFlag();
  ResizeStorage(width_, height_, newWidth, newHeight);
  if (!*alive) return true;
  Changed();
  if (!*alive) return true;
  NotifyResized();
  return true;
}

bool TCustomMap::SetSizeAndSurvive(int32_t newWidth, int32_t newHeight) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  SetSize(newWidth, newHeight);
  // A handler of the resize may also have sized the map again: the caller would go on writing
  // at the size it asked for, past the storage the handler left.
  return *alive && width_ == std::max(newWidth, 0) && height_ == std::max(newHeight, 0);
}

void TCustomMap::ResizeStorage(int32_t& width, int32_t& height, int32_t newWidth,
                               int32_t newHeight) {
  width = newWidth;
  height = newHeight;
}

void TCustomMap::NotifyResized() {
  // The handler may free the map (with the control that owns it): the callers find that out.
  vcl::FireEvent(OnResize, this);
}

}  // namespace bitmap
