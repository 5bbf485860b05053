#include "vcl/runtime/safe_file_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "clib/host_files.h"
#include "clib/host_held_files.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/host_file_handle.h"
#include "vcl/runtime/host_name_clash.h"
#include "vcl/runtime/platform_unusable_names.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace vcl {

namespace {

// The longest name, in bytes of the host's file names (UTF-8), that a folder entry may have.
constexpr size_t kLongestHostName = 255;
// What the temporary name adds to the target's: "~", ".", eight digits and ".tmp", and ".new"
// (the new bytes complete) or ".bak" (the copy of the old ones) while a file is written over in
// place.
constexpr size_t kTemporaryNameExtra = 18;

const WCHAR* SaveNameW(const std::u16string& name) { return reinterpret_cast<const WCHAR*>(name.c_str()); }

struct TPlatformHeapFree {
  void operator()(void* block) const { HeapFree(GetProcessHeap(), 0, block); }
};
struct THostPathFree {
  void operator()(char* path) const { host_free_path(path); }
};

[[noreturn]] void RaiseSaveCreateError(const std::u16string& target, DWORD error) {
  throw ESaveCreateError(
      u"Cannot create file \"" + WideFileNameForMessage(target) + u"\". " + AnsiToUtf16(SysErrorMessage(error)), error);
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
    case EBUSY:  // another save is writing over the same file
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// The platform's error code for a host error number of a file or rename that failed.
DWORD CreateErrorOfHostError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    default:
      return ERROR_CANNOT_MAKE;
  }
}

