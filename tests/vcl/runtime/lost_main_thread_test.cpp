// Run only by the CTest test lost_main_thread_ends_the_program: the main thread ends while
// another thread of the program lives on, as when the platform ends a thread that overflowed its
// stack handling a fault; the test program must then end at once with a failing code.
#include <gtest/gtest.h>

#include "vcl/runtime/win.h"

namespace {

DWORD WINAPI WaitForEver(void*) {
  Sleep(INFINITE);
  return 0;
}

}  // namespace

TEST(LostMainThread, DISABLED_TheMainThreadEndsBesideALiveThread) {
  HANDLE other = CreateThread(nullptr, 0, WaitForEver, nullptr, 0, nullptr);
  ASSERT_NE(other, nullptr);
  ExitThread(0);
}
