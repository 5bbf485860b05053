// A change of an INI file made by the platform's profile writer without risking the file: the
// platform writes a copy in the temporary folder, the copy is read back and checked whole, and
// only then replaces the file through a safe save (which keeps the file's links, owner, group and
// mode and never replaces a read-only file). The platform's profile writer alone cuts the file on
// a full disk and reports success. The file keeps the format, comments and sections the
// platform writes.
#pragma once

#include <string>

namespace vcl {

struct TProfileChange {
  enum class Kind { WriteValue, DeleteKey, EraseSection };
  Kind kind;
  std::string section;
  std::string key;    // unused for EraseSection
  std::string value;  // WriteValue only
};

// The platform's name of an INI file: a name without a folder lives in the Windows folder.
std::string ProfileFileFullName(const std::string& fileName);

// Applies the change to the file. Raises EIniFileException "Unable to write to <fileName>.
// <reason>" when any step fails; the file then stays as it was.
void ChangeProfileFile(const std::string& fileName, const TProfileChange& change);

}  // namespace vcl
