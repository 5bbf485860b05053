#include "vcl/runtime/guarded_heap.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// Address space reserved at the first guarded allocation, never returned: a page is never given
// twice, so this bounds what a guarded run allocates in all (about two million blocks of a
// control's size, each with the inaccessible page after it). Only the live blocks hold memory.
constexpr std::size_t kGuardedReservedBytes = std::size_t(16) << 30;
// A block ends at its pages' end on the alignment the ordinary heap gives.
constexpr std::size_t kGuardedAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
// Set in a block's recorded size once it is freed.
constexpr uint32_t kGuardedBlockFreed = 0x80000000u;
constexpr int kGuardedPageFlags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;

// The reserved pages. Constant-initialised: objects are allocated while static objects are made.
struct TGuardedPages {
  std::atomic<uint8_t*> base{nullptr};  // nil: nothing reserved
  std::size_t pageSize = 0;
  std::size_t pageCount = 0;
  std::atomic<std::size_t> nextPage{0};
  // For each page a block starts on, the block's size (with kGuardedBlockFreed once freed):
  // what a fault report and a free read to find the block.
  uint32_t* blockSizes = nullptr;
};
constinit TGuardedPages guardedPages;

// Told once per process: the run goes on, but guards less than it was asked to.
void NoteGuardedHeapDegraded(const char* what) {
  static std::atomic<bool> told{false};
  if (told.exchange(true)) return;
  std::fprintf(stderr, "guarded heap: %s\n", what);
  std::fflush(stderr);
}

LONG CALLBACK ReportGuardedFault(EXCEPTION_POINTERS* pointers);

bool ReserveGuardedPages() {
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pageSize <= 0) return false;
  const std::size_t pageCount = kGuardedReservedBytes / std::size_t(pageSize);
  void* pages = mmap(nullptr, kGuardedReservedBytes, PROT_NONE, kGuardedPageFlags, -1, 0);
  void* sizes = mmap(nullptr, pageCount * sizeof(uint32_t), PROT_READ | PROT_WRITE, kGuardedPageFlags, -1, 0);
  if (pages == MAP_FAILED || sizes == MAP_FAILED) {
    if (pages != MAP_FAILED) munmap(pages, kGuardedReservedBytes);
    if (sizes != MAP_FAILED) munmap(sizes, pageCount * sizeof(uint32_t));
    NoteGuardedHeapDegraded("its address space could not be reserved; objects come from the ordinary heap");
    return false;
  }
  guardedPages.pageSize = std::size_t(pageSize);
  guardedPages.pageCount = pageCount;
  guardedPages.blockSizes = static_cast<uint32_t*>(sizes);
  guardedPages.base.store(static_cast<uint8_t*>(pages), std::memory_order_release);
  // Before any block is touched: a fault left to the platform can wait for a debugger instead
  // of ending the run. The program's imports are bound before its static objects are made.
  if (!AddVectoredExceptionHandler(1, ReportGuardedFault)) {
    std::fprintf(stderr, "guarded heap: its faults cannot be reported; they are left to the platform\n");
    std::fflush(stderr);
  }
  return true;
}

std::size_t GuardedBlockBytes(std::size_t size) {
  return (std::max<std::size_t>(size, 1) + kGuardedAlignment - 1) / kGuardedAlignment * kGuardedAlignment;
}

std::size_t GuardedBlockPages(std::size_t size) {
  return (GuardedBlockBytes(size) + guardedPages.pageSize - 1) / guardedPages.pageSize;
}

uint8_t* GuardedBlockStart(std::size_t firstPage, std::size_t size) {
  const std::size_t spanEnd = (firstPage + GuardedBlockPages(size)) * guardedPages.pageSize;
  return guardedPages.base.load(std::memory_order_acquire) + spanEnd - GuardedBlockBytes(size);
}

// A block of pages of its own ending at the last of them, followed by a page never given; nil
// when no guarded page can serve it.
void* AllocateGuardedBlock(std::size_t size) {
  static const bool reserved = ReserveGuardedPages();
  if (!reserved || size >= kGuardedBlockFreed) return nullptr;
  const std::size_t pages = GuardedBlockPages(size);
  const std::size_t first = guardedPages.nextPage.fetch_add(pages + 1);
  if (first + pages + 1 > guardedPages.pageCount) {
    NoteGuardedHeapDegraded("its reserved pages are used up; further objects come from the ordinary heap");
    return nullptr;
  }
  uint8_t* span = guardedPages.base.load(std::memory_order_acquire) + first * guardedPages.pageSize;
  // Fails when the process has as many mappings as the system allows.
  if (mprotect(span, pages * guardedPages.pageSize, PROT_READ | PROT_WRITE) != 0) {
    NoteGuardedHeapDegraded("the system refused more mappings; further objects come from the ordinary heap");
    return nullptr;
  }
  guardedPages.blockSizes[first] = uint32_t(size);
  return GuardedBlockStart(first, size);
}

