#include "clib/process_memory.h"

#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

/* A field of /proc/self/status or /proc/meminfo ("Name:   1234 kB"), in bytes; 0 when absent. */
static uint64_t read_kilobyte_field(const char *path, const char *name) {
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  char line[256];
  const size_t length = strlen(name);
  uint64_t bytes = 0;
  while (fgets(line, sizeof line, file)) {
    unsigned long long kilobytes = 0;
    if (strncmp(line, name, length) == 0 && line[length] == ':' &&
        sscanf(line + length + 1, "%llu", &kilobytes) == 1) {
      bytes = (uint64_t)kilobytes * 1024;
      break;
    }
  }
  fclose(file);
  return bytes;
}

/* A file holding one number, or "max" (no limit); false when it cannot be read. */
static int read_number_file(const char *path, uint64_t *value) {
  FILE *file = fopen(path, "r");
  if (!file) return 0;
  char text[64] = {0};
  const int read = fgets(text, sizeof text, file) != NULL;
  fclose(file);
  if (!read) return 0;
  if (strncmp(text, "max", 3) == 0) {
    *value = CLIB_NO_MEMORY_LIMIT;
    return 1;
  }
  unsigned long long number = 0;
  if (sscanf(text, "%llu", &number) != 1) return 0;
  *value = number;
  return 1;
}

static uint64_t soft_limit(int resource) {
  struct rlimit limit;
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return CLIB_NO_MEMORY_LIMIT;
  return (uint64_t)limit.rlim_cur;
}

/* Anonymous mappings nothing may touch: address space held in reserve, of which later allocations
 * take the part the runtime holds free. */
static uint64_t reserved_address_space(clib_reserve_free reserve_free) {
  FILE *file = fopen("/proc/self/maps", "r");
  if (!file) return 0;
  char line[512];
  uint64_t bytes = 0;
  while (fgets(line, sizeof line, file)) {
    unsigned long long from = 0, to = 0, offset = 0, inode = 0;
    char permissions[8] = {0}, device[16] = {0};
    int consumed = 0;
    if (sscanf(line, "%llx-%llx %7s %llx %15s %llu %n", &from, &to, permissions, &offset, device, &inode,
               &consumed) < 6)
      continue;
    const char *name = line + consumed;
    const int anonymous = inode == 0 && (*name == '\0' || *name == '\n');
    if (!anonymous || strncmp(permissions, "---", 3) != 0 || to - from < CLIB_RESERVE_PIECE_BYTES) continue;
    bytes += reserve_free ? reserve_free((uintptr_t)from, (uintptr_t)to) : to - from;
  }
  fclose(file);
  return bytes;
}

/* The smallest memory.max less memory.current from the process's own control group up. */
static uint64_t control_group_room(void) {
  FILE *file = fopen("/proc/self/cgroup", "r");
  if (!file) return CLIB_NO_MEMORY_LIMIT;
  char line[1024], group[1024] = {0};
  while (fgets(line, sizeof line, file))
    if (strncmp(line, "0::", 3) == 0) {
      strncpy(group, line + 3, sizeof group - 1);
      group[strcspn(group, "\n")] = '\0';
      break;
    }
  fclose(file);
  if (group[0] != '/') return CLIB_NO_MEMORY_LIMIT;
  uint64_t room = CLIB_NO_MEMORY_LIMIT;
  for (;;) {
    char path[1200];
    uint64_t max = 0, current = 0;
    snprintf(path, sizeof path, "/sys/fs/cgroup%s/memory.max", strcmp(group, "/") == 0 ? "" : group);
    const int limited = read_number_file(path, &max) && max != CLIB_NO_MEMORY_LIMIT;
    snprintf(path, sizeof path, "/sys/fs/cgroup%s/memory.current", strcmp(group, "/") == 0 ? "" : group);
    if (limited && read_number_file(path, &current)) {
      const uint64_t left = current < max ? max - current : 0;
      if (left < room) room = left;
    }
    char *slash = strrchr(group, '/');
    if (!slash || slash == group) break;
    *slash = '\0';
  }
  return room;
}

void clib_read_memory_limits(clib_memory_limits *limits, clib_reserve_free reserve_free) {
  limits->address_space_limit = soft_limit(RLIMIT_AS);
  limits->address_space_used = read_kilobyte_field("/proc/self/status", "VmSize");
  limits->address_space_reserved = reserved_address_space(reserve_free);
  limits->data_limit = soft_limit(RLIMIT_DATA);
  limits->data_used = read_kilobyte_field("/proc/self/status", "VmData");
  limits->control_group_room = control_group_room();
  uint64_t overcommit = 0;
  limits->commit_room = CLIB_NO_MEMORY_LIMIT;
  if (read_number_file("/proc/sys/vm/overcommit_memory", &overcommit) && overcommit == 2) {
    const uint64_t limit = read_kilobyte_field("/proc/meminfo", "CommitLimit");
    const uint64_t committed = read_kilobyte_field("/proc/meminfo", "Committed_AS");
    limits->commit_room = committed < limit ? limit - committed : 0;
  }
  const uint64_t available = read_kilobyte_field("/proc/meminfo", "MemAvailable");
  const uint64_t swap = read_kilobyte_field("/proc/meminfo", "SwapFree");
  limits->machine_room = available + swap > 0 ? available + swap : CLIB_NO_MEMORY_LIMIT;
}

static uint64_t room_under(uint64_t limit, uint64_t used) {
  if (limit == CLIB_NO_MEMORY_LIMIT) return CLIB_NO_MEMORY_LIMIT;
  return used < limit ? limit - used : 0;
}

uint64_t clib_memory_room(const clib_memory_limits *limits) {
  /* Address space held in reserve is used again by the allocations placed in it. */
  const uint64_t mapped = limits->address_space_used > limits->address_space_reserved
                              ? limits->address_space_used - limits->address_space_reserved
                              : 0;
  const uint64_t rooms[] = {room_under(limits->address_space_limit, mapped),
                            room_under(limits->data_limit, limits->data_used), limits->control_group_room,
                            limits->commit_room, limits->machine_room};
  uint64_t room = CLIB_NO_MEMORY_LIMIT;
  for (size_t k = 0; k < sizeof rooms / sizeof rooms[0]; ++k)
    if (rooms[k] < room) room = rooms[k];
  return room;
}
