// The quarter turns' block transposes (quarter_turn_blocks.h) for processors with AVX2: a block of
// eight runs in eight registers.
#pragma once

#include "imaging/model/routines/quarter_turn_blocks.h"

namespace imaging {

// Whether this processor runs the kernels below.
bool TurnBlocksAvx2Available();
// Pixels of 3 bytes (spread to 4 and packed again with byte shuffles) and of 4 bytes.
void TransposeColumn24BitAvx2(const TTurnColumn& column);
void TransposeColumn32BitAvx2(const TTurnColumn& column);

}  // namespace imaging
