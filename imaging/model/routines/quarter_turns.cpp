#include "imaging/model/routines/quarter_turns.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "imaging/base/bit_helpers.h"
#include "imaging/model/routines/quarter_turn_blocks.h"
#include "imaging/model/routines/quarter_turn_blocks_avx2.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"

namespace imaging {

namespace {

// A tile's source and destination bytes fit the second-level cache; tiles of 64 and 512 and
// strips of whole rows measured no faster.
constexpr int32_t kTurnTile = 256;

// Asked once, at start-up.
const bool g_turnBlocksAvx2 = TurnBlocksAvx2Available();

struct TTurnBlocks {
  TTurnBlockKernel kernel;  // none for 6-byte pixels, and for 3-byte ones without AVX2
  int32_t side;
};

// The block transpose for pixels of this many bytes.
TTurnBlocks TurnBlocksFor(int32_t bytes) {
  switch (bytes) {
    case 1: return {TransposeBlock8Bit, 16};
    case 2: return {TransposeBlock16Bit, 8};
    case 3: return {g_turnBlocksAvx2 ? TransposeBlock24BitAvx2 : nullptr, 8};
    case 4: return {g_turnBlocksAvx2 ? TransposeBlock32BitAvx2 : TransposeBlock32Bit, 8};
    default: return {nullptr, 8};
  }
}

void CheckTurnFormat(TIEBitmap* source, int32_t bytesPerPixel) {
  if (!source) throw vcl::EInvalidArgument("A turn needs a source and another destination");
  if (IEBytesPerPixel(source->PixelFormat()) != bytesPerPixel || source->PixelFormat() == ie1g)
    throw vcl::EInvalidArgument("The quarter turn does not fit the bitmap's pixel format");
}

void TurnPixels(TIEBitmap* source, TIEBitmap* dest, TQuarterTurn turn) {
  const TIEPixelFormat format = source->PixelFormat();
  const int32_t w = source->Width(), h = source->Height();
  if (source->IsEmpty()) return;
  const bool quarter = turn != TQuarterTurn::Half;
  AllocateOrRaise(dest, quarter ? h : w, quarter ? w : h, format);
  if (format == ie8p) source->CopyPaletteTo(dest);
  const int32_t dw = dest->Width(), dh = dest->Height();

  const TLockedRows from(source);
  const TLockedRows to(dest);
  // The source pixel of destination (x, y).
  auto sourceOf = [&](int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
    switch (turn) {
      case TQuarterTurn::Clockwise: sx = y, sy = h - 1 - x; break;
      case TQuarterTurn::CounterClockwise: sx = w - 1 - y, sy = x; break;
      case TQuarterTurn::Half: sx = w - 1 - x, sy = h - 1 - y; break;
    }
  };
  if (format == ie1g) {
    for (int32_t y = 0; y < dh; ++y) {
      uint8_t* out = to[y];
      std::memset(out, 0, dest->RowLen());
      for (int32_t x = 0; x < dw; ++x) {
        int32_t sx = 0, sy = 0;
        sourceOf(x, y, sx, sy);
        if (GetBitFromBuffer(from[sy], sx)) SetBitInBuffer(out, x, true);
      }
    }
    return;
  }
  // Square tiles, so that the rows read across stay in the cache; bands of tile rows write
  // disjoint destination rows, so they run on the worker threads. Inside a tile a quarter turn
  // moves whole blocks through a transpose kernel where one fits the pixel format; the
  // picture's last partial blocks go pixel by pixel.
  const int32_t bytes = IEBytesPerPixel(format);
  const TTurnBlocks blocks = TurnBlocksFor(bytes);
  const TTurnBlockKernel kernel = turn == TQuarterTurn::Half ? nullptr : blocks.kernel;
  const int32_t side = blocks.side;
  auto copyTiles = [&](auto copyPixel) {
    // The source of destination pixels (x, y), (x + 1, y), ...: a row of the source read
    // backwards for the half turn, a column read up or down for the quarter turns.
    auto copySpan = [&](uint8_t* out, int32_t y, int32_t left, int32_t right) {
      switch (turn) {
        case TQuarterTurn::Clockwise:
          for (int32_t x = left; x < right; ++x) copyPixel(out + size_t(x) * bytes, from[h - 1 - x] + size_t(y) * bytes);
          break;
        case TQuarterTurn::CounterClockwise:
          for (int32_t x = left; x < right; ++x) copyPixel(out + size_t(x) * bytes, from[x] + size_t(w - 1 - y) * bytes);
          break;
        case TQuarterTurn::Half: {
          const uint8_t* in = from[h - 1 - y] + size_t(w - 1 - left) * bytes;
          for (int32_t x = left; x < right; ++x, in -= bytes) copyPixel(out + size_t(x) * bytes, in);
          break;
        }
      }
    };
    // The blocks of destination rows [top, bottom) and columns [left, right), all whole, into
    // `tile` (its row 0 is destination row top, its pixel 0 column left). Block column x0 reads
    // source rows (one per destination column) along their pixels; clockwise the rows run
    // upwards and the pixels forwards, counter-clockwise the rows downwards and the pixels
    // backwards (so the block's destination rows are taken last first).
    auto turnBlocks = [&](int32_t top, int32_t bottom, int32_t left, int32_t right, const TWorkRows& tile) {
      const bool clockwise = turn == TQuarterTurn::Clockwise;
      const ptrdiff_t step = (clockwise ? side : -side) * ptrdiff_t(bytes);
      for (int32_t x0 = left; x0 < right; x0 += side) {
        const uint8_t* in[kTurnBlockMaxSide];
        for (int32_t i = 0; i < side; ++i)
          in[i] = clockwise ? from[h - 1 - (x0 + i)] + size_t(top) * bytes : from[x0 + i] + size_t(w - side - top) * bytes;
        for (int32_t y0 = top; y0 < bottom; y0 += side) {
          uint8_t* out[kTurnBlockMaxSide];
          for (int32_t c = 0; c < side; ++c)
            out[c] = tile.Row((clockwise ? y0 + c : y0 + side - 1 - c) - top) + size_t(x0 - left) * bytes;
          kernel(in, out);
          for (int32_t i = 0; i < side; ++i) in[i] += step;
        }
      }
    };
    const int32_t tileRows = (dh + kTurnTile - 1) / kTurnTile;
    RunRowBands(tileRows, RowsShareable(source, dest), nullptr, [&](int32_t first, int32_t end) {
      // The blocks gather in a buffer of a tile, which stays in the cache, and go to the
      // destination a row at a time: written there directly, eight rows a few bytes each, its
      // lines went to memory and back half filled (measured about a sixth slower).
      const TWorkRows tile(kernel ? int64_t(kTurnTile) * bytes : 1, kernel ? kTurnTile : 1);
      for (int32_t top = first * kTurnTile; top < std::min(end * kTurnTile, dh); top += kTurnTile) {
        const int32_t bottom = std::min(top + kTurnTile, dh);
        for (int32_t left = 0; left < dw; left += kTurnTile) {
          const int32_t right = std::min(left + kTurnTile, dw);
          if (!kernel) {
            for (int32_t y = top; y < bottom; ++y) copySpan(to[y], y, left, right);
            continue;
          }
          const int32_t blocksBottom = top + (bottom - top) / side * side;
          const int32_t blocksRight = left + (right - left) / side * side;
          turnBlocks(top, blocksBottom, left, blocksRight, tile);
          for (int32_t y = top; y < blocksBottom; ++y) {
            std::memcpy(to[y] + size_t(left) * bytes, tile.Row(y - top), size_t(blocksRight - left) * bytes);
            copySpan(to[y], y, blocksRight, right);
          }
          for (int32_t y = blocksBottom; y < bottom; ++y) copySpan(to[y], y, left, right);
        }
      }
    }, 1);
  };
  if (bytes == 1)
    copyTiles([](uint8_t* d, const uint8_t* s) { *d = *s; });
  else if (bytes == 3)
    copyTiles([](uint8_t* d, const uint8_t* s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; });
  else
    copyTiles([bytes](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, bytes); });
}

}  // namespace

