// The guarded heap ends the process at the first touch of a freed block, or past a block's end,
// and lets the touches of a live block be.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/child_test.h"
#include "vcl/runtime/guarded_heap.h"
#include "vcl/runtime/win.h"

namespace {

// A class as the product's guarded classes are: 32 bytes, a multiple of the alignment, so that
// it ends exactly where its pages end.
struct TGuardedHeapProbe {
  VCL_GUARDED_ALLOCATION
  int32_t values[8] = {};
};

constexpr const char* kGuardedProbeAccess = "MERGEON_GUARDED_PROBE_ACCESS";

}  // namespace

// Run by GuardedHeap.ATouchOfAFreedBlockOrPastItsEndEndsTheProcess in a child on the guarded heap.
TEST(GuardedHeapChild, DISABLED_TouchesAProbeAsTold) {
  const std::string access = test_support::ChildVariable(kGuardedProbeAccess);
  if (access.empty()) GTEST_SKIP() << "started by GuardedHeap.ATouchOfAFreedBlockOrPastItsEndEndsTheProcess";
  ASSERT_TRUE(vcl::GuardedHeapOn());
  TGuardedHeapProbe* volatile probe = new TGuardedHeapProbe;
  ASSERT_TRUE(vcl::IsGuardedAddress(probe));
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(probe + 1) % system.dwPageSize, 0u);
  for (int32_t i = 0; i < 8; ++i) probe->values[i] = i;
  if (access == "live") {
    int32_t sum = 0;
    for (int32_t value : probe->values) sum += value;
    EXPECT_EQ(sum, 28);
    delete probe;
    return;
  }
  if (access == "write past the end") {
    reinterpret_cast<volatile uint8_t*>(probe)[sizeof(TGuardedHeapProbe)] = 1;
  } else {
    delete probe;
    if (access == "read after free") {
      [[maybe_unused]] volatile int32_t value = probe->values[3];
    } else if (access == "write after free") {
      probe->values[7] = 1;
    } else if (access == "second free") {
      delete probe;
    }
  }
  ADD_FAILURE() << access << " went on";
}

TEST(GuardedHeap, ATouchOfAFreedBlockOrPastItsEndEndsTheProcess) {
  struct Case {
    const char* access;
    uint32_t exitCode;
  };
  const Case cases[] = {
      {"live", 0},
      {"read after free", vcl::kGuardedHeapMisuseExitCode},
      {"write after free", vcl::kGuardedHeapMisuseExitCode},
      {"write past the end", vcl::kGuardedHeapMisuseExitCode},
      {"second free", vcl::kGuardedHeapMisuseExitCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    uint32_t exitCode = 1;
    ASSERT_TRUE(test_support::RunOwnTestInChild("GuardedHeapChild.DISABLED_TouchesAProbeAsTold",
                                                {{"MERGEON_GUARDED_HEAP", "1"}, {kGuardedProbeAccess, c.access}},
                                                exitCode));
    EXPECT_EQ(exitCode, c.exitCode);
  }
}
