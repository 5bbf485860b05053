// The inner loops of the bilinear and the nearest rotation for processors with AVX2: the same
// double-precision coordinates, floors, roundings and mixes as the scalar loops in
// interpolated_rotation.cpp and nearest_rotation.cpp, four destination pixels at a time, so
// that they give the same bytes. Pixels whose samples are not all inside the source are left
// to the caller's scalar loop.
#pragma once

#include <cstdint>

namespace imaging {

// Whether this processor runs the loops below.
bool RotationRowsAvx2Available();

// One destination row of an inverse mapping: destination column c reads the source at
//   sx = ((c + columnOffset - cdx) * cosA - rowX) + csx,
//   sy = ((c + columnOffset - cdx) * sinA + rowY) + csy,
// where rowX and rowY are (y - cdy) * sinA and (y - cdy) * cosA of the row, evaluated in that
// order as the scalar loops do; source pixel (i, j) is sourceRows[j - frame][(i - frame) * bytes].
struct TRotationRow {
  const uint8_t* const* sourceRows;  // top first
  int32_t sourceWidth, sourceHeight;
  int32_t frame;  // background pixels around the source in its coordinates
  double cosA, sinA, cdx, csx, csy;
  double rowX, rowY;
  int32_t columnOffset;
  uint8_t* out;  // the destination row
  int32_t columns;  // of the whole row
  int32_t firstColumn, endColumn;  // the columns to compute: a tile of the row, written left to right
};

// Called for each destination column whose four samples are not all inside the source.
using TEdgePixel = void (*)(void* context, int32_t column);

// Bilinear: each inside column mixes its 2 x 2 samples (bytes per pixel 1 or 3) across at
// sx - floor(sx), then down at sy - floor(sy), in doubles, truncated and held to 0 .. 255;
// a column whose samples all lie outside takes the background.
void BilinearRowAvx2(const TRotationRow& row, int32_t bytes, const uint8_t* background, TEdgePixel edge,
                     void* context);

// Nearest: each column whose rounded (ties to even) source position lies inside takes that
// source pixel's bytes (1 or 3 per pixel); other columns are not written. With 3 bytes, the
// row must hold `firstByte` in each unwritten pixel's first byte (a row filled with the
// background), as a wide copy rewrites it.
void NearestRowAvx2(const TRotationRow& row, int32_t bytes, uint8_t firstByte);

}  // namespace imaging
