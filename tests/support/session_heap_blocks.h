// The blocks the C library's heap has handed out and not had back, sorted by what they hold: a
// block whose first word points into a loaded file (a C++ object's table of virtual functions,
// or a string's or a table's static data) by that file and place, any other by its size. Two
// such counts of a long run's empty states tell which kind of block the heap's growth is made
// of. The heap is read while other threads may use it: a count is a close reading, not an exact
// one, and a block whose header does not read as one ends the walk of its area.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace session {

struct THeapBlockKind {
  int64_t blocks = 0;
  int64_t bytes = 0;
};

// By kind: "object <file>+0x1234" for a block whose first word points into a loaded file, at
// that offset from the file's start in memory (the place a symbol listing of the file names);
// "block of N bytes" for any other, N its size rounded up to a power of two.
std::map<std::string, THeapBlockKind> HeapBlocksByKind();

// The memory the heap holds free and resident: the pages wholly inside its free chunks, the top
// of each thread's heap among them, which the heap keeps for its next blocks (trimming gives
// back the main heap's top and the pages of the chunks in its lists; a thread heap gives back
// its top only when a free leaves it above the trim threshold).
uint64_t HeapFreeResidentBytes();

// Each block handed out of at least `minBytes`, one a line: its size, its first words, and the
// places that hold its address (inside another block, named by that block's first word, or in a
// loaded file's data): whose block it is.
std::string LargeHeapBlocks(uint64_t minBytes);

// The kinds that grew most in bytes from `first` to `now`, at most `rows` of them, one a line:
// "+1234 kB +56 blocks  object /.../x.so+0x1234".
std::string HeapBlocksGrowth(const std::map<std::string, THeapBlockKind>& first,
                             const std::map<std::string, THeapBlockKind>& now, int rows);

}  // namespace session
