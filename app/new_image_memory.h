// What "New Image" makes the program hold, checked before the command gives up any picture: a
// size this process cannot hold is refused while the base, overlay and mask are still whole.
#pragma once

#include <cstdint>

namespace app {

// The bytes the command holds for a new image of width x height: the base, its merge copy, the
// flattened result, the view's copy of it and the tile picture, each 4 bytes a pixel.
uint64_t NewImageBytes(int32_t width, int32_t height);

// The memory a new image may take: what this process can still have under its own limits (see
// picture_memory.h), or the ceiling a test sets; 0 gives the process's back.
uint64_t NewImageMemoryAvailable();
void SetNewImageMemoryCeiling(uint64_t bytes);

}  // namespace app
