#define _GNU_SOURCE
#include "clib/host_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

char *host_real_path(const char *path) { return path ? realpath(path, NULL) : NULL; }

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
