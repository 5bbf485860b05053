// Which call sites hold the C heap's growth in a media soak: preloaded into the soak's process
// by `tools/media-soak SEED --trace-held DIR`, it keeps the call stack of every C-heap block
// made after the soak's first count while the block lives. At each later count (the soak gives
// the heaps' free pages back with malloc_trim, all files closed) it writes the blocks made since
// the first count and still alive, summed by call stack, largest first, to DIR/held-NNN.txt.
// A stack whose sum rises from count to count is memory held per open.
//
// Not part of the build: tools/media-soak compiles it with the system's C compiler. Only
// malloc_trim starts it, which only the soak calls, so the other processes the soak starts
// (the encoder, the platform's server) pass through it untouched.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unwind.h>

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void __libc_free(void*);
extern void* __libc_memalign(size_t, size_t);

enum { kDepth = 24, kBuckets = 1 << 22, kBlocks = 8 << 20, kStacks = 1 << 16, kStacksWritten = 60 };

typedef struct {
  uintptr_t address;
  size_t size;
  uint32_t next;  // the next block of the bucket, as index + 1
  uintptr_t stack[kDepth];
} TBlock;

typedef struct {
  uintptr_t stack[kDepth];
  uint64_t bytes, blocks;
} TStackSum;

static uint32_t* buckets;
static TBlock* blocks;
static uint32_t freeBlocks, blocksUsed;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static __thread int inTracer;
static int tracing, counts;
// The platform's unix-side system library: the frames past its call dispatcher are on the
// Windows side, whose stacks the C unwinder cannot read (a walk past it faulted inside the
// platform's media library and left its locks held, hanging every later graph).
static uintptr_t platformLow, platformHigh;

static int FindPlatformLibrary(struct dl_phdr_info* info, size_t size, void* unused) {
  (void)size, (void)unused;
  if (!info->dlpi_name || !strstr(info->dlpi_name, "-unix/ntdll.so")) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
    if (segment->p_type != PT_LOAD) continue;
    const uintptr_t low = info->dlpi_addr + segment->p_vaddr, high = low + segment->p_memsz;
    if (!platformLow || low < platformLow) platformLow = low;
    if (high > platformHigh) platformHigh = high;
  }
  return 1;
}

typedef struct {
  uintptr_t* stack;
  int frames;
} TWalk;

static _Unwind_Reason_Code WalkFrame(struct _Unwind_Context* context, void* argument) {
  TWalk* walk = argument;
  const uintptr_t ip = _Unwind_GetIP(context);
  if (!ip || (ip >= platformLow && ip < platformHigh) || walk->frames >= kDepth + 2) return _URC_END_OF_STACK;
  // The first two frames are the tracer's own.
  if (walk->frames >= 2) walk->stack[walk->frames - 2] = ip;
  ++walk->frames;
  return _URC_NO_REASON;
}

static uint32_t Bucket(uintptr_t address) { return (uint32_t)((address >> 4) * 2654435761u) & (kBuckets - 1); }

// Not inlined: the walk leaves out its first two frames, this one and the entry point's.
static __attribute__((noinline)) void Record(void* address, size_t size) {
  if (!address || !__atomic_load_n(&tracing, __ATOMIC_ACQUIRE) || inTracer) return;
  inTracer = 1;  // the unwinder's own allocations are not traced
  uintptr_t stack[kDepth] = {0};
  TWalk walk = {stack, 0};
  _Unwind_Backtrace(WalkFrame, &walk);
  pthread_mutex_lock(&lock);
  uint32_t index = freeBlocks;
  if (index)
    freeBlocks = blocks[index - 1].next;
  else if (blocksUsed < kBlocks)
    index = ++blocksUsed;
  if (index) {
    TBlock* block = &blocks[index - 1];
    block->address = (uintptr_t)address;
    block->size = size;
    memcpy(block->stack, stack, sizeof stack);
    const uint32_t bucket = Bucket(block->address);
    block->next = buckets[bucket];
    buckets[bucket] = index;
  }
  pthread_mutex_unlock(&lock);
  inTracer = 0;
}

static void Forget(void* address) {
  if (!address || !__atomic_load_n(&tracing, __ATOMIC_ACQUIRE)) return;
  pthread_mutex_lock(&lock);
  for (uint32_t* link = &buckets[Bucket((uintptr_t)address)]; *link; link = &blocks[*link - 1].next) {
    TBlock* block = &blocks[*link - 1];
    if (block->address != (uintptr_t)address) continue;
    const uint32_t index = *link;
    *link = block->next;
    block->next = freeBlocks;
    freeBlocks = index;
    break;
  }
  pthread_mutex_unlock(&lock);
}

