// The generator of a seeded random session's step: numbers drawn from it depend on the run's
// seed and the step's (or a block of steps') number alone, so that a run replays to any step
// exactly and steps can be dropped from a replay without changing the others.
#pragma once

#include <cstdint>
#include <random>

namespace session {

class TStepRandom {
 public:
  TStepRandom(uint64_t seed, uint64_t stream);
  // 0 .. n-1; 0 for n <= 0.
  int32_t Below(int32_t n);
  // lo .. hi, both included.
  int32_t Between(int32_t lo, int32_t hi);
  bool Chance(int32_t percent) { return Below(100) < percent; }
  // A zoom from 1 % to 6400 %, spread evenly over its logarithm.
  double Zoom();

 private:
  std::mt19937_64 engine_;
};

}  // namespace session
