// A navigator's paint held while its view changes the zoom. A handler run meanwhile may free
// the view, the navigator or both: the navigator left gets its paint back, and a freed one is
// not touched.
#pragma once

#include <memory>

#include "imaging/view/image_view.h"

namespace imaging {

class TNavigatorPaintHold {
 public:
  explicit TNavigatorPaintHold(TImageView* navigator)
      : navigator_(navigator), alive_(navigator ? navigator->AliveFlag() : nullptr) {
    if (navigator_) navigator_->LockPaint();
  }
  TNavigatorPaintHold(const TNavigatorPaintHold&) = delete;
  TNavigatorPaintHold& operator=(const TNavigatorPaintHold&) = delete;

  // The navigator held, while it exists and holds its paint.
  TImageView* Navigator() const { return navigator_ && *alive_ ? navigator_ : nullptr; }
  // Gives the paint back, once; returns the navigator it gave it to, if any.
  TImageView* Release() {
    TImageView* navigator = Navigator();
    if (navigator) navigator->UnlockPaintNoUpdate();
    navigator_ = nullptr;
    return navigator;
  }

 private:
  TImageView* navigator_;
  std::shared_ptr<const bool> alive_;
};

}  // namespace imaging
