// The order in which the rotations by inverse mapping compute a band of destination rows: in
// tiles a few dozen rows high and a few hundred columns wide, so that the source rows under
// a tile stay in the caches and the address translations while it is computed. A whole row
// at once would walk, at a small angle, a thousand source rows or more for one destination row.
#pragma once

#include <algorithm>
#include <cstdint>

namespace imaging {

constexpr int32_t kRotationTileRows = 32;
constexpr int32_t kRotationTileColumns = 256;

// tile(row, firstColumn, endColumn) for the rows [firstRow, endRow) and the columns
// [0, columns): each row's tiles left to right. rowsDone(first, end) follows each block of
// rows, once all of their tiles are computed.
template <typename Tile, typename RowsDone>
void ForEachRotationTile(int32_t firstRow, int32_t endRow, int32_t columns, Tile&& tile, RowsDone&& rowsDone) {
  for (int32_t top = firstRow; top < endRow; top += kRotationTileRows) {
    const int32_t bottom = std::min(top + kRotationTileRows, endRow);
    for (int32_t left = 0; left < columns; left += kRotationTileColumns) {
      const int32_t right = std::min(left + kRotationTileColumns, columns);
      for (int32_t row = top; row < bottom; ++row) tile(row, left, right);
    }
    rowsDone(top, bottom);
  }
}

}  // namespace imaging