// Ends the process at once with what was touched: left to the platform, a fault can wait for a
// debugger instead of ending the run.
[[noreturn]] void EndForGuardedMisuse(const char* what, const void* address, const char* block, std::ptrdiff_t offset,
                                      uint32_t size) {
  if (block)
    std::fprintf(stderr, "guarded heap: %s at %p, offset %td of %s block of %u bytes\n", what, address, offset, block,
                 unsigned(size));
  else
    std::fprintf(stderr, "guarded heap: %s at %p, in no block\n", what, address);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), kGuardedHeapMisuseExitCode);
  std::_Exit(int(kGuardedHeapMisuseExitCode));
}

// Names the code that touched the guarded pages, as a module and an offset addr2line takes, and
// the nearest exported name: the block alone does not say which use of it was wrong.
void NameFaultingCode(const void* code) {
  Dl_info info{};
  if (dladdr(code, &info) && info.dli_fname) {
    std::fprintf(stderr, "guarded heap: touched by code at %s+0x%tx (%s)\n", info.dli_fname,
                 static_cast<const char*>(code) - static_cast<const char*>(info.dli_fbase),
                 info.dli_sname ? info.dli_sname : "no exported name");
  } else {
    std::fprintf(stderr, "guarded heap: touched by code at %p\n", code);
  }
}

// Names the block an access in the guarded pages touched and ends the process.
[[noreturn]] void ReportGuardedAccess(const char* what, const uint8_t* address) {
  const uint8_t* base = guardedPages.base.load(std::memory_order_acquire);
  const std::size_t page = std::size_t(address - base) / guardedPages.pageSize;
  const std::size_t given = std::min(guardedPages.nextPage.load(), guardedPages.pageCount);
  if (page < given) {
    // The nearest block starting at or before the page: a page after a block is its overrun.
    for (std::size_t p = page + 1; p-- > 0;) {
      const uint32_t recorded = guardedPages.blockSizes[p];
      if (recorded == 0) continue;
      const uint32_t size = recorded & ~kGuardedBlockFreed;
      const std::ptrdiff_t offset = address - GuardedBlockStart(p, size);
      const bool freed = (recorded & kGuardedBlockFreed) != 0;
      EndForGuardedMisuse(what, address, freed ? "a freed" : "a live", offset, size);
    }
  }
  EndForGuardedMisuse(what, address, nullptr, 0, 0);
}

LONG CALLBACK ReportGuardedFault(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  if (record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
    return EXCEPTION_CONTINUE_SEARCH;
  const auto* address = reinterpret_cast<const uint8_t*>(record->ExceptionInformation[1]);
  if (!IsGuardedAddress(address)) return EXCEPTION_CONTINUE_SEARCH;
  const ULONG_PTR kind = record->ExceptionInformation[0];
  NameFaultingCode(reinterpret_cast<const void*>(pointers->ContextRecord->Rip));
  ReportGuardedAccess(kind == 1 ? "write" : kind == 8 ? "execution" : "read", address);
}

void FreeGuardedBlock(void* block) {
  auto* address = static_cast<uint8_t*>(block);
  const std::size_t first =
      std::size_t(address - guardedPages.base.load(std::memory_order_acquire)) / guardedPages.pageSize;
  const uint32_t recorded = guardedPages.blockSizes[first];
  if (recorded == 0 || GuardedBlockStart(first, recorded & ~kGuardedBlockFreed) != address)
    ReportGuardedAccess("free of an address no block starts at", address);
  if (recorded & kGuardedBlockFreed) ReportGuardedAccess("second free", address);
  guardedPages.blockSizes[first] = recorded | kGuardedBlockFreed;
  uint8_t* span = address - (address - guardedPages.base.load()) % guardedPages.pageSize;
  const std::size_t bytes = GuardedBlockPages(recorded) * guardedPages.pageSize;  // no flag: checked above
  // Mapped anew inaccessible, the pages give their memory back and stay reserved; if the system
  // refuses, they are only made inaccessible.
  if (mmap(span, bytes, PROT_NONE, kGuardedPageFlags | MAP_FIXED, -1, 0) == MAP_FAILED)
    mprotect(span, bytes, PROT_NONE);
}

}  // namespace

bool GuardedHeapOn() {
  static const bool on = [] {
    const char* value = std::getenv("MERGEON_GUARDED_HEAP");
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}

void* AllocateGuardable(std::size_t size) {
  if (GuardedHeapOn())
    if (void* block = AllocateGuardedBlock(size)) return block;
  return ::operator new(size);
}

void FreeGuardable(void* block) noexcept {
  if (IsGuardedAddress(block))
    FreeGuardedBlock(block);
  else
    ::operator delete(block);
}

bool IsGuardedAddress(const void* address) noexcept {
  const uint8_t* base = guardedPages.base.load(std::memory_order_acquire);
  const auto* at = static_cast<const uint8_t*>(address);
  return base && at >= base && at < base + guardedPages.pageCount * guardedPages.pageSize;
}

}  // namespace vcl
