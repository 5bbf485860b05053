/* Files the program reaches through descriptors it holds rather than by their names. In a folder
 * another user may write (a team's folder without a sticky bit), a name is his to change at any
 * moment: a file the program makes there is made exclusively, never through a link, and from
 * then on only its descriptor is used; a name is trusted again only at the rename that ends a
 * save, and only once it is seen to lead still to the held file. A file to read is opened once,
 * without waiting on a FIFO, and refused unless it is a regular file.
 *
 * Every step on a name calls the step hook first (for tests: they act between any two steps). */
#ifndef MERGEON_CLIB_HOST_HELD_FILES_H
#define MERGEON_CLIB_HOST_HELD_FILES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Called before each step with the step's name, the folder descriptor the name is in (-100,
 * AT_FDCWD, for a path) and the name. For tests only: nil for none. */
typedef void (*host_step_hook)(const char *step, int folder, const char *name);
void host_set_step_hook(host_step_hook hook);
void host_step_reached(const char *step, int folder, const char *name);

/* The steps a save takes on its names (the in-place write's too, see host_write_over_held). */
#define HOST_STEP_CREATE "create"
#define HOST_STEP_WRITTEN "written"
#define HOST_STEP_OWNER "owner"
#define HOST_STEP_MODE "mode"
#define HOST_STEP_ATTRIBUTES "attributes"
#define HOST_STEP_RENAME "rename"
#define HOST_STEP_REMOVE "remove"
#define HOST_STEP_OPEN_TO_READ "open to read"
#define HOST_STEP_OPEN_TARGET "open target"

/* Makes the file `name` of the held folder `folder` for reading and writing, only if no entry
 * has that name (never through a link), readable by the user alone (0600), and locks it for as
 * long as the descriptor stays open (see host_save_lock). The descriptor, or -1 with errno
 * (EEXIST when the name is taken, EWOULDBLOCK when another process's recovery locked it first:
 * the file is then removed). */
int host_held_create(int folder, const char *name);

/* Opens a file the user named, to replace it or write over it, without waiting on a FIFO:
 * for reading and writing where the user may write it, else for reading. The descriptor, or -1
 * with errno (ENOENT when there is none; ENODEV for a name that leads to no regular file). */
int host_held_open_target(const char *path);

/* Opens a file to read it, once: never waiting (a FIFO another user holds open would hold the
 * program), refused unless it is a regular file (ENODEV). For `write`, for reading and writing.
 * The descriptor (blocking again), or -1 with errno. */
int host_open_regular(const char *path, int write);

/* Whether a held file was opened for writing; closes a held file (-1: none). */
int host_held_may_write(int held);
void host_held_close(int held);

/* What a held file is: its hard links, owner, group, permission bits and identity. */
struct host_held_identity {
  unsigned links, owner, group, mode;
  unsigned long long device, inode;
};
int host_held_identity_of(int held, struct host_held_identity *identity);

/* Gives a held file an owner and a group, then the permission bits; 0 or the error number. */
int host_held_set_owner(int held, unsigned owner, unsigned group);
int host_held_set_mode(int held, unsigned mode);

/* Gives the held file `to` the access list and the user extended attributes (the platform keeps
 * a file's hidden and system flags in one) of the held file `from`, after its mode, so that the
 * list's mask is the one kept; a list `to` got from its folder that `from` has not is dropped.
 * 0, or the error number (ENOTSUP where `to`'s file system keeps none that `from` has). */
int host_held_copy_attributes(int from, int to);

/* Renames `name` of the held folder to `to_name` there, once the name is seen to lead still to
 * the held file: ESTALE, nothing renamed, when it no longer does. 0 or the error number. The
 * rename is made to last through a power cut. */
int host_held_rename(int folder, const char *name, int held, const char *to_name);

/* Whether the name of the held folder leads to the held file itself (no link, no other file). */
int host_held_name_leads_to(int folder, const char *name, int held);

/* Whether the path still leads to the held folder (it was not renamed or moved meanwhile). */
int host_folder_still_at(int folder, const char *path);

/* Removes `name` of the held folder if it still leads to the held file. */
void host_held_remove(int folder, const char *name, int held);

/* Writes the held file `source` over the held file `target` in place, as host_write_over does,
 * its other files (the new bytes marked complete under `name` ".new", the old ones copied to
 * `name` ".bak") made and reached through the held folder: `name` is the held source's name
 * there. `source_path` and `target_path` are recorded for a recovery. 0 or the error number
 * (ESTALE when `name` no longer leads to the source). */
int host_write_over_held(int folder, const char *name, int source, int target, const char *source_path,
                         const char *target_path);

/* The permission bits the platform gives a new file: all but the user's umask of read and write
 * for everyone. */
unsigned host_new_file_mode(void);

/* The steps of host_write_over_held a test may stop a save at: the old bytes copied aside, the
 * first new bytes written over the target, and every byte written before the clean-up. */
#define HOST_STEP_WRITE_OVER_COPIED_ASIDE "write over: old bytes copied aside"
#define HOST_STEP_WRITE_OVER_BEGUN "write over: begun"
#define HOST_STEP_WRITE_OVER_WRITTEN "write over: written"

#ifdef __cplusplus
}
#endif

#endif
