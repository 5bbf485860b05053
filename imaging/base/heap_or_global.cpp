#include "imaging/base/heap_or_global.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "clib/large_pages.h"

namespace imaging {

namespace {
// The marker sits in the last byte of a header that keeps the block 16-byte aligned.
constexpr size_t kHeader = 16;
constexpr int64_t kGlobalFrom = 0x100000;
constexpr uint8_t kHeap = 0, kGlobal = 1, kLargePages = 2;
constexpr SIZE_T kLargePageBytes = SIZE_T{2} << 20;

void* Mark(void* raw, uint8_t kind) {
  auto* bytes = static_cast<uint8_t*>(raw);
  bytes[kHeader - 1] = kind;
  return bytes + kHeader;
}

// Memory of whole large pages, the block's first byte at the start of one: a block placed
// anywhere shares its first and last large page with memory not its own, and those come in
// small pages, whose faults cost a picture's first writes several times what all its large
// pages cost. The header has a small page of its own just before, so that writing it does not
// bring in the block's first large page; it notes the reservation, which is one large page
// more than the block, left unused but for the alignment and that page. Zero-filled, as fresh
// memory is; nil when the system has none.
void* AllocLargePages(int64_t size) {
  constexpr SIZE_T kPageBytes = 4096;
  if (uint64_t(size) > std::numeric_limits<SIZE_T>::max() - 3 * kLargePageBytes) return nullptr;
  const SIZE_T committed = (SIZE_T(size) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  void* reserved = VirtualAlloc(nullptr, committed + kLargePageBytes, MEM_RESERVE, PAGE_NOACCESS);
  if (!reserved) return nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(reserved) + kPageBytes;
  auto* start = reinterpret_cast<uint8_t*>((address + kLargePageBytes - 1) & ~(uintptr_t(kLargePageBytes) - 1));
  if (!VirtualAlloc(start - kPageBytes, committed + kPageBytes, MEM_COMMIT, PAGE_READWRITE)) {
    VirtualFree(reserved, 0, MEM_RELEASE);
    return nullptr;
  }
  clib_advise_large_pages(start, committed);
  std::memcpy(start - kHeader, &reserved, sizeof reserved);
  return Mark(start - kHeader, kLargePages);
}

void FreeLargePages(const uint8_t* raw) {
  void* reserved = nullptr;
  std::memcpy(&reserved, raw, sizeof reserved);
  VirtualFree(reserved, 0, MEM_RELEASE);
}
}  // namespace

HGLOBAL GlobalAllocZeroed(SIZE_T size) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size); }

void GlobalFreeAndNil(HGLOBAL& handle) {
  if (handle) GlobalFree(handle);
  handle = nullptr;
}

void* AllocHeapOrGlobal(int64_t size) {
  if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<SIZE_T>::max() - kHeader) return nullptr;
  SIZE_T total = static_cast<SIZE_T>(size) + kHeader;
  if (size < kGlobalFrom) {
    if (void* raw = std::malloc(total)) return Mark(raw, kHeap);
  }
  if (size >= CLIB_LARGE_PAGE_BLOCK_BYTES)
    if (void* block = AllocLargePages(size)) return block;
  if (HGLOBAL raw = GlobalAllocZeroed(total)) return Mark(raw, kGlobal);  // GMEM_FIXED: the handle is the address
  return nullptr;
}

bool HeapOrGlobalZeroed(const void* block) {
  return block && static_cast<const uint8_t*>(block)[-1] != kHeap;
}

void FreeHeapOrGlobal(void*& block) {
  if (!block) return;
  uint8_t* raw = static_cast<uint8_t*>(block) - kHeader;
  if (raw[kHeader - 1] == kLargePages) {
    FreeLargePages(raw);
  } else if (raw[kHeader - 1] == kGlobal) {
    HGLOBAL handle = raw;
    GlobalFreeAndNil(handle);
  } else {
    std::free(raw);
  }
  block = nullptr;
}

void TryGetMem(void*& block, int64_t size) {
  block = nullptr;
  if (size < 0 || static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max()) return;
  block = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

}  // namespace imaging
