// A change of an INI file made by the platform's profile writer without risking the file: the
// platform writes a copy beside the file (the temporary file of a safe save, so the change needs
// room only there), the copy is read back and checked whole, and only then replaces the file
// (the safe save keeps the file's links, owner, group and mode and never replaces a read-only
// file). The platform's profile writer alone cuts the file on a full disk or at a limit on a
// file's size and reports success; a copy the platform wrote to its end takes one byte more
// after it. The file keeps the format, comments and sections the platform writes.
//
// Every writer of one file, in any process, takes a lock named after the file from its read of
// the file until the replacement, so that no change is made on a file another writer is about to
// replace: every change that returned is in the file.
#pragma once

#include <functional>
#include <string>

namespace vcl {

struct TProfileChange {
  enum class Kind { WriteValue, DeleteKey, EraseSection };
  Kind kind;
  std::string section;
  std::string key;    // unused for EraseSection
  std::string value;  // WriteValue only
  // WriteValue: the value in any script, written as it is when `wide` is set.
  std::u16string wideValue{};
  bool wide = false;
};

// The platform's name of an INI file: a name without a folder lives in the Windows folder.
std::string ProfileFileFullName(const std::string& fileName);

// Makes the platform's profile functions read the file afresh at their next call.
void ForgetCachedProfile(const std::string& fileName);

// Applies the change to the file. Raises EIniFileException "Unable to write to <fileName>.
// <reason>" when any step fails; the file then stays as it was.
void ChangeProfileFile(const std::string& fileName, const TProfileChange& change);

// Runs a save of the whole settings file under the lock every writer of the file takes. A save
// whose replacement of the file met another process's open handle on it is made again after a
// short pause, a few times, before its error goes to the caller.
void SaveProfileFile(const std::string& fileName, const std::function<void()>& save);

}  // namespace vcl
