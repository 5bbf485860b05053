#include "tests/support/session_resources.h"

#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/model/kept_bitmap_blocks.h"
#include "imaging/model/routines/scratch_blocks.h"
#include "tests/support/peak_memory.h"
#include "tests/support/process_threads.h"
#include "tests/support/session_gdi_objects.h"
#include "tests/support/session_heap_blocks.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "vcl/runtime/win.h"

namespace session {

namespace {

int32_t GdiObjectsInTable(std::map<int32_t, int32_t>* byType = nullptr) {
  const TGdiHandleEntry* table = GdiHandleTable();
  if (!table) return -1;
  int32_t count = 0;
  for (uint32_t i = 0; i < kGdiHandleEntries; ++i)
    if (table[i].type != 0) {
      ++count;
      if (byType) ++(*byType)[table[i].type];
    }
  return count;
}

void ListWindow(HWND wnd, TResources* r) {
  char name[128] = {};
  GetClassNameA(wnd, name, sizeof name);
  ++r->windows;
  r->windowClasses.push_back(name);
}

BOOL CALLBACK ListChildWindow(HWND wnd, LPARAM resources) {
  ListWindow(wnd, reinterpret_cast<TResources*>(resources));
  return TRUE;
}

BOOL CALLBACK ListOwnWindow(HWND wnd, LPARAM resources) {
  DWORD process = 0;
  GetWindowThreadProcessId(wnd, &process);
  if (process == GetCurrentProcessId()) {
    ListWindow(wnd, reinterpret_cast<TResources*>(resources));
    EnumChildWindows(wnd, ListChildWindow, resources);
  }
  return TRUE;
}

int32_t OpenFiles() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int32_t count = 0;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count - 1;  // the listing's own
}

uint64_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  unsigned long long kilobytes = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      std::sscanf(line + 6, "%llu", &kilobytes);
      break;
    }
  std::fclose(f);
  return kilobytes * 1024;
}

// The address ranges of the platform's heaps: each region its walk names, and each block too
// large for a region, which the platform maps on its own; with the bytes handed out in them.
struct TPlatformHeaps {
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
  uint64_t inUseBytes = 0;
};

TPlatformHeaps WalkPlatformHeaps() {
  TPlatformHeaps heaps;
  std::vector<HANDLE> handles(GetProcessHeaps(0, nullptr) + 16);
  handles.resize(std::min<size_t>(handles.size(), GetProcessHeaps(DWORD(handles.size()), handles.data())));
  for (HANDLE heap : handles) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
      const auto start = reinterpret_cast<uintptr_t>(entry.lpData);
      if (entry.wFlags & PROCESS_HEAP_REGION) {
        heaps.ranges.push_back({start, start + entry.Region.dwCommittedSize + entry.Region.dwUnCommittedSize});
      } else if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
        heaps.inUseBytes += entry.cbData;
        if (entry.cbData >= (512u << 10)) heaps.ranges.push_back({start, start + entry.cbData});
      }
    }
    HeapUnlock(heap);
  }
  return heaps;
}

}  // namespace

namespace {

enum TMappingKind { mkKernel, mkFile, mkBreakHeap, mkPlatformHeap, mkPlatformOther, mkLibraryMapped };

const char* const kMappingKindNames[] = {"kernel", "file", "C heap break area", "platform heap",
                                         "platform other", "C library mapping"};

struct TMapping {
  uint64_t start = 0, end = 0, residentBytes = 0;
  std::string path;
  TMappingKind kind = mkKernel;
};

// Each mapping of the process's map with its resident bytes, sorted into the kinds above.
std::vector<TMapping> ReadMappings(const TPlatformHeaps& heaps) {
  std::vector<TMapping> mappings;
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return mappings;
  char line[512];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long start = 0, end = 0, kilobytes = 0;
    char path[256] = {};
    // "start-end perms offset dev inode [path]": a path names a file, or a bracketed area of the
    // kernel's.
    if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %255s", &start, &end, path) >= 2) {
      bool platformHeap = false;
      for (const auto& [from, to] : heaps.ranges)
        if (from < end && to > start) platformHeap = true;
      TMapping m;
      m.start = start;
      m.end = end;
      m.path = path;
      m.kind = path[0] == '/'                      ? mkFile
               : std::strcmp(path, "[heap]") == 0  ? mkBreakHeap
               : path[0] == '['                    ? mkKernel
               : platformHeap                      ? mkPlatformHeap
               : end <= (uint64_t(1) << 32)        ? mkPlatformOther
                                                   : mkLibraryMapped;
      mappings.push_back(std::move(m));
    } else if (!mappings.empty() && std::sscanf(line, "Rss: %llu kB", &kilobytes) == 1) {
      mappings.back().residentBytes = uint64_t(kilobytes) << 10;
    }
  }
  std::fclose(f);
  return mappings;
}

}  // namespace

