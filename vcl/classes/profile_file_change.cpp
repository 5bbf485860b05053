#include "vcl/classes/profile_file_change.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/safe_file_save.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// A name of the program's (in the code page) as the platform's wide functions take it, kept
// alive for the call it is written in.
struct WideName {
  explicit WideName(const std::string& name) : text(AnsiToUtf16(name)) {}
  operator LPCWSTR() const { return reinterpret_cast<LPCWSTR>(text.c_str()); }
  std::u16string text;
};

// Below this much room beside the settings file, a copy the platform cut short was cut by a
// full disk.
const uint64_t kProfileCopyLowRoom = 64 * 1024;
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

// The platform's lock object of a file, made once per process and kept: a program writes a
// handful of settings files, each many times.
HANDLE ProfileLockMutex(const std::string& fileName) {
  static std::mutex guard;
  static std::map<std::string, HANDLE> mutexes;
  const std::lock_guard<std::mutex> hold(guard);
  HANDLE& mutex = mutexes[fileName];
  if (!mutex) mutex = CreateMutexA(nullptr, FALSE, ProfileLockName(fileName).c_str());
  if (!mutex) {
    const DWORD error = GetLastError();
    mutexes.erase(fileName);
    RaiseProfileWriteError(fileName, error);
  }
  return mutex;
}

// The lock every writer of one settings file holds from reading the file until replacing it.
// A writer that ended holding it leaves it to the next (the platform reports it abandoned).
class TProfileFileLock {
 public:
  explicit TProfileFileLock(const std::string& fileName) : mutex_(ProfileLockMutex(fileName)) {
    const DWORD waited = WaitForSingleObject(mutex_, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) RaiseProfileWriteError(fileName, GetLastError());
  }
  ~TProfileFileLock() { ReleaseMutex(mutex_); }
  TProfileFileLock(const TProfileFileLock&) = delete;
  TProfileFileLock& operator=(const TProfileFileLock&) = delete;

 private:
  HANDLE mutex_;
};

// Appends what is left of an open file to `bytes`; false with the platform's error.
bool ReadRestOfProfileFile(HANDLE file, std::string& bytes, DWORD& error) {
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      error = GetLastError();
      return false;
    }
    if (got == 0) return true;
    bytes.append(buffer, got);
  }
}

// The whole file as bytes; false with the platform's error when it cannot be read. A file that
// does not exist reads as no bytes.
bool ReadProfileBytes(const std::string& name, std::string& bytes, DWORD& error, FILETIME* written = nullptr) {
  bytes.clear();
  HANDLE file = CreateFileW(WideName(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if (written && !GetFileTime(file, nullptr, nullptr, written)) *written = FILETIME{};
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (int64_t(1) << 31))
    bytes.reserve(static_cast<size_t>(size.QuadPart));
  const bool ok = ReadRestOfProfileFile(file, bytes, error);
  CloseHandle(file);
  return ok;
}

bool WriteProfileBytes(const std::string& name, const std::string& bytes, DWORD& error) {
  HANDLE file = CreateFileW(WideName(name), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// The platform ends every line it writes, in whichever encoding the file has.
bool ProfileBytesEndALine(const std::string& bytes) {
  if (bytes.empty()) return true;
  const size_t n = bytes.size();
  if (bytes[n - 1] == '\n') return true;
  return n >= 2 && bytes[n - 2] == '\n' && bytes[n - 1] == '\0';
}

// Wide, so that a file the platform reads as Unicode keeps a value in any script.
BOOL ApplyProfileChange(const TProfileChange& change, const std::string& copyName) {
  using Kind = TProfileChange::Kind;
  const std::u16string section = AnsiToUtf16(change.section), key = AnsiToUtf16(change.key);
  const std::u16string value = change.wide ? change.wideValue : AnsiToUtf16(change.value);
  const std::u16string copy = AnsiToUtf16(copyName);
  auto wide = [](const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); };
  switch (change.kind) {
    case Kind::WriteValue: return WritePrivateProfileStringW(wide(section), wide(key), wide(value), wide(copy));
    case Kind::DeleteKey: return WritePrivateProfileStringW(wide(section), wide(key), nullptr, wide(copy));
    case Kind::EraseSection: return WritePrivateProfileStringW(wide(section), nullptr, nullptr, wide(copy));
  }
  return FALSE;
}

// The text of a profile file's bytes, in the encoding the platform reads it by: UTF-8 or UTF-16
// after a byte-order mark, the code page without one.
std::u16string ProfileFileText(const std::string& bytes) {
  auto startsWith = [&](const char* mark, size_t length) { return bytes.compare(0, length, mark, length) == 0; };
  if (startsWith("\xEF\xBB\xBF", 3)) return Utf8ToUtf16(std::string_view(bytes).substr(3));
  const bool little = startsWith("\xFF\xFE", 2), big = startsWith("\xFE\xFF", 2);
  if (!little && !big) return AnsiToUtf16(bytes);
  std::u16string text;
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    const auto low = static_cast<unsigned char>(bytes[little ? at : at + 1]);
    const auto high = static_cast<unsigned char>(bytes[little ? at + 1 : at]);
    text += static_cast<char16_t>(low | (high << 8));
  }
  return text;
}

// Whether the copy's bytes hold a wide value as it was written: a file in the code page holds
// look-alikes or "?" for the letters the code page lacks. The bytes, not the platform's reading:
// the platform answers from what it keeps of the file it just wrote.
bool ProfileCopyHoldsValue(const TProfileChange& change, const std::string& bytes) {
  if (change.kind != TProfileChange::Kind::WriteValue || !change.wide) return true;
  const std::u16string text = ProfileFileText(bytes);
  const std::u16string key = AnsiToUtf16(change.key);
  // The platform keeps the spelling of a key the file has and compares keys without case.
  // Blanks around a key or a value are the platform's to keep or drop.
  auto trimmed = [](std::u16string_view text) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
    return text;
  };
  const std::u16string_view value = trimmed(change.wideValue);
  auto sameKey = [&](std::u16string_view name) {
    name = trimmed(name);
    return name.size() == key.size() &&
           CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, reinterpret_cast<LPCWSTR>(name.data()), int(name.size()),
                          reinterpret_cast<LPCWSTR>(key.data()), int(key.size())) == CSTR_EQUAL;
  };
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
    const size_t equals = line.find(u'=');
    if (equals != std::u16string_view::npos && sameKey(line.substr(0, equals)) &&
        trimmed(line.substr(equals + 1)) == value)
      return true;
    start = end + 1;
  }
  return false;
}

