#include "vcl/runtime/host_file_handle.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "clib/host_held_files.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

// The platform's own call that makes a handle of a host descriptor; its header is not shipped.
extern "C" LONG CDECL wine_server_fd_to_handle(int fd, unsigned int access, unsigned int attributes,
                                                   HANDLE* handle);

namespace vcl {

namespace {

struct THostFileNameFree {
  void operator()(void* name) const { HeapFree(GetProcessHeap(), 0, name); }
};

// The platform's error for a host error number of a failed open by `host` path.
DWORD OpenErrorOfHostError(int error, const std::string& host) {
  switch (error) {
    case ENOENT: {
      // A missing folder on the way is the platform's "path not found".
      const size_t slash = host.find_last_of('/');
      const std::string folder = slash == 0 ? "/" : host.substr(0, slash);
      return slash != std::string::npos && access(folder.c_str(), F_OK) != 0 ? ERROR_PATH_NOT_FOUND
                                                                             : ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENODEV: return kErrorNotRegularFile;
    case EROFS: return ERROR_WRITE_PROTECT;
    default: return ERROR_OPEN_FAILED;
  }
}

}  // namespace

intptr_t PlatformHandleOfHostFile(int descriptor, bool write) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const unsigned access = FILE_GENERIC_READ | (write ? FILE_GENERIC_WRITE : 0u);
  if (descriptor < 0 || wine_server_fd_to_handle(descriptor, access, 0, &handle) != 0) {
    SetLastError(ERROR_OPEN_FAILED);
    return -1;
  }
  return reinterpret_cast<intptr_t>(handle);
}

intptr_t OpenRegularFile(const std::u16string& name, uint32_t access, uint32_t share) {
  const LPCWSTR wide = reinterpret_cast<LPCWSTR>(name.c_str());
  std::unique_ptr<char, THostFileNameFree> host(wine_get_unix_file_name(wide));
  // A name the host cannot spell names no file the host could hand over to wait on.
  if (!host)
    return reinterpret_cast<intptr_t>(
        CreateFileW(wide, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  const int held = host_open_regular(host.get(), (access & GENERIC_WRITE) != 0);
  if (held < 0) {
    SetLastError(OpenErrorOfHostError(errno, host.get()));
    return -1;
  }
  intptr_t handle = OpenHeldFileThroughPlatform(held, access, share);
  // Where the descriptor's entry cannot be reached (no /proc), the descriptor itself is taken,
  // without share modes.
  if (handle == -1 && GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_LOCK_VIOLATION &&
      GetLastError() != ERROR_ACCESS_DENIED)
    handle = PlatformHandleOfHostFile(held, (access & GENERIC_WRITE) != 0);
  const DWORD error = GetLastError();
  close(held);
  SetLastError(error);
  return handle;
}

intptr_t OpenHeldFileThroughPlatform(int descriptor, uint32_t access, uint32_t share) {
  // The descriptor's own entry, which no other user can point elsewhere, leads to the very file.
  const std::string entry = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(descriptor);
  std::unique_ptr<WCHAR, THostFileNameFree> platformEntry(wine_get_dos_file_name(entry.c_str()));
  if (!platformEntry) {
    SetLastError(ERROR_OPEN_FAILED);
    return -1;
  }
  return reinterpret_cast<intptr_t>(
      CreateFileW(platformEntry.get(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

const char16_t* NotRegularFileReason() {
  return u"The name leads to no regular file (a FIFO, a device or a socket): it is not read.";
}

std::u16string OpenFailureReason(uint32_t error) {
  return error == kErrorNotRegularFile ? std::u16string(NotRegularFileReason()) : AnsiToUtf16(SysErrorMessage(error));
}

}  // namespace vcl
