#include "app/picture_memory.h"

#include <malloc.h>

#include <new>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "bitmap/engine/bitmap32.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace app {

namespace {
std::optional<clib_memory_limits> fakeLimits;
// The holds of the commands running now, outermost first (commands run on the windows' thread).
int runningHolds = 0;

// The part of an inaccessible range the runtime holds free, in pieces a picture fits in: the
// rest of such a range is reserved for someone (a thread's stack, a heap's growth).
uint64_t FreeInReserve(uintptr_t from, uintptr_t to) {
  uint64_t free = 0;
  for (uintptr_t at = from; at < to;) {
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region)) break;
    const uintptr_t end = std::min<uintptr_t>(to, reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize);
    if (end <= at) break;
    if (region.State == MEM_FREE && end - at >= CLIB_RESERVE_PIECE_BYTES) free += end - at;
    at = end;
  }
  return free;
}

// What a command allocates besides its pictures once its slots have changed (the thumbnails'
// resampling rows on each worker, kept reductions, the view's and the platform's small
// pieces), with room to spare: under an address-space limit none of it can go where the
// runtime holds its reserve.
constexpr uint64_t kOrdinaryMemoryMargin = uint64_t(16) << 20;

uint64_t SectionBytes(const vcl::TDibShape& shape) {
  return (uint64_t(shape.width) * uint64_t(shape.bitCount) + 31) / 32 * 4 * uint64_t(shape.height);
}
}  // namespace

clib_memory_limits ReadProcessMemoryLimits() {
  clib_memory_limits limits;
  clib_read_memory_limits(&limits, FreeInReserve);
  return limits;
}

uint64_t PictureMemoryRoom() { return MemoryRooms().pictures; }

TMemoryRooms MemoryRooms() {
  clib_memory_limits limits = fakeLimits ? *fakeLimits : ReadProcessMemoryLimits();
  TMemoryRooms rooms;
  rooms.pictures = clib_memory_room(&limits);
  // The C library's allocations take fresh address space: the runtime's reserve is not theirs.
  limits.address_space_reserved = 0;
  rooms.ordinary = clib_memory_room(&limits);
  return rooms;
}

void SetFakeMemoryLimits(const clib_memory_limits* limits) {
  fakeLimits = limits ? std::optional<clib_memory_limits>(*limits) : std::nullopt;
}

void ThrowNotEnoughMemory(int32_t width, int32_t height, const char* what) {
  throw vcl::EOutOfMemory("Not enough memory for " + std::string(what) + " of " + vcl::IntToStr(width) + " x " +
                          vcl::IntToStr(height) + " pixels");
}

void NamingShortMemory(int32_t width, int32_t height, const std::function<void()>& step) {
  try {
    step();
  } catch (const vcl::EOutOfMemory&) {
    ThrowNotEnoughMemory(width, height);
  } catch (const vcl::EOutOfResources&) {
    ThrowNotEnoughMemory(width, height);
  } catch (const std::bad_alloc&) {
    ThrowNotEnoughMemory(width, height);
  }
}

TPictureHold::TPictureHold(int32_t width, int32_t height, const char* what)
    : width_(width), height_(height), what_(what), inner_(runningHolds++ > 0) {}

TPictureHold::~TPictureHold() {
  --runningHolds;
  for (TTakenMemory& memory : memory_)
    if (memory.taken && memory.giveBack) memory.giveBack();
}

void TPictureHold::Memory(uint64_t bytes, std::function<void()> take, std::function<void()> giveBack) {
  bytes_ += bytes;
  memory_.push_back({std::move(take), std::move(giveBack)});
}

void TPictureHold::Bitmap(const bitmap::TBitmap32* bitmap, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 ||
      (bitmap && bitmap->Width() == width && bitmap->Height() == height && !bitmap->SharesStorage()))
    return;
  if (width == hadWidth_ && height == hadHeight_) {
    hadWidth_ = hadHeight_ = 0;
    return;
  }
  Section(vcl::TDibShape{width, height, 32, true});
}

void TPictureHold::Section(const vcl::TDibShape& shape) {
  if (shape.width > 0 && shape.height > 0) sections_.push_back(shape);
}

uint64_t TPictureHold::TotalBytes() const {
  uint64_t bytes = bytes_;
  for (const vcl::TDibShape& shape : sections_) bytes += SectionBytes(shape);
  return bytes;
}

bool TPictureHold::Fits(bool withOrdinaryMargin) const {
  const TMemoryRooms rooms = MemoryRooms();
  return TotalBytes() <= rooms.pictures && (!withOrdinaryMargin || rooms.ordinary >= kOrdinaryMemoryMargin);
}

void TPictureHold::GiveBackKeptMemory() {
  // Sections kept for reuse (a refused load's decoded picture among them) are memory the
  // command may have instead, and so is what the C library keeps at the top of its heap after
  // a decode's buffers went.
  vcl::DropKeptDibSections();
  malloc_trim(0);
}

void TPictureHold::Check() const {
  // Only the pictures are asked for here: a check alone changes nothing once it has passed,
  // and a command that will change its slots asks for the ordinary room too when it takes.
  if (inner_ || Fits(false)) return;
  GiveBackKeptMemory();
  if (!Fits(false)) ThrowNotEnoughMemory(width_, height_, what_);
}

void TPictureHold::GiveBack() {
  for (TTakenMemory& memory : memory_)
    if (memory.taken && memory.giveBack) {
      memory.giveBack();
      memory.taken = false;
    }
  reservation_.GiveUp();
}

bool TPictureHold::Had() {
  if (!Fits(true)) return false;
  for (const vcl::TDibShape& shape : sections_)
    if (!reservation_.Add(shape)) {
      reservation_.GiveUp();
      return false;
    }
  for (TTakenMemory& memory : memory_) {
    bool had = false;
    try {
      memory.take();
      had = true;
    } catch (const vcl::EOutOfMemory&) {
    } catch (const vcl::EOutOfResources&) {
    } catch (const std::bad_alloc&) {
    }
    if (had) {
      memory.taken = true;
      continue;
    }
    GiveBack();
    return false;
  }
  // What the pictures took may have been the last of the memory the rest of the command needs:
  // found short now, nothing has changed yet.
  if ((!sections_.empty() || !memory_.empty()) && MemoryRooms().ordinary < kOrdinaryMemoryMargin) {
    GiveBack();
    return false;
  }
  return true;
}

void TPictureHold::Take() {
  if (inner_ || Had()) return;
  // Short of memory, what is kept for reuse goes first, and the command asks again.
  GiveBackKeptMemory();
  if (!Had()) ThrowNotEnoughMemory(width_, height_, what_);
}

}  // namespace app
