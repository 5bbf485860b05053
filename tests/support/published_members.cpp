/*
 * Checks names against the type registry: the class is looked up by name, then each
 * blank-separated member among its published properties; also joins names into one failure text.
 */
#include "tests/support/published_members.h"

#include <sstream>

#include "vcl/classes/typeinfo.h"

namespace published_members {

std::vector<std::string> Unpublished(const std::string& className, const std::string& members) {
  const vcl::TMetaClass* cls = vcl::GetClass(className);
  std::istringstream text(members);
  std::vector<std::string> missing;
  for (std::string name; text >> name;)
    if (cls == nullptr || vcl::GetPropInfo(cls, name) == nullptr) missing.push_back(name);
  return missing;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + name;
  return text;
}

}  // namespace published_members
