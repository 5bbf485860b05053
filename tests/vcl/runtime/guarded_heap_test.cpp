// The guarded heap ends the process at the first touch of a freed block, or past a block's end,
// and lets the touches of a live block be.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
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
// How the child ends when the guarded heap did not end it: its own code, since a failed check
// does not reach the parent through the child's exit.
constexpr uint32_t kProbeLivedExitCode = 7;
constexpr uint32_t kProbeWentOnExitCode = 3;

[[noreturn]] void EndProbeChild(uint32_t code) {
  std::fflush(stdout);
  TerminateProcess(GetCurrentProcess(), code);
  std::_Exit(int(code));
}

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
    EndProbeChild(::testing::Test::HasFailure() ? kProbeWentOnExitCode : kProbeLivedExitCode);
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
  EndProbeChild(kProbeWentOnExitCode);
}

TEST(GuardedHeap, ATouchOfAFreedBlockOrPastItsEndEndsTheProcess) {
  struct Case {
    const char* access;
    uint32_t exitCode;
  };
  const Case cases[] = {
      {"live", kProbeLivedExitCode},
      {"read after free", vcl::kGuardedHeapMisuseExitCode},
      {"write after free", vcl::kGuardedHeapMisuseExitCode},
      {"write past the end", vcl::kGuardedHeapMisuseExitCode},
      {"second free", vcl::kGuardedHeapMisuseExitCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    uint32_t exitCode = 1;
    // The switch is read from the C library's environment, which the child takes from this
    // process's, not from the platform's that the other variables go through.
    setenv("MERGEON_GUARDED_HEAP", "1", 1);
    const bool ran = test_support::RunOwnTestInChild("GuardedHeapChild.DISABLED_TouchesAProbeAsTold",
                                                     {{kGuardedProbeAccess, c.access}}, exitCode);
    unsetenv("MERGEON_GUARDED_HEAP");
    ASSERT_TRUE(ran);
    EXPECT_EQ(exitCode, c.exitCode);
  }
}
