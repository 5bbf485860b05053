#include "clib/allocation_trial.h"

/* Read from any thread that allocates a picture (workers decode and scale too). */
static clib_allocation_trial current_trial;

void clib_set_allocation_trial(clib_allocation_trial trial) {
  __atomic_store_n(&current_trial, trial, __ATOMIC_RELEASE);
}

int clib_allocation_allowed(size_t bytes) {
  const clib_allocation_trial trial = __atomic_load_n(&current_trial, __ATOMIC_ACQUIRE);
  return trial ? trial(bytes) : 1;
}
