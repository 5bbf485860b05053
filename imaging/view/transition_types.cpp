/*
 * Builds the type names once from the same list as the enumeration, so each name's index equals
 * its value.
 */
#include "imaging/view/transition_types.h"

namespace imaging {

const std::vector<std::string>& TransitionTypeNames() {
#define IE_TRANSITION_TYPE_NAME(name) #name,
  static const std::vector<std::string> names{IE_TRANSITION_TYPES(IE_TRANSITION_TYPE_NAME)};
#undef IE_TRANSITION_TYPE_NAME
  return names;
}

}  // namespace imaging
