// Random damage fed to readers of files and records: every input must end in a result or in the
// reader's own error, never in a crash, a hang or a read past its end. Each input ends at an
// inaccessible page. MERGEON_FUZZ_ITERATIONS sets how many damaged copies of each sample are
// tried (a few by default, many when hunting locally), MERGEON_FUZZ_DEEP makes it a deep run, and
// MERGEON_FUZZ_SHARD=K/N feeds only the K-th of every N inputs (0 <= K < N), so that N processes
// share one long run. An input that runs too long is written to MERGEON_FUZZ_HANG_FILE (or
// mergeon-fuzz-hang.bin) before the process stops, one that faults to mergeon-fuzz-crash.bin and
// one that raises a foreign exception to mergeon-fuzz-exception.bin, those in
// MERGEON_FUZZ_SAVE_FOLDER (or /tmp); MERGEON_FUZZ_REPLAY names a file to feed instead.
// A deep run writes a progress line ("fuzz progress ...") every 500 inputs it feeds and a line
// per sample at its end ("fuzz WHAT: N of M inputs ..."): inputs fed, inputs over a bound, the
// slowest input's processor time and the most memory an input took beyond its picture.
// MERGEON_FUZZ_SAMPLES=K,M,... feeds only the samples of those numbers, counted from 0 over the
// Fuzz calls of the process, for a deep run of a few samples of a long test; a deep run names
// each sample it passes over ("fuzz passed over ..."), so that a list of none lists them all.
// MERGEON_FUZZ_SLOW_MS=N also writes every input that takes N ms or more (mergeon-fuzz-slow-K.bin,
// K counting the inputs the process fed), to find what makes a run long.
// Bounds per input (tools/fuzz-deep sets them): MERGEON_FUZZ_CPU_MS=N fails an input that takes
// more than N ms of processor time, MERGEON_FUZZ_MEMORY_MIB=N one whose peak resident memory grows
// by more than N MiB beyond the picture it made (NotePictureBytes); the first few such inputs of
// a process are written to mergeon-fuzz-over-cpu-K.bin or mergeon-fuzz-over-memory-K.bin (K
// counting the inputs the process fed). The processor time counts every thread of the process
// and the codec helpers it ran; the memory counts each helper run's own peak where
// MERGEON_FUZZ_HELPER_PEAKS names the file the helper's wrapper appends them to (one line of
// KiB per run), else only a helper larger than every one before it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "vcl/runtime/streams.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// A read-only stream over a guarded buffer.
class TGuardedStream : public vcl::TCustomMemoryStream {
 public:
  TGuardedStream(uint8_t* data, int32_t size) { SetPointer(data, size); }
  int32_t Write(const void*, int32_t) override { return 0; }
};

// Damaged copies tried per sample in a deep run (MERGEON_FUZZ_DEEP set): the least every reader
// must survive.
constexpr int kDeepIterations = 20000;

// Whether this is a deep run: MERGEON_FUZZ_DEEP set (tools/fuzz-deep sets it), every
// truncation of each sample (of a sample over 64 KiB, every one in its first 4 KiB and
// kDeepIterations spread over the rest) and at least kDeepIterations damaged copies.
bool DeepRun();

// Damaged copies tried per sample: MERGEON_FUZZ_ITERATIONS, else a small default; in a deep run
// at least kDeepIterations.
int Iterations();

// This process's part of a run shared by several: it feeds the inputs whose number, counted
// from 0 over each sample's truncations and then its damaged copies, leaves `index` when divided
// by `count`.
struct TFuzzShard {
  unsigned index = 0;
  unsigned count = 1;
  bool Feeds(size_t input) const { return input % count == index; }
};
// MERGEON_FUZZ_SHARD ("K/N"), else the whole run; none when the value is malformed, which fails
// the fuzz test rather than quietly running everything or nothing.
std::optional<TFuzzShard> Shard();

// Stops the process when one input takes far longer than any reader should, after writing
// that input where it can be replayed.
class Watchdog {
 public:
  Watchdog();
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  void Start(const Bytes& input);
  void Done();

 private:
  struct Thread;  // the watching thread's procedure
  void* thread_ = nullptr;
  void* stop_ = nullptr;  // an event: set, the thread ends at once
  volatile int32_t busy_ = 0;
  volatile uint32_t started_ = 0;  // tick count
  Bytes current_;
};

// One damaged copy: bit flips, telling byte values, large 32-bit numbers, cuts, and ranges
// repeated or taken out.
Bytes Mutate(const Bytes& valid, std::mt19937& random);

// A size-like field of a sample (a width, a count, a length, an offset): where it lies, its
// width in bytes (1, 2 or 4) and its byte order.
struct TSizeField {
  size_t at = 0;
  uint8_t width = 4;
  bool bigEndian = false;
};

// A copy whose header lies: one to three of the fields set to 0, 1, the type's most, a value
// far beyond the data, or their own value grown or shrunk.
Bytes LieInFields(const Bytes& valid, const std::vector<TSizeField>& fields, std::mt19937& random);

// The bytes of the picture the input being fed really made (its width times height times four,
// say), which the memory bound of a run allows beyond its margin; of several pictures one input
// made (a reader tried two ways, a file's layers), the largest.
void NotePictureBytes(uint64_t bytes);

// Runs the reader over the valid sample's truncations (every one for short samples) and over
// damaged copies. It may raise vcl::Exception (the reader's own error); any other exception
// fails the test.
// With `fields`, every other damaged copy lies in them (LieInFields), now and then damaged
// besides; a deep run without them lies so in the 16- and 32-bit words of the sample's first 64
// bytes, either byte order.
void Fuzz(const char* what, const Bytes& valid, unsigned seed,
          const std::function<void(uint8_t* data, int32_t size)>& reader, const std::vector<TSizeField>& fields = {});

}  // namespace fuzz
