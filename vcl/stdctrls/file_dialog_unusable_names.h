// Names a Unix folder can hold but a platform path cannot: a double quote (the file dialog reads
// it as the start of a list of names), a colon, "<", ">", "|", a backslash, "?" and "*" (read as a
// pattern), a control character, a trailing dot or blank (dropped from a path), a device's name
// (CON, NUL, COM1, LPT1, ..., with any extension: opened as the device). The file dialog
// lists such files under their own names; opened or saved by that name, the platform would open,
// write or filter something else. The file dialog's OK hands the platform the file's short name
// instead, which names exactly that file, and refuses such a name when no file has it.
#pragma once

#include <string>

#include "vcl/runtime/platform_unusable_names.h"

namespace vcl {

enum class TUnusableNameVerdict {
  Usable,       // the text goes to the platform as it stands
  UseInstead,   // the text names an existing file by a name the platform cannot hold: use `replacement`
  Refused,      // the text names no existing file, by a name the platform cannot hold: `refusedName`
};

struct TUnusableNameCheck {
  TUnusableNameVerdict verdict = TUnusableNameVerdict::Usable;
  std::u16string replacement;
  std::u16string refusedName;
};

// The check of the file dialog's name field: `text` as typed or chosen, `folder` the folder the
// dialog shows (a drive path without a trailing backslash). A quoted list of several names, a
// pattern and a name the platform holds are usable as they stand.
TUnusableNameCheck CheckFileNameField(const std::u16string& text, const std::u16string& folder);

// The message that refuses a name.
std::u16string UnusableNameMessage(const std::u16string& name);

}  // namespace vcl
