// Checks for a save by file name that must never cut the old file before the new one is whole:
// on a full disk the old file stays as it was and the error names the file and the reason;
// through a symbolic link the file the link names is replaced and the link stays.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_helpers.h"

namespace test_files {

// The names in a folder (host names), sorted, without the small disk's filler.
std::vector<std::string> FolderNames(const std::string& unixFolder);

// The save under test, given the program's name of the file (Z:\...).
using TSaveByName = std::function<void(const std::string& name)>;

// Runs the save over an old file on a disk full in either way (a file-size limit, a small file
// system nearly full, where the test may mount one). `saved` is what the save writes: it must be
// larger than the room left (16 KiB does).
void ExpectFullDiskSaveKeepsOldFile(const TSaveByName& save, const Bytes& saved);

// Runs the save through a link beside the file, a link in another folder and a link to a link.
void ExpectSaveThroughLinksReplacesLinkedFile(const TSaveByName& save, const Bytes& saved);

}  // namespace test_files
