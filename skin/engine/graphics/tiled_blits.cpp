#include "skin/engine/graphics/tiled_blits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "skin/engine/paint/tile_grid.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/win.h"

namespace skin {

namespace {

// The DIB section selected into a DC, read in place, and what turns its pixels into blue,
// green, red (and a 32-bit source's alpha) as a transfer does: the colour table of 1, 4 and 8
// bits, the bit fields of 16.
class TTileSource {
 public:
  bool Attach(HDC dc) {
    DIBSECTION section{};
    const HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != sizeof section || !section.dsBm.bmBits) return false;
    bitCount_ = section.dsBm.bmBitsPixel;
    const DWORD compression = section.dsBmih.biCompression;
    if (bitCount_ == 16 && compression == BI_BITFIELDS) {
      for (int c = 0; c < 3; ++c) SetField(c, section.dsBitfields[2 - c]);
    } else if (bitCount_ == 16 && compression == BI_RGB) {
      SetField(0, 0x001F), SetField(1, 0x03E0), SetField(2, 0x7C00);
    } else if (compression != BI_RGB || (bitCount_ != 1 && bitCount_ != 4 && bitCount_ != 8 && bitCount_ != 24 &&
                                         bitCount_ != 32)) {
      return false;
    }
    if (bitCount_ <= 8) {
      // Indexes past the table's entries read as black.
      std::memset(colours_, 0, sizeof colours_);
      GetDIBColorTable(dc, 0, 1u << bitCount_, colours_);
    }
    bits_ = static_cast<const uint8_t*>(section.dsBm.bmBits);
    width_ = section.dsBm.bmWidth;
    height_ = section.dsBm.bmHeight;
    stride_ = size_t(section.dsBm.bmWidthBytes);
    bottomUp_ = section.dsBmih.biHeight > 0;
    return width_ > 0 && height_ > 0;
  }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Bytes of a pixel in the block: a 32-bit source keeps its alpha, the others are made 24-bit.
  int BlockBytes() const { return bitCount_ == 32 ? 4 : 3; }

  // `count` pixels of row y from column x (all inside the source) into `out`, in the block's format.
  void Read(int32_t y, int32_t x, int32_t count, uint8_t* out) const {
    const uint8_t* row = bits_ + size_t(bottomUp_ ? height_ - 1 - y : y) * stride_;
    if (bitCount_ >= 24) {
      std::memcpy(out, row + size_t(x) * (bitCount_ / 8), size_t(count) * (bitCount_ / 8));
      return;
    }
    for (int32_t i = 0; i < count; ++i, out += 3) {
      const int64_t at = int64_t(x) + i;
      if (bitCount_ == 16) {
        const uint32_t pixel = uint32_t(row[2 * at]) | uint32_t(row[2 * at + 1]) << 8;
        for (int c = 0; c < 3; ++c) out[c] = fields_[c].Expand(pixel);
        continue;
      }
      const int perByte = 8 / bitCount_;
      const int shift = 8 - bitCount_ * int(at % perByte + 1);
      const RGBQUAD& colour = colours_[(row[at / perByte] >> shift) & ((1 << bitCount_) - 1)];
      out[0] = colour.rgbBlue, out[1] = colour.rgbGreen, out[2] = colour.rgbRed;
    }
  }

 private:
  // One colour of a 16-bit pixel: its bits widened to 8 by repeating their top bits.
  struct TField {
    uint32_t mask = 0;
    int shift = 0, length = 0;
    uint8_t Expand(uint32_t pixel) const {
      if (length == 0) return 0;
      uint32_t v = (pixel & mask) >> shift;
      if (length >= 8) return uint8_t(v >> (length - 8));
      uint32_t wide = 0;
      for (int filled = 0; filled < 8; filled += length) wide = wide << length | v;
      const int total = (8 + length - 1) / length * length;
      return uint8_t(wide >> (total - 8));
    }
  };
  void SetField(int c, uint32_t mask) {
    TField& f = fields_[c];
    f.mask = mask;
    f.shift = 0, f.length = 0;
    if (!mask) return;
    while (!(mask >> f.shift & 1)) ++f.shift;
    while (f.shift + f.length < 32 && (mask >> (f.shift + f.length) & 1)) ++f.length;
  }

