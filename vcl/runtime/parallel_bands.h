// Splitting rows of work into bands computed on several threads at once, on worker threads
// made when first needed and kept for the life of the process (the bitmap engine's drawings
// and the image library's resampler share them).
#pragma once

#include <cstdint>
#include <functional>

namespace vcl {

// Calls band(first, end) for consecutive bands of [0, rowCount) that together cover it once,
// on up to one thread per processor the process may run on (the calling thread among them;
// each takes the next band when it has finished one) and returns when all are done. The bands
// must touch disjoint memory. An exception in a band is raised again on the calling thread
// once every band has finished. minRowsPerBand: bands smaller than this cost more to hand
// over than they save.
void ParallelRows(int32_t rowCount, const std::function<void(int32_t first, int32_t end)>& band,
                  int32_t minRowsPerBand = 16);
// The same, calling whileWaiting() on the calling thread every kParallelRowsWaitTickMs while it
// waits for the other threads' bands once its own are done: a caller that reports progress
// (which must happen on its own thread) keeps reporting until the last band ends.
void ParallelRows(int32_t rowCount, const std::function<void(int32_t first, int32_t end)>& band,
                  int32_t minRowsPerBand, const std::function<void()>& whileWaiting);
constexpr uint32_t kParallelRowsWaitTickMs = 15;

// The number of threads ParallelRows uses at most: the processors of the process's affinity
// mask (read again at most every kParallelRowsMaskAgeMs), within the cap below. Makes the
// workers for them when they are not there yet, so that a caller can have them made before
// work whose start they should not hold up.
int32_t ParallelRowThreads();
// Caps the threads ParallelRows uses (1 keeps all work on its calling thread); 0 or less
// lifts the cap. For measurements that compare with one-threaded peers.
void SetParallelRowThreadLimit(int32_t threads);

// How old the affinity mask ParallelRows goes by may be: asking the system costs a round trip
// to the server, too much for every drawing.
constexpr uint32_t kParallelRowsMaskAgeMs = 250;
// Reads the process's affinity mask again now, for a program that has just changed it.
void RefreshParallelRowProcessors();

}  // namespace vcl
