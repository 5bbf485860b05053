// The quarter turns' block transpose (quarter_turn_blocks.h) of 3-byte pixels for processors with
// the byte permutes of AVX-512 (VBMI): two permute rounds across register pairs in place of the
// many narrow shuffles the AVX2 kernel needs for pixels that are not a power of two wide.
#pragma once

#include "imaging/model/routines/quarter_turn_blocks.h"

namespace imaging {

// Whether this processor (and its system, which must keep the wide registers) runs the kernel.
bool TurnBlocksVbmiAvailable();
void TransposeColumn24BitVbmi(const TTurnColumn& column);

}  // namespace imaging
