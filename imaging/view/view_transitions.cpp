/*
 * Keeps one installed player factory in a function-local static and makes players through it,
 * returning null while none is installed.
 */
#include "imaging/view/view_transitions.h"

namespace imaging {

namespace {

TIETransitionsFactory& InstalledTransitionsFactory() {
  static TIETransitionsFactory factory = nullptr;
  return factory;
}

}  // namespace

void IESetTransitionsFactory(TIETransitionsFactory factory) { InstalledTransitionsFactory() = factory; }

std::unique_ptr<TIEViewTransitions> IECreateTransitions(TIEView* view) {
  TIETransitionsFactory factory = InstalledTransitionsFactory();
  return factory ? factory(view) : nullptr;
}

}  // namespace imaging
