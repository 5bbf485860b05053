// Looks members up as form data finds them: the class by its name in the type registry, then
// each property and event by its name in the class's published table.
#pragma once

#include <string>
#include <vector>

namespace published_members {

// The names in `members` (separated by blanks) that the class named `className` does not
// publish; all of them when the registry does not know the class.
std::vector<std::string> Unpublished(const std::string& className, const std::string& members);
// The names as one text, each after a blank ("" for none): for a test's failure message.
std::string Listed(const std::vector<std::string>& names);

}  // namespace published_members
