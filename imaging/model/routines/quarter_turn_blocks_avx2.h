// The quarter turns' block transposes (quarter_turn_blocks.h) for processors with AVX2: a block of
// eight runs in eight registers.
#pragma once

#include <cstdint>

namespace imaging {

// Whether this processor runs the kernels below.
bool TurnBlocksAvx2Available();
// Pixels of 3 bytes (spread to 4 and packed again with byte shuffles) and of 4 bytes.
void TransposeBlock24BitAvx2(const uint8_t* const* in, uint8_t* const* out);
void TransposeBlock32BitAvx2(const uint8_t* const* in, uint8_t* const* out);

}  // namespace imaging
