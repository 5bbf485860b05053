/*
 * Each call to Count prints what the process holds at an empty state and measures it against the
 * baseline taken by the first call. It optionally writes a memory map and heap-growth file per
 * step. NoteStep feeds the birth record only in a traced run, so that the GDI objects held since
 * the baseline can be named with the step that made them.
 */
#include "tests/support/session_empty_state.h"

#include <cstdio>
#include <utility>

namespace session {

TEmptyStateCounts::TEmptyStateCounts(std::string label, bool gdiCounted, bool trace, std::string mapsFolder)
    : label_(std::move(label)), gdiCounted_(gdiCounted), trace_(trace), mapsFolder_(std::move(mapsFolder)) {}

void TEmptyStateCounts::NoteStep(const std::string& where) {
  if (trace_) births_.Note(where);
}

std::vector<std::string> TEmptyStateCounts::Count(int64_t step, const std::string& where) {
  // Noting first credits objects made since the last step to this empty state, not to a later
  // step.
  NoteStep("the empty state at " + where);
  const TResources now = CountResourcesAtRest();
  std::printf("%s: %s: at the empty state: %s\n", label_.c_str(), where.c_str(), Describe(now).c_str());
  std::printf("%s: %s: resident memory: %s\n", label_.c_str(), where.c_str(), Describe(ReadMemoryMap()).c_str());
  if (!mapsFolder_.empty()) {
    // With folder "/tmp/m" and step 12, this writes "/tmp/m/empty-12.maps" and
    // "/tmp/m/empty-12.heap".
    const std::string file = mapsFolder_ + "/empty-" + std::to_string(step);
    WriteMemoryMap(file + ".maps");
    const auto heapBlocks = HeapBlocksByKind();
    // The baseline is set before counted_ is, so the first heap file compares the state with
    // itself and lists no growth.
    if (!counted_) firstHeapBlocks_ = heapBlocks;
    if (FILE* out = std::fopen((file + ".heap").c_str(), "w")) {
      std::fputs(HeapBlocksGrowth(firstHeapBlocks_, heapBlocks, 60).c_str(), out);
      // Blocks of at least 256 << 10 = 262144 bytes are listed with their holders.
      std::fputs(LargeHeapBlocks(uint64_t(256) << 10).c_str(), out);
      std::fclose(out);
    }
  }
  const std::vector<TGdiObject> objects = LiveGdiObjects();
  // The first call only stores the baseline, so it reports no rises.
  if (!counted_) {
    counted_ = true;
    first_ = now;
    firstObjects_ = objects;
    return {};
  }
  const std::string grown = GdiObjectsDifference(firstObjects_, objects);
  if (!grown.empty())
    std::printf("%s: %s: GDI objects since the first count: %s\n", label_.c_str(), where.c_str(), grown.c_str());
  if (trace_) {
    const std::string made = births_.NewSince(firstObjects_, objects);
    if (!made.empty()) std::printf("%s: %s: GDI objects held since the first count:\n%s", label_.c_str(), where.c_str(), made.c_str());
  }
  return RisesPastTheFirstCount(first_, now, gdiCounted_);
}

}  // namespace session
