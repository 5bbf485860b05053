/*
 * Opens, creates and tests files by UTF-16 name through the wide platform calls, and builds
 * TIEWideFileStream on the resulting handles. OpenOrRaise turns a failed open or create into
 * EFOpenError or EFCreateError carrying the platform's reason, and before an open it has
 * interrupted saves of that name recovered. The save constructor takes its handle from
 * TSafeFileSave instead. The destructor closes whichever handle the stream holds unless it is
 * INVALID_HANDLE_VALUE.
 */
#include "imaging/base/wide_file.h"

#include "imaging/base/startup.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/host_file_handle.h"
#include "vcl/runtime/host_name_clash.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"

namespace imaging {

namespace {

const WCHAR* Wide(const std::u16string& name) { return reinterpret_cast<const WCHAR*>(name.c_str()); }

// Only a mode whose high byte is all ones creates: ieFileCreate (0xFFFF) does, while a mode such
// as 0x0042 opens.
bool IsCreateMode(uint16_t mode) { return (mode & 0xFF00) == 0xFF00; }

intptr_t OpenOrRaise(const std::u16string& name, uint16_t mode) {
  bool create = IsCreateMode(mode);
  vcl::RefuseNameOfSeveralFiles(name, create);
  // A save of this file that was killed is finished or undone before the file is read.
  if (!create) vcl::RecoverInterruptedSaves(name);
  HANDLE handle = create ? WideFileCreate(name) : WideFileOpen(name, mode);
  if (handle != INVALID_HANDLE_VALUE) return reinterpret_cast<intptr_t>(handle);
  // The error is read at once, before the message helpers below make calls that can change it.
  DWORD error = GetLastError();
  // The name in its own letters: the code page may lack some of them.
  const std::u16string path = vcl::WideFileNameForMessage(name);
  const std::u16string reason = vcl::OpenFailureReason(error);
  if (create) throw vcl::EFCreateError(u"Cannot create file \"" + path + u"\". " + reason);
  throw vcl::EFOpenError(u"Cannot open file \"" + path + u"\". " + reason);
}

}  // namespace

HANDLE WideCreateFile(const std::u16string& name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                      DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  return CreateFileW(Wide(name), access, shareMode, security, creationDisposition, flagsAndAttributes, templateFile);
}

HANDLE WideFileCreate(const std::u16string& name) {
  return WideCreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE WideFileOpen(const std::u16string& name, uint16_t mode) {
  // These bounds keep both table indexes in range: mode 0x0042 gives access index 2 (read and
  // write) and share index 4 (read and write shared), while 0x0003 or 0x0050 is refused.
  if ((mode & 3) > 2 || (mode & 0xF0) > 0x40) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  static const DWORD kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  // Share fields 0x00 and 0x10 both map to no sharing.
  static const DWORD kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
  return reinterpret_cast<HANDLE>(vcl::OpenRegularFile(name, kAccess[mode & 3], kShare[(mode & 0xF0) >> 4]));
}

bool WideFileExists(const std::u16string& name) {
  // Wide whatever IEWideAPI says, as WideCreateFile is: the code page's name of a file would
  // have "?" for each letter it lacks and answer for no file.
  DWORD attributes = GetFileAttributesW(Wide(name));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IEFileExists(const std::string& name) {
  // The narrow name is widened first, then tested as WideFileExists does, so a folder answers
  // false.
  DWORD attributes = GetFileAttributesW(Wide(vcl::AnsiToUtf16(name)));
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TIEWideFileStream::TIEWideFileStream(const std::u16string& name, uint16_t mode)
    : vcl::THandleStream(OpenOrRaise(name, mode)) {}

namespace {

intptr_t SaveHandleOrRaise(const vcl::TSafeFileSave& save) {
  const intptr_t handle = save.NewTemporaryHandle();
  // The message names the temporary file and takes its reason from the last platform error.
  if (handle == -1)
    throw vcl::EFCreateError(u"Cannot create file \"" + vcl::WideFileNameForMessage(save.TempName()) + u"\". " +
                             vcl::AnsiToUtf16(vcl::SysErrorMessage(GetLastError())));
  return handle;
}

}  // namespace

TIEWideFileStream::TIEWideFileStream(const vcl::TSafeFileSave& save) : vcl::THandleStream(SaveHandleOrRaise(save)) {}

TIEWideFileStream::~TIEWideFileStream() {
  if (reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

}  // namespace imaging
