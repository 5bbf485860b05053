// Platform handles of files the host holds open: a save writes the very file it made, and a
// load reads the very file it checked, whatever another user does to their names meanwhile.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

// A new platform handle (to close with CloseHandle) of the file the host descriptor holds, for
// reading, or reading and writing; -1 (INVALID_HANDLE_VALUE) on failure. The descriptor stays
// the caller's.
intptr_t PlatformHandleOfHostFile(int descriptor, bool write);

// Opens an existing file by name with the platform's access and share flags, through the host
// so that nothing waits: the name is opened once without blocking and taken only for a regular
// file, which the platform then opens through that descriptor (its share modes apply). The
// handle, or -1 (INVALID_HANDLE_VALUE) with the platform's last error set;
// kErrorNotRegularFile for a name that leads to no regular file (a FIFO, a device, a socket).
intptr_t OpenRegularFile(const std::u16string& name, uint32_t access, uint32_t share);

// Opens the file a host descriptor holds through the platform, with its access and share flags
// (so that its share modes hold against other opens): the handle, or -1 with the platform's
// last error set. The descriptor stays the caller's.
intptr_t OpenHeldFileThroughPlatform(int descriptor, uint32_t access, uint32_t share);

// The error of OpenRegularFile for a name that leads to no regular file, and its reason.
constexpr uint32_t kErrorNotRegularFile = 0x20000001u;
const char16_t* NotRegularFileReason();

// The reason for a message of a failed open: the platform's, or NotRegularFileReason.
std::u16string OpenFailureReason(uint32_t error);

}  // namespace vcl
