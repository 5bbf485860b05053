// Names a Unix folder can hold but a platform path cannot: a double quote, a colon, "<", ">",
// "|", a backslash, "?" and "*", a control character, a trailing dot or blank (dropped from a
// path), a device's name (CON, NUL, COM1, LPT1, ..., with any extension: opened as the device).
// The platform lists such a file under its own name and gives it a short name (QUOT~1H4.PNG),
// which names exactly that file; opened, written or renamed by its own name, the platform would
// refuse it or reach another file ("trail.png." as "trail.png").
#pragma once

#include <string>

namespace vcl {

// Whether a name, whatever its extension, is one the platform takes for one of its devices.
bool IsDeviceName(const std::u16string& name);

// Whether a file's own name (no folder) holds what a platform path cannot.
bool IsNameThePlatformCannotHold(const std::u16string& name);

// The short name of the file in `folder` (a drive path without a trailing backslash) whose own
// name is exactly `name`; empty when there is no such file, or its short name keeps a colon,
// which no platform path holds either. Only the folder's listing tells: the platform's calls by
// name would read `name` as a pattern or a path.
std::u16string ShortNameOfExactly(const std::u16string& folder, const std::u16string& name);

// The name a user knows the file of `name` by: when the last part of `name` is the short name of
// a file whose own name the platform cannot hold, `name` with that own name in its place (for
// messages and questions only: the platform cannot open it); `name` itself otherwise.
std::u16string OwnNameOfShortName(const std::u16string& name);

}  // namespace vcl
