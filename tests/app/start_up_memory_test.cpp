// The program starts only with the memory a whole start takes; short of it, it says so and ends
// before the form's creation could fail part way and leave buttons or the view unpainted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/picture_memory.h"
#include "app/start_up_memory.h"
#include "clib/process_memory.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/scope_exit.h"

namespace {

TEST(StartUpMemory, AStartShortOfItsMemoryIsRefusedByName) {
  constexpr uint64_t MB = uint64_t(1) << 20;
  constexpr uint64_t used = uint64_t(1774) * MB;
  struct Case {
    const char* name;
    uint64_t limit, reserved;
    bool refused;
  };
  // Under an address-space limit the start's own allocations cannot take the runtime's reserve:
  // a large reserve is no room for them. The band seen to leave the form half made lies some
  // 45-49 MB above what the program holds at its start.
  const Case cases[] = {
      {"room in the band where the form was left half made", used + 47 * MB, 0, true},
      {"a little less than a start takes", used + app::kStartUpBytes - MB, 0, true},
      {"a large reserve but little fresh room", used + 64 * MB, uint64_t(1600) * MB, true},
      {"what a start takes", used + app::kStartUpBytes, 0, false},
      {"no limit", CLIB_NO_MEMORY_LIMIT, uint64_t(1600) * MB, false},
  };
  vcl::TScopeExit restored([] { app::SetFakeMemoryLimits(nullptr); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const clib_memory_limits limits{c.limit, used, c.reserved, CLIB_NO_MEMORY_LIMIT, 0,
                                    CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT, CLIB_NO_MEMORY_LIMIT};
    app::SetFakeMemoryLimits(&limits);
    std::string said;
    try {
      app::RequireStartUpMemory();
    } catch (const vcl::EOutOfMemory& e) {
      said = e.Message();
    }
    EXPECT_EQ(said, c.refused ? "Not enough memory to start Mergeon" : "");
  }
}

}  // namespace
