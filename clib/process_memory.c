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

/* A limit this large is none: the first version of control groups reports "no limit" as the
 * largest page-aligned count it keeps. */
#define CLIB_CONTROL_GROUP_NO_LIMIT ((uint64_t)1 << 62)

/* The smallest limit less usage from a group's folder up to the hierarchy's root, each folder's
 * files named `limit_name` and `usage_name`: an enclosing group's limit holds too. A folder
 * that is not there (a group named from outside a container's view) has no limit of its own. */
static uint64_t room_in_hierarchy(const char *root, const char *group_path, const char *limit_name,
                                  const char *usage_name) {
  char group[1024];
  snprintf(group, sizeof group, "%s", group_path);
  group[strcspn(group, "\n")] = '\0';
  uint64_t room = CLIB_NO_MEMORY_LIMIT;
  for (;;) {
    const char *folder = strcmp(group, "/") == 0 ? "" : group;
    char path[2200];
    uint64_t limit = 0, usage = 0;
    snprintf(path, sizeof path, "%s%s/%s", root, folder, limit_name);
    const int limited = read_number_file(path, &limit) && limit < CLIB_CONTROL_GROUP_NO_LIMIT;
    snprintf(path, sizeof path, "%s%s/%s", root, folder, usage_name);
    if (limited && read_number_file(path, &usage)) {
      const uint64_t left = usage < limit ? limit - usage : 0;
      if (left < room) room = left;
    }
    char *slash = strrchr(group, '/');
    if (!slash) break;
    if (slash == group) {
      if (group[1] == '\0') break;
      group[1] = '\0';
    } else {
      *slash = '\0';
    }
  }
  return room;
}

/* Whether a comma-separated list of controllers names the memory controller. */
static int names_memory(const char *controllers, size_t length) {
  while (length > 0) {
    const char *comma = memchr(controllers, ',', length);
    const size_t name = comma ? (size_t)(comma - controllers) : length;
    if (name == 6 && strncmp(controllers, "memory", 6) == 0) return 1;
    if (!comma) break;
    length -= name + 1;
    controllers = comma + 1;
  }
  return 0;
}

uint64_t clib_control_group_room(const char *process_groups, const char *groups_root) {
  FILE *file = fopen(process_groups, "r");
  if (!file) return CLIB_NO_MEMORY_LIMIT;
  char line[1024], root[1200];
  uint64_t room = CLIB_NO_MEMORY_LIMIT;
  while (fgets(line, sizeof line, file)) {
    /* "ID:CONTROLLERS:PATH": the second version's single line has ID 0 and no controllers. */
    char *first = strchr(line, ':');
    char *second = first ? strchr(first + 1, ':') : NULL;
    if (!second || second[1] != '/') continue;
    uint64_t left = CLIB_NO_MEMORY_LIMIT;
    if (strncmp(line, "0::", 3) == 0) {
      left = room_in_hierarchy(groups_root, second + 1, "memory.max", "memory.current");
    } else if (names_memory(first + 1, (size_t)(second - first - 1))) {
      /* The memory controller's own hierarchy, mounted under its name. */
      snprintf(root, sizeof root, "%s/memory", groups_root);
      left = room_in_hierarchy(root, second + 1, "memory.limit_in_bytes", "memory.usage_in_bytes");
    }
    if (left < room) room = left;
  }
  fclose(file);
  return room;
}

void clib_read_memory_limits(clib_memory_limits *limits, clib_reserve_free reserve_free) {
  limits->address_space_limit = soft_limit(RLIMIT_AS);
  limits->address_space_used = read_kilobyte_field("/proc/self/status", "VmSize");
  limits->address_space_reserved = reserved_address_space(reserve_free);
  limits->data_limit = soft_limit(RLIMIT_DATA);
  limits->data_used = read_kilobyte_field("/proc/self/status", "VmData");
  limits->control_group_room = clib_control_group_room("/proc/self/cgroup", "/sys/fs/cgroup");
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
