// Handlers that change what they are handed, from inside the components' events: they clear or
// replace the picture, remove a layer, clear the grid, remove every object, unlink the navigator
// or free the component itself (the session makes it again before its next step). Each row of
// the table is one such edit; which rows are on changes every few dozen steps.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/session/session.h"

namespace session {

struct THandlerRow {
  const char* name;
  // Why the short runs of the test suite leave the row out; nullptr where they keep it.
  const char* leftOutOfShortRuns;
};

const std::vector<THandlerRow>& HandlerRows();
// Gives every component on the form the table's handlers; each does its edit only while its row
// is on (session.handlersOn) and not already inside its own edit.
void InstallHandlers(TSession& session);

}  // namespace session
