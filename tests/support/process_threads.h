// The threads of this process, counted to show that work which started threads ended them.
#pragma once

#include <cstdint>

namespace test_support {

// The number of threads this process has now; -1 when the platform cannot list them.
int32_t ThreadsOfThisProcess();

}  // namespace test_support