[[noreturn]] void RaiseSaveWriteError(const std::u16string& target, DWORD code) {
  throw ESaveWriteError(
      u"Cannot write file \"" + WideFileNameForMessage(target) + u"\". " + AnsiToUtf16(SysErrorMessage(code)), code);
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

uint32_t TemporaryNameDigest(const std::string& bytes) {
  uint32_t digest = 2166136261u;
  for (const char c : bytes) digest = (digest ^ static_cast<uint8_t>(c)) * 16777619u;
  return digest;
}

// The target's name as its temporary names begin. A name too long to fit is cut and given a
// digest of the whole: the leftovers of two long names that begin alike are told apart.
std::u16string TemporaryBaseOf(const std::u16string& base) {
  constexpr size_t kRoom = kLongestHostName - kTemporaryNameExtra;
  if (HostNamePrefix(base, kRoom).size() == base.size()) return base;
  char digits[16];
  std::snprintf(digits, sizeof digits, "~%08X", static_cast<unsigned>(TemporaryNameDigest(Utf16ToUtf8(base))));
  std::u16string cut = HostNamePrefix(base, kRoom - 9);
  for (const char* c = digits; *c; ++c) cut += static_cast<char16_t>(*c);
  return cut;
}

// What every temporary name of saves of a file starts with: "~", its temporary base and ".".
std::u16string TemporaryStemOf(const std::u16string& replaced) {
  return TargetFolderOf(replaced) + u"~" + TemporaryBaseOf(TargetBaseOf(replaced)) + u".";
}

// The file a name leads to through symbolic links: its platform name and host path, and whether
// it exists (else the name itself, or the name a dangling link ends at).
struct TSaveTarget {
  std::u16string name;
  std::string host;
  bool exists = false;
  // A link on the way that the save does not follow (host path; see host_stranger_link), when
  // there is one: the name is then resolved no further.
  std::string strangerLink;
};

// A name by which the platform reaches the file at host path `real`, whose drive path is
// `spelled`: that path, unless the platform cannot hold the file's own name (a quote, a
// backslash, a trailing dot, a device's name), where a temporary name made from it would be
// refused and a rename to it would replace another file ("trail.png." as "trail.png"). The file's
// short name is taken then: the name given, when it reaches the file itself, or the one its
// folder's listing holds.
std::u16string PlatformNameReaching(const std::u16string& spelled, const std::u16string& given,
                                    const std::string& real) {
  const std::size_t slash = real.find_last_of('/');
  if (slash == std::string::npos || !IsNameThePlatformCannotHold(Utf8ToUtf16(real.substr(slash + 1)))) return spelled;
  if (HostNameOf(given) == real) return given;
  const std::string hostFolder = slash == 0 ? "/" : real.substr(0, slash);
  std::unique_ptr<WCHAR, TPlatformHeapFree> folder(wine_get_dos_file_name(hostFolder.c_str()));
  if (!folder) return spelled;
  std::u16string drivePath(reinterpret_cast<const char16_t*>(folder.get()));
  if (!drivePath.empty() && drivePath.back() == u'\\') drivePath.pop_back();
  const std::u16string shortName = ShortNameOfExactly(drivePath, Utf8ToUtf16(real.substr(slash + 1)));
  return shortName.empty() ? spelled : drivePath + u"\\" + shortName;
}

TSaveTarget ResolveSaveTarget(const std::u16string& name) {
  TSaveTarget resolved{name, HostNameOf(name), false, {}};
  if (resolved.host.empty()) return resolved;
  // Another user's link in a shared folder could lead the save into any file of the user's; the
  // kernel's rule of protected links is kept whether the system turned it on or not, since the
  // save follows links itself.
  std::unique_ptr<char, THostPathFree> stranger(host_stranger_link(resolved.host.c_str()));
  if (stranger) {
    resolved.strangerLink = stranger.get();
    return resolved;
  }
  std::unique_ptr<char, THostPathFree> real(host_link_end(resolved.host.c_str()));
  if (!real) return resolved;
  // The name as the folder spells it, so that a save and a load in other letter cases meet the
  // same temporary names.
  std::unique_ptr<WCHAR, TPlatformHeapFree> dos(wine_get_dos_file_name(real.get()));
  if (dos) resolved.name = PlatformNameReaching(reinterpret_cast<const char16_t*>(dos.get()), name, real.get());
  resolved.host = real.get();
  resolved.exists = true;
  return resolved;
}

// Why a save refuses a name that leads through another user's link, naming the link.
std::u16string StrangerLinkReason(const std::string& hostLink) {
  std::unique_ptr<WCHAR, TPlatformHeapFree> dos(wine_get_dos_file_name(hostLink.c_str()));
  const std::u16string link =
      dos ? std::u16string(reinterpret_cast<const char16_t*>(dos.get())) : Utf8ToUtf16(hostLink);
  return u"The symbolic link \"" + link +
         u"\" belongs to another user and lies in a folder anyone may write: it is not followed.";
}

// What a dead save that could not be dealt with stops: the file's load or its next save.
std::string UnfinishedSaveReason(int hostError) {
  return "A save that was writing over it was cut off and could not be finished or undone (" +
         std::string(std::strerror(hostError)) + ").";
}

// Finishes or undoes the dead save recorded for the file itself, by whatever name it wrote the
// file; 0 or the host's error number when one stays.
int RecoverRecordedSave(const TSaveTarget& target) {
  return target.exists && !target.host.empty() ? host_save_recover_file(target.host.c_str()) : 0;
}

// Finishes or undoes the dead saves of a file (resolved) found beside it by its name.
void RecoverLeftoversOf(const TSaveTarget& target) {
  // The stem's host spelling, taken from a whole temporary name: the platform drops a name's
  // trailing dot.
  constexpr size_t kDigitsAndSuffix = 12;
  const std::string sample = HostNameOf(TemporaryStemOf(target.name) + u"00000000.tmp");
  const size_t slash = sample.find_last_of('/');
  if (target.host.empty() || slash == std::string::npos || sample.size() < slash + 1 + kDigitsAndSuffix) return;
  const std::string folder = slash == 0 ? "/" : sample.substr(0, slash);
  const std::string stem = sample.substr(slash + 1, sample.size() - slash - 1 - kDigitsAndSuffix);
  host_save_recover(folder.c_str(), stem.c_str(), target.host.c_str());
}

}  // namespace

TSaveDestination SaveDestinationOf(const std::u16string& name) {
  const TSaveTarget resolved = ResolveSaveTarget(name);
  TSaveDestination destination;
  destination.file = resolved.name;
  destination.refused = !resolved.strangerLink.empty();
  destination.throughLink = !destination.refused && resolved.exists && resolved.host != HostNameOf(name);
  destination.exists = FileExists(destination.file);
  return destination;
}

std::u16string WideFileNameForMessage(const std::u16string& name) {
  // The wide expansion: the platform's narrow calls stop at MAX_PATH, and a legal long name must
  // still show.
  const std::u16string full = ExpandFileName(name);
  // A file reached by its short name is named as its folder lists it.
  return OwnNameOfShortName(full.empty() ? name : full);
}