void TurnBitmap(TIEBitmap* source, TIEBitmap* dest, TQuarterTurn turn) {
  if (!source || !dest || source == dest) throw vcl::EInvalidArgument("A turn needs a source and another destination");
  if (source->IsEmpty()) return;
  TurnPixels(source, dest, turn);
  // The alpha channel turns with the pixels; a destination that kept an alpha channel of its
  // own (an allocation of an unchanged geometry keeps it) loses it when the source has none.
  if (source->HasAlphaChannel() && !source->GetAlphaChannel()->IsEmpty()) {
    TIEBitmap* alpha = source->GetAlphaChannel();
    auto turned = std::make_unique<TIEBitmap>();
    TurnPixels(alpha, turned.get(), turn);
    turned->SetFull(alpha->Full());
    dest->AttachAlphaChannel(std::move(turned));
  } else {
    dest->RemoveAlphaChannel(false, 0);
  }
}

void QuarterTurnCW24(TIEBitmap* source, TIEBitmap* dest) {
  CheckTurnFormat(source, 3);
  TurnBitmap(source, dest, TQuarterTurn::Clockwise);
}

void QuarterTurnCW8(TIEBitmap* source, TIEBitmap* dest) {
  CheckTurnFormat(source, 1);
  TurnBitmap(source, dest, TQuarterTurn::Clockwise);
}

void QuarterTurnCCW24(TIEBitmap* source, TIEBitmap* dest) {
  CheckTurnFormat(source, 3);
  TurnBitmap(source, dest, TQuarterTurn::CounterClockwise);
}

void QuarterTurnCCW8(TIEBitmap* source, TIEBitmap* dest) {
  CheckTurnFormat(source, 1);
  TurnBitmap(source, dest, TQuarterTurn::CounterClockwise);
}

}  // namespace imaging
