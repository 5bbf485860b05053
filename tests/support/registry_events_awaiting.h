// The control events a family's registry test does not reach yet, the same for every family of
// controls, each with why: a family's list of events without a recipe starts from these.
#pragma once

#include <map>
#include <string>

namespace registry_events {

inline std::map<std::string, std::string> ControlEventsAwaitingARecipe() {
  return {
      {"OnMouseEnter", "awaiting a recipe: the pointer's entry is tracked by the application's idle step"},
      {"OnMouseLeave", "awaiting a recipe: the pointer's exit is tracked by the application's idle step"},
      {"OnEnter", "awaiting a recipe: a second focusable control on the form"},
      {"OnExit", "awaiting a recipe: a second focusable control on the form"},
      {"OnStartDrag", "awaiting a recipe: a drag with a drop target"},
      {"OnDragOver", "awaiting a recipe: a drag with a drop target"},
      {"OnDragDrop", "awaiting a recipe: a drag with a drop target"},
      {"OnEndDrag", "awaiting a recipe: a drag with a drop target"},
      {"OnStartDock", "awaiting a recipe: a dock site"},
      {"OnEndDock", "awaiting a recipe: a dock site"},
  };
}

}  // namespace registry_events
