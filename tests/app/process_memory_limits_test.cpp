// The limits the memory guard reads are this process's own: a limit set on the process shows,
// with what counts against it, and the room is the smallest any of them leaves.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/picture_memory.h"
#include "clib/process_memory.h"
#include "tests/support/temp_folder.h"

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

// A process's control groups as the system lists them, each hierarchy's files as the kernel
// keeps them: the room is the smallest limit less usage of the process's group and of every
// group that encloses it, in either version of the hierarchies.
TEST(ProcessMemoryLimits, AControlGroupsRoomIsReadFromEitherVersion) {
  constexpr const char* kNoLimitV1 = "9223372036854771712";
  struct TCase {
    const char* name;
    const char* groups;  // the process's list of groups
    std::map<std::string, std::string> files;  // under the hierarchies' mount folder
    uint64_t room;
  };
  const TCase cases[] = {
      {"second version, the own group", "0::/a/b\n",
       {{"a/b/memory.max", "1000\n"}, {"a/b/memory.current", "300\n"}}, 700},
      {"second version, an enclosing group tighter", "0::/a/b\n",
       {{"a/b/memory.max", "1000\n"}, {"a/b/memory.current", "300\n"}, {"a/memory.max", "500\n"},
        {"a/memory.current", "400\n"}},
       100},
      {"second version, no limit", "0::/a\n", {{"a/memory.max", "max\n"}, {"a/memory.current", "300\n"}},
       CLIB_NO_MEMORY_LIMIT},
      {"first version", "4:memory:/docker/x\n",
       {{"memory/docker/x/memory.limit_in_bytes", "2000\n"}, {"memory/docker/x/memory.usage_in_bytes", "1500\n"}},
       500},
      {"first version, the controller mounted with others", "7:cpu\n5:cpu,memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", "2000\n"}, {"memory/g/memory.usage_in_bytes", "100\n"}}, 1900},
      {"first version, no limit", "4:memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", kNoLimitV1}, {"memory/g/memory.usage_in_bytes", "100\n"}},
       CLIB_NO_MEMORY_LIMIT},
      // A container that sees its own group as the root, named by its path outside.
      {"first version, the group's folder outside the view", "4:memory:/outside/x\n",
       {{"memory/memory.limit_in_bytes", "4000\n"}, {"memory/memory.usage_in_bytes", "1000\n"}}, 3000},
      {"first version, usage past the limit", "4:memory:/g\n",
       {{"memory/g/memory.limit_in_bytes", "2000\n"}, {"memory/g/memory.usage_in_bytes", "2500\n"}}, 0},
      {"both versions, the first's memory controller limited", "0::/\n4:memory:/\n3:cpuset:/\n",
       {{"memory/memory.limit_in_bytes", "6000\n"}, {"memory/memory.usage_in_bytes", "1000\n"},
        {"cpuset/memory.limit_in_bytes", "10\n"}, {"cpuset/memory.usage_in_bytes", "0\n"}},
       5000},
      {"another controller's files", "3:cpuset:/g\n",
       {{"cpuset/g/memory.limit_in_bytes", "10\n"}, {"cpuset/g/memory.usage_in_bytes", "0\n"}}, CLIB_NO_MEMORY_LIMIT},
      {"unreadable numbers", "0::/a\n", {{"a/memory.max", "lots\n"}, {"a/memory.current", "300\n"}},
       CLIB_NO_MEMORY_LIMIT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTempFolder folder;
    const std::string root = folder.UnixFile("groups");
    for (const auto& [name, text] : c.files) {
      const std::filesystem::path file = root + "/" + name;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file) << text;
    }
    std::ofstream(folder.UnixFile("cgroup")) << c.groups;
    EXPECT_EQ(clib_control_group_room(folder.UnixFile("cgroup").c_str(), root.c_str()), c.room);
  }
  TestTempFolder none;
  EXPECT_EQ(clib_control_group_room(none.UnixFile("cgroup").c_str(), none.UnixPath().c_str()), CLIB_NO_MEMORY_LIMIT);
}

}  // namespace
