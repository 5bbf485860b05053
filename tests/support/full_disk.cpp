/*
 * TFullDiskScope lowers the soft file-size limit to `room` for its lifetime, then restores both
 * limits and the SIGXFSZ handler. TSmallDisk makes a folder under /tmp and mounts a tmpfs, a
 * loop-mounted ext4 image, or a 16 MiB ext4 image kept inside a tmpfs store onto it through shell
 * commands. Mounted() reports whether that worked, and the destructor undoes only what was set up.
 */
#include "tests/support/full_disk.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include "tests/support/file_helpers.h"

namespace test_files {

TFullDiskScope::TFullDiskScope(uint64_t room) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  oldSoft_ = limit.rlim_cur;
  oldHard_ = limit.rlim_max;
  // Past the limit a write fails with an error instead of ending the process.
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops; the hard limit stays, so the destructor can raise the soft one
  // back.
  limit.rlim_cur = room;
  setrlimit(RLIMIT_FSIZE, &limit);
}

TFullDiskScope::~TFullDiskScope() {
  rlimit limit{};
  limit.rlim_cur = oldSoft_;
  limit.rlim_max = oldHard_;
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler_);
}

TSmallDisk::TSmallDisk(uint64_t size, Kind kind) {
  char pattern[] = "/tmp/mergeon-disk-XXXXXX";
  // With no folder, unixPath_ stays empty and the destructor does nothing.
  if (!mkdtemp(pattern)) return;
  unixPath_ = pattern;
  if (kind == Kind::Memory) {
    mounted_ = RunShell("mount -t tmpfs -o size=" + std::to_string(size) + " mergeon-test '" + unixPath_ +
                        "' 2>/dev/null") == 0;
    return;
  }
  uint64_t imageSize = size;
  image_ = unixPath_ + ".img";
  if (kind == Kind::ThinExt4) {
    store_ = unixPath_ + ".store";
    if (RunShell("mkdir '" + store_ + "' && mount -t tmpfs -o size=" + std::to_string(size) + " mergeon-test '" +
                 store_ + "' 2>/dev/null") != 0) {
      // The folder may exist while the mount failed; clearing store_ keeps the destructor from
      // unmounting it.
      RunShell("rmdir '" + store_ + "' 2>/dev/null");
      store_.clear();
      return;
    }
    image_ = store_ + "/disk.img";
    imageSize = 16 * 1024 * 1024;
  }
  // truncate makes a sparse image, so a thin disk's store fills only as blocks are written; -m 0
  // reserves no blocks.
  mounted_ = RunShell("truncate -s " + std::to_string(imageSize) + " '" + image_ +
                      "' && mkfs.ext4 -q -F -b 1024 -m 0 '" + image_ + "' >/dev/null 2>&1 && mount -o loop '" +
                      image_ + "' '" + unixPath_ + "' 2>/dev/null") == 0;
  if (mounted_) RunShell("rmdir '" + unixPath_ + "/lost+found'");
}

TSmallDisk::~TSmallDisk() {
  if (unixPath_.empty()) return;
  // Unmounts before removing the folder and image; the store goes last because the image lies in
  // it.
  if (mounted_) RunShell("umount '" + unixPath_ + "'");
  RunShell("rmdir '" + unixPath_ + "'");
  if (!image_.empty()) RunShell("rm -f '" + image_ + "'");
  if (!store_.empty()) RunShell("umount '" + store_ + "' && rmdir '" + store_ + "'");
}

bool TSmallDisk::Remount() {
  if (!mounted_ || image_.empty()) return false;
  // A failed umount or mount leaves mounted_ false, so later calls return false and the destructor
  // skips unmounting.
  mounted_ = RunShell("umount '" + unixPath_ + "' && mount -o loop '" + image_ + "' '" + unixPath_ + "' 2>/dev/null") == 0;
  return mounted_;
}

std::string TSmallDisk::File(const std::string& name) const {
  // For "a.txt" on /tmp/mergeon-disk-X this gives "Z:\tmp\mergeon-disk-X\a.txt".
  std::string path = "Z:" + UnixFile(name);
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

void TSmallDisk::LeaveFree(uint64_t room) {
  const std::string filled = store_.empty() ? unixPath_ : store_;
  struct statvfs disk {};
  if (statvfs(filled.c_str(), &disk) != 0) return;
  // With 100 free blocks of 4096 bytes and room 8192, 409600 are free and 401408 zero bytes get
  // appended.
  const uint64_t available = uint64_t(disk.f_bavail) * disk.f_frsize;
  if (available <= room) return;
  RunShell("head -c " + std::to_string(available - room) + " /dev/zero >> '" + filled + "/.filler'");
}

}  // namespace test_files
