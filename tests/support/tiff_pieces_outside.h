// Small TIFF pages whose last pieces (strips, strips of every plane, or tiles) lie past the end
// of the file, for the tests that such a page is refused wherever it is read: a reader that
// skipped the missing pieces would show black rows as a picture.
#pragma once

#include <cstdint>

#include "tests/support/file_helpers.h"

namespace tiff_pieces {

enum class TPieceLayout { Chunky, Planar, Tiled };

// The page: 16 x 48 uncompressed RGB in three bands of 16 rows, each a strip (Chunky), a strip
// per plane (Planar) or a 16 x 16 tile (Tiled).
inline constexpr int32_t kPieceWidth = 16, kPieceHeight = 48, kPieceBands = 3;

// The page with its last `outside` bands (0 to 3) pointing past the end of the file.
test_files::Bytes MakePage(TPieceLayout layout, int32_t outside);

// The colour the page holds at a pixel, 0x00RRGGBB.
uint32_t PagePixel(int32_t x, int32_t y);

const char* LayoutName(TPieceLayout layout);

}  // namespace tiff_pieces
