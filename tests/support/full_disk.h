// Full disks for the scope of an object, in the two ways they fail: a process file-size limit
// (every file this process writes past `room` bytes fails, the limit's signal ignored), and a
// small real file system (a memory file system mounted for the test), where the file system
// itself refuses, also calls that a size limit lets through.
#pragma once

#include <cstdint>
#include <string>

namespace test_files {

class TFullDiskScope {
 public:
  explicit TFullDiskScope(uint64_t room);
  ~TFullDiskScope();
  TFullDiskScope(const TFullDiskScope&) = delete;
  TFullDiskScope& operator=(const TFullDiskScope&) = delete;

 private:
  uint64_t oldSoft_ = 0, oldHard_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

// A file system of `size` bytes mounted on a fresh folder under /tmp, removed at the end: a
// memory file system (space in whole pages), or an ext4 file system of 1 KiB blocks in a file
// mounted through a loop device. A thin ext4 file system is a larger one (16 MiB) whose file
// lies on a memory file system of `size` bytes: it takes writes as long as its own blocks last,
// and refuses them only as they go out to its full store, as a thinly provisioned disk does.
// Mounting needs the right to mount: where it is missing, Mounted() is false and the test
// skips that case.
class TSmallDisk {
 public:
  enum class Kind { Memory, Ext4, ThinExt4 };
  explicit TSmallDisk(uint64_t size, Kind kind = Kind::Memory);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  // A file on the disk, for the program (Z:\...) and for the shell.
  std::string File(const std::string& name) const;
  std::string UnixFile(const std::string& name) const { return unixPath_ + "/" + name; }
  // Fills the disk with a file of its own until only `room` bytes (whole pages) are free; a
  // thin disk, its store.
  void LeaveFree(uint64_t room);
  // Mounts an ext4 disk afresh, so that what it shows is what reached it; false when that
  // failed (a memory file system would lose its files).
  bool Remount();

 private:
  std::string unixPath_;
  std::string image_;  // the ext4 file system's file
  std::string store_;  // the memory file system a thin disk's file lies on
  bool mounted_ = false;
};

}  // namespace test_files
