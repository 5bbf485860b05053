// Published properties whose value a component's parent decides, not the component itself: no
// default can hold their fresh value, and a value set on the component does not stand.
#pragma once

#include <string>

#include "vcl/classes/typeinfo.h"
#include "vcl/stdctrls/comctrls.h"

namespace app_test {

// True for such a property of the class.
inline bool ManagedByParent(const vcl::TMetaClass* cls, const std::string& property) {
  // A page control shows its active sheet alone and fills itself with it.
  return cls->InheritsFrom(vcl::TTabSheet::StaticClass()) && (property == "Visible" || property == "Align");
}

}  // namespace app_test
