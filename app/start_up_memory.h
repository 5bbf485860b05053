// Whether the program has the memory to start whole. Short of it, the form's creation and first
// paint fail piecemeal (a button's face, the view's background, the display connection) and the
// program would run with parts of its window missing; it says so and ends instead.
#pragma once

#include <cstdint>

namespace app {

// The fresh memory a start takes, with its margin: the form's controls, their skinned faces,
// the fonts and the display's buffers. A start was seen to need some 50 MB under a limit, and
// to take some 180 MB where memory is plenty.
constexpr uint64_t kStartUpBytes = uint64_t(128) << 20;

// Raises EOutOfMemory "Not enough memory to start Mergeon" when the process cannot have
// kStartUpBytes more of the memory its own allocations take (the runtime's reserve, where
// pictures go, is not theirs).
void RequireStartUpMemory();

}  // namespace app
