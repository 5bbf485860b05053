// Handlers taken from the type registry: every published event of every component on the
// session's form (the form's own among them, and those of their published sub-objects) is a row
// of the handler table, bound by name to a published method of a handler object, as form data
// binds an event. A row switched on does one thing at its event's first call in a step: it frees
// the form outright, frees the event's sender, or edits the sender (clears or replaces its
// picture, removes a layer, clears the grid, removes every object, unlinks the navigator). The
// session makes again what went before its next step. Which rows are on, and what each does,
// changes every few dozen steps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/session/session.h"

namespace session {

// The components a row's event belongs to.
enum TSlotKind { skForm, skView, skNavigator, skVect, skGrid };

struct THandlerRow {
  TSlotKind slot;
  std::string event;   // the published event's path: "OnClick", "Bitmap.OnChange"
  std::string method;  // the handler object's published method of the event's signature
  std::string name;    // "the grid's OnImageSelect", as the run's record names it
};

// The table, from the registry: the events of the classes of the form's components. An event of
// a signature no method of the handler object takes is a fault of the table (`unbound` names it).
const std::vector<THandlerRow>& HandlerRows(std::vector<std::string>* unbound = nullptr);
// What a row's handler may do for a component of that kind: 0 frees the form, 1 the sender, the
// rest are edits of the sender.
std::vector<std::string> HandlerActions(TSlotKind slot);
// Binds every event of every component on the form to its row's handler; each acts only while
// its row is on (session.handlersOn) and not already inside its own action.
void InstallHandlers(TSession& session);

}  // namespace session
