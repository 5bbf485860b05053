#include "tests/support/step_random.h"

#include <cmath>

namespace session {

TStepRandom::TStepRandom(uint64_t seed, uint64_t stream) {
  // Two words of seed material: the run's seed and the step's (or the block's) number.
  std::seed_seq material{uint32_t(seed), uint32_t(seed >> 32), uint32_t(stream), uint32_t(stream >> 32)};
  engine_.seed(material);
}

int32_t TStepRandom::Below(int32_t n) {
  if (n <= 0) return 0;
  // Plain modulo: the draw must be the same on every build of the program, which the standard
  // library's distributions do not promise.
  return int32_t(engine_() % uint64_t(n));
}

int32_t TStepRandom::Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }

double TStepRandom::Zoom() {
  const double exponent = Below(1001) / 1000.0 * std::log(6400.0);
  return std::round(std::exp(exponent) * 100.0) / 100.0;
}

}  // namespace session
