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
// each with the place in the piece where it starts. The block is laid as if the source held
// the whole piece; where it does not, a clip keeps the target's own pixels (TInsideClip).
struct TTileStretch {
  int64_t start = 0;
  int32_t length = 0, phase = 0;
};

class TTileAxis {
 public:
  TTileAxis(int64_t origin, int64_t from, int64_t to, int32_t piece, int32_t inside0, int32_t inside1, int32_t cap)
      : origin_(origin), from_(from), to_(to), piece_(piece), inside0_(inside0), inside1_(inside1) {
    const int64_t most = std::min<int64_t>(to - from, cap);
    block_ = int32_t(piece <= most ? most / piece * piece : most);
    next_ = from;
  }

  bool Whole() const { return inside0_ == 0 && inside1_ == piece_; }
  // Every stretch starts at the same place in the piece: the block is filled once.
  bool Periodic() const { return block_ % piece_ == 0; }
  int32_t Block() const { return block_; }
  int32_t Piece() const { return piece_; }
  int32_t Inside0() const { return inside0_; }
  int32_t Inside1() const { return inside1_; }
  void Restart() { next_ = from_; }

  bool Next(TTileStretch& s) {
    if (next_ >= to_) return false;
    s.start = next_;
    s.length = int32_t(std::min<int64_t>(block_, to_ - next_));
    s.phase = int32_t((next_ - origin_) % piece_);
    next_ += s.length;
    return true;
  }

 private:
  int64_t origin_, from_, to_;
  int32_t piece_, inside0_, inside1_;
  int32_t block_ = 0;
  int64_t next_ = 0;
};

// The part of a block that the source holds, as a clip region: the crossing of the columns and
// the rows of each piece that lie inside the source, one rectangle a tile, made for a block
// starting at given places in the piece and reused while the stretches start there. Built by
// doubling (a region ORed with itself moved on), so that its cost follows its rectangles.
class TInsideClip {
 public:
  TInsideClip(const TTileAxis& columns, const TTileAxis& rows, vcl::TDecodeBudget& budget)
      : columns_(columns), rows_(rows), budget_(budget) {}
  ~TInsideClip() {
    if (region_) DeleteObject(region_);
  }
  TInsideClip(const TInsideClip&) = delete;
  TInsideClip& operator=(const TInsideClip&) = delete;

  // The region for a block whose stretches start at these places in the piece, relative to
  // the block's top-left corner.
  HRGN For(int32_t phaseX, int32_t phaseY) {
    if (region_ && phaseX == phaseX_ && phaseY == phaseY_) return region_;
    if (region_) DeleteObject(region_);
    budget_.Release(heldBytes_);
    const int32_t width = columns_.Block(), height = rows_.Block();
    HRGN across = Stripes(columns_, phaseX, width, height, true);
    HRGN down = Stripes(rows_, phaseY, height, width, false);
    CombineRgn(across, across, down, RGN_AND);
    DeleteObject(down);
    region_ = across;
    phaseX_ = phaseX, phaseY_ = phaseY;
    // A rectangle a tile, kept until the paint ends.
    const uint64_t rectangles = Count(columns_, width) * Count(rows_, height);
    heldBytes_ = rectangles * sizeof(RECT);
    budget_.Take(heldBytes_, "the tiling block's clip");
    budget_.Spend(rectangles);
    return region_;
  }

 private:
  // The pieces a block of `length` reaches into, at most.
  static uint64_t Count(const TTileAxis& axis, int32_t length) {
    return axis.Whole() ? 1 : uint64_t(length) / uint64_t(axis.Piece()) + 2;
  }

  // The stretches along one axis that the source holds, across the other's whole `other`.
  static HRGN Stripes(const TTileAxis& axis, int32_t phase, int32_t length, int32_t other, bool horizontal) {
    auto rect = [&](int32_t a0, int32_t a1) {
      return horizontal ? CreateRectRgn(a0, 0, a1, other) : CreateRectRgn(0, a0, other, a1);
    };
    if (axis.Whole()) return rect(0, length);
    // The first piece's inside part that ends inside the block, then copies a piece apart.
    int32_t first = axis.Inside0() - phase;
    if (axis.Inside1() - phase <= 0) first += axis.Piece();
    HRGN region = rect(first, first + (axis.Inside1() - axis.Inside0()));
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    for (int64_t copies = 1; first + copies * axis.Piece() < length; copies *= 2) {
      CombineRgn(moved, region, nullptr, RGN_COPY);
      OffsetRgn(moved, horizontal ? int32_t(copies * axis.Piece()) : 0, horizontal ? 0 : int32_t(copies * axis.Piece()));
      CombineRgn(region, region, moved, RGN_OR);
    }
    DeleteObject(moved);
    return region;
  }

  const TTileAxis& columns_;
  const TTileAxis& rows_;
  vcl::TDecodeBudget& budget_;
  HRGN region_ = nullptr;
  int32_t phaseX_ = -1, phaseY_ = -1;
  uint64_t heldBytes_ = 0;
};

// How logical points of a DC map to its device: by a plain offset, or in some other way (a
// scale or a world transform), for which clip regions would not line up with the tiles.
bool DeviceOffsetOf(HDC dc, POINT& offset) {
  POINT points[3] = {{0, 0}, {1, 0}, {0, 1}};
  if (!LPtoDP(dc, points, 3)) return false;
  offset = points[0];
  return points[1].x - offset.x == 1 && points[1].y == offset.y && points[2].x == offset.x &&
         points[2].y - offset.y == 1;
}

