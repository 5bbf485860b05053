// The quarter turns' block transposes (quarter_turn_blocks.h) for processors with AVX-512: bytes
// four blocks at a time, one in each 128-bit lane of 64-byte registers (the baseline kernel's
// interleaving, a quarter of the instructions a block and no registers spilled); 4-byte pixels
// in blocks of 16, a run a register, written a whole 64 bytes at a time; 3-byte pixels
// with the byte permutes of VBMI, two permute rounds across register pairs in place of the many
// narrow shuffles the AVX2 kernel needs for pixels that are not a power of two wide.
#pragma once

#include "imaging/model/routines/quarter_turn_blocks.h"

namespace imaging {

// Whether this processor (and its system, which must keep the wide registers) runs the kernels.
bool TurnBlocksAvx512Available();
bool TurnBlocksVbmiAvailable();
void TransposeColumn8BitAvx512(const TTurnColumn& column);
void TransposeColumn32BitAvx512(const TTurnColumn& column);  // blocks of 16
void TransposeColumn24BitVbmi(const TTurnColumn& column);

}  // namespace imaging
