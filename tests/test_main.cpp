// Entry point shared by every test executable.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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
  // Through the platform, as a failed run ends (see main): a parent that started this program
  // as a child reads the C library's exit code as 0, and a crash in the child would pass.
  TerminateProcess(GetCurrentProcess(), kMainThreadLostExitCode);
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

// Each test starts in the folder the program started in. The platform's file dialogs make the
// chosen file's folder the current one, and a test's folder goes at the test's end: the next
// test that started a program then handed it a folder that was gone (the platform printed "could
// not open working directory" and started it elsewhere), and a relative name met another folder.
class StartFolderKeeper : public ::testing::EmptyTestEventListener {
 public:
  StartFolderKeeper() : folder_(GetCurrentDirectoryW(0, nullptr)) {
    if (folder_.empty() || GetCurrentDirectoryW(DWORD(folder_.size()), folder_.data()) + 1 != folder_.size())
      folder_.clear();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (!folder_.empty()) SetCurrentDirectoryW(folder_.data());
  }

 private:
  std::vector<WCHAR> folder_;
};

}  // namespace

int main(int argc, char** argv) {
  KeepShardOnlyWhereThePlatformGivesIt();
  ::testing::InitGoogleTest(&argc, argv);
  WatchTheMainThread();
  ::testing::UnitTest::GetInstance()->listeners().Append(new StartFolderKeeper);
  int result = RUN_ALL_TESTS();
  test_files::RemoveTempDirs();
  // Ended here rather than by returning: after a return the platform runs the destructors of
  // static objects only once it has taken the process's libraries down, and one that still calls
  // the platform then (the application object destroys its window) makes the process end with
  // code 0, so a failed run would count as passed. Here they run while the platform is whole.
  // The C library's exit ends the process without telling the platform its code, which a parent
  // that started the program (a case run in a child, see child_test.h) then reads as 0: a failed
  // run ends through the platform instead, with its output written first.
  if (result != 0) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  }
  std::exit(result);
}
