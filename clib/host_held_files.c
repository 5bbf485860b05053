#define _GNU_SOURCE
#include "clib/host_held_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

static host_step_hook host_step_hook_set;

void host_set_step_hook(host_step_hook hook) { host_step_hook_set = hook; }

void host_step_reached(const char *step, int folder, const char *name) {
  if (host_step_hook_set) host_step_hook_set(step, folder, name ? name : "");
}

int host_held_name_leads_to(int folder, const char *name, int held) {
  struct stat mine, named;
  return fstat(held, &mine) == 0 && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

int host_folder_still_at(int folder, const char *path) {
  struct stat held, named;
  return path && fstat(folder, &held) == 0 && stat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

void host_held_remove(int folder, const char *name, int held) {
  host_step_reached(HOST_STEP_REMOVE, folder, name);
  if (held >= 0 && host_held_name_leads_to(folder, name, held)) unlinkat(folder, name, 0);
}

int host_held_create(int folder, const char *name) {
  host_step_reached(HOST_STEP_CREATE, folder, name);
  const int held = openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (held < 0) return -1;
  /* A file system that keeps no locks leaves the file unlocked: no recovery can take it there
   * either. */
  if (flock(held, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    host_held_remove(folder, name, held);
    close(held);
    errno = EWOULDBLOCK;
    return -1;
  }
  return held;
}

/* Makes a descriptor opened without waiting wait again, once it is known to hold a regular
 * file; -1 with errno ENODEV (the descriptor closed) for anything else. */
static int host_keep_regular(int descriptor) {
  struct stat info;
  const int stated = fstat(descriptor, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    const int error = !stated ? errno : S_ISDIR(info.st_mode) ? EISDIR : ENODEV;
    close(descriptor);
    errno = error;
    return -1;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  return descriptor;
}

int host_held_open_target(const char *path) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  host_step_reached(HOST_STEP_OPEN_TARGET, AT_FDCWD, path);
  /* The path has its links resolved already: a link found now at its end was put there since. */
  /* Each way the user may hold it, the first that opens: a file the user may not read still
   * shows its identity. */
  static const int ways[] = {O_RDWR, O_RDONLY, O_WRONLY, O_PATH};
  int descriptor = -1;
  for (size_t way = 0; way < sizeof ways / sizeof ways[0] && descriptor < 0; ++way) {
    descriptor = open(path, ways[way] | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0 && errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY && errno != EISDIR)
      break;
  }
  if (descriptor < 0) {
    if (errno == ELOOP) errno = ENODEV;
    return -1;
  }
  return host_keep_regular(descriptor);
}

int host_open_regular(const char *path, int write) {
  if (!path) {
    errno = EINVAL;
    return -1;
  }
  host_step_reached(HOST_STEP_OPEN_TO_READ, AT_FDCWD, path);
  const int descriptor = open(path, (write ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  return descriptor < 0 ? -1 : host_keep_regular(descriptor);
}

int host_held_may_write(int held) {
  const int flags = held >= 0 ? fcntl(held, F_GETFL) : -1;
  return flags >= 0 && (flags & O_ACCMODE) == O_RDWR;
}

void host_held_close(int held) {
  if (held >= 0) close(held);
}

int host_held_identity_of(int held, struct host_held_identity *identity) {
  struct stat info;
  if (held < 0 || !identity || fstat(held, &info) != 0) return -1;
  identity->links = (unsigned)info.st_nlink;
  identity->owner = (unsigned)info.st_uid;
  identity->group = (unsigned)info.st_gid;
  identity->mode = (unsigned)(info.st_mode & 07777);
  identity->device = (unsigned long long)info.st_dev;
  identity->inode = (unsigned long long)info.st_ino;
  return 0;
}

int host_held_set_owner(int held, unsigned owner, unsigned group) {
  return fchown(held, (uid_t)owner, (gid_t)group) == 0 ? 0 : errno;
}

int host_held_set_mode(int held, unsigned mode) { return fchmod(held, (mode_t)mode) == 0 ? 0 : errno; }

/* The access list's attribute: it carries the entries for other users and groups and the mask. */
static const char host_access_list_name[] = "system.posix_acl_access";

/* Copies one extended attribute of a held file onto another; 0 or the error number. */
static int host_copy_held_attribute(int from, const char *name, int to) {
  const ssize_t size = fgetxattr(from, name, NULL, 0);
  if (size < 0) return errno;
  char *value = malloc(size > 0 ? (size_t)size : 1);
  if (!value) return ENOMEM;
  const ssize_t got = fgetxattr(from, name, value, (size_t)size);
  const int error = got < 0 ? errno : fsetxattr(to, name, value, (size_t)got, 0) != 0 ? errno : 0;
  free(value);
  return error;
}

/* The access list of `from` onto `to`; one `to` inherited from its folder's default list goes
 * when `from` has none. */
static int host_copy_access_list(int from, int to) {
  if (fgetxattr(from, host_access_list_name, NULL, 0) >= 0) return host_copy_held_attribute(from, host_access_list_name, to);
  if (errno != ENODATA && errno != ENOTSUP) return errno;
  if (fremovexattr(to, host_access_list_name) != 0 && errno != ENODATA && errno != ENOTSUP) return errno;
  return 0;
}

int host_held_copy_attributes(int from, int to) {
  if (from < 0 || to < 0) return EBADF;
  int error = host_copy_access_list(from, to);
  if (error != 0) return error;
  const ssize_t size = flistxattr(from, NULL, 0);
  if (size < 0) return errno == ENOTSUP ? 0 : errno;
  if (size == 0) return 0;
  char *names = malloc((size_t)size);
  if (!names) return ENOMEM;
  const ssize_t listed = flistxattr(from, names, (size_t)size);
  error = listed < 0 ? errno : 0;
  for (const char *name = names; error == 0 && name < names + listed; name += strlen(name) + 1)
    if (strncmp(name, "user.", 5) == 0) error = host_copy_held_attribute(from, name, to);
  free(names);
  return error;
}

/* Makes a change to a held folder's entries last through a power cut; a file system that
 * cannot sync a folder keeps its entries another way. */
static void host_sync_held_folder(int folder) {
  const int entries = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (entries < 0) return;
  fsync(entries);
  close(entries);
}

int host_held_rename(int folder, const char *name, int held, const char *to_name) {
  host_step_reached(HOST_STEP_RENAME, folder, name);
  if (!host_held_name_leads_to(folder, name, held)) return ESTALE;
  if (renameat(folder, name, folder, to_name) != 0) return errno;
  host_sync_held_folder(folder);
  /* Another user who swapped the name between the look and the rename had his own file
   * renamed: the save's file is lost then, and the save must not pass for done. */
  return host_held_name_leads_to(folder, to_name, held) ? 0 : ESTALE;
}

unsigned host_new_file_mode(void) {
  /* Read, not set and put back: umask() would change it for every thread meanwhile. */
  unsigned mask = 022;
  char line[128];
  FILE *status = fopen("/proc/self/status", "re");
  while (status && fgets(line, sizeof line, status))
    if (sscanf(line, "Umask: %o", &mask) == 1) break;
  if (status) fclose(status);
  return 0666u & ~mask;
}
