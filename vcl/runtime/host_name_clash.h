// Host file names that the platform cannot tell apart. The platform shows the bytes of a host
// name that are no UTF-8 as U+FFFD, so names that differ only in such bytes look alike, and a
// file opened or written by that name is whichever of them the platform meets first: loading one
// could read the other, saving one could overwrite the other.
#pragma once

#include <string>
#include <string_view>

namespace vcl {

// True when a part of the name (its folders' names or its own) that holds U+FFFD matches more
// than one entry of its folder: the name does not single out one file.
bool NameStandsForSeveralFiles(std::u16string_view name);

// Raises EFCreateError (`create`) or EFOpenError, with the file's full name, when the name stands
// for several files; does nothing otherwise.
void RefuseNameOfSeveralFiles(std::u16string_view name, bool create);

// What a refused open or save says after the file's name.
inline constexpr char16_t kNameOfSeveralFilesReason[] =
    u"Several files in its folder have this name as the system shows it; rename them so that they differ.";

}  // namespace vcl