std::string FileNameForMessage(const std::u16string& name) {
  return Utf16ToAnsiWithoutLookAlikes(WideFileNameForMessage(name));
}

void RecoverInterruptedSaves(const std::u16string& name) {
  const TSaveTarget target = ResolveSaveTarget(name);
  // Nothing is recovered through another user's link: the load itself is left to the platform.
  if (!target.strangerLink.empty()) return;
  // A file a dead save may have left mixed is not read as if it were whole.
  if (const int error = RecoverRecordedSave(target))
    throw EFOpenError(u"Cannot open file \"" + WideFileNameForMessage(name) + u"\". " +
                      AnsiToUtf16(UnfinishedSaveReason(error)));
  RecoverLeftoversOf(target);
}

TSafeFileSave::TSafeFileSave(const std::u16string& target) : target_(target), replaced_(target) {
  // Written by a name that stands for several files, the save would replace whichever the
  // platform meets first.
  if (NameStandsForSeveralFiles(target))
    throw ESaveCreateError(u"Cannot create file \"" + WideFileNameForMessage(target) + u"\". " +
                               kNameOfSeveralFilesReason,
                           ERROR_INVALID_NAME);
  // Through links: replacing the link itself would leave the file it names old, and a link to
  // no file yet stands for the file it names.
  const TSaveTarget resolved = ResolveSaveTarget(target);
  if (!resolved.strangerLink.empty())
    throw ESaveCreateError(u"Cannot create file \"" + WideFileNameForMessage(target_) + u"\". " +
                               StrangerLinkReason(resolved.strangerLink),
                           ERROR_ACCESS_DENIED);
  replaced_ = resolved.name;
  replacedHost_ = resolved.host;
  try {
    if (resolved.exists) HoldTarget();
    RefuseUnwritableTarget();
    if (const int error = RecoverRecordedSave(resolved))
      throw ESaveCreateError(u"Cannot create file \"" + WideFileNameForMessage(target_) + u"\". " +
                                 AnsiToUtf16(UnfinishedSaveReason(error)),
                             SaveErrorOfHostError(error));
    RecoverLeftoversOf(resolved);
    CreateTemporary();
  } catch (...) {
    // No destructor runs for a save that was never made: what it holds goes here.
    ReleaseHeld();
    throw;
  }
}

void TSafeFileSave::ReleaseHeld() {
  EndLock();
  host_held_close(targetHeld_);
  targetHeld_ = -1;
  host_folder_close(tempFolder_);
  tempFolder_ = -1;
}

void TSafeFileSave::HoldTarget() {
  // Held from here on: its identity is read from it, and a save in place writes over it, whatever
  // another user does to its name meanwhile.
  targetHeld_ = host_held_open_target(replacedHost_.c_str());
  if (targetHeld_ < 0) {
    // A folder is refused as read-only below; a FIFO or a device is no picture to replace.
    if (errno == ENODEV)
      throw ESaveCreateError(u"Cannot create file \"" + WideFileNameForMessage(target_) + u"\". " +
                                 NotRegularFileReason(),
                             ERROR_ACCESS_DENIED);
    return;
  }
  host_held_identity identity{};
  if (host_held_identity_of(targetHeld_, &identity) != 0) return;
  keepIdentity_ = true;
  mode_ = identity.mode;
  links_ = identity.links;
  owner_ = identity.owner;
  group_ = identity.group;
}

void TSafeFileSave::RefuseUnwritableTarget() const {
  // A rename would pass over the platform's own refusal to write a read-only file; a folder is
  // refused before a writer spends its work on a file that cannot take its place.
  const DWORD attributes = GetFileAttributesW(SaveNameW(replaced_));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    RaiseSaveCreateError(target_, ERROR_ACCESS_DENIED);
}

void TSafeFileSave::CreateTemporary() {
  const DWORD error = TryCreateTemporary(TemporaryStemOf(replaced_));
  if (error == ERROR_SUCCESS) return;
  // A folder the user may not write can still hold a file the user may write: that file is
  // written over in place, as `cp` would, its temporary data kept in the user's own temporary
  // folder.
  if (error == ERROR_ACCESS_DENIED && MayWriteOverInPlace()) {
    WCHAR folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    const std::u16string aside = length > 0 && length <= MAX_PATH
                                     ? std::u16string(reinterpret_cast<const char16_t*>(folder), length)
                                     : std::u16string();
    if (!aside.empty() &&
        TryCreateTemporary(aside + u"~" + TemporaryBaseOf(TargetBaseOf(replaced_)) + u".") == ERROR_SUCCESS) {
      inPlaceOnly_ = true;
      return;
    }
  }
  RaiseSaveCreateError(target_, error);
}

