#include "vcl/classes/profile_file_change.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// Below this much room beside the settings file, a copy the platform cut short was cut by a
// full disk.
const uint64_t kProfileCopyLowRoom = 64 * 1024;
const DWORD kProfileListLimit = 64 * 1024 * 1024;
// A reader in another process holds the file open only while the platform parses it: a
// replacement that meets its handle is made again after a pause, for up to about two seconds.
const int kProfileReplaceAttempts = 200;
const DWORD kProfileReplacePauseMs = 10;

[[noreturn]] void RaiseProfileWriteError(const std::string& fileName, DWORD error) {
  throw EIniFileException("Unable to write to " + fileName + ". " + SysErrorMessage(error));
}

// The name of the lock of one file, the same in every process: from the host's name of the file
// (which settles the case of the names the file system has), hashed to fit a name of the
// platform's objects whatever the path's length.
std::string ProfileLockName(const std::string& fileName) {
  const std::u16string wide = AnsiToUtf16(fileName);
  std::unique_ptr<char, void (*)(char*)> host(
      wine_get_unix_file_name(reinterpret_cast<const WCHAR*>(wide.c_str())),
      [](char* name) { HeapFree(GetProcessHeap(), 0, name); });
  const std::string key = host ? std::string(host.get()) : fileName;
  uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "MergeonSettingsFile-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

// The lock every writer of one settings file holds from reading the file until replacing it.
// A writer that ended holding it leaves it to the next (the platform reports it abandoned).
class TProfileFileLock {
 public:
  explicit TProfileFileLock(const std::string& fileName)
      : mutex_(CreateMutexA(nullptr, FALSE, ProfileLockName(fileName).c_str())) {
    if (!mutex_) RaiseProfileWriteError(fileName, GetLastError());
    const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      const DWORD error = GetLastError();
      CloseHandle(mutex_);
      RaiseProfileWriteError(fileName, error);
    }
  }
  ~TProfileFileLock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  TProfileFileLock(const TProfileFileLock&) = delete;
  TProfileFileLock& operator=(const TProfileFileLock&) = delete;

 private:
  HANDLE mutex_;
};

// The platform keeps what it read of a profile file; dropping it makes the next call read the
// file afresh. Dropped also when a step fails, before the file goes.
class TProfileCacheDrop {
 public:
  explicit TProfileCacheDrop(std::string name) : name_(std::move(name)) {}
  ~TProfileCacheDrop() {
    if (held_) Drop();
  }
  TProfileCacheDrop(const TProfileCacheDrop&) = delete;
  TProfileCacheDrop& operator=(const TProfileCacheDrop&) = delete;

  // The platform has read the file now.
  void Held() { held_ = true; }
  void Drop() {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, name_.c_str());
    held_ = false;
  }

 private:
  std::string name_;
  bool held_ = false;
};

// The whole file as bytes; false with the platform's error when it cannot be read. A file that
// does not exist reads as no bytes.
bool ReadProfileBytes(const std::string& name, std::string& bytes, DWORD& error, FILETIME* written = nullptr) {
  bytes.clear();
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if (written && !GetFileTime(file, nullptr, nullptr, written)) *written = FILETIME{};
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (int64_t(1) << 31))
    bytes.reserve(static_cast<size_t>(size.QuadPart));
  char buffer[65536];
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
// in a zero character. The platform converts the whole buffer on every call, so it starts small.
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

// Where a file the platform wrote ends, as the platform reads it: the names of its sections and
// the lines of the last one. The platform writes a file from its start to its end, so one cut
// short lacks a section or the end of the last one. Where the last section's name came before
// (a section the file has twice), which the platform answers for with the first, every
// section's lines are taken.
struct TProfileEnd {
  std::vector<std::string> sections;
  std::vector<std::vector<std::string>> lines;
  bool operator==(const TProfileEnd& other) const { return sections == other.sections && lines == other.lines; }
  bool operator!=(const TProfileEnd& other) const { return !(*this == other); }
};

std::vector<std::string> ProfileSectionLines(const std::string& name, const std::string& section) {
  return ProfileList([&](char* buffer, DWORD size) {
    return GetPrivateProfileSectionA(section.c_str(), buffer, size, name.c_str());
  });
}

