/* Runs one job of the codec helper process (clib/codec_helper_protocol.h) and collects its
 * answer. The helper runs with a time limit; a helper that faults, ends early, answers
 * something malformed or runs too long is a failed job, never a fault of the program. */
#ifndef MERGEON_CLIB_CODEC_HELPER_H
#define MERGEON_CLIB_CODEC_HELPER_H

#include <stddef.h>
#include <stdint.h>

#include "clib/codec_helper_protocol.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct codec_helper_answer {
  codec_helper_reply reply;
  unsigned char *thumbnail; /* reply.thumbnail_size bytes, or nil */
  unsigned char *data;      /* reply.data_size bytes, or nil */
} codec_helper_answer;

/* The largest payload the program accepts from the helper. */
enum { CODEC_HELPER_MAX_PAYLOAD_MB = 3072 };

/* Sends the request with `size` bytes of data and waits for the answer, asking `cancel` (when
 * given) now and then; a nonzero answer stops the helper, and so does the time limit (short
 * for identifying a camera raw file, longer for decodes). 0 when the helper answered with
 * status 0; the answer's buffers then belong to the caller (codec_helper_free). */
int codec_helper_run(codec_helper_request *request, const void *data, size_t size, int (*cancel)(void *context),
                     void *cancel_context, codec_helper_answer *answer);
/* What codec_helper_run_file answers when the path does not lead to the file meant: the caller
 * hands the helper the bytes instead. */
enum { CODEC_HELPER_NOT_THAT_FILE = -2 };
/* The same over `size` bytes of the file at `unix_path` from `offset` on: the helper gets the
 * file itself, open, and reads it in place; nothing is copied. A path is only a way to the file
 * the caller holds open: a name the platform spells in its own way (a trailing dot it drops), or
 * a file moved or replaced since, can lead elsewhere. So the file found must carry `serial` (its
 * serial number in its file system, as the platform gives it for the open file); when it does
 * not, or cannot be opened, or is shorter, the answer is CODEC_HELPER_NOT_THAT_FILE. */
int codec_helper_run_file(codec_helper_request *request, const char *unix_path, uint64_t serial, uint64_t offset,
                          uint64_t size, int (*cancel)(void *context), void *cancel_context,
                          codec_helper_answer *answer);
void codec_helper_free(codec_helper_answer *answer);

#ifdef __cplusplus
}
#endif

#endif
