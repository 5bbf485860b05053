#include "tests/support/child_test.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace test_support {

bool RunOwnTestInChild(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& variables,
                       uint32_t& exitCode, uint32_t boundMilliseconds) {
  // The program's name as the code page's calls reach it, also in a folder named in letters the
  // code page lacks.
  const std::string program = vcl::ParamStr(0);
  if (program.empty()) return false;
  // The program's own module, not the launcher script beside it: a process of the platform,
  // whose handle can be waited on.
  std::string command =
      std::string("\"") + program + ".so\" --gtest_also_run_disabled_tests --gtest_filter=" + filter;
  for (const auto& [name, value] : variables) SetEnvironmentVariableA(name.c_str(), value.c_str());
  // The child runs the one case its filter names: a shard of the run (GoogleTest's own sharding)
  // would hand it only every Nth case, and that one perhaps not.
  const char* const shardVariables[] = {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"};
  std::vector<std::pair<std::string, std::string>> shard;
  for (const char* name : shardVariables) {
    shard.emplace_back(name, ChildVariable(name));
    SetEnvironmentVariableA(name, nullptr);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started =
      CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
  for (const auto& variable : variables) SetEnvironmentVariableA(variable.first.c_str(), nullptr);
  for (const auto& [name, value] : shard)
    if (!value.empty()) SetEnvironmentVariableA(name.c_str(), value.c_str());
  // Why a child did not end is told: a run that fails here once in a while must say which way.
  if (!started) {
    std::fprintf(stderr, "child_test: the child %s could not be started (error %lu)\n", filter.c_str(),
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  const DWORD waited = WaitForSingleObject(child.hProcess, boundMilliseconds);
  const bool ended = waited == WAIT_OBJECT_0;
  if (!ended) {
    std::fprintf(stderr, "child_test: the child %s %s\n", filter.c_str(),
                 waited == WAIT_TIMEOUT ? "did not end in its time and was ended" : "could not be waited for");
    TerminateProcess(child.hProcess, 99);
  }
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  exitCode = code;
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return ended;
}

std::string ChildVariable(const char* name) {
  char value[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

}  // namespace test_support