TMemoryMap ReadMemoryMap() {
  TMemoryMap m;
  const TPlatformHeaps heaps = WalkPlatformHeaps();
  m.platformHeapInUseBytes = heaps.inUseBytes;
  for (const TMapping& mapping : ReadMappings(heaps)) {
    uint64_t* counter = mapping.kind == mkFile            ? &m.fileBytes
                        : mapping.kind == mkBreakHeap     ? &m.breakHeapBytes
                        : mapping.kind == mkPlatformHeap  ? &m.platformHeapBytes
                        : mapping.kind == mkPlatformOther ? &m.platformOtherBytes
                        : mapping.kind == mkLibraryMapped ? &m.libraryMappedBytes
                                                          : nullptr;
    if (counter) *counter += mapping.residentBytes;
  }
  return m;
}

void WriteMemoryMap(const std::string& unixPath) {
  FILE* out = std::fopen(unixPath.c_str(), "w");
  if (!out) return;
  for (const TMapping& m : ReadMappings(WalkPlatformHeaps())) {
    if (m.residentBytes == 0) continue;
    // What the platform says of the memory: committed or reserved, private, mapped or an image,
    // and where its allocation starts (a mapping the platform did not make reads as free).
    MEMORY_BASIC_INFORMATION info{};
    const bool known = m.end <= (uint64_t(1) << 47) &&
                       VirtualQuery(reinterpret_cast<void*>(uintptr_t(m.start)), &info, sizeof info) == sizeof info;
    std::fprintf(out, "%llx-%llx %8llu kB %-18s state %lx type %lx base %llx %s\n",
                 static_cast<unsigned long long>(m.start), static_cast<unsigned long long>(m.end),
                 static_cast<unsigned long long>(m.residentBytes >> 10), kMappingKindNames[m.kind],
                 known ? static_cast<unsigned long>(info.State) : 0ul, known ? static_cast<unsigned long>(info.Type) : 0ul,
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(known ? info.AllocationBase : nullptr)),
                 m.path.c_str());
  }
  std::fclose(out);
}

std::string Describe(const TMemoryMap& m) {
  auto mb = [](uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; };
  return "C heap's break area " + mb(m.breakHeapBytes) + ", platform heaps " + mb(m.platformHeapBytes) + " (" +
         mb(m.platformHeapInUseBytes) + " handed out), platform's other allocations " + mb(m.platformOtherBytes) +
         ", C library's mappings " + mb(m.libraryMappedBytes) + ", files " + mb(m.fileBytes);
}

bool GdiCountFollowsObjects() {
  const int32_t before = GdiObjectsInTable();
  std::vector<HBRUSH> brushes;
  for (int i = 0; i < 50; ++i) brushes.push_back(CreateSolidBrush(RGB(i, 2 * i, 3 * i)));
  const int32_t made = GdiObjectsInTable();
  for (HBRUSH b : brushes) DeleteObject(b);
  const int32_t after = GdiObjectsInTable();
  return before >= 0 && made == before + 50 && after == before;
}

