#pragma once

#include <source_location>

namespace screen_test {

// Adds a fixed wait's length to its call site's sum. When MERGEON_FIXED_WAIT_LOG names a file,
// the sums are added to it as "SITE MILLISECONDS CALLS" lines when the program ends, for
// bench/suite-times' table of where the screen programs' time goes.
void NoteFixedWait(const std::source_location& site, unsigned milliseconds);

}  // namespace screen_test
