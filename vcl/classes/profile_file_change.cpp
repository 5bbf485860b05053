#include "vcl/classes/profile_file_change.h"

#include <memory>
#include <utility>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/save_write_check.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// Below this much room in the temporary folder, a copy the platform cut short was cut by a full
// disk.
const uint64_t kProfileCopyLowRoom = 64 * 1024;
const DWORD kProfileListLimit = 64 * 1024 * 1024;

[[noreturn]] void RaiseProfileWriteError(const std::string& fileName, DWORD error) {
  throw EIniFileException("Unable to write to " + fileName + ". " + SysErrorMessage(error));
}

// A file of the temporary folder, removed with the object (and dropped from the platform's
// cache of profile files, so that a later file of that name is read afresh).
class TProfileCopyFile {
 public:
  explicit TProfileCopyFile(const std::string& ownerName) {
    char folder[MAX_PATH + 1] = {};
    char name[MAX_PATH + 16] = {};
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(folder, "ini", 0, name) == 0)
      RaiseProfileWriteError(ownerName, GetLastError());
    name_ = name;
    folder_ = folder;
  }
  ~TProfileCopyFile() {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, name_.c_str());
    DeleteFileA(name_.c_str());
  }
  TProfileCopyFile(const TProfileCopyFile&) = delete;
  TProfileCopyFile& operator=(const TProfileCopyFile&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string name_;
  std::string folder_;
};

// The whole file as bytes; false with the platform's error when it cannot be read. A file that
// does not exist reads as no bytes.
bool ReadProfileBytes(const std::string& name, std::string& bytes, DWORD& error) {
  bytes.clear();
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  char buffer[16384];
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      error = GetLastError();
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

bool WriteProfileBytes(const std::string& name, const std::string& bytes, DWORD& error) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
    SetLastError(ERROR_SUCCESS);
    if (!WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
      ok = false;
      break;
    }
    done += put;
  }
  CloseHandle(file);
  return ok;
}

// A list the platform answers into a buffer that grows until the answer fits; each entry ends
// in a zero character.
template <class Ask>
std::vector<std::string> ProfileList(Ask ask) {
  std::string buffer(4096, '\0');
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = ask(buffer.data(), size);
    if (length + 2 < size || size >= kProfileListLimit) {
      std::vector<std::string> entries;
      size_t start = 0;
      while (start < length) {
        size_t end = buffer.find('\0', start);
        if (end == std::string::npos || end > length) end = length;
        entries.push_back(buffer.substr(start, end - start));
        start = end + 1;
      }
      return entries;
    }
    buffer.resize(buffer.size() * 4);
  }
}

// The file as the platform reads it: its sections in order, each with its lines.
using TProfileContent = std::vector<std::pair<std::string, std::vector<std::string>>>;

TProfileContent ReadProfileContent(const std::string& name) {
  TProfileContent content;
  for (const std::string& section : ProfileList([&](char* buffer, DWORD size) {
         return GetPrivateProfileSectionNamesA(buffer, size, name.c_str());
       })) {
    content.emplace_back(section, ProfileList([&](char* buffer, DWORD size) {
                           return GetPrivateProfileSectionA(section.c_str(), buffer, size, name.c_str());
                         }));
  }
  return content;
}

// The platform ends every line it writes, in whichever encoding the file has.
bool ProfileBytesEndALine(const std::string& bytes) {
  if (bytes.empty()) return true;
  const size_t n = bytes.size();
  if (bytes[n - 1] == '\n') return true;
  return n >= 2 && bytes[n - 2] == '\n' && bytes[n - 1] == '\0';
}

BOOL ApplyProfileChange(const TProfileChange& change, const std::string& copyName) {
  using Kind = TProfileChange::Kind;
  switch (change.kind) {
    case Kind::WriteValue:
      return WritePrivateProfileStringA(change.section.c_str(), change.key.c_str(), change.value.c_str(),
                                        copyName.c_str());
    case Kind::DeleteKey:
      return WritePrivateProfileStringA(change.section.c_str(), change.key.c_str(), nullptr, copyName.c_str());
    case Kind::EraseSection:
      return WritePrivateProfileStringA(change.section.c_str(), nullptr, nullptr, copyName.c_str());
  }
  return FALSE;
}

// Why the platform left a copy short: a full temporary folder, or a failed write.
DWORD ProfileCopyShortReason(const TProfileCopyFile& copy) {
  ULARGE_INTEGER room{};
  if (GetDiskFreeSpaceExA(copy.Folder().c_str(), &room, nullptr, nullptr) && room.QuadPart < kProfileCopyLowRoom)
    return ERROR_DISK_FULL;
  return ERROR_WRITE_FAULT;
}

}  // namespace

std::string ProfileFileFullName(const std::string& fileName) {
  if (fileName.find_first_of("\\/:") == std::string::npos) {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\" + fileName;
  }
  return fileName;
}

void ChangeProfileFile(const std::string& fileName, const TProfileChange& change) {
  const std::string fullName = ProfileFileFullName(fileName);
  DWORD error = ERROR_SUCCESS;
  std::string oldBytes;
  if (!ReadProfileBytes(fullName, oldBytes, error)) RaiseProfileWriteError(fileName, error);

  TProfileCopyFile copy(fileName);
  if (!WriteProfileBytes(copy.Name(), oldBytes, error)) RaiseProfileWriteError(fileName, error);
  SetLastError(ERROR_SUCCESS);
  if (!ApplyProfileChange(change, copy.Name()))
    RaiseProfileWriteError(fileName, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT);
  // What the platform meant to write, as it still holds it.
  const TProfileContent meant = ReadProfileContent(copy.Name());

  // What reached the disk, read under a name the platform holds nothing of: a copy cut short
  // by a full disk lacks its end.
  std::string newBytes;
  if (!ReadProfileBytes(copy.Name(), newBytes, error)) RaiseProfileWriteError(fileName, error);
  TProfileCopyFile check(fileName);
  if (!WriteProfileBytes(check.Name(), newBytes, error)) RaiseProfileWriteError(fileName, error);
  // The platform leaves a file it had nothing to change in as it was, ends and all.
  const bool unchanged = newBytes == oldBytes;
  if ((!unchanged && !ProfileBytesEndALine(newBytes)) || ReadProfileContent(check.Name()) != meant)
    RaiseProfileWriteError(fileName, ProfileCopyShortReason(copy));
  if (unchanged) return;

  try {
    WriteFileSafely(AnsiToUtf16(fullName), [&](TStream* stream) {
      stream->WriteBuffer(newBytes.data(), static_cast<int32_t>(newBytes.size()));
    });
  } catch (const ESaveCreateError& e) {
    RaiseProfileWriteError(fileName, e.ErrorCode());
  } catch (const ESaveWriteError& e) {
    RaiseProfileWriteError(fileName, e.ErrorCode() != ERROR_SUCCESS ? e.ErrorCode() : ERROR_WRITE_FAULT);
  }
}

}  // namespace vcl