  const uint8_t* bits_ = nullptr;
  int32_t width_ = 0, height_ = 0;
  int bitCount_ = 0;
  size_t stride_ = 0;
  bool bottomUp_ = true;
  RGBQUAD colours_[256];
  TField fields_[3];
};

// One axis of the tiling: pieces laid from `origin` in steps of `piece`, of which the source
// holds [inside0, inside1); [from, to) shows. It hands out the stretches to lay the block on,
// each with the place in the piece where it starts.
struct TTileStretch {
  int64_t start = 0;
  int32_t length = 0, phase = 0;
};

class TTileAxis {
 public:
  TTileAxis(int64_t origin, int64_t from, int64_t to, int32_t piece, int32_t inside0, int32_t inside1, int32_t cap)
      : origin_(origin), from_(from), to_(to), piece_(piece), inside0_(inside0), inside1_(inside1) {
    const int64_t most = std::min<int64_t>(to - from, cap);
    if (!Whole())
      block_ = int32_t(std::min<int64_t>(inside1 - inside0, most));
    else
      block_ = int32_t(piece <= most ? most / piece * piece : most);
    next_ = from;
  }

  bool Whole() const { return inside0_ == 0 && inside1_ == piece_; }
  // Every stretch starts at the same place in the piece: the block is filled once.
  bool Periodic() const { return Whole() && block_ % piece_ == 0; }
  int32_t Block() const { return block_; }
  void Restart() { next_ = from_; }

  bool Next(TTileStretch& s) {
    if (next_ >= to_) return false;
    if (Whole()) {
      s.start = next_;
      s.length = int32_t(std::min<int64_t>(block_, to_ - next_));
      s.phase = int32_t((next_ - origin_) % piece_);
      next_ += s.length;
      return true;
    }
    // Only the part of each piece inside the source is laid; between them the target stays.
    int64_t tile = origin_ + (next_ - origin_) / piece_ * piece_;
    if (next_ >= tile + inside1_) tile += piece_;
    const int64_t start = std::max(next_, tile + inside0_);
    if (start >= to_) return false;
    const int64_t end = std::min({start + block_, tile + inside1_, to_});
    s.start = start;
    s.length = int32_t(end - start);
    s.phase = int32_t(start - tile);
    next_ = end;
    return true;
  }

 private:
  int64_t origin_, from_, to_;
  int32_t piece_, inside0_, inside1_;
  int32_t block_ = 0;
  int64_t next_ = 0;
};

// The block's memory, kept for the thread's next paint: never larger than the largest block
// laid, which is no larger than kTileBlockWidth x kTileBlockSide.
[[gnu::noinline]] std::vector<uint8_t>& KeptTileBlock() {
  static thread_local std::vector<uint8_t> kept;
  return kept;
}

// The tiling of one piece through its block, in the source's colours made 24- or 32-bit.
class TTileBlock {
 public:
  TTileBlock(const TTileSource& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t width, int32_t height,
             vcl::TDecodeBudget& budget)
      : source_(source), sx_(sx), sy_(sy), w_(w), h_(h), budget_(budget), bits_(KeptTileBlock()) {
    const int bytes = source.BlockBytes();
    stride_ = (size_t(width) * bytes + 3) / 4 * 4;
    budget.Take(stride_ * size_t(height), "the tiling block");
    if (bits_.size() < stride_ * size_t(height)) bits_.resize(stride_ * size_t(height));
    info_.bmiHeader.biSize = sizeof info_.bmiHeader;
    info_.bmiHeader.biWidth = width;
    info_.bmiHeader.biHeight = -height;  // top-down: row 0 is the top, as the transfers count it
    info_.bmiHeader.biPlanes = 1;
    info_.bmiHeader.biBitCount = WORD(bytes * 8);
    info_.bmiHeader.biCompression = BI_RGB;
  }

  // Lays the stretches, the block filled again only where they start elsewhere in the piece.
  void Lay(HDC target, const TTileStretch& x, const TTileStretch& y) {
    if (x.phase != phaseX_ || y.phase != phaseY_ || x.length > filledX_ || y.length > filledY_) Fill(x, y);
    StretchDIBits(target, int32_t(x.start), int32_t(y.start), x.length, y.length, 0, 0, x.length, y.length,
                  bits_.data(), &info_, DIB_RGB_COLORS, SRCCOPY);
    budget_.Spend(1);
  }

