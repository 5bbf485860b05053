/* The host's side of a file that the program names through the platform, for what the
 * platform's own calls cannot tell or do: where a symbolic link leads, the permission bits of
 * a file, and a folder held open so that a file in it is found again after the folder was
 * renamed or moved. Every path here is a host path (as the platform's
 * wine_get_unix_file_name gives it). */
#ifndef MERGEON_CLIB_HOST_FILES_H
#define MERGEON_CLIB_HOST_FILES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Frees a path host_link_end gave. */
void host_free_path(char *path);

/* The permission bits (set-id and sticky bits included) of the file a path names, through
 * links. 0 when they were read. */
int host_file_mode(const char *path, unsigned *mode);

/* The file's path with every symbolic link resolved, also when a chain of links ends at a
 * name with no file yet; nil when the path names no file and is no such link (to free with
 * host_free_path). */
char *host_link_end(const char *path);

/* The number of hard links, the owner and the group of the file a path names, through links.
 * 0 when they were read. */
int host_file_identity(const char *path, unsigned *links, unsigned *owner, unsigned *group);

/* Writes the bytes of `from` over the file `to` in place, so that `to` keeps its identity (its
 * links, owner, group and mode), after keeping a copy of its old bytes in `restore` (a new
 * file). A failed write puts the old bytes back and removes the copy. 0 on success, else the
 * host's error number; `to` is whole either way unless even the restoring failed, when the
 * copy stays for the user. */
int host_write_over(const char *from, const char *to, const char *restore);

/* Claims the disk space of the first `size` bytes of an existing file, so that writes within
 * them cannot fail for want of room later (an extended file only promises it). 0 on success,
 * else the host's error number (ENOSPC when the disk has no room). */
int host_reserve_space(const char *path, long long size);

/* Opens a folder to find files in it by name later, wherever it has gone by then; -1 on
 * failure. */
int host_folder_open(const char *path);
void host_folder_close(int folder);
/* Sets the permission bits of a file of the folder; 0 on success. */
int host_folder_set_mode(int folder, const char *name, unsigned mode);
/* Gives a file of the folder an owner and a group; 0 on success. */
int host_folder_set_owner(int folder, const char *name, unsigned owner, unsigned group);
/* Removes a file of the folder; 0 on success. */
int host_folder_remove(int folder, const char *name);

#ifdef __cplusplus
}
#endif

#endif
