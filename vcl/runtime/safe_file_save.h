// Saving over a file without losing it: the data goes into a new file beside the target, which
// replaces the target only once it is complete. A save that fails leaves the old file as it was
// and no temporary file behind.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {

class TSafeFileSave {
 public:
  // Makes an empty temporary file in the folder of the file the target names: through symbolic
  // links, so that the file the link names is replaced and the link stays. Its name is "~",
  // the target's name (cut to fit the file system's limit on a name's length), a number and
  // ".tmp". Raises EFCreateError "Cannot create file "<target>". <reason>" when it cannot.
  explicit TSafeFileSave(const std::u16string& target);
  // Removes the temporary file unless it was committed, also when its folder was renamed or
  // moved in the meantime.
  ~TSafeFileSave();
  TSafeFileSave(const TSafeFileSave&) = delete;
  TSafeFileSave& operator=(const TSafeFileSave&) = delete;

  const std::u16string& TempName() const { return temp_; }
  // Gives the temporary file (closed by now) the permission bits of the file it replaces and
  // moves it over that file. Raises EFCreateError when the file cannot be replaced; it then
  // stays as it was.
  void Commit();

 private:
  void CreateTemporary();
  void HoldTemporaryFolder();

  std::u16string target_;
  // The file to replace: the target, or the file its links lead to.
  std::u16string replaced_;
  std::u16string temp_;
  // The temporary file's folder held open and its name there (host side), to remove it
  // wherever the folder has gone; -1 when the folder could not be held.
  int tempFolder_ = -1;
  std::string tempHostName_;
  bool keepMode_ = false;
  uint32_t mode_ = 0;
  bool committed_ = false;
};

// The full name of a file for a message: the name as given, made absolute, whatever its length.
std::string FileNameForMessage(const std::u16string& name);

}  // namespace vcl
