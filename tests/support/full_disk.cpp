#include "tests/support/full_disk.h"

#include <signal.h>
#include <sys/resource.h>

namespace test_files {

TFullDiskScope::TFullDiskScope(uint64_t room) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  oldSoft_ = limit.rlim_cur;
  oldHard_ = limit.rlim_max;
  // Past the limit a write fails with an error instead of ending the process.
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  limit.rlim_cur = room;
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFullDiskScope::~TFullDiskScope() {
  rlimit limit{};
  limit.rlim_cur = oldSoft_;
  limit.rlim_max = oldHard_;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler_);
}

}  // namespace test_files