 private:
  // Block column j shows piece column (x.phase + j) mod w, and rows alike: the piece's first
  // copy is read from the source, the rest copied from it.
  void Fill(const TTileStretch& x, const TTileStretch& y) {
    const int bytes = source_.BlockBytes();
    const size_t rowBytes = size_t(x.length) * bytes;
    const int32_t readColumns = std::min(x.length, w_), readRows = std::min(y.length, h_);
    const int32_t firstRun = std::min(readColumns, w_ - x.phase);
    for (int32_t r = 0; r < readRows; ++r) {
      uint8_t* row = bits_.data() + size_t(r) * stride_;
      const int32_t sourceRow = sy_ + (y.phase + r) % h_;
      source_.Read(sourceRow, sx_ + x.phase, firstRun, row);
      if (readColumns > firstRun) source_.Read(sourceRow, sx_, readColumns - firstRun, row + size_t(firstRun) * bytes);
      const size_t pieceBytes = size_t(readColumns) * bytes;
      for (size_t done = pieceBytes; done < rowBytes; done *= 2) std::memcpy(row + done, row, std::min(done, rowBytes - done));
    }
    for (int32_t r = readRows; r < y.length; ++r)
      std::memcpy(bits_.data() + size_t(r) * stride_, bits_.data() + size_t(r - h_) * stride_, rowBytes);
    budget_.Spend(uint64_t(x.length) * uint64_t(y.length));
    phaseX_ = x.phase, phaseY_ = y.phase, filledX_ = x.length, filledY_ = y.length;
  }

  const TTileSource& source_;
  int32_t sx_, sy_, w_, h_;
  vcl::TDecodeBudget& budget_;
  std::vector<uint8_t>& bits_;
  size_t stride_ = 0;
  BITMAPINFO info_{};
  int32_t phaseX_ = -1, phaseY_ = -1, filledX_ = 0, filledY_ = 0;
};

void LayTiles(HDC target, const TTileSpan& span, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h,
              vcl::TDecodeBudget& budget) {
  for (int64_t y = span.top; y < span.bottom; y += h)
    for (int64_t x = span.left; x < span.right; x += w) {
      BitBlt(target, int32_t(x), int32_t(y), int32_t(std::min<int64_t>(w, span.right - x)),
             int32_t(std::min<int64_t>(h, span.bottom - y)), source, sx, sy, SRCCOPY);
      budget.Spend(1);
    }
}

}  // namespace

void TileBlt(HDC target, const vcl::TRect& area, HDC source, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  const vcl::TRect clip = DrawableBox(target);
  const TTileSpan span = VisibleTiles(area, clip, w, h);
  if (span.Empty()) return;
  // The shown part of the area; the block and the work are bounded by it.
  const int64_t left = std::max<int64_t>(area.left, clip.left), top = std::max<int64_t>(area.top, clip.top);
  if (left >= span.right || top >= span.bottom) return;
  const uint64_t shown = uint64_t(span.right - left) * uint64_t(span.bottom - top);
  vcl::TDecodeCeilings ceilings;
  ceilings.MaxBytes = shown * 4;
  vcl::TDecodeBudget budget(uint64_t(w) * uint64_t(h), ceilings);
  budget.SetOutputPixels(shown);
  TTileSource dib;
  // Large pieces, and sources that are no DIB section, are laid a transfer a tile.
  if ((w >= kTileBlockSide && h >= kTileBlockSide) || !dib.Attach(source))
    return LayTiles(target, span, source, sx, sy, w, h, budget);
  // The part of the piece its source holds; what lies outside is left as the target had it.
  const int64_t x0 = std::clamp<int64_t>(-int64_t(sx), 0, w), x1 = std::clamp<int64_t>(int64_t(dib.Width()) - sx, 0, w);
  const int64_t y0 = std::clamp<int64_t>(-int64_t(sy), 0, h), y1 = std::clamp<int64_t>(int64_t(dib.Height()) - sy, 0, h);
  if (x0 >= x1 || y0 >= y1) return;
  TTileAxis columns(area.left, left, span.right, w, int32_t(x0), int32_t(x1), kTileBlockWidth);
  TTileAxis rows(area.top, top, span.bottom, h, int32_t(y0), int32_t(y1), kTileBlockSide);
  GdiFlush();  // the source's pixels are read in place
  TTileBlock block(dib, sx, sy, w, h, columns.Block(), rows.Block(), budget);
  // The axis whose stretches all start alike is walked inside, so that the block is filled
  // again only as the other one moves on.
  const bool rowsOutside = columns.Periodic();
  TTileAxis& outer = rowsOutside ? rows : columns;
  TTileAxis& inner = rowsOutside ? columns : rows;
  TTileStretch a, b;
  while (outer.Next(a)) {
    inner.Restart();
    while (inner.Next(b)) block.Lay(target, rowsOutside ? b : a, rowsOutside ? a : b);
  }
}

}  // namespace skin
