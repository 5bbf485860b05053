// What a step of the main form's session does: a weighted table of actions, each a command of the
// form as its user gives it (a click, a drag, keys on the display), naming the form's published
// handlers it reaches; and the handlers no action reaches, each with the reason.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/session/form/form_session.h"

namespace form_session {

struct TFormAction {
  const char* name;
  int32_t weight;
  // The form's published handlers the action's input reaches.
  std::vector<const char*> handlers;
  void (*run)(TFormSession& s, session::TStepRandom& r);
};

const std::vector<TFormAction>& FormActions();

struct THandlerLeftOut {
  const char* handler;
  const char* reason;
};

const std::vector<THandlerLeftOut>& HandlersLeftOut();

}  // namespace form_session
