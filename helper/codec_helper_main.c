/* The codec helper process: runs one decode or encode of a third-party library for the program
 * and ends. Whatever the library does with a damaged file (read out of bounds, loop, ask for
 * all the memory there is) stays inside this process: it runs under a processor-time and an
 * address-space limit, and the program treats any answer without the closing number as a
 * failed read. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include "helper/helper_jobs.h"

/* Enough for a decode of the largest camera sensors; beyond it the file is hostile. */
static const rlim_t kAddressSpace = (rlim_t)6 << 30;
static const rlim_t kProcessorSeconds = 60;

static int write_all(const void *data, uint64_t size) {
  const uint8_t *p = (const uint8_t *)data;
  while (size > 0) {
    const size_t chunk = size > (1u << 30) ? (1u << 30) : (size_t)size;
    const ssize_t n = write(1, p, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    p += n;
    size -= (uint64_t)n;
  }
  return 0;
}

int helper_answer(codec_helper_reply *reply, const void *thumbnail, const void *data) {
  const uint32_t end = CODEC_HELPER_END;
  reply->magic = CODEC_HELPER_MAGIC;
  if (write_all(reply, sizeof(*reply)) != 0) return -1;
  if (reply->thumbnail_size && write_all(thumbnail, reply->thumbnail_size) != 0) return -1;
  if (reply->data_size && write_all(data, reply->data_size) != 0) return -1;
  return write_all(&end, sizeof(end));
}

int helper_fail(void) {
  codec_helper_reply reply;
  memset(&reply, 0, sizeof(reply));
  reply.status = 1;
  return helper_answer(&reply, NULL, NULL);
}

static int read_all(void *data, uint64_t size) {
  uint8_t *p = (uint8_t *)data;
  while (size > 0) {
    const size_t chunk = size > (1u << 30) ? (1u << 30) : (size_t)size;
    const ssize_t n = read(0, p, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    p += n;
    size -= (uint64_t)n;
  }
  return 0;
}

/* A decoder's work follows what the file's parts claim (a tile's own coded sides, say), which
 * may be far beyond the picture: a 511-byte file of 64 x 48 whose tiles claimed 65535 x 32768
 * kept the decoder busy for two seconds. Once the picture's sides are known, the rest of the job
 * is held to a base and a small multiple of its pixels, several times what real pictures take. */
static const uint64_t kWorkBaseMilliseconds = 500;
static const uint64_t kWorkNanosecondsPerPixel = 500;

void helper_limit_work(uint64_t pixels) {
  struct itimerval timer;
  const uint64_t ms = kWorkBaseMilliseconds + pixels / (1000000 / kWorkNanosecondsPerPixel);
  if (ms >= (uint64_t)kProcessorSeconds * 1000) return; /* the general limit holds */
  memset(&timer, 0, sizeof(timer));
  timer.it_value.tv_sec = (time_t)(ms / 1000);
  timer.it_value.tv_usec = (suseconds_t)(ms % 1000 * 1000);
  /* Processor time of the whole process; its signal ends the job, which the program reads as
   * a failed decode. */
  setitimer(ITIMER_PROF, &timer, NULL);
}

static void limit(int resource, rlim_t value) {
  struct rlimit r;
  r.rlim_cur = r.rlim_max = value;
  setrlimit(resource, &r);
}

/* The data in place: `size` bytes of the file from `offset` on, mapped (copy on write, so a
 * library that writes into its buffer changes nothing of the file). The mapping's start and
 * length go to `base` and `length` for the unmapping; NULL when the file cannot be mapped. */
static uint8_t *map_data(int fd, uint64_t offset, uint64_t size, void **base, size_t *length) {
  const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  const uint64_t start = offset / page * page;
  void *mapped;
  *base = NULL;
  *length = (size_t)(offset - start + size);
  if (*length == 0) *length = 1;
  mapped = mmap(NULL, *length, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, (off_t)start);
  if (mapped == MAP_FAILED) return NULL;
  *base = mapped;
  return (uint8_t *)mapped + (offset - start);
}

int main(void) {
  codec_helper_request request;
  uint8_t *data = NULL;
  void *mapped = NULL;
  size_t mapped_length = 0;
  int result;
  limit(RLIMIT_AS, kAddressSpace);
  limit(RLIMIT_CPU, kProcessorSeconds);
  limit(RLIMIT_CORE, 0);
  if (read_all(&request, sizeof(request)) != 0 || request.magic != CODEC_HELPER_MAGIC ||
      request.data_size > ((uint64_t)1 << 32))
    return helper_fail() == 0 ? 2 : 3;
  /* A job the program bounded by its data runs within that, never beyond the general limits. */
  if (request.address_space > 0 && request.address_space < (uint64_t)kAddressSpace)
    limit(RLIMIT_AS, (rlim_t)request.address_space);
  if (request.processor_seconds > 0 && request.processor_seconds < kProcessorSeconds)
    limit(RLIMIT_CPU, (rlim_t)request.processor_seconds);
  /* A file handed over open is read in place; data that follow the request are mapped where
   * the input allows it, read into memory otherwise. */
  if (request.data_in_file)
    data = map_data(CODEC_HELPER_DATA_FD, request.data_offset, request.data_size, &mapped, &mapped_length);
  else
    data = map_data(0, sizeof(request), request.data_size, &mapped, &mapped_length);
  if (!data && request.data_in_file) return helper_fail() == 0 ? 2 : 3;
  if (!data) {
    data = (uint8_t *)malloc(request.data_size ? (size_t)request.data_size : 1);
    if (!data || read_all(data, request.data_size) != 0) return helper_fail() == 0 ? 2 : 3;
  }
  switch (request.job) {
    case CODEC_HELPER_RAW_IDENTIFY:
    case CODEC_HELPER_RAW_READ: result = raw_job(&request, data, (size_t)request.data_size); break;
    case CODEC_HELPER_HDP_DECODE: result = hdphoto_decode_job(&request, data, (size_t)request.data_size); break;
    case CODEC_HELPER_HDP_ENCODE: result = hdphoto_encode_job(&request, data, (size_t)request.data_size); break;
    default: result = helper_fail(); break;
  }
  if (mapped)
    munmap(mapped, mapped_length);
  else
    free(data);
  return result == 0 ? 0 : 3;
}
