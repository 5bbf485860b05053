/*
 * Builds small little-endian TIFF pages of one fixed picture, in chunky strips, planar strips or
 * tiles, where the last `outside` pieces are given offsets past the end of the file. PiecesOf cuts
 * the picture into bands (per plane for a planar page), and MakePage lays out the header, the
 * directory, its lists and the pixels of the pieces inside the file. PagePixel gives the colour a
 * reader should find at any pixel.
 */
#include "tests/support/tiff_pieces_outside.h"

#include <vector>

namespace tiff_pieces {

using test_files::Bytes;
using test_files::PutLE16;
using test_files::PutLE32;

namespace {

// Each strip or tile is kPieceWidth wide and this many rows high.
constexpr int32_t kBandRows = kPieceHeight / kPieceBands;

// Samples depend on x, y and plane alone, so PagePixel can give the expected colour without the
// file.
uint8_t SampleOf(int32_t x, int32_t y, int32_t plane) {
  switch (plane) {
    case 0: return uint8_t(x * 13 + y);
    case 1: return uint8_t(y * 5 + 7);
    default: return uint8_t(x * y + 3);
  }
}

// The bytes of one band: all three samples of each pixel, or only those of one plane.
Bytes BandBytes(int32_t band, int32_t onlyPlane) {
  Bytes bytes;
  for (int32_t y = band * kBandRows; y < (band + 1) * kBandRows; ++y)
    for (int32_t x = 0; x < kPieceWidth; ++x)
      for (int32_t plane = 0; plane < 3; ++plane)
        if (onlyPlane < 0 || plane == onlyPlane) bytes.push_back(SampleOf(x, y, plane));
  return bytes;
}

struct TPiece {
  Bytes bytes;
  bool outside;
};

// The pieces in the order the offsets list them: planes one after another for a planar page.
std::vector<TPiece> PiecesOf(TPieceLayout layout, int32_t outside) {
  std::vector<TPiece> pieces;
  const int32_t planes = layout == TPieceLayout::Planar ? 3 : 1;
  for (int32_t plane = 0; plane < planes; ++plane)
    for (int32_t band = 0; band < kPieceBands; ++band)
      pieces.push_back({BandBytes(band, planes == 1 ? -1 : plane), band >= kPieceBands - outside});
  return pieces;
}

struct TEntry {
  uint16_t tag, type;
  uint32_t count, value;
};

}  // namespace

Bytes MakePage(TPieceLayout layout, int32_t outside) {
  const std::vector<TPiece> pieces = PiecesOf(layout, outside);
  const uint32_t n = uint32_t(pieces.size());
  const bool tiled = layout == TPieceLayout::Tiled;
  // Tiling drops strip offsets, rows per strip and strip byte counts (3 entries) and adds tile
  // width, length, offsets and byte counts (4), so 10 entries become 11.
  const uint16_t entryCount = tiled ? 11 : 10;
  // Header, the directory, then its lists (offsets, byte counts, bits per sample), then pixels.
  const uint32_t listsAt = 8 + 2 + entryCount * 12u + 4;
  const uint32_t offsetsAt = listsAt, countsAt = listsAt + 4 * n, bitsAt = countsAt + 4 * n;
  // Bits per sample takes three 16-bit values plus 2 bytes of padding, 8 bytes in all.
  const uint32_t pixelsAt = bitsAt + 8;
  uint32_t fileSize = pixelsAt;
  for (const TPiece& piece : pieces)
    if (!piece.outside) fileSize += uint32_t(piece.bytes.size());

  // Compression 1 means none, photometric 2 means RGB, tag 277 gives three samples per pixel, and
  // planar configuration 284 is 2 when the planes are stored apart.
  std::vector<TEntry> entries = {{256, 3, 1, kPieceWidth}, {257, 3, 1, kPieceHeight}, {258, 3, 3, bitsAt},
                                 {259, 3, 1, 1}, {262, 3, 1, 2}};
  if (!tiled) entries.push_back({273, 4, n, offsetsAt});
  entries.push_back({277, 3, 1, 3});
  if (!tiled) entries.push_back({278, 3, 1, kBandRows});
  if (!tiled) entries.push_back({279, 4, n, countsAt});
  entries.push_back({284, 3, 1, layout == TPieceLayout::Planar ? 2u : 1u});
  if (tiled) {
    entries.push_back({322, 3, 1, kPieceWidth});
    entries.push_back({323, 3, 1, kBandRows});
    entries.push_back({324, 4, n, offsetsAt});
    entries.push_back({325, 4, n, countsAt});
  }

  Bytes file = {'I', 'I', 42, 0};
  PutLE32(file, 8);
  PutLE16(file, entryCount);
  for (const TEntry& e : entries) {
    PutLE16(file, e.tag);
    PutLE16(file, e.type);
    PutLE32(file, e.count);
    // A single SHORT sits in the first two bytes of the value field, padded to four.
    if (e.type == 3 && e.count == 1) {
      PutLE16(file, e.value);
      PutLE16(file, 0);
    } else {
      PutLE32(file, e.value);
    }
  }
  PutLE32(file, 0);
  // Outside pieces start 4096 bytes past the end of the file and follow one another, so every
  // offset of theirs lies beyond the data.
  uint32_t inside = pixelsAt, beyond = fileSize + 4096;
  for (const TPiece& piece : pieces) {
    PutLE32(file, piece.outside ? beyond : inside);
    (piece.outside ? beyond : inside) += uint32_t(piece.bytes.size());
  }
  // Byte counts give the full size of every piece, outside ones included.
  for (const TPiece& piece : pieces) PutLE32(file, uint32_t(piece.bytes.size()));
  for (int i = 0; i < 3; ++i) PutLE16(file, 8);
  PutLE16(file, 0);
  for (const TPiece& piece : pieces)
    if (!piece.outside) file.insert(file.end(), piece.bytes.begin(), piece.bytes.end());
  return file;
}

// At (2, 1): red 27, green 12, blue 5, which is 0x1B0C05.
uint32_t PagePixel(int32_t x, int32_t y) {
  return uint32_t(SampleOf(x, y, 0)) << 16 | uint32_t(SampleOf(x, y, 1)) << 8 | SampleOf(x, y, 2);
}

const char* LayoutName(TPieceLayout layout) {
  switch (layout) {
    case TPieceLayout::Chunky: return "chunky strips";
    case TPieceLayout::Planar: return "planar strips";
    default: return "tiles";
  }
}

}  // namespace tiff_pieces