bool TSafeFileSave::MayWriteOverInPlace() const { return keepIdentity_ && host_held_may_write(targetHeld_); }

DWORD TSafeFileSave::TryCreateTemporary(const std::u16string& stem) {
  // The folder is held from here to the end of the save: every name of the save is made and
  // found in it, wherever it has gone meanwhile.
  const std::string sample = HostNameOf(stem + u"00000000.tmp");
  const size_t slash = sample.find_last_of('/');
  if (slash == std::string::npos) return ERROR_PATH_NOT_FOUND;
  host_folder_close(tempFolder_);
  tempFolder_ = host_folder_open(slash == 0 ? "/" : sample.substr(0, slash).c_str());
  if (tempFolder_ < 0) return CreateErrorOfHostError(errno);
  DWORD error = ERROR_FILE_EXISTS;
  // Names that already exist (a save still running elsewhere) are skipped, and so is a new file
  // whose lock another process's recovery took before this save could.
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(GetTickCount() + attempt * 7919u));
    std::u16string candidate = stem;
    for (const char* c = digits; *c; ++c) candidate += static_cast<char16_t>(*c);
    candidate += u".tmp";
    const std::string host = HostNameOf(candidate);
    const std::string name = host.substr(host.find_last_of('/') + 1);
    lock_ = host_held_create(tempFolder_, name.c_str());
    if (lock_ >= 0) {
      temp_ = candidate;
      tempHostName_ = name;
      return ERROR_SUCCESS;
    }
    if (errno != EEXIST && errno != EWOULDBLOCK) return CreateErrorOfHostError(errno);
  }
  return error;
}

TSafeFileSave::~TSafeFileSave() {
  // Only what this save made goes, found through the held folder: the name may lead nowhere
  // once the folder was renamed, or to another user's file once he swapped it.
  if (!committed_ && lock_ >= 0) host_held_remove(tempFolder_, tempHostName_.c_str(), lock_);
  // Only now, with the temporary file gone, may a recovery take what is left.
  ReleaseHeld();
}

void TSafeFileSave::EndLock() {
  host_save_unlock(lock_);
  lock_ = -1;
}

intptr_t TSafeFileSave::NewTemporaryHandle() const { return PlatformHandleOfHostFile(lock_, true); }

bool TSafeFileSave::TakeIdentity() {
  if (!keepIdentity_) return true;
  // A new file cannot take the place of one of several names of a file.
  if (links_ > 1) return false;
  host_held_identity identity{};
  if (host_held_identity_of(lock_, &identity) != 0) return false;
  host_step_reached(HOST_STEP_OWNER, tempFolder_, tempHostName_.c_str());
  if (identity.owner == owner_ && identity.group == group_) return true;
  return host_held_set_owner(lock_, owner_, group_) == 0;
}

bool TSafeFileSave::TakeModeAndAttributes() {
  // A new file takes the mode the platform gives new files; it has no attributes to keep.
  host_step_reached(HOST_STEP_MODE, tempFolder_, tempHostName_.c_str());
  if (host_held_set_mode(lock_, keepIdentity_ ? mode_ : host_new_file_mode()) != 0) return false;
  if (!keepIdentity_) return true;
  host_step_reached(HOST_STEP_ATTRIBUTES, tempFolder_, tempHostName_.c_str());
  if (host_held_copy_attributes(targetHeld_, lock_) == 0) return true;
  // Written over in place then: the temporary file grants nobody else anything meanwhile.
  host_held_set_mode(lock_, 0600);
  return false;
}

void TSafeFileSave::WriteOverInPlace() {
  if (targetHeld_ < 0 || replacedHost_.empty()) RaiseSaveCreateError(target_, ERROR_PATH_NOT_FOUND);
  RefuseWithoutRecordsFolder();
  const std::string from = TemporaryHostPath();
  const int error = host_write_over_held(tempFolder_, tempHostName_.c_str(), lock_, targetHeld_, from.c_str(),
                                         replacedHost_.c_str());
  // A name of the save's taken or changed by someone else in the folder meanwhile.
  if (error == ESTALE || error == EEXIST || error == EISDIR || error == ENOTEMPTY || error == ENOTDIR)
    RaiseTemporaryChanged();
  if (error != 0) RaiseSaveWriteError(target_, SaveErrorOfHostError(error));
  committed_ = true;
  EndLock();
}

