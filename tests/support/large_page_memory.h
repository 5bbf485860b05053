// Whether memory lies where the system backs it with large pages (asked for by the program),
// read from the process's own map: for tests that a large picture's fresh memory is asked for
// in large pages before its first write.
#pragma once

namespace test_files {

// Whether the system offers large pages to a program that asks (not switched off).
bool SystemOffersLargePages();
// Whether the mapping holding `address` may be backed by large pages.
bool InLargePageMemory(const void* address);

}  // namespace test_files
