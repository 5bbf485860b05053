// One of this test program's own tests run in a child process: for a reader that may end the
// process it runs in, or a platform call that must come from another process. The parent passes
// what the child needs through environment variables.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Runs the tests the filter names (disabled ones included) in a child copy of this program,
// with the variables set for it alone; false when the child was not started or did not end by
// itself within the bound (it is then ended). `exitCode` is the child's.
bool RunOwnTestInChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& variables,
                       uint32_t& exitCode, uint32_t boundMilliseconds = 120000);

// A variable the parent set for the child: read from the platform's environment, where the C
// library's copy does not see it.
std::string ChildVariable(const char* name);

}  // namespace test_support
