#include "vcl/graphics/paint_buffer.h"

#include <algorithm>

#include "vcl/graphics/kept_dib_sections.h"

namespace vcl {

namespace {

// Top-down rows: the shape the bitmap engine's surfaces keep too, so each reuses the other's.
TDibShape PaintBufferShape(int width, int height) { return TDibShape{width, height, 32, true}; }

}  // namespace

TPaintBuffer::TPaintBuffer(int width, int height) : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  section_ = TakeKeptDibSection(PaintBufferShape(width_, height_), bits_, false);
  if (!section_) section_ = NewDibSection(PaintBufferShape(width_, height_), bits_);
  if (!section_) return;
  dc_ = CreateCompatibleDC(nullptr);
  if (dc_) previous_ = SelectObject(dc_, section_);
}

TPaintBuffer::~TPaintBuffer() {
  if (dc_) {
    SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  if (section_) KeepDibSection(section_, bits_, PaintBufferShape(width_, height_));
}

}  // namespace vcl
