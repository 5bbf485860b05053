#include "skin/engine/graphics/tiled_blits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "skin/engine/paint/tile_grid.h"
#include "vcl/runtime/win.h"

namespace skin {

namespace {

// The block's width or height: the piece repeated up to `wanted`, no longer than the span
// needs; a piece already as large as kTileBlockSide is laid as it is.
int32_t BlockSide(int32_t piece, int64_t span, int64_t wanted) {
  if (piece >= kTileBlockSide) return piece;
  const int64_t side = std::min<int64_t>(wanted, span);
  return int32_t(std::max<int64_t>(piece, (side + piece - 1) / piece * piece));
}

// The rows of the 24- or 32-bit DIB section selected into a DC, read in place.
struct TSelectedDib {
  const uint8_t* bits = nullptr;
  int width = 0, height = 0, bytes = 0;
  size_t stride = 0;
  bool bottomUp = true;

  const uint8_t* Row(int y) const { return bits + size_t(bottomUp ? height - 1 - y : y) * stride; }
};

bool SelectedDib(HDC dc, TSelectedDib& dib) {
  DIBSECTION section{};
  const HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return false;
  if (section.dsBmih.biCompression != BI_RGB || (section.dsBm.bmBitsPixel != 24 && section.dsBm.bmBitsPixel != 32))
    return false;
  dib.bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
  dib.width = section.dsBm.bmWidth;
  dib.height = section.dsBm.bmHeight;
  dib.bytes = section.dsBm.bmBitsPixel / 8;
  dib.stride = size_t(section.dsBm.bmWidthBytes);
  dib.bottomUp = section.dsBmih.biHeight > 0;
  return true;
}

// Copies of the piece side by side and one below another, in memory of the source's format:
// filling it is the work of writing it once, and laying it needs no bitmap object (making and
// freeing one cost more than the whole paint).
class TTileBlock {
 public:
  TTileBlock(const TSelectedDib& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t width, int32_t height)
      : width_(width), height_(height), stride_((size_t(width) * source.bytes + 3) / 4 * 4) {
    info_.bmiHeader.biSize = sizeof info_.bmiHeader;
    info_.bmiHeader.biWidth = width;
    info_.bmiHeader.biHeight = -height;  // top-down: row 0 is the top, as the transfers count it
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = WORD(source.bytes * 8);
    info_.bmiHeader.biCompression = BI_RGB;
    bits_.resize(stride_ * size_t(height));
    const size_t rowBytes = size_t(width) * source.bytes, pieceBytes = size_t(w) * source.bytes;
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = bits_.data() + size_t(y) * stride_;
      std::memcpy(row, source.Row(sy + y) + size_t(sx) * source.bytes, pieceBytes);
      for (size_t done = pieceBytes; done < rowBytes; done *= 2) std::memcpy(row + done, row, std::min(done, rowBytes - done));
    }
    for (int32_t y = h; y < height; ++y)
      std::memcpy(bits_.data() + size_t(y) * stride_, bits_.data() + size_t(y - h) * stride_, rowBytes);
  }

  // The block's top-left w x h at (x, y) of the target.
  void Lay(HDC target, int32_t x, int32_t y, int32_t w, int32_t h) const {
    StretchDIBits(target, x, y, w, h, 0, 0, w, h, bits_.data(), &info_, DIB_RGB_COLORS, SRCCOPY);
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  int32_t width_, height_;
  size_t stride_;
  BITMAPINFO info_{};
  std::vector<uint8_t> bits_;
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
  const int32_t blockWidth = BlockSide(w, span.right - span.left, kTileBlockWidth);
  const int32_t blockHeight = BlockSide(h, span.bottom - span.top, kTileBlockSide);
  TSelectedDib dib;
  // A piece partly outside its source is laid as it is, each transfer clipping it alike.
  if ((blockWidth == w && blockHeight == h) || !SelectedDib(source, dib) || sx < 0 || sy < 0 || sx + w > dib.width ||
      sy + h > dib.height)
    return LayTiles(target, span, source, sx, sy, w, h);
  GdiFlush();  // the source's pixels are read in place
  const TTileBlock block(dib, sx, sy, w, h, blockWidth, blockHeight);
  for (int64_t y = span.top; y < span.bottom; y += block.Height())
    for (int64_t x = span.left; x < span.right; x += block.Width())
      block.Lay(target, int32_t(x), int32_t(y), int32_t(std::min<int64_t>(block.Width(), span.right - x)),
                int32_t(std::min<int64_t>(block.Height(), span.bottom - y)));
}

}  // namespace skin
