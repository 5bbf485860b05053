// The quarter turns' block transpose (quarter_turn_blocks.h) of 3-byte pixels for processors with
// the byte permutes of AVX-512 (VBMI): two permute rounds across register pairs in place of the
// many narrow shuffles the AVX2 kernel needs for pixels that are not a power of two wide.
#pragma once

#include <cstdint>

namespace imaging {

// Whether this processor (and its system, which must keep the wide registers) runs the kernel.
bool TurnBlocksVbmiAvailable();
void TransposeBlock24BitVbmi(const uint8_t* const* in, uint8_t* const* out);

}  // namespace imaging
