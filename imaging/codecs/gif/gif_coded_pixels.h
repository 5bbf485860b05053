// How many pixels a frame's LZW data really gives, found by walking its codes without
// producing them: a frame may declare up to 65535 x 65535 pixels in a few bytes, and its picture
// is allocated only when its codes can fill it.
#pragma once

#include <cstdint>

namespace vcl {
class TDecodeBudget;
class TStream;
}  // namespace vcl

namespace imaging {

// The pixels the LZW data at the stream's position (its code-size byte, then sub-blocks) gives
// as the library's decoder reads it, counted up to `needed` (the frame's size) at most. Each
// code is one unit of the budget's work. The stream is put back where it was.
uint64_t GIFCodedPixels(vcl::TStream* stream, uint64_t needed, vcl::TDecodeBudget& budget);

}  // namespace imaging