// Why the platform left a copy short: a full disk under the settings file, or a failed write.
DWORD ProfileCopyShortReason(const std::string& fullName) {
  const size_t separator = fullName.find_last_of("\\/");
  const std::string folder = separator == std::string::npos ? std::string(".") : fullName.substr(0, separator + 1);
  ULARGE_INTEGER room{};
  if (GetDiskFreeSpaceExW(WideName(folder), &room, nullptr, nullptr) && room.QuadPart < kProfileCopyLowRoom)
    return ERROR_DISK_FULL;
  return ERROR_WRITE_FAULT;
}

// The copy the platform wrote, read back, with what tells whether it is whole.
struct TProfileCopyRead {
  std::string bytes;
  // The platform reports success for a write the disk cut short. A write that ended at a full
  // disk or at the process's limit on a file's size ends at that limit: no byte more goes after
  // it. The error of one more byte written at the end, or ERROR_SUCCESS when it went.
  DWORD overEnd = ERROR_SUCCESS;
  // The copy's time of last writing was no later than the old file's.
  bool withinOldTick = false;
};

// Writes one byte after the end of an open file and takes it away again: the error of the
// write, or ERROR_SUCCESS. Raises when the byte could not be taken away.
DWORD ProbeProfileCopyEnd(const std::string& fileName, HANDLE file, int64_t size) {
  LARGE_INTEGER end{};
  end.QuadPart = size;
  DWORD put = 0;
  SetLastError(ERROR_SUCCESS);
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN)) RaiseProfileWriteError(fileName, GetLastError());
  if (!WriteFile(file, "\n", 1, &put, nullptr) || put != 1)
    return GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
  if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
    RaiseProfileWriteError(fileName, GetLastError());
  return ERROR_SUCCESS;
}

// The moment after a time of last writing.
FILETIME ProfileTimeAfter(const FILETIME& time) {
  ULARGE_INTEGER ticks{};
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  ticks.QuadPart += 1;
  return FILETIME{ticks.LowPart, ticks.HighPart};
}

// Moves a file's time of last writing past `after` and past its own. The platform takes a
// profile file it read more than a moment ago for unchanged while that time is, and the host
// keeps the time in ticks of the system clock: a copy written within the tick of the old file's
// last writing would look unchanged to a process that held the old file. Best effort: the
// platform reads every file written a moment ago afresh anyway.
void MoveProfileCopyTime(HANDLE file, const FILETIME& after, bool& withinTick) {
  FILETIME written{};
  if (!GetFileTime(file, nullptr, nullptr, &written)) return;
  withinTick = CompareFileTime(&written, &after) <= 0;
  const FILETIME next = ProfileTimeAfter(withinTick ? after : written);
  SetFileTime(file, nullptr, nullptr, &next);
}

