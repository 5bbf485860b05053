#define _GNU_SOURCE
#include "clib/host_files.h"
#include "clib/host_held_files.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

void host_free_path(char *path) { free(path); }

int host_folder_open(const char *path) { return path ? open(path, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1; }

void host_folder_close(int folder) {
  if (folder >= 0) close(folder);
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

/* Whether the kernel's rule of protected links lets the user follow a link (`link` its own
 * information) that lies in the folder `folder`: a link in a sticky folder anyone may write only
 * when it is the user's or the folder owner's. */
static int host_link_may_be_followed(const struct stat *link, const char *folder) {
  struct stat info;
  if (stat(folder[0] ? folder : "/", &info) != 0) return 0;
  if ((info.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return 1;
  return link->st_uid == geteuid() || link->st_uid == info.st_uid;
}

char *host_stranger_link(const char *path) {
  if (!path || path[0] != '/') return NULL;
  /* `done` is the part walked so far, free of links ("" for the root); `rest` what is left. */
  char done[PATH_MAX] = "", rest[PATH_MAX];
  if (strlen(path) >= sizeof rest) return NULL;
  strcpy(rest, path);
  size_t at = 0;
  for (int hops = 0; hops < 40;) {
    while (rest[at] == '/') ++at;
    if (rest[at] == '\0') break;
    const size_t length = strcspn(rest + at, "/");
    const size_t next = at + length;
    if (length == 1 && rest[at] == '.') {
      at = next;
      continue;
    }
    if (length == 2 && rest[at] == '.' && rest[at + 1] == '.') {
      char *slash = strrchr(done, '/');
      if (slash) *slash = '\0';
      at = next;
      continue;
    }
    const size_t folder_length = strlen(done);
    char candidate[PATH_MAX];
    if (folder_length + 1 + length >= sizeof candidate) return NULL;
    memcpy(candidate, done, folder_length);
    candidate[folder_length] = '/';
    memcpy(candidate + folder_length + 1, rest + at, length);
    candidate[folder_length + 1 + length] = '\0';
    struct stat info;
    if (lstat(candidate, &info) != 0) return NULL; /* nothing further to follow */
    if (!S_ISLNK(info.st_mode)) {
      strcpy(done, candidate);
      at = next;
      continue;
    }
    if (!host_link_may_be_followed(&info, done)) return strdup(candidate);
    char target[PATH_MAX];
    const ssize_t got = readlink(candidate, target, sizeof target - 1);
    if (got <= 0) return NULL;
    target[got] = '\0';
    /* The link's text takes its place in what is left to walk. */
    const size_t left = strlen(rest + next);
    if ((size_t)got + left >= sizeof rest) return NULL;
    memmove(rest + got, rest + next, left + 1);
    memcpy(rest, target, (size_t)got);
    at = 0;
    if (target[0] == '/') done[0] = '\0';
    ++hops;
  }
  return NULL;
}

/* Writes all of a buffer; 0 or the error number. */
static int host_write_all(int to, const char *buffer, ssize_t size) {
  for (ssize_t done = 0; done < size;) {
    const ssize_t put = write(to, buffer + done, (size_t)(size - done));
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (put == 0) return ENOSPC;
    done += put;
  }
  return 0;
}

/* Copies every byte of one open file over another from its start and cuts the target at that
 * length; 0 or the error number. `begun` (when not nil) is the step reached once the first bytes
 * are in the target. */
static int host_copy_over_descriptor(int from, int to, const char *begun) {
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
    const int error = host_write_all(to, buffer, got);
    if (error != 0) return error;
    if (total == 0 && begun) host_step_reached(begun, AT_FDCWD, NULL);
    total += got;
  }
  if (ftruncate(to, total) != 0) return errno;
  if (fsync(to) != 0) return errno;
  return 0;
}

/* Makes a rename in a folder last through a power cut; a file system that cannot sync a folder
 * has nothing to sync. */
static void host_sync_folder_of(const char *path) {
  const char *slash = strrchr(path, '/');
  char folder[PATH_MAX];
  const size_t length = slash ? (size_t)(slash - path) : 0;
  if (length == 0 || length >= sizeof folder) return;
  memcpy(folder, path, length);
  folder[length] = '\0';
  const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return;
  (void)fsync(descriptor);
  close(descriptor);
}

/* Whether a file holds only what writes of `fresh` over `old` from the first byte on (and of
 * `old` back, when such a write failed) can leave: each byte that of one of the two at its
 * place, the length between theirs. 1 when it does, 0 when something else wrote the file since,
 * -1 with errno on a failed read. */
static int host_holds_partial_write(int file, int fresh, int old) {
  struct stat file_info, fresh_info, old_info;
  if (fstat(file, &file_info) != 0 || fstat(fresh, &fresh_info) != 0 || fstat(old, &old_info) != 0) return -1;
  const off_t length = file_info.st_size, fresh_length = fresh_info.st_size, old_length = old_info.st_size;
  if (length < (fresh_length < old_length ? fresh_length : old_length) ||
      length > (fresh_length > old_length ? fresh_length : old_length))
    return 0;
  enum { kChunk = 65536 };
  char *buffers = malloc(3 * kChunk);
  if (!buffers) return -1;
  char *held = buffers, *fresh_bytes = buffers + kChunk, *old_bytes = buffers + 2 * kChunk;
  int result = 1;
  for (off_t at = 0; at < length && result == 1;) {
    const size_t want = (size_t)(length - at < kChunk ? length - at : kChunk);
    const ssize_t got = pread(file, held, want, at);
    const ssize_t got_fresh = got > 0 && at < fresh_length ? pread(fresh, fresh_bytes, (size_t)got, at) : 0;
    const ssize_t got_old = got > 0 && at < old_length ? pread(old, old_bytes, (size_t)got, at) : 0;
    if (got <= 0 || got_fresh < 0 || got_old < 0) {
      result = -1;
      break;
    }
    for (ssize_t i = 0; i < got && result == 1; ++i)
      if (!(i < got_fresh && held[i] == fresh_bytes[i]) && !(i < got_old && held[i] == old_bytes[i])) result = 0;
    at += got;
  }
  const int error = errno;
  free(buffers);
  errno = error;
  return result;
}

/* Where the records of saves writing over a file in place live: one folder of the user's, the
 * same whatever name the file is saved or loaded by, so that a save killed midway is found from
 * any of the file's names. Each record is named after the file's device and inode. 0, or the
 * error number when the user has no such folder (made, with `create`, when missing): ENOENT with
 * an empty `folder` when the user has neither XDG_STATE_HOME nor a home. */
static int host_state_records_folder(char *folder, size_t size, int create) {
  const char *state = getenv("XDG_STATE_HOME");
  const char *home = getenv("HOME");
  int written;
  folder[0] = '\0';
  if (state && state[0] == '/')
    written = snprintf(folder, size, "%s/mergeon/saves-in-place", state);
  else if (home && home[0] == '/')
    written = snprintf(folder, size, "%s/.local/state/mergeon/saves-in-place", home);
  else
    return ENOENT;
  if (written < 0 || (size_t)written >= size) {
    folder[0] = '\0';
    return ENAMETOOLONG;
  }
  if (!create) return 0;
  for (char *slash = strchr(folder + 1, '/');; slash = strchr(slash + 1, '/')) {
    if (slash) *slash = '\0';
    const int error = mkdir(folder, 0700) == 0 || errno == EEXIST ? 0 : errno;
    if (slash) *slash = '/';
    if (error != 0) return error;
    if (!slash) return 0;
  }
}

/* The second place of the records, for a user whose home cannot be written: a folder of the
 * user's in the temporary folder ($TMPDIR, or /tmp), "mergeon-<uid>/saves-in-place". Anyone may
 * make that name there first, so it is used only while it is a folder, no link, of the user's
 * that no one else may enter: EACCES otherwise, since another user's records would choose which
 * leftovers a load acts on. */
static int host_temporary_records_folder(char *folder, size_t size, int create) {
  const char *temporary = getenv("TMPDIR");
  if (!temporary || temporary[0] != '/') temporary = "/tmp";
  folder[0] = '\0';
  const int written = snprintf(folder, size, "%s/mergeon-%lu", temporary, (unsigned long)getuid());
  if (written < 0 || (size_t)written >= size) {
    folder[0] = '\0';
    return ENAMETOOLONG;
  }
  if (create && mkdir(folder, 0700) != 0 && errno != EEXIST) return errno;
  struct stat own;
  if (lstat(folder, &own) != 0) return errno;
  if (!S_ISDIR(own.st_mode) || own.st_uid != getuid() || (own.st_mode & 077) != 0) return EACCES;
  const int rest = snprintf(folder + written, size - (size_t)written, "/saves-in-place");
  if (rest < 0 || (size_t)rest >= size - (size_t)written) {
    folder[0] = '\0';
    return ENAMETOOLONG;
  }
  if (create && mkdir(folder, 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

/* The places of the records, the first that can be written taken for a new one; every one is
 * looked in for a record. */
enum { HOST_RECORDS_PLACES = 2 };

static int host_records_folder(int place, char *folder, size_t size, int create) {
  return place == 0 ? host_state_records_folder(folder, size, create)
                    : host_temporary_records_folder(folder, size, create);
}

int host_records_folder_make(char *folder, size_t size) {
  if (!folder || size == 0) return EINVAL;
  int first = 0;
  char made[PATH_MAX];
  for (int place = 0; place < HOST_RECORDS_PLACES; ++place) {
    int error = host_records_folder(place, made, sizeof made, 1);
    /* Made, or there already: a record is written into it. */
    if (error == 0 && access(made, W_OK | X_OK) != 0) error = errno;
    if (error == 0) {
      if (strlen(made) >= size) return ENAMETOOLONG;
      strcpy(folder, made);
      return 0;
    }
    if (place == 0) first = error;
  }
  /* Neither: the first place is named, where the user looks and XDG_STATE_HOME moves it. */
  host_state_records_folder(made, sizeof made, 0);
  snprintf(folder, size, "%s", made);
  return first;
}

static int host_record_name_in(const char *folder, char *record, size_t size, const struct stat *file) {
  const int written = snprintf(record, size, "%s/%llx-%llx", folder, (unsigned long long)file->st_dev,
                               (unsigned long long)file->st_ino);
  return written < 0 || (size_t)written >= size ? ENAMETOOLONG : 0;
}

/* The name of the file's record: with `create`, a new one's, in the first place that can be
 * written (its folder made); else the one there is, in whichever place (ENOENT when none). */
static int host_record_name(char *record, size_t size, const struct stat *file, int create) {
  char folder[PATH_MAX];
  if (create) {
    const int error = host_records_folder_make(folder, sizeof folder);
    return error != 0 ? error : host_record_name_in(folder, record, size, file);
  }
  for (int place = 0; place < HOST_RECORDS_PLACES; ++place) {
    if (host_records_folder(place, folder, sizeof folder, 0) != 0) continue;
    if (host_record_name_in(folder, record, size, file) == 0 && access(record, F_OK) == 0) return 0;
  }
  return ENOENT;
}

/* A record's fields, each ended by a nul: the save's temporary file, its name once its bytes are
 * complete, the copy of the old bytes and the name the save wrote the file by. */
enum { HOST_RECORD_FIELDS = 4, HOST_RECORD_MOST = 4 * PATH_MAX, HOST_RECORD_PATH = PATH_MAX + 64 };

/* Records that a save is about to write over the open file `target`, and holds the record's lock
 * (its descriptor in *held) for as long as the save runs. 0 or the error number: EBUSY when a
 * record of the file is there already (another save running, or a dead one not dealt with). */
static int host_record_begin(int target, const char *const fields[HOST_RECORD_FIELDS], char *record, size_t size,
                             int *held) {
  struct stat file;
  *held = -1;
  if (fstat(target, &file) != 0) return errno;
  const int named = host_record_name(record, size, &file, 1);
  if (named != 0) return named;
  /* A record of the file in another place is a save running, or a dead one, all the same. */
  char elsewhere[HOST_RECORD_PATH];
  if (host_record_name(elsewhere, sizeof elsewhere, &file, 0) == 0 && strcmp(elsewhere, record) != 0) return EBUSY;
  char fresh[HOST_RECORD_PATH + 32];
  snprintf(fresh, sizeof fresh, "%s.%ld", record, (long)getpid());
  /* Made only as a new file, never through a link: a stale one of a dead process of the same
   * number goes first. */
  unlink(fresh);
  const int descriptor = open(fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (descriptor < 0) return errno;
  int error = flock(descriptor, LOCK_EX) == 0 ? 0 : errno;
  for (int i = 0; error == 0 && i < HOST_RECORD_FIELDS; ++i) error = host_write_all(descriptor, fields[i], (ssize_t)strlen(fields[i]) + 1);
  if (error == 0 && fsync(descriptor) != 0) error = errno;
  /* Made under its own name and linked into place whole: a recovery never reads half a record,
   * and a second record of the file is refused. */
  if (error == 0 && link(fresh, record) != 0) error = errno == EEXIST ? EBUSY : errno;
  unlink(fresh);
  if (error != 0) {
    close(descriptor);
    return error;
  }
  host_sync_folder_of(record);
  *held = descriptor;
  return 0;
}

static void host_record_end(const char *record, int held) {
  if (held < 0) return;
  unlink(record);
  close(held);
}

/* The names of a save in place beside its temporary file's: the new bytes once complete, and
 * the copy of the old ones. */
struct host_in_place_names {
  char marked[NAME_MAX + 8], restore[NAME_MAX + 8];
  char marked_path[PATH_MAX + 8], restore_path[PATH_MAX + 8];
};

static int host_in_place_names_of(const char *name, const char *source_path, struct host_in_place_names *names) {
  const int a = snprintf(names->marked, sizeof names->marked, "%s.new", name);
  const int b = snprintf(names->restore, sizeof names->restore, "%s.bak", name);
  const int c = snprintf(names->marked_path, sizeof names->marked_path, "%s.new", source_path);
  const int d = snprintf(names->restore_path, sizeof names->restore_path, "%s.bak", source_path);
  return a < 0 || b < 0 || c < 0 || d < 0 || (size_t)a >= sizeof names->marked ||
                 (size_t)b >= sizeof names->restore || (size_t)c >= sizeof names->marked_path ||
                 (size_t)d >= sizeof names->restore_path
             ? ENAMETOOLONG
             : 0;
}

/* Copies the target's old bytes to a new file (its descriptor in *copy), then marks the new
 * bytes complete by renaming the source; 0 or the error number, with no copy left. */
static int host_set_old_aside(int folder, const char *name, int source, int target,
                              const struct host_in_place_names *names, int *copy) {
  *copy = host_held_create(folder, names->restore);
  if (*copy < 0) return errno;
  int error = host_copy_over_descriptor(target, *copy, NULL);
  if (error == 0 && fsync(source) != 0) error = errno;
  if (error == 0) {
    host_step_reached(HOST_STEP_WRITE_OVER_COPIED_ASIDE, folder, name);
    error = host_held_rename(folder, name, source, names->marked);
  }
  if (error != 0) {
    host_held_remove(folder, names->restore, *copy);
    close(*copy);
    *copy = -1;
  }
  return error;
}

/* Writes the marked new bytes over the target; a failure puts the old ones back from the copy
 * and makes the save an unfinished one again. */
static int host_write_marked_over(int folder, const char *name, int source, int target, int copy,
                                  const struct host_in_place_names *names) {
  const int error = host_copy_over_descriptor(source, target, HOST_STEP_WRITE_OVER_BEGUN);
  if (error == 0) {
    host_step_reached(HOST_STEP_WRITE_OVER_WRITTEN, folder, names->marked);
    host_held_remove(folder, names->restore, copy);
    host_held_remove(folder, names->marked, source);
    return 0;
  }
  /* Not even the old bytes went back: both files stay for the recovery. */
  if (host_copy_over_descriptor(copy, target, NULL) != 0) return error;
  if (host_held_rename(folder, names->marked, source, name) != 0) host_held_remove(folder, names->marked, source);
  host_held_remove(folder, names->restore, copy);
  return error;
}

int host_write_over_held(int folder, const char *name, int source, int target, const char *source_path,
                         const char *target_path) {
  if (folder < 0 || !name || source < 0 || target < 0 || !source_path || !target_path) return EINVAL;
  struct host_in_place_names names;
  int error = host_in_place_names_of(name, source_path, &names);
  if (error != 0) return error;
  /* Recorded by the file's identity before anything is written: a load by any of its names
   * finds the save if it dies from here on. */
  const char *const fields[HOST_RECORD_FIELDS] = {source_path, names.marked_path, names.restore_path, target_path};
  char record[HOST_RECORD_PATH];
  int held = -1;
  error = host_record_begin(target, fields, record, sizeof record, &held);
  int copy = -1;
  if (error == 0) error = host_set_old_aside(folder, name, source, target, &names, &copy);
  if (error == 0) error = host_write_marked_over(folder, name, source, target, copy, &names);
  /* A failure whose old bytes did not go back leaves the marked bytes, the copy and the record
   * for the recovery. */
  if (held >= 0 && host_held_name_leads_to(folder, names.marked, source))
    close(held);
  else
    host_record_end(record, held);
  if (copy >= 0) close(copy);
  return error;
}

/* Opens a file of a folder and locks it, if no other open file holds its lock and the name still
 * leads to it once locked; the descriptor or -1. A file system that keeps no locks leaves the
 * file unlocked when `lockless_too` says so (no recovery can take it there either). */
static int host_lock_named(int folder, const char *name, int access, int lockless_too) {
  /* Never waiting: a FIFO another user named like a leftover would hold the load forever. */
  const int descriptor = openat(folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat held, named;
  const int locked = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  const int lockless = !locked && errno != EWOULDBLOCK && lockless_too;
  if ((!locked && !lockless) || fstat(descriptor, &held) != 0 || !S_ISREG(held.st_mode) ||
      fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || held.st_dev != named.st_dev ||
      held.st_ino != named.st_ino) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

int host_save_lock(const char *path) { return path ? host_lock_named(AT_FDCWD, path, O_RDONLY, 1) : -1; }

void host_save_unlock(int lock) {
  if (lock >= 0) close(lock);
}

int host_save_write_out(int lock) {
  if (lock < 0) return EBADF;
  if (fsync(lock) == 0) return 0;
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

/* What follows a leftover's stem: eight hexadecimal digits and ".tmp" (1: a save whose new bytes
 * may be incomplete) or ".tmp.new" (2: complete); 0 for anything else. */
static int host_leftover_kind(const char *rest) {
  for (int i = 0; i < 8; ++i)
    if (!isxdigit((unsigned char)rest[i])) return 0;
  if (strcmp(rest + 8, ".tmp") == 0) return 1;
  if (strcmp(rest + 8, ".tmp.new") == 0) return 2;
  return 0;
}

/* Whether a file held open is a leftover of the user's own saves. Only such a file may choose the
 * bytes a recovery writes over a file of the user's, or be removed by it: in a folder other users
 * may write (the system's temporary folder, a group's), anyone can put a file there under a
 * leftover's name, or a second name of a file of the user's where the system lets him link one
 * (a save's own leftovers have no other name). The descriptor held is asked, not the name, which
 * another user may point elsewhere meanwhile. */
static int host_held_is_own(int descriptor) {
  struct stat info;
  return fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

/* Opens a leftover of a folder to read it, if it is a file of the user's own: the descriptor;
 * -1 with errno ENOENT when there is none, EPERM when it is another user's or no plain file. */
static int host_open_own_leftover(int folder, const char *name) {
  const int descriptor = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    if (errno == ELOOP) errno = EPERM; /* a link under a leftover's name is no save's leftover */
    return -1;
  }
  if (!host_held_is_own(descriptor)) {
    close(descriptor);
    errno = EPERM;
    return -1;
  }
  return descriptor;
}

/* Removes a leftover by its path if it is the user's own (a name another user put there stays). */
static void host_remove_own(const char *path) {
  struct stat info;
  if (lstat(path, &info) == 0 && info.st_uid == geteuid()) unlink(path);
}

/* Writes a dead save's complete new bytes (`marked`) over the open file `to`, while it holds
 * only what that save's write left (else something wrote it since, and it is left as it is), or
 * the old bytes (`old`) back when that fails; 0 or the error number (the save's files then
 * stay). EPERM when either is not the user's own: another user's bytes are never written. */
static int host_finish_write_over(int marked, int old, int to) {
  if (!host_held_is_own(marked) || !host_held_is_own(old)) return EPERM;
  const int partial = host_holds_partial_write(to, marked, old);
  if (partial < 0) return errno ? errno : EIO;
  if (partial == 0) return 0;
  int error = host_copy_over_descriptor(marked, to, NULL);
  if (error != 0 && host_copy_over_descriptor(old, to, NULL) == 0) error = 0;
  return error;
}

/* host_finish_write_over for a leftover found beside its target by name, its copy of the old
 * bytes open as `old`; 0 or the error number (the group then stays). */
static int host_finish_leftover(int marked, int old, const char *target) {
  const int to = open(target, O_RDWR | O_CLOEXEC);
  const int error = to < 0 ? errno : host_finish_write_over(marked, old, to);
  if (to >= 0) close(to);
  return error;
}

/* Whether a record names `marked` as its save's complete new bytes: such a leftover belongs to
 * the file the record was made for, which may no longer be the one its name leads to. */
static int host_record_names_in(const char *folder, const char *marked) {
  DIR *records = opendir(folder);
  if (!records) return 0;
  int named = 0;
  char *content = malloc(HOST_RECORD_MOST);
  for (const struct dirent *entry = readdir(records); content && entry && !named; entry = readdir(records)) {
    if (entry->d_name[0] == '.') continue;
    char path[PATH_MAX + NAME_MAX + 2];
    snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) continue;
    const ssize_t got = read(descriptor, content, HOST_RECORD_MOST - 1);
    close(descriptor);
    if (got <= 0) continue;
    content[got] = '\0';
    const char *second = memchr(content, '\0', (size_t)got);
    named = second && second + 1 < content + got && strcmp(second + 1, marked) == 0;
  }
  free(content);
  closedir(records);
  return named;
}

static int host_record_names(const char *marked) {
  char folder[PATH_MAX];
  for (int place = 0; place < HOST_RECORDS_PLACES; ++place)
    if (host_records_folder(place, folder, sizeof folder, 0) == 0 && host_record_names_in(folder, marked)) return 1;
  return 0;
}

/* Finishes or undoes the save whose leftover `name` is, if no running save holds it. */
static int host_recover_group(int folder, const char *folder_path, const char *name, size_t stem_length, int kind,
                              const char *target) {
  char temporary[NAME_MAX + 1], restore[NAME_MAX + 8], marked[NAME_MAX + 8];
  const size_t length = stem_length + 8 + 4; /* up to ".tmp" */
  if (length >= sizeof temporary) return ENAMETOOLONG;
  memcpy(temporary, name, length);
  temporary[length] = '\0';
  snprintf(restore, sizeof restore, "%s.bak", temporary);
  snprintf(marked, sizeof marked, "%s.new", temporary);
  if (kind == 2) {
    char path[PATH_MAX + NAME_MAX + 2];
    snprintf(path, sizeof path, "%s/%s", folder_path, name);
    if (host_record_names(path)) return 0;
  }
  const int held = host_lock_named(folder, name, O_RDONLY, 0);
  if (held < 0) return 0;
  /* A group with a file of another user's in it is no save of this user's: it is left alone,
   * neither written over the target nor removed. */
  if (!host_held_is_own(held)) {
    close(held);
    return 0;
  }
  const int old = host_open_own_leftover(folder, restore);
  if (old < 0 && errno != ENOENT) {
    close(held);
    return 0;
  }
  /* The copy of the old bytes goes only once the new ones are all written: without it there is
   * nothing to finish. */
  const int error = kind == 2 && old >= 0 ? host_finish_leftover(held, old, target) : 0;
  if (error == 0) {
    /* The copy of the old bytes first: a leftover that still has its new bytes is dealt with
     * again by the next recovery. */
    if (old >= 0) unlinkat(folder, restore, 0);
    unlinkat(folder, name, 0);
  }
  if (old >= 0) close(old);
  close(held);
  return error;
}

/* Folders last seen holding no leftover of any save, by identity and change time. Every load by
 * name looks for leftovers; without this, loading each of thousands of pictures in one folder
 * would read the whole folder every time. A leftover can appear only as a new entry, which moves
 * the folder's change time, so a folder whose time is unchanged needs no second look. */
#define HOST_CLEAN_FOLDERS 16
static struct {
  dev_t device;
  ino_t inode;
  struct timespec changed;
} host_clean_folders[HOST_CLEAN_FOLDERS];
static unsigned host_clean_folders_next;
static unsigned long host_folder_reads;
static pthread_mutex_t host_clean_folders_lock = PTHREAD_MUTEX_INITIALIZER;

static int host_same_folder_state(const struct stat *state, int slot) {
  return host_clean_folders[slot].device == state->st_dev && host_clean_folders[slot].inode == state->st_ino &&
         host_clean_folders[slot].changed.tv_sec == state->st_mtim.tv_sec &&
         host_clean_folders[slot].changed.tv_nsec == state->st_mtim.tv_nsec;
}

static int host_folder_known_clean(const struct stat *state) {
  int clean = 0;
  pthread_mutex_lock(&host_clean_folders_lock);
  for (int slot = 0; slot < HOST_CLEAN_FOLDERS && !clean; ++slot) clean = host_same_folder_state(state, slot);
  pthread_mutex_unlock(&host_clean_folders_lock);
  return clean;
}

static void host_remember_clean_folder(const struct stat *state) {
  pthread_mutex_lock(&host_clean_folders_lock);
  const unsigned slot = host_clean_folders_next++ % HOST_CLEAN_FOLDERS;
  host_clean_folders[slot].device = state->st_dev;
  host_clean_folders[slot].inode = state->st_ino;
  host_clean_folders[slot].changed = state->st_mtim;
  pthread_mutex_unlock(&host_clean_folders_lock);
}

/* Whether an entry may be any save's leftover, whatever file it was saving (a wide net: it only
 * decides whether the folder must be looked at again next time). */
static int host_may_be_leftover(const char *name) { return name[0] == '~' && strstr(name, ".tmp") != NULL; }

int host_save_recover(const char *folder, const char *stem, const char *target) {
  if (!folder || !stem || !target) return EINVAL;
  struct stat before;
  const int stated = stat(folder, &before) == 0;
  if (stated && host_folder_known_clean(&before)) return 0;
  const int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return errno;
  __atomic_add_fetch(&host_folder_reads, 1, __ATOMIC_RELAXED);
  const int listed = dup(descriptor);
  DIR *entries = listed >= 0 ? fdopendir(listed) : NULL;
  if (!entries) {
    const int error = errno;
    if (listed >= 0) close(listed);
    close(descriptor);
    return error;
  }
  const size_t stem_length = strlen(stem);
  int result = 0;
  int any_leftover = 0;
  for (const struct dirent *entry = readdir(entries); entry; entry = readdir(entries)) {
    if (host_may_be_leftover(entry->d_name)) any_leftover = 1;
    if (strncmp(entry->d_name, stem, stem_length) != 0) continue;
    const int kind = host_leftover_kind(entry->d_name + stem_length);
    if (kind == 0) continue;
    const int error = host_recover_group(descriptor, folder, entry->d_name, stem_length, kind, target);
    if (error != 0) result = error;
  }
  /* Remembered only when nothing changed the folder while it was read. */
  struct stat after;
  if (!any_leftover && stated && fstat(descriptor, &after) == 0 && after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
      after.st_mtim.tv_nsec == before.st_mtim.tv_nsec && after.st_ino == before.st_ino)
    host_remember_clean_folder(&after);
  closedir(entries);
  close(descriptor);
  return result;
}

/* Reads a record's fields (pointers into `content`); 0, or EINVAL for a record that is not one. */
static int host_record_read(int descriptor, char *content, size_t size, const char *fields[HOST_RECORD_FIELDS]) {
  const ssize_t got = pread(descriptor, content, size, 0);
  if (got < 0) return errno;
  const char *at = content, *end = content + got;
  for (int i = 0; i < HOST_RECORD_FIELDS; ++i) {
    const char *nul = at < end ? memchr(at, '\0', (size_t)(end - at)) : NULL;
    if (!nul || nul == at) return EINVAL;
    fields[i] = at;
    at = nul + 1;
  }
  return 0;
}

/* Deals with the dead save a record describes, the file open as `to`: finishes it when its new
 * bytes were complete and the file holds only what its write left, and removes its files. 0 or
 * the error number (the files and the record then stay). */
static int host_recover_recorded(const char *const fields[HOST_RECORD_FIELDS], int to) {
  const char *from = fields[0], *marked = fields[1], *restore = fields[2];
  const int fresh = open(marked, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fresh >= 0) {
    /* The copy goes only once the new bytes are all written: without it there is nothing to
     * finish. */
    const int old = open(restore, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int error = old < 0 ? (errno == ENOENT ? 0 : errno) : host_finish_write_over(fresh, old, to);
    if (old >= 0) close(old);
    close(fresh);
    if (error != 0) return error;
  } else if (errno != ENOENT) {
    return errno;
  }
  /* The copy first: a group that still has its new bytes is dealt with again next time. Before
   * its new bytes were complete the save had not touched the file; removing its files undoes it. */
  host_remove_own(restore);
  host_remove_own(marked);
  host_remove_own(from);
  return 0;
}

int host_save_recover_file(const char *target) {
  if (!target) return EINVAL;
  struct stat file, opened;
  char record[HOST_RECORD_PATH];
  /* Most loads stop here: the file has no record. */
  if (stat(target, &file) != 0 || host_record_name(record, sizeof record, &file, 0) != 0 ||
      access(record, F_OK) != 0)
    return 0;
  /* A record whose lock is held belongs to a save still running. */
  const int held = host_lock_named(AT_FDCWD, record, O_RDONLY, 0);
  if (held < 0) return 0;
  int error = 0;
  const int to = open(target, O_RDWR | O_CLOEXEC);
  if (to < 0)
    error = errno;
  else if (fstat(to, &opened) != 0)
    error = errno;
  else if (opened.st_dev != file.st_dev || opened.st_ino != file.st_ino)
    error = EAGAIN; /* the name was given another file meanwhile */
  char *content = error == 0 ? malloc(HOST_RECORD_MOST) : NULL;
  if (error == 0 && !content) error = ENOMEM;
  const char *fields[HOST_RECORD_FIELDS];
  if (error == 0) error = host_record_read(held, content, HOST_RECORD_MOST, fields);
  if (error == 0) error = host_recover_recorded(fields, to);
  free(content);
  if (error == 0) unlink(record);
  if (to >= 0) close(to);
  close(held);
  return error;
}

unsigned long host_save_recover_folder_reads(void) { return __atomic_load_n(&host_folder_reads, __ATOMIC_RELAXED); }

int host_temp_hold(const char *path) {
  if (!path) return -1;
  const int descriptor = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return -1;
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

long long host_temp_length(int held) {
  struct stat file;
  return fstat(held, &file) == 0 ? (long long)file.st_size : -1;
}

int host_temp_claim(int held, long long offset, long long length) {
  if (held < 0 || offset < 0 || length < 0) return EINVAL;
  if (length == 0) return 0;
  return posix_fallocate(held, (off_t)offset, (off_t)length);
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
