#include "skin/engine/graphics/tiled_blits.h"

#include <algorithm>
#include <cstring>

#include "skin/engine/paint/tile_grid.h"
#include "vcl/runtime/win.h"

namespace skin {

namespace {

// The block's width or height: the piece repeated up to kTileBlockSide, no longer than the
// span needs; a piece already as large is laid as it is.
int32_t BlockSide(int32_t piece, int64_t span) {
  if (piece >= kTileBlockSide) return piece;
  const int64_t side = std::min<int64_t>(kTileBlockSide, span);
  return int32_t(std::max<int64_t>(piece, (side + piece - 1) / piece * piece));
}

// A memory bitmap of the source's depth (24 or 32 bits), so that laying the piece into it and
// the block onto the target changes no pixel that one direct transfer would keep.
class TTileBlock {
 public:
  TTileBlock(HDC source, int32_t width, int32_t height) {
    DIBSECTION section{};
    const HGDIOBJ bitmap = GetCurrentObject(source, OBJ_BITMAP);
    const int depth = bitmap && GetObjectW(bitmap, sizeof section, &section) && section.dsBm.bmBitsPixel == 24 ? 24 : 32;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as the component library's bitmaps are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(depth);
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(source);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    if (bitmap_) old_ = SelectObject(dc_, bitmap_);
    width_ = width, height_ = height, pixelBytes_ = depth / 8;
    stride_ = (size_t(width) * pixelBytes_ + 3) / 4 * 4;
  }
  ~TTileBlock() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  TTileBlock(const TTileBlock&) = delete;
  TTileBlock& operator=(const TTileBlock&) = delete;

  bool Ready() const { return dc_ && bitmap_ && bits_; }
  HDC Dc() const { return dc_; }

  // Lays the w x h piece at (sx, sy) of the source at the block's corner and repeats it over
  // the block in memory: copies of what is already there, each twice as long as the last, the
  // work of filling the block once (a transfer within one bitmap copies it whole each time).
  void Fill(HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
    BitBlt(dc_, 0, 0, w, h, source, sx, sy, SRCCOPY);
    GdiFlush();
    const size_t rowBytes = size_t(width_) * pixelBytes_, pieceBytes = size_t(w) * pixelBytes_;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = Row(y);
      for (size_t done = pieceBytes; done < rowBytes; done *= 2) std::memcpy(row + done, row, std::min(done, rowBytes - done));
    }
    for (int32_t y = h; y < height_; ++y) std::memcpy(Row(y), Row(y - h), rowBytes);
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint8_t* Row(int32_t y) const { return bits_ + size_t(height_ - 1 - y) * stride_; }

  uint8_t* bits_ = nullptr;  // bottom-up rows
  int32_t width_ = 0, height_ = 0, pixelBytes_ = 4;
  size_t stride_ = 0;
};

void LayTiles(HDC target, const TTileSpan& span, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  for (int64_t y = span.top; y < span.bottom; y += h)
    for (int64_t x = span.left; x < span.right; x += w)
      BitBlt(target, int32_t(x), int32_t(y), int32_t(std::min<int64_t>(w, span.right - x)),
             int32_t(std::min<int64_t>(h, span.bottom - y)), source, sx, sy, SRCCOPY);
}

}  // namespace

void TileBlt(HDC target, const vcl::TRect& area, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  const TTileSpan span = VisibleTiles(area, DrawableBox(target), w, h);
  if (span.Empty()) return;
  const int32_t blockWidth = BlockSide(w, span.right - span.left);
  const int32_t blockHeight = BlockSide(h, span.bottom - span.top);
  if (blockWidth == w && blockHeight == h) return LayTiles(target, span, source, sx, sy, w, h);
  TTileBlock block(source, blockWidth, blockHeight);
  if (!block.Ready()) return LayTiles(target, span, source, sx, sy, w, h);
  block.Fill(source, sx, sy, w, h);
  LayTiles(target, span, block.Dc(), 0, 0, blockWidth, blockHeight);
}

}  // namespace skin
