// The limits the memory guard reads are this process's own: a limit set on the process shows,
// with what counts against it, and the room is the smallest any of them leaves.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>

#include "app/picture_memory.h"
#include "clib/process_memory.h"

namespace {

TEST(ProcessMemoryLimits, ALimitSetOnTheProcessIsRead) {
  struct TCase {
    const char* name;
    int resource;
    uint64_t clib_memory_limits::*limit;
    uint64_t clib_memory_limits::*used;
  };
  const TCase cases[] = {
      {"address space", RLIMIT_AS, &clib_memory_limits::address_space_limit, &clib_memory_limits::address_space_used},
      {"data", RLIMIT_DATA, &clib_memory_limits::data_limit, &clib_memory_limits::data_used},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const clib_memory_limits before = app::ReadProcessMemoryLimits();
    ASSERT_GT(before.*c.used, 0u);
    // A limit far past what the process uses, so that nothing it does meanwhile fails.
    rlimit kept{};
    ASSERT_EQ(getrlimit(c.resource, &kept), 0);
    const uint64_t set = before.*c.used + (uint64_t{64} << 30);
    if (kept.rlim_max != RLIM_INFINITY && kept.rlim_max < set) GTEST_SKIP() << "the hard limit is lower";
    rlimit tighter = kept;
    tighter.rlim_cur = set;
    ASSERT_EQ(setrlimit(c.resource, &tighter), 0);
    const clib_memory_limits limits = app::ReadProcessMemoryLimits();
    setrlimit(c.resource, &kept);
    EXPECT_EQ(limits.*c.limit, set);
    const uint64_t room = clib_memory_room(&limits);
    // What the runtime holds in reserve is room too, never more than it has mapped.
    EXPECT_LE(limits.address_space_reserved, limits.address_space_used);
    if (c.resource == RLIMIT_DATA) {
      EXPECT_LE(room, set - limits.data_used);
    }
    EXPECT_LE(room, limits.machine_room);
    EXPECT_GT(room, 0u);
  }
  // Without a limit set, none shows.
  const clib_memory_limits unlimited = app::ReadProcessMemoryLimits();
  rlimit as{};
  getrlimit(RLIMIT_AS, &as);
  if (as.rlim_cur == RLIM_INFINITY) {
    EXPECT_EQ(unlimited.address_space_limit, CLIB_NO_MEMORY_LIMIT);
  }
  EXPECT_NE(unlimited.machine_room, CLIB_NO_MEMORY_LIMIT);
}

// The smallest room counts, whichever limit leaves it.
TEST(ProcessMemoryLimits, TheSmallestRoomCounts) {
  const clib_memory_limits none{CLIB_NO_MEMORY_LIMIT, 5000, 0, CLIB_NO_MEMORY_LIMIT, 3000,
                                CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT};
  struct TCase {
    const char* name;
    void (*tighten)(clib_memory_limits&);
    uint64_t room;
  };
  const TCase cases[] = {
      {"no limit", [](clib_memory_limits&) {}, CLIB_NO_MEMORY_LIMIT},
      {"address space", [](clib_memory_limits& l) { l.address_space_limit = 9000; }, 4000},
      // Reserved address space is room: 5000 mapped, 3000 of it in reserve.
      {"address space with a reserve",
       [](clib_memory_limits& l) {
         l.address_space_limit = 9000;
         l.address_space_reserved = 3000;
       },
       7000},
      {"address space used up", [](clib_memory_limits& l) { l.address_space_limit = 4000; }, 0},
      {"data", [](clib_memory_limits& l) { l.data_limit = 3500; }, 500},
      {"control group", [](clib_memory_limits& l) { l.control_group_room = 800; }, 800},
      {"strict overcommit", [](clib_memory_limits& l) { l.commit_room = 700; }, 700},
      {"machine", [](clib_memory_limits& l) { l.machine_room = 600; }, 600},
      {"the smallest of several",
       [](clib_memory_limits& l) {
         l.data_limit = 3500;
         l.machine_room = 600;
         l.control_group_room = 550;
       },
       500},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    clib_memory_limits limits = none;
    c.tighten(limits);
    EXPECT_EQ(clib_memory_room(&limits), c.room);
  }
}

}  // namespace
