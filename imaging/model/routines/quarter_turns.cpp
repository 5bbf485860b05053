#include "imaging/model/routines/quarter_turns.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "imaging/base/bit_helpers.h"
#include "imaging/model/routines/quarter_turn_blocks.h"
#include "imaging/model/routines/quarter_turn_blocks_avx2.h"
#include "imaging/model/routines/quarter_turn_blocks_avx512.h"
#include "imaging/model/routines/row_bands.h"
#include "imaging/model/routines/work_buffers.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streamed_copy.h"

namespace imaging {

namespace {

// Destination strips of at most this many bytes and rows (at least a block's rows). Each source
// row is read a strip's width at a time, and shorter runs came from memory more slowly than the
// strip buffers' trips through the third-level cache cost (strips of 384 KB took about a
// fifth longer).
constexpr int64_t kTurnStripBytes = int64_t(1) << 20;
constexpr int32_t kTurnStripRows = 256;
// How many blocks of work ahead a block column's source runs are fetched: about a memory
// latency at the kernels' pace.
constexpr int32_t kTurnAheadBlocks = 8;
// Destinations of at least this many bytes are written past the caches: they would not stay
// there anyway, and the lines' reads before their writes cost about a sixth of a grey turn.
constexpr int64_t kTurnStreamBytes = int64_t(4) << 20;
// Columns at a time where pixels go one by one, so that the source rows they read stay cached.
constexpr int32_t kTurnTile = 256;

// Asked once, at start-up.
const bool g_turnBlocksAvx2 = TurnBlocksAvx2Available();
const bool g_turnBlocksAvx512 = TurnBlocksAvx512Available();
const bool g_turnBlocksVbmi = TurnBlocksVbmiAvailable();

struct TTurnBlocks {
  TTurnColumnKernel kernel;  // none for 6-byte pixels, and for 3-byte ones without AVX2
  int32_t side;
};

// The block transpose for pixels of this many bytes.
TTurnBlocks TurnBlocksFor(int32_t bytes) {
  switch (bytes) {
    case 1: return {g_turnBlocksAvx512 ? TransposeColumn8BitAvx512 : TransposeColumn8Bit, 16};
    case 2: return {TransposeColumn16Bit, 8};
    case 3: return {g_turnBlocksVbmi ? TransposeColumn24BitVbmi : g_turnBlocksAvx2 ? TransposeColumn24BitAvx2 : nullptr, 8};
    case 4:
      if (g_turnBlocksAvx512) return {TransposeColumn32BitAvx512, 16};
      return {g_turnBlocksAvx2 ? TransposeColumn32BitAvx2 : TransposeColumn32Bit, 8};
    default: return {nullptr, 8};
  }
}

void CopyTurnedRow(uint8_t* out, const uint8_t* in, size_t n) { std::memcpy(out, in, n); }

// A copy of n bytes whose whole 64-byte lines of the destination are written with streaming
// stores (the caller fences them).
void StreamTurnedRow(uint8_t* out, const uint8_t* in, size_t n) { vcl::StreamedCopy(out, in, n); }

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
  // Strips of whole destination rows, so that each strip goes to the destination row after row
  // in one pass, and bands of strips write disjoint rows on the worker threads. Inside a strip a
  // quarter turn moves whole blocks through a transpose kernel where one fits the pixel format;
  // the picture's last partial blocks, the half turn and formats without a kernel go pixel by
  // pixel, a tile of columns at a time.
  const int32_t bytes = IEBytesPerPixel(format);
  const TTurnBlocks blocks = TurnBlocksFor(bytes);
  const TTurnColumnKernel kernel = turn == TQuarterTurn::Half ? nullptr : blocks.kernel;
  const int32_t side = blocks.side;
  const int64_t rowBytes = int64_t(dw) * bytes;
  const int32_t stripRows = int32_t(std::clamp<int64_t>(kTurnStripBytes / rowBytes / side * side, side, kTurnStripRows));
  auto copyStrips = [&](auto copyPixel) {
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
    auto copyRows = [&](int32_t top, int32_t bottom, int32_t left) {
      for (int32_t tileLeft = left; tileLeft < dw; tileLeft += kTurnTile)
        for (int32_t y = top; y < bottom; ++y) copySpan(to[y], y, tileLeft, std::min(tileLeft + kTurnTile, dw));
    };
    // Where the block at destination (x0, top) reads its source row i (the one of destination
    // column x0 + i).
    const bool clockwise = turn == TQuarterTurn::Clockwise;
    auto columnRun = [&](int32_t x0, int32_t i, int32_t top) {
      return clockwise ? from[h - 1 - (x0 + i)] + size_t(top) * bytes : from[x0 + i] + size_t(w - side - top) * bytes;
    };
    // The blocks of destination rows [top, bottom) and columns [0, right), all whole, into
    // `strip` (its row 0 is destination row top), a block column at a time. Block column x0
    // reads source rows (one per destination column) along their pixels; clockwise the rows run
    // upwards and the pixels forwards, counter-clockwise the rows downwards and the pixels
    // backwards (so the block's destination rows are taken last first). The runs of a column a
    // few blocks of work ahead are fetched whole as a column starts: each lies in its own source
    // row, too far from the last for the processor to guess, and fetched one column ahead a few
    // lines at a time they came too late. afterColumn(done) follows each column, `done` of
    // `right` columns.
    auto turnBlocks = [&](int32_t top, int32_t bottom, int32_t right, const TWorkRows& strip, auto&& afterColumn) {
      if (bottom <= top) return;
      const int32_t blocksDown = (bottom - top) / side;
      const int32_t ahead = (kTurnAheadBlocks + blocksDown - 1) / blocksDown * side;
      const size_t runBytes = size_t(bottom - top) * bytes;
      TTurnColumn column{};
      column.inStep = (clockwise ? side : -side) * ptrdiff_t(bytes);
      column.outStride = clockwise ? strip.Stride() : -strip.Stride();
      column.blockStep = side * strip.Stride();
      column.blocks = blocksDown;
      for (int32_t x0 = 0; x0 < right; x0 += side) {
        if (x0 + ahead < right)
          for (int32_t i = 0; i < side; ++i) {
            const uint8_t* run = clockwise ? columnRun(x0 + ahead, i, top) : columnRun(x0 + ahead, i, bottom - side);
            const auto first = reinterpret_cast<uintptr_t>(run) & ~uintptr_t(63);
            for (uintptr_t line = first; line < reinterpret_cast<uintptr_t>(run) + runBytes; line += 64)
              __builtin_prefetch(reinterpret_cast<const void*>(line));
          }
        for (int32_t i = 0; i < side; ++i) column.in[i] = columnRun(x0, i, top);
        column.out = strip.Row(clockwise ? 0 : side - 1) + size_t(x0) * bytes;
        kernel(column);
        afterColumn(x0 + side);
      }
    };
    const int32_t strips = (dh + stripRows - 1) / stripRows;
    RunRowBands(strips, RowsShareable(source, dest), nullptr, [&](int32_t first, int32_t end) {
      if (!kernel) {
        for (int32_t top = first * stripRows; top < std::min(end * stripRows, dh); top += stripRows)
          copyRows(top, std::min(top + stripRows, dh), 0);
        return;
      }
      // The blocks gather in a buffer of a strip, which stays in the cache, and go to the
      // destination a row at a time (written there directly, eight rows a few bytes each, its
      // lines went to memory and back half filled). A strip's rows go out while the next strip
      // gathers in the other buffer, a share after each block column, so that the writes run
      // while the loads wait on memory (after its gathering they took about a third longer).
      const TWorkRows buffers[2] = {TWorkRows(rowBytes, stripRows), TWorkRows(rowBytes, stripRows)};
      const int32_t blocksRight = dw / side * side;
      struct TGathered {
        const TWorkRows* strip = nullptr;
        int32_t top = 0, rows = 0, written = 0;
      } gathered;
      const bool stream = rowBytes * dh >= kTurnStreamBytes;
      auto writeGathered = [&](int32_t until) {
        for (; gathered.written < until; ++gathered.written) {
          const int32_t y = gathered.top + gathered.written;
          (stream ? StreamTurnedRow : CopyTurnedRow)(to[y], gathered.strip->Row(gathered.written), size_t(blocksRight) * bytes);
          copySpan(to[y], y, blocksRight, dw);
        }
      };
      int32_t next = 0;
      for (int32_t top = first * stripRows; top < std::min(end * stripRows, dh); top += stripRows, next ^= 1) {
        const int32_t bottom = std::min(top + stripRows, dh);
        const int32_t blocksBottom = top + (bottom - top) / side * side;
        turnBlocks(top, blocksBottom, blocksRight, buffers[next],
                   [&](int32_t done) { writeGathered(int32_t(int64_t(gathered.rows) * done / blocksRight)); });
        writeGathered(gathered.rows);
        copyRows(blocksBottom, bottom, 0);
        gathered = {&buffers[next], top, blocksBottom - top, 0};
      }
      writeGathered(gathered.rows);
      if (stream) vcl::EndStreamedCopies();  // the streamed rows are in memory before the band counts as done
    }, 1);
  };
  if (bytes == 1)
    copyStrips([](uint8_t* d, const uint8_t* s) { *d = *s; });
  else if (bytes == 3)
    copyStrips([](uint8_t* d, const uint8_t* s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; });
  else
    copyStrips([bytes](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, bytes); });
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