void* malloc(size_t size) {
  void* p = __libc_malloc(size);
  Record(p, size);
  return p;
}
void* calloc(size_t count, size_t size) {
  void* p = __libc_calloc(count, size);
  Record(p, count * size);
  return p;
}
void* realloc(void* old, size_t size) {
  Forget(old);
  void* p = __libc_realloc(old, size);
  Record(p, size);
  return p;
}
void free(void* p) {
  Forget(p);
  __libc_free(p);
}
// Inlined into each entry point, so that the stack's first frame is the caller's.
static inline __attribute__((always_inline)) void* Aligned(size_t alignment, size_t size) {
  void* p = __libc_memalign(alignment, size);
  Record(p, size);
  return p;
}
void* memalign(size_t alignment, size_t size) { return Aligned(alignment, size); }
void* aligned_alloc(size_t alignment, size_t size) { return Aligned(alignment, size); }
void* valloc(size_t size) { return Aligned(4096, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  void* p = Aligned(alignment, size);
  if (!p) return 12;  // ENOMEM
  *out = p;
  return 0;
}

static int LargerFirst(const void* a, const void* b) {
  const uint64_t x = ((const TStackSum*)a)->bytes, y = ((const TStackSum*)b)->bytes;
  return x < y ? 1 : x > y ? -1 : 0;
}

static void WriteFrame(FILE* file, uintptr_t ip) {
  Dl_info info;
  if (dladdr((void*)ip, &info) && info.dli_fname) {
    const char* module = strrchr(info.dli_fname, '/');
    module = module ? module + 1 : info.dli_fname;
    if (info.dli_sname)
      fprintf(file, "    %s:%s+%#lx\n", module, info.dli_sname, (unsigned long)(ip - (uintptr_t)info.dli_saddr));
    else
      fprintf(file, "    %s+%#lx\n", module, (unsigned long)(ip - (uintptr_t)info.dli_fbase));
  } else {
    fprintf(file, "    %#lx\n", (unsigned long)ip);
  }
}

// The blocks alive now that were made since the first count, summed by stack.
static void WriteHeld(void) {
  const char* folder = getenv("MERGEON_MEDIA_SOAK_HELD_TRACE");
  char path[4096];
  snprintf(path, sizeof path, "%s/held-%03d.txt", folder && *folder ? folder : ".", counts);
  TStackSum* sums = mmap(0, sizeof(TStackSum) * kStacks, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (sums == MAP_FAILED) return;
  uint64_t bytes = 0, alive = 0;
  uint32_t stacks = 0;
  pthread_mutex_lock(&lock);
  for (uint32_t bucket = 0; bucket < kBuckets; ++bucket)
    for (uint32_t index = buckets[bucket]; index; index = blocks[index - 1].next) {
      const TBlock* block = &blocks[index - 1];
      uint64_t hash = 1469598103934665603ull;
      for (int k = 0; k < kDepth; ++k) hash = (hash ^ block->stack[k]) * 1099511628211ull;
      uint32_t slot = (uint32_t)hash & (kStacks - 1);
      while (sums[slot].blocks && memcmp(sums[slot].stack, block->stack, sizeof block->stack))
        slot = (slot + 1) & (kStacks - 1);
      if (!sums[slot].blocks) {
        if (stacks + 1 >= kStacks) continue;  // the table is full: this stack goes uncounted
        memcpy(sums[slot].stack, block->stack, sizeof block->stack);
        ++stacks;
      }
      sums[slot].bytes += block->size;
      ++sums[slot].blocks;
      bytes += block->size;
      ++alive;
    }
  pthread_mutex_unlock(&lock);
  uint32_t used = 0;
  for (uint32_t slot = 0; slot < kStacks; ++slot)
    if (sums[slot].blocks) sums[used++] = sums[slot];
  qsort(sums, used, sizeof *sums, LargerFirst);
  FILE* file = fopen(path, "w");
  if (file) {
    fprintf(file, "%llu bytes in %llu blocks made since the first count and alive, from %u call stacks\n",
            (unsigned long long)bytes, (unsigned long long)alive, stacks);
    for (uint32_t s = 0; s < stacks && s < kStacksWritten; ++s) {
      fprintf(file, "%llu bytes in %llu blocks\n", (unsigned long long)sums[s].bytes,
              (unsigned long long)sums[s].blocks);
      for (int k = 0; k < kDepth && sums[s].stack[k]; ++k) WriteFrame(file, sums[s].stack[k]);
    }
    fclose(file);
  }
  munmap(sums, sizeof(TStackSum) * kStacks);
}

int malloc_trim(size_t pad) {
  static int (*trim)(size_t);
  if (!trim) trim = (int (*)(size_t))dlsym(RTLD_NEXT, "malloc_trim");
  inTracer = 1;
  if (!blocks) {
    dl_iterate_phdr(FindPlatformLibrary, 0);
    buckets = mmap(0, sizeof(uint32_t) * kBuckets, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    blocks = mmap(0, sizeof(TBlock) * (size_t)kBlocks, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (buckets != MAP_FAILED && blocks != MAP_FAILED) __atomic_store_n(&tracing, 1, __ATOMIC_RELEASE);
  } else if (tracing) {
    WriteHeld();
  }
  ++counts;
  inTracer = 0;
  return trim ? trim(pad) : 0;
}