TResources CountResources() {
  TResources r;
  r.gdiObjects = GdiObjectsInTable(&r.gdiObjectsByType);
  r.platformCachedObjects = PlatformCachedGdiObjects();
  EnumWindows(ListOwnWindow, reinterpret_cast<LPARAM>(&r));
  std::sort(r.windowClasses.begin(), r.windowClasses.end());
  r.threads = test_support::ThreadsOfThisProcess();
  r.openFiles = OpenFiles();
  r.residentBytes = ResidentBytes();
  r.peakBytes = test_files::PeakMemoryBytes();
  const struct mallinfo2 heap = mallinfo2();
  r.heapInUseBytes = uint64_t(heap.uordblks) + uint64_t(heap.hblkhd);
  const vcl::TDibSectionCounts kept = vcl::DibSectionCounts();
  r.keptSections = int32_t(kept.kept);
  r.keptSectionBytes = kept.keptBytes;
  const imaging::TKeptBitmapBlockCounts blocks = imaging::KeptBitmapBlocks().Counts();
  r.keptBlocks = int32_t(blocks.kept);
  r.keptBlockBytes = uint64_t(std::max<int64_t>(0, blocks.keptBytes));
  r.keptScratchBytes = imaging::ScratchKeptBytes();
  return r;
}

TResources CountResourcesAtRest() {
  // The platform's standard icons are shared: loaded once (a message box's first showing loads
  // its kind's), they stay for the process, three bitmaps each. Loaded here, they are among the
  // first count's objects, within their bound of one each.
  // (Their numbers, IDI_APPLICATION to IDI_SHIELD.)
  for (WORD icon = 32512; icon <= 32518; ++icon) LoadIconW(nullptr, MAKEINTRESOURCEW(icon));
  // The screen's hint, menu and icon fonts are the process's too: made once on first use (a
  // hint, a menu drawn) and kept, three fonts. Made here, they are among the first count's.
  if (vcl::Screen)
    for (vcl::TFont* font : {vcl::Screen->HintFont(), vcl::Screen->MenuFont(), vcl::Screen->IconFont()}) font->Handle();
  malloc_trim(0);
  TResources r = CountResources();
  r.heapFreeResidentBytes = HeapFreeResidentBytes();
  const char* display = std::getenv("MERGEON_X11_FRAMEBUFFER");
  for (const TMapping& m : ReadMappings(TPlatformHeaps{})) {
    if (display && m.path == display) r.displayReadingBytes += m.residentBytes;
    if (m.path.starts_with("/usr/")) r.platformFileBytes += m.residentBytes;
  }
  return r;
}

std::string Describe(const TResources& r) {
  const auto dcs = r.gdiObjectsByType.find(1);
  return "GDI objects " + std::to_string(r.gdiObjects) + " (contexts " +
         std::to_string(dcs == r.gdiObjectsByType.end() ? 0 : dcs->second) + ", the platform's kept " +
         std::to_string(r.platformCachedObjects) + "), windows " + std::to_string(r.windows) + ", threads " +
         std::to_string(r.threads) + ", open files " + std::to_string(r.openFiles) + ", resident " +
         std::to_string(r.residentBytes >> 20) + " MB, heap in use " + std::to_string(r.heapInUseBytes >> 20) + " MB, peak " + std::to_string(r.peakBytes >> 20) + " MB, kept DIB sections " +
         std::to_string(r.keptSections) + " (" + std::to_string(r.keptSectionBytes >> 20) + " MB), kept bitmap blocks " +
         std::to_string(r.keptBlocks) + " (" + std::to_string(r.keptBlockBytes >> 20) + " MB), kept scratch blocks " + std::to_string(r.keptScratchBytes >> 20) + " MB, C heap's free resident " +
         std::to_string(r.heapFreeResidentBytes >> 20) + " MB, the display's reading " +
         std::to_string(r.displayReadingBytes >> 20) + " MB, the platform's files " +
         std::to_string(r.platformFileBytes >> 20) + " MB";
}

std::string GdiDifference(const TResources& first, const TResources& now) {
  std::string text;
  std::map<int32_t, std::pair<int32_t, int32_t>> counts;
  for (const auto& [type, count] : first.gdiObjectsByType) counts[type].first = count;
  for (const auto& [type, count] : now.gdiObjectsByType) counts[type].second = count;
  for (const auto& [type, pair] : counts)
    if (pair.first != pair.second)
      text += (text.empty() ? "type " : ", type ") + std::to_string(type) + ": " + std::to_string(pair.first) + " -> " +
              std::to_string(pair.second);
  return text;
}

