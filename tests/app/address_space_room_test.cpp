// Under an address-space limit the room the guard reads is the room the process really has:
// about as much as it can then allocate, the runtime's reserve counted as room.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <vector>

#include "clib/process_memory.h"
#include "vcl/runtime/win.h"

namespace {

TEST(AddressSpaceRoom, TheRoomReadIsTheRoomHad) {
  clib_memory_limits now;
  clib_read_memory_limits(&now);
  rlimit kept{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &kept), 0);
  constexpr uint64_t kRoom = uint64_t{600} << 20;
  rlimit tight = kept;
  // Room for 600 MB past what counts against the limit now.
  tight.rlim_cur = now.address_space_used + kRoom;
  if (kept.rlim_max != RLIM_INFINITY && kept.rlim_max < tight.rlim_cur) GTEST_SKIP() << "the hard limit is lower";
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  clib_memory_limits limits;
  clib_read_memory_limits(&limits);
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
  // Without the reserve counted the room read would be a quarter of what was had; the pieces
  // of the reserve between allocations leave a little less.
  EXPECT_NEAR(double(estimate), double(had), double(had) / 16) << "used " << limits.address_space_used << ", reserved "
                                                                << limits.address_space_reserved;
}

}  // namespace
