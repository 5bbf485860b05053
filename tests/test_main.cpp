// Entry point shared by every test executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/file_helpers.h"
#include "vcl/runtime/win.h"

namespace {

constexpr int kMainThreadLostExitCode = 70;

// The platform ends a thread that overflows its stack while it handles a fault, and a process
// whose main thread is gone lives on as long as any other thread (the platform's own among
// them): a test program would then wait until CTest's time limit, and again at each retry. The
// program ends at once instead, with a failing code that says why.
DWORD WINAPI EndWhenTheMainThreadEnds(void* mainThread) {
  WaitForSingleObject(static_cast<HANDLE>(mainThread), INFINITE);
  std::printf("\ntest_main: the main thread ended before the program (a crash in the running test)\n");
  std::fflush(stdout);
  std::_Exit(kMainThreadLostExitCode);
}

void WatchTheMainThread() {
  HANDLE mainThread = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
  if (!mainThread) return;
  HANDLE watch = CreateThread(nullptr, 64 * 1024, EndWhenTheMainThreadEnds, mainThread,
                              STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (watch) CloseHandle(watch);
}

// GoogleTest reads a shard's place from the process's own environment, which a child the platform
// starts inherits even where its parent took the variables out of the platform's environment (a
// test running one case of its program in a child, see child_test.h): the child runs the case it
// names, not a shard of it, whenever the platform's environment lacks them.
void KeepShardOnlyWhereThePlatformGivesIt() {
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}) {
    char value[16];
    if (GetEnvironmentVariableA(name, value, sizeof value) == 0) unsetenv(name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  KeepShardOnlyWhereThePlatformGivesIt();
  ::testing::InitGoogleTest(&argc, argv);
  WatchTheMainThread();
  int result = RUN_ALL_TESTS();
  test_files::RemoveTempDirs();
  // Ended here rather than by returning: after a return the platform runs the destructors of
  // static objects only once it has taken the process's libraries down, and one that still calls
  // the platform then (the application object destroys its window) makes the process end with
  // code 0, so a failed run would count as passed. Here they run while the platform is whole.
  std::exit(result);
}