TProfileEnd ReadProfileEnd(const std::string& name) {
  TProfileEnd end;
  end.sections = ProfileList([&](char* buffer, DWORD size) {
    return GetPrivateProfileSectionNamesA(buffer, size, name.c_str());
  });
  if (end.sections.empty()) return end;
  const bool lastTwice =
      std::find(end.sections.begin(), end.sections.end() - 1, end.sections.back()) != end.sections.end() - 1;
  if (!lastTwice) {
    end.lines.push_back(ProfileSectionLines(name, end.sections.back()));
    return end;
  }
  for (const std::string& section : end.sections) end.lines.push_back(ProfileSectionLines(name, section));
  return end;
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

// Why the platform left a copy short: a full disk under the settings file, or a failed write.
DWORD ProfileCopyShortReason(const std::string& fullName) {
  const size_t separator = fullName.find_last_of("\\/");
  const std::string folder = separator == std::string::npos ? std::string(".") : fullName.substr(0, separator + 1);
  ULARGE_INTEGER room{};
  if (GetDiskFreeSpaceExA(folder.c_str(), &room, nullptr, nullptr) && room.QuadPart < kProfileCopyLowRoom)
    return ERROR_DISK_FULL;
  return ERROR_WRITE_FAULT;
}

// Has the platform make the change in the copy (holding the file's old bytes) and checks that
// what reached the disk is what it meant to write: a copy cut short by a full disk lacks its
// end. Returns the copy's bytes.
std::string ChangeProfileCopy(const std::string& fileName, const std::string& fullName, const std::string& copy,
                              const std::string& oldBytes, const TProfileChange& change) {
  TProfileCacheDrop cache(copy);
  SetLastError(ERROR_SUCCESS);
  cache.Held();
  if (!ApplyProfileChange(change, copy))
    RaiseProfileWriteError(fileName, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT);
  // What the platform meant to write, as it still holds it.
  const TProfileEnd meant = ReadProfileEnd(copy);
  cache.Drop();

  std::string newBytes;
  DWORD error = ERROR_SUCCESS;
  if (!ReadProfileBytes(copy, newBytes, error)) RaiseProfileWriteError(fileName, error);
  // What reached the disk, as the platform reads the copy afresh. It leaves a file it had
  // nothing to change in as it was, ends and all.
  const bool unchanged = newBytes == oldBytes;
  cache.Held();
  if ((!unchanged && !ProfileBytesEndALine(newBytes)) || ReadProfileEnd(copy) != meant)
    RaiseProfileWriteError(fileName, ProfileCopyShortReason(fullName));
  cache.Drop();
  return newBytes;
}

// Another process's handle on the file stands in the way of its replacement.
bool ProfileReplaceMetAHandle(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// The platform takes a profile file it holds for unchanged while its time of last writing is;
// the host keeps that time in ticks of the system clock, so a file replaced within a tick of
// its last writing gets a time a moment after that. False when the time cannot be set.
bool KeepProfileTimeAhead(const std::string& fullName, const FILETIME& before) {
  HANDLE file = CreateFileA(fullName.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now{};
  bool ok = GetFileTime(file, nullptr, nullptr, &now) != FALSE;
  if (ok && CompareFileTime(&now, &before) <= 0) {
    ULARGE_INTEGER later{};
    later.LowPart = before.dwLowDateTime;
    later.HighPart = before.dwHighDateTime;
    later.QuadPart += 1;
    now.dwLowDateTime = later.LowPart;
    now.dwHighDateTime = later.HighPart;
    ok = SetFileTime(file, nullptr, nullptr, &now) != FALSE;
  }
  CloseHandle(file);
  return ok;
}

// One read, change and replacement of the file. Returns ERROR_SUCCESS, or the error of a
// replacement another process's open handle refused, to try again; raises for any other failure.
DWORD ChangeProfileFileOnce(const std::string& fileName, const std::string& fullName, const TProfileChange& change) {
  DWORD error = ERROR_SUCCESS;
  std::string oldBytes;
  FILETIME oldTime{};
  if (!ReadProfileBytes(fullName, oldBytes, error, &oldTime)) RaiseProfileWriteError(fileName, error);
  std::unique_ptr<TSafeFileSave> save;
  try {
    save = std::make_unique<TSafeFileSave>(AnsiToUtf16(fullName));
  } catch (const ESaveCreateError& e) {
    RaiseProfileWriteError(fileName, e.ErrorCode());
  }
  // The safe save's temporary file beside the settings file is the copy the platform changes.
  const std::string copy = Utf16ToAnsi(save->TempName());
  if (!WriteProfileBytes(copy, oldBytes, error)) RaiseProfileWriteError(fileName, error);
  if (ChangeProfileCopy(fileName, fullName, copy, oldBytes, change) == oldBytes) return ERROR_SUCCESS;
  try {
    save->Commit();
  } catch (const ESaveCreateError& e) {
    if (ProfileReplaceMetAHandle(e.ErrorCode())) return e.ErrorCode();
    RaiseProfileWriteError(fileName, e.ErrorCode());
  } catch (const ESaveWriteError& e) {
    RaiseProfileWriteError(fileName, e.ErrorCode() != ERROR_SUCCESS ? e.ErrorCode() : ERROR_WRITE_FAULT);
  }
  // Every process that holds the old file then reads the new one afresh; where the time cannot
  // be set, this one at least does.
  if (!KeepProfileTimeAhead(fullName, oldTime)) WritePrivateProfileStringA(nullptr, nullptr, nullptr, fullName.c_str());
  return ERROR_SUCCESS;
}

// A save that another process's open handle refused: the file is there and may be written.
bool ProfileSaveMetAHandle(const std::string& fileName, DWORD error) {
  if (!ProfileReplaceMetAHandle(error)) return false;
  const DWORD attributes = GetFileAttributesA(fileName.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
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
  TProfileFileLock lock(fullName);
  for (int attempt = 1;; ++attempt) {
    const DWORD refused = ChangeProfileFileOnce(fileName, fullName, change);
    if (refused == ERROR_SUCCESS) break;
    if (attempt == kProfileReplaceAttempts) RaiseProfileWriteError(fileName, refused);
    Sleep(kProfileReplacePauseMs);
  }
}

void SaveProfileFile(const std::string& fileName, const std::function<void()>& save) {
  TProfileFileLock lock(fileName);
  for (int attempt = 1;; ++attempt) {
    try {
      save();
      return;
    } catch (const ESaveCreateError& e) {
      if (attempt == kProfileReplaceAttempts || !ProfileSaveMetAHandle(fileName, e.ErrorCode())) throw;
    }
    Sleep(kProfileReplacePauseMs);
  }
}

}  // namespace vcl
