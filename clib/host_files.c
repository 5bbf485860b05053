#define _GNU_SOURCE
#include "clib/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

void host_free_path(char *path) { free(path); }

int host_file_mode(const char *path, unsigned *mode) {
  struct stat info;
  if (!path || stat(path, &info) != 0) return -1;
  *mode = (unsigned)(info.st_mode & 07777);
  return 0;
}

int host_folder_open(const char *path) { return path ? open(path, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1; }

void host_folder_close(int folder) {
  if (folder >= 0) close(folder);
}

int host_folder_set_mode(int folder, const char *name, unsigned mode) {
  return folder >= 0 && name ? fchmodat(folder, name, (mode_t)mode, 0) : -1;
}

int host_folder_remove(int folder, const char *name) {
  return folder >= 0 && name ? unlinkat(folder, name, 0) : -1;
}

int host_folder_set_owner(int folder, const char *name, unsigned owner, unsigned group) {
  return folder >= 0 && name ? fchownat(folder, name, (uid_t)owner, (gid_t)group, 0) : -1;
}

char *host_link_end(const char *path) {
  if (!path) return NULL;
  char *real = realpath(path, NULL);
  if (real) return real;
  /* A dangling link: follow it by hand to the name it ends at. */
  char current[PATH_MAX];
  if (strlen(path) >= sizeof current) return NULL;
  strcpy(current, path);
  int followed = 0;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(current, &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char target[PATH_MAX];
    const ssize_t length = readlink(current, target, sizeof target - 1);
    if (length <= 0) return NULL;
    target[length] = '\0';
    if (target[0] == '/') {
      strcpy(current, target);
    } else {
      char *slash = strrchr(current, '/');
      const size_t folder = slash ? (size_t)(slash - current) + 1 : 0;
      if (folder + (size_t)length >= sizeof current) return NULL;
      memcpy(current + folder, target, (size_t)length + 1);
    }
    followed = 1;
  }
  return followed ? strdup(current) : NULL;
}

int host_file_identity(const char *path, unsigned *links, unsigned *owner, unsigned *group) {
  struct stat info;
  if (!path || stat(path, &info) != 0) return -1;
  *links = (unsigned)info.st_nlink;
  *owner = (unsigned)info.st_uid;
  *group = (unsigned)info.st_gid;
  return 0;
}

/* Copies every byte of one open file over another from its start and cuts the target at that
 * length; 0 or the error number. */
static int host_copy_over_descriptor(int from, int to) {
  char buffer[65536];
  off_t total = 0;
  if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) return errno;
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer + done, (size_t)(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (put == 0) return ENOSPC;
      done += put;
    }
    total += got;
  }
  if (ftruncate(to, total) != 0) return errno;
  if (fsync(to) != 0) return errno;
  return 0;
}

int host_write_over(const char *from, const char *to, const char *restore) {
  if (!from || !to || !restore) return EINVAL;
  const int source = open(from, O_RDONLY | O_CLOEXEC);
  if (source < 0) return errno;
  const int target = open(to, O_RDWR | O_CLOEXEC);
  if (target < 0) {
    const int error = errno;
    close(source);
    return error;
  }
  int error = 0;
  const int copy = open(restore, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy < 0) {
    error = errno;
  } else {
    error = host_copy_over_descriptor(target, copy);
    if (error == 0) {
      error = host_copy_over_descriptor(source, target);
      /* The old bytes go back; the copy stays only when even that failed. */
      if (error != 0 && host_copy_over_descriptor(copy, target) != 0) {
        close(copy);
        close(source);
        close(target);
        return error;
      }
    }
    close(copy);
    unlink(restore);
  }
  close(source);
  close(target);
  return error;
}

int host_reserve_space(const char *path, long long size) {
  if (!path || size < 0) return EINVAL;
  if (size == 0) return 0;
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  if (file < 0) return errno;
  const int error = posix_fallocate(file, 0, (off_t)size);
  close(file);
  return error;
}
