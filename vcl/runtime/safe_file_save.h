// Saving over a file without losing it: the data goes into a new file beside the target, which
// replaces the target only once it is complete. A save that fails leaves the old file as it was
// and no temporary file behind; what a killed save left is dealt with when the name is next
// saved or loaded (RecoverInterruptedSaves). The saved file keeps its identity: its links,
// owner, group, mode and extended attributes (the platform's hidden and system flags among
// them); a read-only file or a folder is never replaced.
#pragma once

#include <cstdint>
#include <string>

#include "vcl/runtime/exceptions.h"

namespace vcl {

// The errors of a save by name, with the platform's error code for callers that report the
// failure in their own words.
class ESaveCreateError : public EFCreateError {
  VCL_CLASS(ESaveCreateError, EFCreateError)
  ESaveCreateError(std::string message, uint32_t errorCode) : EFCreateError(std::move(message)), errorCode_(errorCode) {}
  ESaveCreateError(std::u16string message, uint32_t errorCode)
      : EFCreateError(std::move(message)), errorCode_(errorCode) {}
  uint32_t ErrorCode() const { return errorCode_; }

 private:
  uint32_t errorCode_;
};

class ESaveWriteError : public EWriteError {
  VCL_CLASS(ESaveWriteError, EWriteError)
  ESaveWriteError(std::string message, uint32_t errorCode) : EWriteError(std::move(message)), errorCode_(errorCode) {}
  ESaveWriteError(std::u16string message, uint32_t errorCode)
      : EWriteError(std::move(message)), errorCode_(errorCode) {}
  uint32_t ErrorCode() const { return errorCode_; }

 private:
  uint32_t errorCode_;
};

class TSafeFileSave {
 public:
  // Makes an empty temporary file in the folder of the file the target names: through symbolic
  // links, so that the file the link names is replaced (or made, for a link that leads to no
  // file yet) and the link stays. A link in a sticky folder anyone may write that is neither the
  // user's nor the folder owner's is not followed (as the kernel's rule of protected links has
  // it): the save raises ESaveCreateError naming the link. Its name is "~", the target's name (cut to fit the file
  // system's limit on a name's length), a number and ".tmp". Raises ESaveCreateError "Cannot
  // create file "<target>". <reason>" when it cannot, and "... Access denied." for a read-only
  // target or a folder. The temporary file stays locked until the save ends, which tells it from
  // a killed save's leftover; those of earlier saves of the target are dealt with first (a save
  // that wrote over the file in place and stays unfinished raises ESaveCreateError). A folder
  // that refuses a new file still lets the user save over a file of it that the user may write:
  // the temporary file is then made in the user's temporary folder and Commit writes over the
  // file in place.
  explicit TSafeFileSave(const std::u16string& target);
  // Removes the temporary file unless it was committed, also when its folder was renamed or
  // moved in the meantime.
  ~TSafeFileSave();
  TSafeFileSave(const TSafeFileSave&) = delete;
  TSafeFileSave& operator=(const TSafeFileSave&) = delete;

  const std::u16string& TempName() const { return temp_; }
  // A new platform handle (to close) for writing the temporary file: the very file the save
  // made, whatever its name leads to by now. -1 when the platform refused one.
  intptr_t NewTemporaryHandle() const;
  // Gives the temporary file (closed by now) the owner, group, permission bits and extended
  // attributes of the file it replaces and moves it over that file. A file with other hard
  // links, whose owner, group or attributes the new file cannot take, or whose folder refused
  // the temporary file, keeps its identity instead: the new bytes are written over it in place
  // after a copy of its old bytes was kept to restore from, the save recorded first in the
  // user's folder of such records. The new bytes are written out to the disk first. Raises
  // ESaveCreateError when the file cannot be replaced and ESaveWriteError when the disk refused
  // the new bytes, writing over the file failed or the folder of records cannot be made (the
  // message names it and why); the file then stays as it was.
  void Commit();

 private:
  void HoldTarget();
  void RefuseUnwritableTarget() const;
  void CreateTemporary();
  uint32_t TryCreateTemporary(const std::u16string& stem);
  bool MayWriteOverInPlace() const;
  void RefuseWithoutRecordsFolder() const;
  void WriteOutTemporary();
  bool TakeIdentity();
  bool TakeModeAndAttributes();
  void RefuseReplacingAnOpenTarget() const;
  void WriteOverInPlace();
  std::string TemporaryHostPath() const;
  [[noreturn]] void RaiseTemporaryChanged() const;
  void EndLock();
  void ReleaseHeld();

  std::u16string target_;
  // The file to replace: the target, or the file its links lead to.
  std::u16string replaced_;
  std::string replacedHost_;
  // The file the user's name led to at the start, held open (host side) since; -1 for none.
  int targetHeld_ = -1;
  std::u16string temp_;
  // The temporary file's folder held open from the start and its name there (host side): every
  // name of the save is made and reached through it, wherever the folder has gone.
  int tempFolder_ = -1;
  std::string tempHostName_;
  // The host's descriptor that made the temporary file and holds its lock; every step writes
  // and changes the file through it. -1 once the save has ended.
  int lock_ = -1;
  // The replaced file's permission bits, hard links, owner and group, when it exists.
  bool keepIdentity_ = false;
  uint32_t mode_ = 0, links_ = 0, owner_ = 0, group_ = 0;
  bool committed_ = false;
  // The temporary file lies in the user's temporary folder, the target's folder refusing one: the
  // target can only be written over in place.
  bool inPlaceOnly_ = false;
};

// Finishes or undoes what killed saves of the file a name leads to left, unless a running save
// holds it: a save that was writing its new bytes over the file is finished (the old bytes go
// back where that fails) while the file holds only what its write left, any other is undone,
// since it had not touched the file. Saves that wrote over the file in place are found by the
// file's identity, whatever name they wrote it by; others by their temporary names beside the
// name. Called before a file is loaded. Raises EFOpenError "Cannot open file "<name>". ..." when
// a save that wrote over the file in place stays unfinished (its files stay for the next time);
// other leftovers it cannot deal with stay for the next time.
void RecoverInterruptedSaves(const std::u16string& name);

// What a save by a name would write, for the question asked before it replaces a file.
struct TSaveDestination {
  // The file the save replaces or makes: the name itself, or the file its links lead to.
  std::u16string file;
  // A file is there to be replaced.
  bool exists = false;
  // The name leads to `file` through a symbolic link (one that leads to no file yet included).
  bool throughLink = false;
  // The name leads through another user's link, which the save refuses (see TSafeFileSave).
  bool refused = false;
};
TSaveDestination SaveDestinationOf(const std::u16string& name);

// The full name of a file for a message: the name as given, made absolute, whatever its length,
// in its own letters.
std::u16string WideFileNameForMessage(const std::u16string& name);
// The same in the code page, "?" for each letter it lacks.
std::string FileNameForMessage(const std::u16string& name);

}  // namespace vcl
