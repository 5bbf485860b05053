// A change of a bitmap made of several steps, signalled as one.
#pragma once

#include "bitmap/engine/bitmap32.h"

namespace app {

// Makes `change` to the bitmap one change, as a copy signals: its watchers hear of it once,
// and hear of it too when the change fails halfway.
template <class TChange>
void AsOneChange(bitmap::TBitmap32* bitmap, TChange&& change) {
  bitmap->BeginUpdate();
  try {
    change();
  } catch (...) {
    bitmap->EndUpdate();
    bitmap->Changed();
    throw;
  }
  bitmap->EndUpdate();
  bitmap->Changed();
}

}  // namespace app
