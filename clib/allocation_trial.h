/* A test's hand in the allocations of pictures: every allocation of a picture's memory asks
 * here first, so that a test can make each of a command's allocations fail in turn and see what
 * the command leaves behind. Without a trial every allocation goes ahead. */
#ifndef MERGEON_CLIB_ALLOCATION_TRIAL_H
#define MERGEON_CLIB_ALLOCATION_TRIAL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Answers whether an allocation of `bytes` may go ahead (nonzero) or fails. */
typedef int (*clib_allocation_trial)(size_t bytes);

/* Sets the trial every later allocation asks; NULL ends it. */
void clib_set_allocation_trial(clib_allocation_trial trial);

/* Whether an allocation of `bytes` may go ahead: always, unless a trial says otherwise. */
int clib_allocation_allowed(size_t bytes);

#ifdef __cplusplus
}
#endif

#endif
