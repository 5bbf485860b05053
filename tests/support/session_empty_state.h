// The count at a random session's empty state, shared by the sessions: what the process holds
// when every component is emptied and made again, against the first such count. Each count is
// printed; a traced run also names the step that made each GDI object held beyond the first
// count, and a run given a folder for maps writes the process's memory map and the C heap's
// growth by kind of block there at each count.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/session_gdi_objects.h"
#include "tests/support/session_heap_blocks.h"
#include "tests/support/session_resources.h"

namespace session {

class TEmptyStateCounts {
 public:
  // `label` starts each printed line ("session", "form session"); `gdiCounted`: the GDI objects
  // are compared (the handle table follows objects made); `trace`: the makers of GDI objects are
  // noted (NoteStep after every step); `mapsFolder`: a Unix folder for the maps, or empty.
  TEmptyStateCounts(std::string label, bool gdiCounted, bool trace, std::string mapsFolder);

  // After a step of a traced run: the GDI objects made since the last note are the step's.
  void NoteStep(const std::string& where);
  // Counts what the process holds at the empty state reached at `step` (`where` names it in the
  // lines printed) and answers what rose past the first count, each as a fault's text; the first
  // count answers nothing.
  std::vector<std::string> Count(int64_t step, const std::string& where);

 private:
  std::string label_;
  bool gdiCounted_, trace_;
  std::string mapsFolder_;
  bool counted_ = false;
  TResources first_;
  std::vector<TGdiObject> firstObjects_;
  TGdiObjectBirths births_;
  std::map<std::string, THeapBlockKind> firstHeapBlocks_;
};

}  // namespace session
