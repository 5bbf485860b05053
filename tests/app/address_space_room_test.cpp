// Under an address-space limit the room the guard reads is about the room the process really
// has: as much as it can then allocate at least, the runtime's free reserve counted as room.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "app/picture_memory.h"
#include "clib/process_memory.h"
#include "vcl/runtime/win.h"

namespace {

TEST(AddressSpaceRoom, TheRoomReadIsTheRoomHad) {
  const clib_memory_limits now = app::ReadProcessMemoryLimits();
  rlimit kept{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &kept), 0);
  constexpr uint64_t kRoom = uint64_t{600} << 20;
  rlimit tight = kept;
  // Room for 600 MB past what counts against the limit now.
  tight.rlim_cur = now.address_space_used + kRoom;
  if (kept.rlim_max != RLIM_INFINITY && kept.rlim_max < tight.rlim_cur) GTEST_SKIP() << "the hard limit is lower";
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const clib_memory_limits limits = app::ReadProcessMemoryLimits();
  const uint64_t estimate = clib_memory_room(&limits);
  std::vector<void*> blocks;
  uint64_t had = 0;
  constexpr size_t kBlock = size_t{16} << 20;
  while (had < (uint64_t{64} << 30)) {
    void* block = VirtualAlloc(nullptr, kBlock, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!block) break;
    blocks.push_back(block);
    had += kBlock;
  }
  for (void* block : blocks) VirtualFree(block, 0, MEM_RELEASE);
  setrlimit(RLIMIT_AS, &kept);
  // The guard leaves the process all it can have: without the reserve counted the room read
  // would be a quarter of it. The runtime places a new allocation in its reserve only where it
  // chooses to, so some of the reserve read as free may not be had: the commands' own
  // allocations, made before anything changes, answer for that part. How much depends on what
  // the program's earlier tests left in the reserve (seen: up to 1.3 times the room had), so
  // the bound catches only a room counted twice over.
  EXPECT_GE(estimate + (uint64_t{64} << 20), had) << "used " << limits.address_space_used << ", reserved "
                                                  << limits.address_space_reserved;
  EXPECT_LT(estimate, had * 2);
}

}  // namespace