// The block's memory, kept for the thread's next paint: never larger than the largest block
// laid, which is no larger than kTileBlockWidth x kTileBlockSide.
[[gnu::noinline]] std::vector<uint8_t>& KeptTileBlock() {
  static thread_local std::vector<uint8_t> kept;
  return kept;
}

// The tiling of one piece through its block, in the source's colours made 24- or 32-bit.
class TTileBlock {
 public:
  TTileBlock(const TTileSource& source, int32_t sx, int32_t sy, const TTileAxis& columns, const TTileAxis& rows,
             vcl::TDecodeBudget& budget)
      : source_(source), sx_(sx), sy_(sy), w_(columns.Piece()), h_(rows.Piece()), x0_(columns.Inside0()),
        x1_(columns.Inside1()), y0_(rows.Inside0()), y1_(rows.Inside1()), budget_(budget), bits_(KeptTileBlock()) {
    const int32_t width = columns.Block(), height = rows.Block();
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

  // Lays the stretches, the block filled again only where they start elsewhere in the piece;
  // with `inside` (in device units, at the block's corner), only that part of it.
  void Lay(HDC target, const TTileStretch& x, const TTileStretch& y, HRGN inside = nullptr) {
    if (x.phase != phaseX_ || y.phase != phaseY_ || x.length > filledX_ || y.length > filledY_) Fill(x, y);
    const int saved = inside ? SaveDC(target) : 0;
    if (inside) ExtSelectClipRgn(target, inside, RGN_AND);
    StretchDIBits(target, int32_t(x.start), int32_t(y.start), x.length, y.length, 0, 0, x.length, y.length,
                  bits_.data(), &info_, DIB_RGB_COLORS, SRCCOPY);
    if (inside) RestoreDC(target, saved);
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
      const int32_t pieceRow = (y.phase + r) % h_;
      if (pieceRow < y0_ || pieceRow >= y1_) {
        // A row the source does not hold: clipped away when laid.
        std::memset(row, 0, rowBytes);
        continue;
      }
      ReadPiece(sy_ + pieceRow, x.phase, firstRun, row);
      if (readColumns > firstRun) ReadPiece(sy_ + pieceRow, 0, readColumns - firstRun, row + size_t(firstRun) * bytes);
      const size_t pieceBytes = size_t(readColumns) * bytes;
      for (size_t done = pieceBytes; done < rowBytes; done *= 2) std::memcpy(row + done, row, std::min(done, rowBytes - done));
    }
    for (int32_t r = readRows; r < y.length; ++r)
      std::memcpy(bits_.data() + size_t(r) * stride_, bits_.data() + size_t(r - h_) * stride_, rowBytes);
    budget_.Spend(uint64_t(x.length) * uint64_t(y.length));
    phaseX_ = x.phase, phaseY_ = y.phase, filledX_ = x.length, filledY_ = y.length;
  }

  // Columns [from, from + count) of the piece's row at source row `sourceRow`: those the
  // source holds read, the others zero (clipped away when laid).
  void ReadPiece(int32_t sourceRow, int32_t from, int32_t count, uint8_t* out) const {
    const int bytes = source_.BlockBytes();
    const int32_t start = std::clamp(x0_, from, from + count), end = std::clamp(x1_, from, from + count);
    if (start > from) std::memset(out, 0, size_t(start - from) * bytes);
    if (end > start) source_.Read(sourceRow, sx_ + start, end - start, out + size_t(start - from) * bytes);
    if (from + count > end) std::memset(out + size_t(end - from) * bytes, 0, size_t(from + count - end) * bytes);
  }

  const TTileSource& source_;
  int32_t sx_, sy_, w_, h_;
  int32_t x0_, x1_, y0_, y1_;  // the part of the piece the source holds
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
  // The block takes at most four bytes a pixel shown; a piece the source holds only part of
  // adds its clip, a rectangle (16 bytes) a tile of at least two pixels.
  vcl::TDecodeCeilings ceilings;
  ceilings.MaxBytes = shown * 12;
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
  // A piece the source holds only part of is laid whole, clipped to that part: as many
  // transfers as a whole piece takes. Where logical units are not device pixels moved, the
  // clip would not line up: one transfer a tile then.
  POINT device{};
  const bool whole = columns.Whole() && rows.Whole();
  if (!whole && !DeviceOffsetOf(target, device)) return LayTiles(target, span, source, sx, sy, w, h, budget);
  GdiFlush();  // the source's pixels are read in place
  TTileBlock block(dib, sx, sy, columns, rows, budget);
  TInsideClip inside(columns, rows, budget);
  // The axis whose stretches all start alike is walked inside, so that the block is filled
  // again only as the other one moves on.
  const bool rowsOutside = columns.Periodic();
  TTileAxis& outer = rowsOutside ? rows : columns;
  TTileAxis& inner = rowsOutside ? columns : rows;
  TTileStretch a, b;
  while (outer.Next(a)) {
    inner.Restart();
    while (inner.Next(b)) {
      const TTileStretch& x = rowsOutside ? b : a;
      const TTileStretch& y = rowsOutside ? a : b;
      if (whole) {
        block.Lay(target, x, y);
        continue;
      }
      HRGN clip = inside.For(x.phase, y.phase);
      const int32_t dx = int32_t(x.start) + device.x, dy = int32_t(y.start) + device.y;
      OffsetRgn(clip, dx, dy);
      block.Lay(target, x, y, clip);
      OffsetRgn(clip, -dx, -dy);
    }
  }
}

}  // namespace skin