std::string TSafeFileSave::TemporaryHostPath() const {
  const std::string host = HostNameOf(temp_);
  return host.empty() ? tempHostName_ : host;
}

void TSafeFileSave::RaiseTemporaryChanged() const {
  throw ESaveCreateError(u"Cannot create file \"" + WideFileNameForMessage(target_) + u"\". Its temporary file \"" +
                             WideFileNameForMessage(temp_) +
                             u"\", or a name the save makes beside it, was taken, replaced or removed by someone else "
                             u"while it was saved: nothing was saved.",
                         ERROR_FILE_INVALID);
}

void TSafeFileSave::RefuseWithoutRecordsFolder() const {
  // Such a save is recorded before it writes, or a killed one could not be found again. The
  // folder of records is the user's to mend (a home that cannot be written, a file in the way),
  // not a fault of the disk: the user reads which folder it is and why it could not be made.
  char folder[4096];
  const int error = host_records_folder_make(folder, sizeof folder);
  if (error == 0) return;
  std::unique_ptr<WCHAR, TPlatformHeapFree> dos(error == ENOENT && !folder[0] ? nullptr
                                                                              : wine_get_dos_file_name(folder));
  const std::u16string where = dos ? std::u16string(reinterpret_cast<const char16_t*>(dos.get())) : Utf8ToUtf16(folder);
  const DWORD code =
      SaveErrorOfHostError(error) == ERROR_WRITE_FAULT ? ERROR_PATH_NOT_FOUND : SaveErrorOfHostError(error);
  const std::u16string reason =
      where.empty()
          ? u"The user has neither a home nor XDG_STATE_HOME to keep the record of a save over a file in place."
          : u"The folder that keeps the records of saves over a file in place, \"" + where +
                u"\", could not be made or written (" + Utf8ToUtf16(std::strerror(error)) +
                u"); XDG_STATE_HOME may name a folder that can be written.";
  throw ESaveWriteError(u"Cannot write file \"" + WideFileNameForMessage(target_) + u"\". " + reason, code);
}

void TSafeFileSave::WriteOutTemporary() {
  // The new bytes are on the disk before they take the old file's place: a disk that refuses
  // them only as they are written out (a thinly provisioned disk whose store filled up, a
  // failing drive) would otherwise lose them after the old file had gone, and the save would
  // have passed for done. The held descriptor is the very file, wherever its name now is.
  host_step_reached(HOST_STEP_WRITTEN, tempFolder_, tempHostName_.c_str());
  const int error = host_save_write_out(lock_);
  if (error != 0) RaiseSaveWriteError(target_, SaveErrorOfHostError(error));
}

void TSafeFileSave::RefuseReplacingAnOpenTarget() const {
  // The platform refuses to replace a file another program holds open without letting it be
  // deleted; the rename below is the host's, which would not.
  if (targetHeld_ < 0) return;
  const intptr_t probe = OpenHeldFileThroughPlatform(targetHeld_, DELETE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (probe == -1) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) RaiseSaveCreateError(target_, error);
    return;
  }
  CloseHandle(reinterpret_cast<HANDLE>(probe));
}

void TSafeFileSave::Commit() {
  WriteOutTemporary();
  if (inPlaceOnly_ || !TakeIdentity() || !TakeModeAndAttributes()) {
    WriteOverInPlace();
    return;
  }
  RefuseReplacingAnOpenTarget();
  const size_t slash = replacedHost_.find_last_of('/');
  // A folder renamed or moved since the start no longer holds the file the user named.
  if (!host_folder_still_at(tempFolder_, slash == 0 ? "/" : replacedHost_.substr(0, slash).c_str()))
    RaiseSaveCreateError(target_, ERROR_PATH_NOT_FOUND);
  const std::string replacedName = replacedHost_.substr(slash + 1);
  const int error = host_held_rename(tempFolder_, tempHostName_.c_str(), lock_, replacedName.c_str());
  if (error == ESTALE) RaiseTemporaryChanged();
  if (error != 0) RaiseSaveCreateError(target_, CreateErrorOfHostError(error));
  committed_ = true;
  EndLock();
}

}  // namespace vcl
