#include "vcl/runtime/safe_file_save.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "clib/host_files.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// The longest name, in bytes of the host's file names (UTF-8), that a folder entry may have.
constexpr size_t kLongestHostName = 255;
// What the temporary name adds to the target's: "~", ".", eight digits and ".tmp", and ".old"
// for the copy kept while a file is written over in place.
constexpr size_t kTemporaryNameExtra = 18;

const WCHAR* SaveNameW(const std::u16string& name) { return reinterpret_cast<const WCHAR*>(name.c_str()); }

struct TPlatformHeapFree {
  void operator()(void* block) const { HeapFree(GetProcessHeap(), 0, block); }
};
struct THostPathFree {
  void operator()(char* path) const { host_free_path(path); }
};

[[noreturn]] void RaiseSaveCreateError(const std::u16string& target, DWORD error) {
  throw ESaveCreateError("Cannot create file \"" + FileNameForMessage(target) + "\". " + SysErrorMessage(error), error);
}

// The platform's error code for a host error number of a failed write.
DWORD SaveErrorOfHostError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// The folder part of a name, with its separator ("" for a bare name).
std::u16string TargetFolderOf(const std::u16string& name) {
  size_t separator = name.find_last_of(u"\\/:");
  return separator == std::u16string::npos ? std::u16string() : name.substr(0, separator + 1);
}

std::u16string TargetBaseOf(const std::u16string& name) { return name.substr(TargetFolderOf(name).size()); }

// The longest start of a name that takes at most `limit` bytes as a host name, never cutting
// a character in two.
std::u16string HostNamePrefix(const std::u16string& name, size_t limit) {
  size_t bytes = 0, at = 0;
  while (at < name.size()) {
    const char16_t c = name[at];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && at + 1 < name.size();
    const size_t width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (bytes + width > limit) break;
    bytes += width;
    at += pair ? 2 : 1;
  }
  return name.substr(0, at);
}

std::string HostNameOf(const std::u16string& name) {
  std::unique_ptr<char, TPlatformHeapFree> host(wine_get_unix_file_name(SaveNameW(name)));
  return host ? std::string(host.get()) : std::string();
}

}  // namespace

std::string FileNameForMessage(const std::u16string& name) {
  // The platform's narrow calls stop at MAX_PATH; a legal long name must still show.
  std::vector<WCHAR> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetFullPathNameW(SaveNameW(name), DWORD(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return Utf16ToAnsi(name);
    if (length < buffer.size())
      return Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
    buffer.resize(length + 1);
  }
}

TSafeFileSave::TSafeFileSave(const std::u16string& target) : target_(target), replaced_(target) {
  // Through links: replacing the link itself would leave the file it names old, and a link to
  // no file yet stands for the file it names.
  const std::string host = HostNameOf(target);
  std::unique_ptr<char, THostPathFree> real(host.empty() ? nullptr : host_link_end(host.c_str()));
  if (real) {
    if (host != real.get()) {
      std::unique_ptr<WCHAR, TPlatformHeapFree> dos(wine_get_dos_file_name(real.get()));
      if (dos) replaced_ = reinterpret_cast<const char16_t*>(dos.get());
    }
    ReadTargetIdentity(real.get());
  }
  RefuseReadOnlyTarget();
  CreateTemporary();
  HoldTemporaryFolder();
}

void TSafeFileSave::ReadTargetIdentity(const std::string& hostTarget) {
  unsigned mode = 0;
  if (host_file_mode(hostTarget.c_str(), &mode) == 0) {
    keepMode_ = true;
    mode_ = mode;
  }
  unsigned links = 0, owner = 0, group = 0;
  if (host_file_identity(hostTarget.c_str(), &links, &owner, &group) == 0) {
    keepIdentity_ = true;
    links_ = links;
    owner_ = owner;
    group_ = group;
  }
}

void TSafeFileSave::RefuseReadOnlyTarget() const {
  // A rename would pass over the platform's own refusal to write a read-only file.
  const DWORD attributes = GetFileAttributesW(SaveNameW(replaced_));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    RaiseSaveCreateError(target_, ERROR_ACCESS_DENIED);
}

void TSafeFileSave::CreateTemporary() {
  const std::u16string base = HostNamePrefix(TargetBaseOf(replaced_), kLongestHostName - kTemporaryNameExtra);
  const std::u16string stem = TargetFolderOf(replaced_) + u"~" + base + u".";
  DWORD error = ERROR_FILE_EXISTS;
  // Names that already exist (a save still running elsewhere) are skipped.
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(GetTickCount() + attempt * 7919u));
    std::u16string candidate = stem;
    for (const char* c = digits; *c; ++c) candidate += static_cast<char16_t>(*c);
    candidate += u".tmp";
    HANDLE handle = CreateFileW(SaveNameW(candidate), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
      temp_ = candidate;
      return;
    }
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  RaiseSaveCreateError(target_, error);
}

void TSafeFileSave::HoldTemporaryFolder() {
  const std::string host = HostNameOf(temp_);
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return;
  tempHostName_ = host.substr(slash + 1);
  tempFolder_ = host_folder_open(slash == 0 ? "/" : host.substr(0, slash).c_str());
}

TSafeFileSave::~TSafeFileSave() {
  if (!committed_ && !temp_.empty()) {
    // By the held folder first: the name may lead nowhere once the folder was renamed.
    if (host_folder_remove(tempFolder_, tempHostName_.c_str()) != 0) DeleteFileW(SaveNameW(temp_));
  }
  host_folder_close(tempFolder_);
}

bool TSafeFileSave::TakeIdentity() {
  if (!keepIdentity_) return true;
  // A new file cannot take the place of one of several names of a file.
  if (links_ > 1) return false;
  unsigned links = 0, owner = 0, group = 0;
  const std::string host = HostNameOf(temp_);
  if (host_file_identity(host.c_str(), &links, &owner, &group) != 0) return false;
  if (owner == owner_ && group == group_) return true;
  return host_folder_set_owner(tempFolder_, tempHostName_.c_str(), owner_, group_) == 0;
}

void TSafeFileSave::WriteOverInPlace() {
  const std::string from = HostNameOf(temp_);
  const std::string to = HostNameOf(replaced_);
  if (from.empty() || to.empty()) RaiseSaveCreateError(target_, ERROR_PATH_NOT_FOUND);
  const int error = host_write_over(from.c_str(), to.c_str(), (from + ".old").c_str());
  if (error != 0) {
    const DWORD code = SaveErrorOfHostError(error);
    throw ESaveWriteError("Cannot write file \"" + FileNameForMessage(target_) + "\". " + SysErrorMessage(code), code);
  }
  if (host_folder_remove(tempFolder_, tempHostName_.c_str()) != 0) DeleteFileW(SaveNameW(temp_));
  committed_ = true;
}

void TSafeFileSave::Commit() {
  if (!TakeIdentity()) {
    WriteOverInPlace();
    return;
  }
  if (keepMode_ && host_folder_set_mode(tempFolder_, tempHostName_.c_str(), mode_) != 0)
    RaiseSaveCreateError(target_, ERROR_ACCESS_DENIED);
  if (MoveFileExW(SaveNameW(temp_), SaveNameW(replaced_), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    committed_ = true;
    return;
  }
  RaiseSaveCreateError(target_, GetLastError());
}

}  // namespace vcl