// Reads the copy the platform wrote, checks that nothing stopped the platform's write and,
// unless it holds the old bytes (the platform had nothing to change and wrote nothing), moves
// the copy's time on.
TProfileCopyRead ReadProfileCopy(const std::string& fileName, const std::string& copy, const std::string& oldBytes,
                                 const FILETIME& oldTime) {
  HANDLE file = CreateFileW(WideName(copy), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) RaiseProfileWriteError(fileName, GetLastError());
  TProfileCopyRead read;
  try {
    DWORD error = ERROR_SUCCESS;
    if (!ReadRestOfProfileFile(file, read.bytes, error)) RaiseProfileWriteError(fileName, error);
    // Also where the copy holds the old bytes: a new line the platform added at the end may
    // have been cut off whole.
    read.overEnd = ProbeProfileCopyEnd(fileName, file, int64_t(read.bytes.size()));
    if (read.bytes != oldBytes) MoveProfileCopyTime(file, oldTime, read.withinOldTick);
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  CloseHandle(file);
  return read;
}

// Has the platform make the change in the copy (holding the file's old bytes) and checks that
// it wrote the copy to its end: a copy cut short by a full disk or a limit on a file's size
// lacks its end, whether or not a line ends where it stops.
TProfileCopyRead ChangeProfileCopy(const std::string& fileName, const std::string& fullName, const std::string& copy,
                                   const std::string& oldBytes, const FILETIME& oldTime,
                                   const TProfileChange& change) {
  SetLastError(ERROR_SUCCESS);
  if (!ApplyProfileChange(change, copy))
    RaiseProfileWriteError(fileName, GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT);
  TProfileCopyRead read = ReadProfileCopy(fileName, copy, oldBytes, oldTime);
  if (read.overEnd != ERROR_SUCCESS) RaiseProfileWriteError(fileName, read.overEnd);
  // A copy the platform left as it was already held the value.
  if (read.bytes != oldBytes && !ProfileCopyHoldsValue(change, read.bytes))
    RaiseProfileWriteError(fileName, ERROR_NO_UNICODE_TRANSLATION);
  // The platform leaves a file it had nothing to change in as it was, ends and all.
  if (read.bytes != oldBytes && !ProfileBytesEndALine(read.bytes))
    RaiseProfileWriteError(fileName, ProfileCopyShortReason(fullName));
  return read;
}

// Another process's handle on the file stands in the way of its replacement.
bool ProfileReplaceMetAHandle(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Gives a file whose time of last writing is no later than `before` a time a moment after it.
// False when the time cannot be set.
bool KeepProfileTimeAhead(const std::string& fullName, const FILETIME& before) {
  HANDLE file = CreateFileW(WideName(fullName), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now{};
  bool ok = GetFileTime(file, nullptr, nullptr, &now) != FALSE;
  if (ok && CompareFileTime(&now, &before) <= 0) {
    const FILETIME later = ProfileTimeAfter(before);
    ok = SetFileTime(file, nullptr, nullptr, &later) != FALSE;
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
  // The safe save's temporary file beside the settings file is the copy the platform changes,
  // named so that the code page's calls reach it in a folder named in letters the code page lacks.
  const std::string copy = AnsiFileName(save->TempName());
  if (!WriteProfileBytes(copy, oldBytes, error)) RaiseProfileWriteError(fileName, error);
  const TProfileCopyRead changed = ChangeProfileCopy(fileName, fullName, copy, oldBytes, oldTime, change);
  if (changed.bytes == oldBytes) return ERROR_SUCCESS;
  try {
    save->Commit();
  } catch (const ESaveCreateError& e) {
    if (ProfileReplaceMetAHandle(e.ErrorCode())) return e.ErrorCode();
    RaiseProfileWriteError(fileName, e.ErrorCode());
  } catch (const ESaveWriteError& e) {
    RaiseProfileWriteError(fileName, e.ErrorCode() != ERROR_SUCCESS ? e.ErrorCode() : ERROR_WRITE_FAULT);
  }
  // A file written over in place takes the time of that writing, which within the old file's
  // tick is the old time again. Where the time cannot be set, this process at least reads the
  // new file afresh.
  if (changed.withinOldTick && !KeepProfileTimeAhead(fullName, oldTime))
    ForgetCachedProfile(fullName);
  return ERROR_SUCCESS;
}

// A save that another process's open handle refused: the file is there and may be written.
bool ProfileSaveMetAHandle(const std::string& fileName, DWORD error) {
  if (!ProfileReplaceMetAHandle(error)) return false;
  const DWORD attributes = GetFileAttributesW(WideName(fileName));
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

}  // namespace

void ForgetCachedProfile(const std::string& fileName) {
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, WideName(fileName));
}

std::string ProfileFileFullName(const std::string& fileName) {
  if (fileName.find_first_of("\\/:") == std::string::npos) {
    // Asked wide: the code page's answer has "?" for each letter of the folder it lacks.
    WCHAR windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return fileName;
    return AnsiFileName(std::u16string_view(reinterpret_cast<const char16_t*>(windows), length)) + "\\" + fileName;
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
