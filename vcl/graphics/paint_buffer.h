// A memory context to paint a window's picture into before it is shown at once. Its pixels are
// a 32-bit DIB section whatever the screen's depth: painted into a bitmap of the screen's own
// depth (16 bits on remote desktops), gradients and blends come out dithered or rounded
// otherwise than the same paint through the 32-bit bitmaps the controls keep, and a window
// painted one way then the other changed on screen without anything having changed.
#pragma once

#include <cstdint>

#include "vcl/runtime/win.h"

namespace vcl {

class TPaintBuffer {
 public:
  // Width and height below 1 are taken as 1. Its pixels start cleared (black).
  TPaintBuffer(int width, int height);
  ~TPaintBuffer();
  TPaintBuffer(const TPaintBuffer&) = delete;
  TPaintBuffer& operator=(const TPaintBuffer&) = delete;

  // The context to paint into; 0 when the platform gave no memory for the buffer.
  HDC DC() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP section_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint8_t* bits_ = nullptr;
  int width_, height_;
};

}  // namespace vcl
