// The actions a session draws its steps from: the components' public operations, each with a
// weight (how often it is drawn) and with its arguments drawn from the step's generator.
#pragma once

#include <vector>

#include "tests/session/session.h"

namespace session {

struct TAction {
  const char* name;
  int32_t weight;
  void (*run)(TSession& s, TStepRandom& r);
  // Why the short runs of the test suite leave the action out; nullptr where they keep it.
  const char* leftOutOfShortRuns = nullptr;
};

const std::vector<TAction>& Actions();

}  // namespace session
