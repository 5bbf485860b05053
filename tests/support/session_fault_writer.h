// A fault the platform raises in a random session (an access violation, say) is written with its
// place (the module and the offset in it, for addr2line) and the seed, step and action the run
// was in, when it is raised and before any handler decides what becomes of it: a crash otherwise
// ends the program without a word.
#pragma once

#include <cstdint>

namespace session {

class TFaultWriter {
 public:
  explicit TFaultWriter(uint64_t seed);
  ~TFaultWriter();
  TFaultWriter(const TFaultWriter&) = delete;
  TFaultWriter& operator=(const TFaultWriter&) = delete;

  // Where the run is now; `action` is a name of static storage.
  static void Enter(int64_t step, const char* action);

 private:
  void* handler_ = nullptr;
};

}  // namespace session
