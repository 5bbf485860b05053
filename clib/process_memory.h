/* How much more memory this process can have. A process meets several limits, and the first it
 * reaches decides: an allocation past the address-space or data limit fails, one past a control
 * group's limit or the machine's memory ends the process (no failure to answer), and under strict
 * overcommit the system refuses what it could not back. A command that asks before it allocates
 * can refuse while everything is still whole. */
#ifndef MERGEON_CLIB_PROCESS_MEMORY_H
#define MERGEON_CLIB_PROCESS_MEMORY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The smallest piece of reserved address space counted as room: smaller pieces (guard pages,
 * the gaps between allocations) hold no picture. */
#define CLIB_RESERVE_PIECE_BYTES (16u << 20)

/* No limit of the kind: every field of a limit it does not meet holds this. */
#define CLIB_NO_MEMORY_LIMIT UINT64_MAX

/* The limits and what counts against each, in bytes. */
typedef struct clib_memory_limits {
  /* The address-space limit (ulimit -v), the address space mapped, and the part of it held in
   * reserve without being used: the runtime reserves a large range at start and places later
   * allocations inside it, where they take no more address space. */
  uint64_t address_space_limit, address_space_used, address_space_reserved;
  /* The data limit and the private writable memory mapped, which is what it counts. */
  uint64_t data_limit, data_used;
  /* The smallest room of the control groups the process is in (see clib_control_group_room). */
  uint64_t control_group_room;
  /* Under strict overcommit, what the system may still commit (CommitLimit less Committed_AS);
   * otherwise no limit. */
  uint64_t commit_room;
  /* The machine's memory still to be had: available memory and free swap. */
  uint64_t machine_room;
} clib_memory_limits;

/* Answers how much of the anonymous inaccessible range [from, to) later allocations may still be
 * placed in: the runtime knows which of it it holds free and which it has handed out as reserved
 * but unused (a thread's stack, a heap's growth), which is no room. */
typedef uint64_t (*clib_reserve_free)(uintptr_t from, uintptr_t to);

/* Reads this process's limits. Whatever cannot be read counts as no limit. Without
 * `reserve_free` every inaccessible anonymous piece large enough for a picture counts as room. */
void clib_read_memory_limits(clib_memory_limits *limits, clib_reserve_free reserve_free);

/* The smallest room, limit less usage, of the control groups a process is in, from the list of
 * its groups (the form of /proc/self/cgroup) and the folder their hierarchies are mounted in
 * (/sys/fs/cgroup): the second version's memory.max less memory.current, or the first's
 * memory controller's memory.limit_in_bytes less memory.usage_in_bytes, of the process's own
 * group and of each enclosing one. No limit when none is set or none can be read. */
uint64_t clib_control_group_room(const char *process_groups, const char *groups_root);

/* The bytes the process can still have under all of the limits: the smallest room. */
uint64_t clib_memory_room(const clib_memory_limits *limits);

#ifdef __cplusplus
}
#endif

#endif