std::string WindowDifference(const TResources& first, const TResources& now) {
  std::vector<std::string> gone, come;
  std::set_difference(first.windowClasses.begin(), first.windowClasses.end(), now.windowClasses.begin(),
                      now.windowClasses.end(), std::back_inserter(gone));
  std::set_difference(now.windowClasses.begin(), now.windowClasses.end(), first.windowClasses.begin(),
                      first.windowClasses.end(), std::back_inserter(come));
  std::string text;
  for (const std::string& c : come) text += (text.empty() ? "new " : ", new ") + c;
  for (const std::string& c : gone) text += (text.empty() ? "gone " : ", gone ") + c;
  return text;
}

namespace {

// The bounds on what the process itself keeps past the first count at the empty state.
constexpr int32_t kGdiObjectsCached = 24;
constexpr int32_t kPlatformThreads = 1;
constexpr int32_t kFilesPerThread = 6;
// What the heaps settle at once the platform's own caches have filled on first use, and the
// fragmentation a long run leaves, with the stores above left out: a few megabytes, well
// within this.
constexpr uint64_t kHeapSlackBytes = uint64_t(32) << 20;

}  // namespace

std::vector<std::string> RisesPastTheFirstCount(const TResources& first, const TResources& now, bool gdiCounted) {
  std::vector<std::string> rises;
  // What the components held is gone with them; what stays is the process's own: the
  // platform's cache of window contexts (a context with its region and surface per window
  // painted, up to its bound), the pens and brushes of the system colours and the theme's
  // images (left out as the platform's, each within its bound), a service thread the platform starts on first use and keeps
  // (with its own pipes to the server among the open files), libraries loaded on first use, and
  // the product's stores (kept DIB sections, bitmap blocks and scratch blocks, each asked its
  // size and left out). Of memory, what the C heap keeps free and resident (a thread heap's top
  // is not trimmed), the screen checks' reading of the display and the pages of the platform's
  // own files are left out too: each is bounded, and none is anything a component holds. A leak
  // grows past any bound in a long run.
  const int32_t gdiNow = now.gdiObjects - now.keptSections - now.platformCachedObjects,
                gdiFirst = first.gdiObjects - first.keptSections - first.platformCachedObjects;
  if (gdiCounted && gdiNow > gdiFirst + kGdiObjectsCached)
    rises.push_back("GDI objects at the empty state " + std::to_string(gdiNow) + ", first " + std::to_string(gdiFirst) +
                    " (" + GdiDifference(first, now) + ")");
  if (now.windows != first.windows)
    rises.push_back("windows at the empty state " + std::to_string(now.windows) + ", first " +
                    std::to_string(first.windows) + " (" + WindowDifference(first, now) + ")");
  if (now.threads > first.threads + kPlatformThreads)
    rises.push_back("threads at the empty state " + std::to_string(now.threads) + ", first " +
                    std::to_string(first.threads));
  if (now.openFiles > first.openFiles + kPlatformThreads * kFilesPerThread)
    rises.push_back("open files at the empty state " + std::to_string(now.openFiles) + ", first " +
                    std::to_string(first.openFiles));
  auto held = [](const TResources& r) {
    return r.residentBytes - std::min(r.residentBytes, r.keptSectionBytes + r.keptBlockBytes + r.keptScratchBytes +
                                                           r.heapFreeResidentBytes + r.displayReadingBytes +
                                                           r.platformFileBytes);
  };
  const uint64_t memoryNow = held(now), memoryFirst = held(first);
  if (memoryNow > memoryFirst + kHeapSlackBytes)
    rises.push_back("resident memory at the empty state " + std::to_string(memoryNow >> 20) + " MB, first " +
                    std::to_string(memoryFirst >> 20) + " MB");
  return rises;
}

}  // namespace session
