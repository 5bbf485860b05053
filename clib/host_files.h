/* The host's side of a file that the program names through the platform, for what the
 * platform's own calls cannot tell or do: where a symbolic link leads, what killed saves left,
 * and a folder held open so that a file in it is found again after the folder was
 * renamed or moved. Every path here is a host path (as the platform's
 * wine_get_unix_file_name gives it). */
#ifndef MERGEON_CLIB_HOST_FILES_H
#define MERGEON_CLIB_HOST_FILES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Frees a path host_link_end gave. */
void host_free_path(char *path);

/* The file's path with every symbolic link resolved, also when a chain of links ends at a
 * name with no file yet; nil when the path names no file and is no such link (to free with
 * host_free_path). */
char *host_link_end(const char *path);

/* The first symbolic link on the way to the file a path names that the kernel's rule of
 * protected links (fs.protected_symlinks) would not let the user follow: one lying in a sticky
 * folder anyone may write (the system's temporary folder) that is neither the user's nor the
 * folder owner's, which any other user may have put there to lead the user's writes into a file
 * of the user's. Its path, or nil when there is none (to free with host_free_path). */
char *host_stranger_link(const char *path);

/* A save writing over a file in place (host_write_over_held, clib/host_held_files.h) is recorded
 * first by the file's identity (see host_save_recover_file; EBUSY when a record of the file is
 * there already). Its old bytes are then copied aside (".bak"); then the new bytes, synced, are
 * renamed to ".new", which says that they are complete: from there on a save killed midway is
 * finished by host_save_recover. A failed write puts the old bytes back, renames ".new" back
 * and removes the copy; the target is whole either way unless even the restoring failed, when
 * ".new" and the copy stay for host_save_recover. */

/* Locks the temporary file `path` a save has just made for as long as the returned descriptor
 * stays open, so that host_save_recover leaves it to the running save. The descriptor, or -1
 * when another process's recovery took the file first or it could not be opened. */
int host_save_lock(const char *path);
/* Ends the lock of host_save_lock. */
void host_save_unlock(int lock);
/* Writes the file a lock of host_save_lock holds out to its disk, whatever descriptor wrote it:
 * 0, or the error number of a disk that refused its bytes on the way out. 0 also where the file
 * system has no way to write a file out on demand: it keeps nothing back to write. */
int host_save_write_out(int lock);

/* Deals with what saves of `target` that were killed left in `folder`: the temporary files whose
 * names start with `stem` ("~", the temporary base name and ".") followed by eight hexadecimal
 * digits and ".tmp" or ".tmp.new" (each with the copy of the old bytes, ".tmp.bak"), and that no
 * running save holds. A save whose new bytes were complete (".tmp.new") is finished: they are
 * written over `target` (the old bytes put back from ".tmp.bak" when that fails); any other is
 * undone: its files are removed, the target was not touched yet. A save is finished only while the
 * target holds nothing but what its write left, and a leftover a record names is left to
 * host_save_recover_file. 0 when nothing is left, else
 * the host's error number of the last save whose files stay. */
int host_save_recover(const char *folder, const char *stem, const char *target);

/* Deals with a save killed while it wrote over the file `target` (a host path, links resolved) in
 * place, found by the file's identity (its device and inode) in the user's record of such saves,
 * whatever name the save wrote the file by: host_write_over records each such save before it
 * writes and removes the record when it ends. A save whose new bytes were complete is finished,
 * but only while the file holds nothing but what that save's write left (a mix of its old and
 * new bytes at their places); a file written since is left as it is. Either way the save's files
 * and its record are removed. A save still running is left to it. 0 when no dead save of the file
 * is left, else the host's error number (the save's files and record then stay). Since
 * host_save_recover finds leftovers only by the name they were written by, a load or save by any
 * other name of the file finds them here. */
int host_save_recover_file(const char *target);

/* Makes the user's folder of records of saves writing over a file in place (see
 * host_save_recover_file) when missing, and its path in `folder`: the state folder
 * ($XDG_STATE_HOME/mergeon/saves-in-place, or ~/.local/state/...), or, when that cannot be made or
 * written (a home that cannot be written), $TMPDIR/mergeon-<uid>/saves-in-place (/tmp without
 * TMPDIR), a folder only the user may enter. 0 when a record can be written there; else the host's
 * error number for the state folder, named in `folder` (empty when the user has neither
 * XDG_STATE_HOME nor a home). */
int host_records_folder_make(char *folder, size_t size);

/* How many times host_save_recover has read a folder's entries (a folder seen without leftovers
 * and unchanged since is not read again). */
unsigned long host_save_recover_folder_reads(void);

/* Claims the disk space of the first `size` bytes of an existing file, so that writes within
 * them cannot fail for want of room later (an extended file only promises it). 0 on success,
 * else the host's error number (ENOSPC when the disk has no room). */
int host_reserve_space(const char *path, long long size);

/* Opens a temporary file the program made for itself, for reading and writing, and locks it
 * for as long as the descriptor stays open, so that a sweep of stale temporary files (which
 * takes a file only with its lock, see host_save_lock) leaves it to the running program. The
 * descriptor, or -1 when it cannot be opened or another process holds its lock. Closed with
 * host_save_unlock. */
int host_temp_hold(const char *path);
/* The length of the file a descriptor holds, or -1. */
long long host_temp_length(int held);
/* Claims the disk blocks of [offset, offset + length) of a held file (extending the file when
 * it ends before), so that writes there cannot fail for want of room; new blocks read as zeros.
 * 0 or the host's error number (ENOSPC when the disk has no room). */
int host_temp_claim(int held, long long offset, long long length);

/* Opens a folder to find and make files in it by name later (see clib/host_held_files.h),
 * wherever it has gone by then; -1 on failure. */
int host_folder_open(const char *path);
void host_folder_close(int folder);

#ifdef __cplusplus
}
#endif

#endif
