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

// What a frame's LZW data really holds: the pixels its codes give, and the bytes (its code-size
// byte and its sub-blocks' counts and data) the decoder takes to give them. Sub-blocks after
// the end code, or after the frame is full, paint nothing and are not counted.
struct TGIFCodedData {
  uint64_t pixels = 0;
  uint64_t bytes = 0;
};

// The coded data at the stream's position (its code-size byte, then sub-blocks) as the
// library's decoder reads it, its pixels counted up to `needed` (the frame's size) at most.
// Each code is one unit of the budget's work. The stream is put back where it was.
TGIFCodedData GIFCodedData(vcl::TStream* stream, uint64_t needed, vcl::TDecodeBudget& budget);

}  // namespace imaging
