#include "tests/support/session_heap_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/support/resident_pages.h"

namespace session {

namespace {

struct TArea {
  uintptr_t start = 0, end = 0;
  bool readable = false, writable = false;
  std::string path;
};

std::vector<TArea> ReadAreas() {
  std::vector<TArea> areas;
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (!f) return areas;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long start = 0, end = 0;
    char perms[8] = {}, path[256] = {};
    if (std::sscanf(line, "%llx-%llx %7s %*s %*s %*s %255s", &start, &end, perms, path) < 3) continue;
    areas.push_back({uintptr_t(start), uintptr_t(end), perms[0] == 'r', perms[1] == 'w', path});
  }
  std::fclose(f);
  return areas;
}

uint64_t Word(uintptr_t at) {
  uint64_t word;
  std::memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
  return word;
}

// A block handed out: its size and its first word. Kept in memory of their own while the heap is
// walked, so that the walk itself takes nothing from the heap it reads.
struct TBlock {
  uint64_t address;  // of the block's user memory
  uint64_t firstWord;
  uint64_t size;
};

class TBlockList {
 public:
  TBlockList() {
    void* memory = mmap(nullptr, kCapacity * sizeof(TBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    blocks_ = memory == MAP_FAILED ? nullptr : static_cast<TBlock*>(memory);
  }
  ~TBlockList() {
    if (blocks_) munmap(blocks_, kCapacity * sizeof(TBlock));
  }
  TBlockList(const TBlockList&) = delete;
  TBlockList& operator=(const TBlockList&) = delete;
  void Add(uint64_t address, uint64_t size) {
    if (blocks_ && count_ < kCapacity) blocks_[count_++] = {address, Word(address), size};
  }
  // A free chunk: the pages wholly inside it that the system holds in memory are the heap's
  // own, kept for its next blocks.
  void AddFree(uintptr_t from, uintptr_t to) { freeResidentBytes_ += test_files::ResidentWholePageBytes(from, to); }
  uint64_t FreeResidentBytes() const { return freeResidentBytes_; }
  const TBlock* begin() const { return blocks_; }
  const TBlock* end() const { return blocks_ ? blocks_ + count_ : nullptr; }

 private:
  static constexpr size_t kCapacity = size_t(4) << 20;
  TBlock* blocks_ = nullptr;
  size_t count_ = 0;
  uint64_t freeResidentBytes_ = 0;
};

// The heap's chunks from `from` on: each a size word (its low bits flags) after the previous
// chunk's last word; a chunk is handed out when the next chunk's lowest flag says so. The top
// chunk, free, runs to the end of the area.
void WalkChunks(uintptr_t from, uintptr_t to, TBlockList& blocks) {
  uintptr_t chunk = from;
  while (chunk + 32 <= to) {
    const uint64_t size = Word(chunk + 8) & ~uint64_t(7);
    if (size < 32 || size > to - chunk) return;
    const uintptr_t next = chunk + size;
    if (next == to) {
      blocks.AddFree(chunk + 16, to);
      return;
    }
    if (next + 16 > to) return;
    if (Word(next + 8) & 1)
      blocks.Add(chunk + 16, size);
    else
      blocks.AddFree(chunk + 16, next);
    chunk = next;
  }
}

constexpr uintptr_t kThreadHeapSize = uintptr_t(64) << 20;
// A thread's heap starts with its header (the arena, the previous heap, its size, the size made
// writable, the page size: 48 bytes with padding); the arena's first heap has the arena's state
// after it (2200 bytes), and the first chunk then sits where its user memory is 16-aligned.
constexpr uintptr_t kThreadHeapHeader = 48;
constexpr uintptr_t kArenaState = 2200;

uintptr_t FirstChunk(uintptr_t after) {
  uintptr_t chunk = after;
  while ((chunk + 16) % 16 != 0) chunk += 8;
  return chunk;
}

void WalkThreadHeap(const TArea& area, TBlockList& blocks) {
  const uintptr_t heap = area.start;
  const uint64_t arena = Word(heap), size = Word(heap + 16), pageSize = Word(heap + 32);
  if (pageSize != uint64_t(sysconf(_SC_PAGESIZE)) || size > kThreadHeapSize || size > area.end - heap) return;
  const bool firstOfArena = arena == heap + kThreadHeapHeader;
  WalkChunks(FirstChunk(heap + kThreadHeapHeader + (firstOfArena ? kArenaState : 0)), heap + size, blocks);
}

// A block too large for the heaps has a mapping of its own: one chunk marked as mapped.
bool WalkMappedChunk(const TArea& area, TBlockList& blocks) {
  const uint64_t sizeWord = Word(area.start + 8);
  const uint64_t size = sizeWord & ~uint64_t(7), offset = Word(area.start);
  if (!(sizeWord & 2) || size + offset != area.end - area.start || offset != 0) return false;
  blocks.Add(area.start + 16, size);
  return true;
}

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

void WalkHeap(const std::vector<TArea>& areas, TBlockList& blocks) {
  for (const TArea& area : areas) {
    if (!area.readable) continue;
    if (area.path == "[heap]") {
      WalkChunks(area.start, area.end, blocks);
    } else if (area.path.empty() && area.start > (uintptr_t(1) << 32)) {
      if (area.start % kThreadHeapSize == 0 && area.end - area.start >= 4096) WalkThreadHeap(area, blocks);
      if (area.start % kThreadHeapSize != 0) WalkMappedChunk(area, blocks);
    }
  }
}

// Names a word by the loaded file it points into, at its place from the file's start in memory
// (where a symbol listing of the file puts it); empty for a word pointing elsewhere.
class TFilePlaces {
 public:
  explicit TFilePlaces(const std::vector<TArea>& areas) {
    for (const TArea& area : areas)
      if (!area.path.empty() && area.path[0] == '/') {
        files_.push_back(&area);
        auto [at, added] = start_.insert({area.path, area.start});
        if (!added) at->second = std::min(at->second, area.start);
      }
  }
  std::string Name(uint64_t word) const {
    auto file = std::upper_bound(files_.begin(), files_.end(), word,
                                 [](uint64_t w, const TArea* area) { return w < area->start; });
    if (file == files_.begin() || word >= (*(file - 1))->end) return {};
    const std::string& path = (*(file - 1))->path;
    return path + "+" + Hex(word - start_.at(path));
  }

 private:
  std::vector<const TArea*> files_;
  std::map<std::string, uintptr_t> start_;
};

}  // namespace

std::map<std::string, THeapBlockKind> HeapBlocksByKind() {
  const std::vector<TArea> areas = ReadAreas();
  TBlockList blocks;
  WalkHeap(areas, blocks);
  const TFilePlaces places(areas);
  std::map<std::string, THeapBlockKind> kinds;
  for (const TBlock& block : blocks) {
    std::string kind = places.Name(block.firstWord);
    if (!kind.empty()) {
      kind = "object " + kind;
    } else {
      uint64_t bucket = 32;
      while (bucket < block.size) bucket *= 2;
      kind = "block of up to " + std::to_string(bucket) + " bytes";
    }
    THeapBlockKind& k = kinds[kind];
    ++k.blocks;
    k.bytes += int64_t(block.size);
  }
  return kinds;
}

uint64_t HeapFreeResidentBytes() {
  TBlockList blocks;
  WalkHeap(ReadAreas(), blocks);
  return blocks.FreeResidentBytes();
}

namespace {

// A place holding a pointer: inside a block handed out, or in a loaded file's data.
struct THolder {
  const TBlock* block = nullptr;  // null: static data
  std::string place;              // "object <file>+0x..", "a block of N bytes", "static data of .."
  uint64_t offset = 0;
};

// For each target, the places (at most a few) holding a word that points into it.
std::vector<std::vector<THolder>> Holders(const std::vector<TArea>& areas, const TBlockList& blocks,
                                          const TFilePlaces& places, const std::vector<const TBlock*>& targets) {
  std::vector<std::vector<THolder>> holders(targets.size());
  auto look = [&](uintptr_t from, uintptr_t to, const TBlock* block, const std::string& place) {
    for (uintptr_t at = from; at + 8 <= to; at += 8) {
      const uint64_t word = Word(at);
      for (size_t k = 0; k < targets.size(); ++k)
        if (word >= targets[k]->address && word < targets[k]->address + targets[k]->size && holders[k].size() < 4 &&
            block != targets[k])
          holders[k].push_back({block, place, at - from});
    }
  };
  for (const TBlock& block : blocks)
    if (block.size < (uint64_t(1) << 20)) {
      const std::string name = places.Name(block.firstWord);
      look(block.address, block.address + block.size - 8, &block,
           name.empty() ? "a block of " + std::to_string(block.size) + " bytes" : "object " + name);
    }
  // A loaded file's writable data, and the zeroed data the loader maps right after it.
  for (size_t i = 0; i < areas.size(); ++i) {
    const TArea& area = areas[i];
    if (!area.readable || !area.writable || area.end - area.start >= (uintptr_t(64) << 20)) continue;
    if (!area.path.empty() && area.path[0] == '/')
      look(area.start, area.end, nullptr, "static data of " + places.Name(area.start));
    else if (area.path.empty() && i > 0 && areas[i - 1].end == area.start && !areas[i - 1].path.empty() &&
             areas[i - 1].path[0] == '/')
      look(area.start, area.end, nullptr, "zeroed data after " + areas[i - 1].path);
  }
  return holders;
}

std::string FirstWords(const TBlock& block, int words) {
  std::string text;
  for (int w = 0; w < words && uint64_t(8 * w + 8) <= block.size; ++w) text += " " + Hex(Word(block.address + 8 * w));
  return text;
}

}  // namespace

std::string LargeHeapBlocks(uint64_t minBytes) {
  const std::vector<TArea> areas = ReadAreas();
  TBlockList blocks;
  WalkHeap(areas, blocks);
  const TFilePlaces places(areas);
  std::vector<const TBlock*> large;
  for (const TBlock& block : blocks)
    if (block.size >= minBytes) large.push_back(&block);
  // Who points into each, and for a holder that is a block named by nothing, who points into it.
  const std::vector<std::vector<THolder>> holders = Holders(areas, blocks, places, large);
  std::vector<const TBlock*> unnamed;
  for (const auto& list : holders)
    for (const THolder& h : list)
      if (h.block && places.Name(h.block->firstWord).empty()) unnamed.push_back(h.block);
  std::sort(unnamed.begin(), unnamed.end());
  unnamed.erase(std::unique(unnamed.begin(), unnamed.end()), unnamed.end());
  const std::vector<std::vector<THolder>> second = Holders(areas, blocks, places, unnamed);
  std::string text;
  for (size_t k = 0; k < large.size(); ++k) {
    text += "block of " + std::to_string(large[k]->size) + " bytes, first words" + FirstWords(*large[k], 4) + "; held by";
    for (const THolder& h : holders[k]) {
      text += " [" + h.place + " at +" + Hex(h.offset);
      const auto u = std::find(unnamed.begin(), unnamed.end(), h.block);
      if (u != unnamed.end()) {
        text += ", first words" + FirstWords(*h.block, 6) + ", itself held by";
        for (const THolder& g : second[size_t(u - unnamed.begin())]) text += " {" + g.place + " at +" + Hex(g.offset) + "}";
      }
      text += "]";
    }
    text += "\n";
  }
  return text;
}

std::string HeapBlocksGrowth(const std::map<std::string, THeapBlockKind>& first,
                             const std::map<std::string, THeapBlockKind>& now, int rows) {
  std::map<std::string, THeapBlockKind> growth;
  for (const auto& [kind, k] : now) growth[kind] = k;
  for (const auto& [kind, k] : first) {
    growth[kind].blocks -= k.blocks;
    growth[kind].bytes -= k.bytes;
  }
  std::vector<std::pair<int64_t, std::string>> sorted;
  for (const auto& [kind, k] : growth)
    if (k.bytes != 0) sorted.push_back({k.bytes, kind});
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string text;
  for (int i = 0; i < rows && i < int(sorted.size()); ++i) {
    const THeapBlockKind& k = growth[sorted[i].second];
    char line[96];
    std::snprintf(line, sizeof line, "%+8lld kB %+7lld blocks  ", static_cast<long long>(k.bytes / 1024),
                  static_cast<long long>(k.blocks));
    text += line + sorted[i].second + "\n";
  }
  return text;
}

}  // namespace session
