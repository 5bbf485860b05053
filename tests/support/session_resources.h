// What the process holds: GDI objects, windows, threads, open files and memory, counted so that
// a long run shows whether any of them grows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace session {

struct TResources {
  int32_t gdiObjects = -1;  // -1: the handle table could not be read
  // The GDI objects by type (the table's type number: 1 device contexts, 4 regions, 5 surfaces,
  // 8 palettes, 9 bitmaps, 10 fonts, 16 brushes, 48 pens, ...).
  std::map<int32_t, int32_t> gdiObjectsByType;
  int32_t windows = 0;
  std::vector<std::string> windowClasses;  // each window's class, sorted
  int32_t threads = 0;
  int32_t openFiles = 0;
  uint64_t residentBytes = 0;
  uint64_t peakBytes = 0;
  // What the C library's heap has handed out and not had back: resident memory less what the
  // heap keeps free (a heap that keeps freed blocks, poisoned and so resident, reads as grown).
  uint64_t heapInUseBytes = 0;
  // The DIB sections the component library keeps for the next bitmap of their shape, among the
  // GDI objects and the memory above: a store of the process, not anything a component holds.
  int32_t keptSections = 0;
  // The objects the platform keeps once first needed (PlatformCachedGdiObjects: the system
  // colours' pens and brushes, the theme's images), among the GDI objects: the platform's, not
  // any component's.
  int32_t platformCachedObjects = 0;
  uint64_t keptSectionBytes = 0;
  // The large blocks the image library keeps for the next bitmap of their size (in the
  // platform's heap or the C heap), a bounded store of the process too.
  int32_t keptBlocks = 0;
  uint64_t keptBlockBytes = 0;
  // The scratch blocks the image library's routines keep for the next routine's work rows,
  // another bounded store of the process (at most 96 MB in 24 blocks).
  uint64_t keptScratchBytes = 0;
  // Counted at rest only (CountResourcesAtRest), 0 otherwise. The C heap's free memory that
  // stays resident: the pages wholly inside its free chunks, above all the top of each thread's
  // heap, which trimming leaves (the heap gives a thread heap's top back only once it passes
  // the trim threshold, which grows with the largest block freed, up to 64 MB a heap).
  uint64_t heapFreeResidentBytes = 0;
  // The test's own reading of the display: the server's screen file, mapped once by the screen
  // checks and resident as far as they read it (at most the file's size).
  uint64_t displayReadingBytes = 0;
  // The pages of the platform's own files mapped in (its libraries, fonts and tables, under
  // /usr), resident as far as they were used: bounded by those files' sizes, and the system's
  // to drop again.
  uint64_t platformFileBytes = 0;
};

// Where the resident memory lies, from the process's map: the C heap's break area, the
// platform's heaps (the regions and large blocks its heap walk names, and how much of them is
// handed out), the platform's other allocations (DIB sections, mapped sections, stacks: anonymous
// memory below 4 GB, where it places them), the C library's own mappings and its threads' heaps
// (anonymous memory above), and files mapped.
struct TMemoryMap {
  uint64_t breakHeapBytes = 0;
  uint64_t platformHeapBytes = 0;
  uint64_t platformHeapInUseBytes = 0;
  uint64_t platformOtherBytes = 0;
  uint64_t libraryMappedBytes = 0;
  uint64_t fileBytes = 0;
};
TMemoryMap ReadMemoryMap();
// Writes each mapping that holds resident memory, one a line (its range, resident kilobytes,
// kind as above, what the platform's query says of it, its file), to the file at `unixPath`:
// two such files of one run's empty states show which mappings grew.
void WriteMemoryMap(const std::string& unixPath);
std::string Describe(const TMemoryMap& m);

TResources CountResources();
// The count at an empty state: the platform's shared standard icons loaded (as a message box's
// first showing loads its kind's, kept for the process) and the screen's three fonts made (as
// a first hint or menu makes them), the C heap's free memory given back
// (freed blocks are poisoned, so the pages it keeps stay resident and would read as held), then
// CountResources, with what only a count at rest reads.
TResources CountResourcesAtRest();
// The platform's count of GDI objects says 0 whatever the process holds, so they are counted
// from the process's handle table: true when that count follows 50 brushes made and deleted.
bool GdiCountFollowsObjects();
std::string Describe(const TResources& r);
// The GDI object types whose counts differ, as "type 9: 120 -> 131".
std::string GdiDifference(const TResources& first, const TResources& now);
// The classes of the windows one count has and the other has not.
std::string WindowDifference(const TResources& first, const TResources& now);

// What the process holds at an empty state beyond what it held at the first such count, each as
// a fault's text: GDI objects (when `gdiCounted`), windows, threads and open files past the
// process's own bounded stores, resident memory (less the kept DIB sections and bitmap blocks)
// past the slack of the platform's own growth. Empty when nothing rose.
std::vector<std::string> RisesPastTheFirstCount(const TResources& first, const TResources& now, bool gdiCounted);

}  // namespace session
