#include "tests/support/fuzz_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/resource.h>
#include <time.h>

#include "tests/support/file_helpers.h"
#include "tests/support/peak_memory.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/win.h"

namespace fuzz {

namespace {

// Longer than any reader should take over one small input, even under a slow machine.
constexpr DWORD kHangMilliseconds = 20000;

// The input being fed, for the crash handler; nil between inputs.
const Bytes* currentInput = nullptr;
// Inputs fed by this process, over all samples: names the slow ones kept.
size_t inputsFedInProcess = 0;

// Writes the input where it can be replayed: MERGEON_FUZZ_HANG_FILE for a hang, else a file
// under /tmp named for what happened.
void SaveInput(const Bytes& input, const char* what) {
  const char* path = std::string(what) == "hang" ? std::getenv("MERGEON_FUZZ_HANG_FILE") : nullptr;
  const char* folder = std::getenv("MERGEON_FUZZ_SAVE_FOLDER");
  const std::string name =
      path ? path : std::string(folder && *folder ? folder : "/tmp") + "/mergeon-fuzz-" + what + ".bin";
  if (FILE* f = std::fopen(name.c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  std::fprintf(stderr, "fuzz input (%s) written to %s\n", what, name.c_str());
  std::fflush(stderr);
}

// A fault in a reader ends the process at once, after keeping the input that caused it (left
// to the platform, an unhandled fault can wait for a debugger instead of ending).
LONG WINAPI SaveInputOnFault(EXCEPTION_POINTERS* pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  const bool fault = code == EXCEPTION_ACCESS_VIOLATION || code == EXCEPTION_INT_DIVIDE_BY_ZERO ||
                     code == EXCEPTION_ILLEGAL_INSTRUCTION || code == EXCEPTION_STACK_OVERFLOW ||
                     code == EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
  if (!fault || !currentInput) return EXCEPTION_CONTINUE_SEARCH;
  std::fprintf(stderr, "reader fault %08x at %p\n", unsigned(code), pointers->ExceptionRecord->ExceptionAddress);
  SaveInput(*currentInput, "crash");
  ExitProcess(4);
}

// MERGEON_FUZZ_SLOW_MS: inputs that take at least this long are written out (0: none are).
DWORD SlowMilliseconds() {
  const char* text = std::getenv("MERGEON_FUZZ_SLOW_MS");
  return text ? DWORD(std::max(0, std::atoi(text))) : 0;
}

// A positive number from the environment, or 0.
uint64_t FuzzBoundOf(const char* name) {
  const char* text = std::getenv(name);
  return text ? uint64_t(std::max(0LL, std::atoll(text))) : 0;
}

// Processor time of the whole process, in milliseconds: a reader that hands work to threads
// costs the user their time too. The watchdog's own wakes are too few to count.
double ProcessProcessorMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Processor time of the child processes ended and waited for (the codec helper's decodes), in
// milliseconds: a decode the reader hands to the helper costs the user that time too.
double ChildProcessorMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The largest resident memory of any child waited for, in bytes. It only grows: an input that
// raises it made a helper that large, but a helper smaller than an earlier one goes unseen.
uint64_t ChildPeakMemoryBytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return uint64_t(usage.ru_maxrss) << 10;
}

// Where the codec helper's wrapper appends each run's peak resident memory, one line of KiB per
// run (MERGEON_FUZZ_HELPER_PEAKS, set by tools/fuzz-deep with the wrapper); nil without one.
const char* HelperPeaksFile() {
  const char* path = std::getenv("MERGEON_FUZZ_HELPER_PEAKS");
  return path && *path ? path : nullptr;
}

// The bytes of the helper peaks file, which grows by a line per helper run.
size_t HelperPeaksLength(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  const long length = std::ftell(f);
  std::fclose(f);
  return length > 0 ? size_t(length) : 0;
}

// The largest peak, in bytes, of the helper runs written to the file past `from`.
uint64_t LargestHelperPeakSince(const char* path, size_t from) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return 0;
  uint64_t largest = 0;
  if (std::fseek(f, long(from), SEEK_SET) == 0) {
    char line[64];
    while (std::fgets(line, sizeof line, f))
      largest = std::max<uint64_t>(largest, std::strtoull(line, nullptr, 10) << 10);
  }
  std::fclose(f);
  return largest;
}

// Samples fuzzed by this process so far, whether fed or passed over: numbers them for
// MERGEON_FUZZ_SAMPLES.
size_t samplesSeen = 0;

// Whether the sample of that number is fed: MERGEON_FUZZ_SAMPLES lists the numbers to feed
// ("0,3"), for a deep run of a few samples of a test; unset, every sample is.
bool FeedsSample(size_t number) {
  const char* text = std::getenv("MERGEON_FUZZ_SAMPLES");
  if (!text || !*text) return true;
  for (const char* at = text; *at;) {
    char* end = nullptr;
    const unsigned long listed = std::strtoul(at, &end, 10);
    if (end == at) return false;
    if (listed == number) return true;
    at = *end == ',' ? end + 1 : end;
  }
  return false;
}

// Where a fuzz test names no size-like fields, a deep run still lies in its header: every
// 16- and 32-bit word of the sample's first kHeaderWordBytes, in either byte order, may be a
// width, a count or an offset.
constexpr size_t kHeaderWordBytes = 64;
std::vector<TSizeField> HeaderWords(const Bytes& valid) {
  std::vector<TSizeField> words;
  for (size_t at = 0; at + 2 <= std::min(valid.size(), kHeaderWordBytes); at += 2)
    for (uint8_t width : {uint8_t(2), uint8_t(4)})
      for (bool bigEndian : {false, true})
        if (at + width <= valid.size()) words.push_back({at, width, bigEndian});
  return words;
}

// Inputs fed between the progress lines of a deep run.
constexpr size_t kProgressInputs = 500;

// Inputs over a bound are each kept under a name of their own, the first few of a process only.
constexpr int kKeptOverBound = 8;
int keptOverBound = 0;
void KeepOverBound(const Bytes& input, const char* bound) {
  if (keptOverBound >= kKeptOverBound) return;
  ++keptOverBound;
  SaveInput(input, (std::string(bound) + "-" + std::to_string(inputsFedInProcess)).c_str());
}

// The picture the input being fed made, as its reader noted it.
uint64_t pictureBytesOfInput = 0;

// The costliest inputs of the sample being fed: reported at the end of a deep run, so that its
// log gives the margin every reader keeps to its bounds.
struct TSampleCost {
  double processorMs = 0;
  uint64_t memoryBeyondPicture = 0;
  size_t overBound = 0;  // inputs over the processor or the memory bound
};

// Where the next truncation of a sample ends. A deep run cuts a sample of up to
// kEveryCutBytes at every byte; a longer one at every byte of its first kHeadCutBytes (its
// headers) and then at kDeepIterations places spread over the rest, so that its damaged copies
// are reached at all (every cut of a 1.4 MB sample is more inputs than a run can feed). The
// short run cuts at most kShortRunCuts times: a reader that decodes through the codec helper
// starts a process for each input, and every cut of a sample of a kilobyte or two took it over a
// minute.
constexpr size_t kShortRunCuts = 250;
constexpr size_t kEveryCutBytes = 65536;
constexpr size_t kHeadCutBytes = 4096;
size_t NextCut(size_t cut, size_t size);

}  // namespace

bool DeepRun() {
  const char* deep = std::getenv("MERGEON_FUZZ_DEEP");
  return deep && *deep && std::string(deep) != "0";
}

int Iterations() {
  const char* text = std::getenv("MERGEON_FUZZ_ITERATIONS");
  const int asked = text ? std::atoi(text) : 40;
  return DeepRun() ? std::max(asked, kDeepIterations) : asked;
}

std::optional<TFuzzShard> Shard() {
  const char* text = std::getenv("MERGEON_FUZZ_SHARD");
  if (!text || !*text) return TFuzzShard{};
  unsigned index = 0, count = 0;
  char rest = 0;
  if (std::sscanf(text, "%u/%u%c", &index, &count, &rest) != 2 || count == 0 || index >= count) return std::nullopt;
  return TFuzzShard{index, count};
}

struct Watchdog::Thread {
  static DWORD WINAPI Run(void* self) {
    auto* dog = static_cast<Watchdog*>(self);
    while (WaitForSingleObject(dog->stop_, 200) == WAIT_TIMEOUT) {
      if (dog->busy_ && GetTickCount() - dog->started_ > kHangMilliseconds) {
        std::fprintf(stderr, "reader ran too long\n");
        SaveInput(dog->current_, "hang");
        // Not ExitProcess: called from this thread while the reader's thread still runs, it
        // can end the process with status 0, and the run would pass as clean.
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
    return 0;
  }
};

Watchdog::Watchdog() {
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &Thread::Run, this, 0, nullptr);
}

Watchdog::~Watchdog() {
  SetEvent(stop_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(stop_);
}

void Watchdog::Start(const Bytes& input) {
  current_ = input;
  started_ = GetTickCount();
  busy_ = 1;
}

void Watchdog::Done() { busy_ = 0; }

namespace {

size_t NextCut(size_t cut, size_t size) {
  if (!DeepRun()) return cut + std::max<size_t>(1, size / kShortRunCuts);
  if (size <= kEveryCutBytes || cut < kHeadCutBytes) return cut + 1;
  return cut + std::max<size_t>(1, (size - kHeadCutBytes) / size_t(kDeepIterations));
}

}  // namespace

void NotePictureBytes(uint64_t bytes) { pictureBytesOfInput = std::max(pictureBytesOfInput, bytes); }

Bytes LieInFields(const Bytes& valid, const std::vector<TSizeField>& fields, std::mt19937& random) {
  Bytes b = valid;
  if (fields.empty()) return b;
  const int lies = 1 + static_cast<int>(random() % 3);
  for (int i = 0; i < lies; ++i) {
    const TSizeField& f = fields[random() % fields.size()];
    if (f.at + f.width > b.size() || f.width == 0 || f.width > 4) continue;
    uint32_t old = 0;
    for (uint8_t k = 0; k < f.width; ++k) old |= uint32_t(b[f.at + k]) << (8 * (f.bigEndian ? f.width - 1 - k : k));
    const uint64_t most = f.width == 4 ? 0xFFFFFFFFu : (uint64_t{1} << (8 * f.width)) - 1;
    uint64_t lie = 0;
    switch (random() % 8) {
      case 0: lie = 0; break;
      case 1: lie = 1; break;
      case 2: lie = most; break;
      case 3: lie = most / 2 + 1; break;
      case 4: lie = uint64_t(b.size()) * (1 + random() % 1000); break;  // far beyond the data
      case 5: lie = uint64_t(old) << (1 + random() % 16); break;
      case 6: lie = old >> (1 + random() % 4); break;
      default: lie = old + 1 + random() % 64; break;
    }
    lie = std::min(lie, most);
    for (uint8_t k = 0; k < f.width; ++k)
      b[f.at + k] = uint8_t(lie >> (8 * (f.bigEndian ? f.width - 1 - k : k)));
  }
  return b;
}

Bytes Mutate(const Bytes& valid, std::mt19937& random) {
  Bytes b = valid;
  const int changes = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < changes && !b.empty(); ++i) {
    const size_t at = random() % b.size();
    switch (random() % 7) {
      case 0: b[at] ^= uint8_t(1u << (random() % 8)); break;
      case 1: {
        static const uint8_t kNasty[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
        b[at] = kNasty[random() % sizeof kNasty];
        break;
      }
      case 2: b[at] = uint8_t(random()); break;
      case 3: {
        static const uint32_t kLarge[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0x00010000, 0x40000000, 0xFFFF};
        const uint32_t v = kLarge[random() % 6];
        const size_t where = at & ~size_t(1);
        for (size_t k = 0; k < 4 && where + k < b.size(); ++k)
          b[where + k] = (random() & 1) ? uint8_t(v >> (8 * k)) : uint8_t(v >> (8 * (3 - k)));
        break;
      }
      case 4: b.resize(at); break;
      case 5: {
        const size_t len = 1 + random() % std::min<size_t>(64, b.size() - at);
        Bytes range(b.begin() + at, b.begin() + at + len);
        b.insert(b.begin() + at, range.begin(), range.end());
        break;
      }
      default: {
        const size_t len = 1 + random() % std::min<size_t>(64, b.size() - at);
        b.erase(b.begin() + at, b.begin() + at + len);
        break;
      }
    }
  }
  return b;
}

void Fuzz(const char* what, const Bytes& valid, unsigned seed,
          const std::function<void(uint8_t* data, int32_t size)>& reader, const std::vector<TSizeField>& fields) {
  ASSERT_FALSE(valid.empty()) << what;
  if (!FeedsSample(samplesSeen++)) {
    // Named all the same, so that a run that feeds none lists a test's samples and their numbers.
    if (DeepRun())
      std::fprintf(stderr, "fuzz passed over %s: sample %zu, %zu bytes\n", what, samplesSeen - 1, valid.size());
    return;
  }
  const std::optional<TFuzzShard> shard = Shard();
  ASSERT_TRUE(shard) << "MERGEON_FUZZ_SHARD is \"" << std::getenv("MERGEON_FUZZ_SHARD")
                     << "\"; it must be K/N with 0 <= K < N";
  Watchdog dog;  // stopped before the test ends: no thread outlives it
  void* faultHandler = AddVectoredExceptionHandler(1, &SaveInputOnFault);
  std::mt19937 random(seed);
  const DWORD slowMilliseconds = SlowMilliseconds();
  const uint64_t cpuBound = FuzzBoundOf("MERGEON_FUZZ_CPU_MS");
  const uint64_t memoryMargin = FuzzBoundOf("MERGEON_FUZZ_MEMORY_MIB") << 20;
  const char* helperPeaks = memoryMargin ? HelperPeaksFile() : nullptr;
  TSampleCost costliest;
  auto feed = [&](const Bytes& input) {
    test_files::GuardedBuffer buffer(input);
    dog.Start(input);
    const DWORD started = GetTickCount();
    if (memoryMargin) test_files::ResetPeakMemory();
    const uint64_t residentBefore = memoryMargin ? test_files::PeakMemoryBytes() : 0;
    const double processorBefore = ProcessProcessorMilliseconds() + ChildProcessorMilliseconds();
    const uint64_t childPeakBefore = ChildPeakMemoryBytes();
    const size_t helperPeaksBefore = helperPeaks ? HelperPeaksLength(helperPeaks) : 0;
    pictureBytesOfInput = 0;
    currentInput = &input;
    try {
      reader(buffer.data(), buffer.size());
    } catch (const vcl::Exception&) {
      // the reader's own error: fine
    } catch (const std::exception& e) {
      SaveInput(input, "exception");
      ADD_FAILURE() << what << ": " << e.what();
    }
    currentInput = nullptr;
    dog.Done();
    const double processor = ProcessProcessorMilliseconds() + ChildProcessorMilliseconds() - processorBefore;
    costliest.processorMs = std::max(costliest.processorMs, processor);
    if (cpuBound && processor > double(cpuBound)) {
      ++costliest.overBound;
      KeepOverBound(input, "over-cpu");
      ADD_FAILURE() << what << ": input " << inputsFedInProcess << " took " << processor << " ms of processor time, more than "
                    << cpuBound;
    }
    if (memoryMargin) {
      const uint64_t peak = test_files::PeakMemoryBytes();
      uint64_t grown = peak - std::min(residentBefore, peak);
      // A helper held its peak at once, all of it for this input: each run's own peak where
      // the wrapper writes them, else the peak of every helper so far where this one raised it.
      const uint64_t childPeak = ChildPeakMemoryBytes();
      if (helperPeaks)
        grown = std::max(grown, LargestHelperPeakSince(helperPeaks, helperPeaksBefore));
      else if (childPeak > childPeakBefore)
        grown = std::max(grown, childPeak);
      costliest.memoryBeyondPicture =
          std::max(costliest.memoryBeyondPicture, grown - std::min(grown, pictureBytesOfInput));
      if (grown > memoryMargin + pictureBytesOfInput) {
        ++costliest.overBound;
        KeepOverBound(input, "over-memory");
        ADD_FAILURE() << what << ": input " << inputsFedInProcess << " grew the resident memory by " << (grown >> 20)
                      << " MiB for a picture of " << (pictureBytesOfInput >> 20) << " MiB";
      }
    }
    // Slow inputs are kept to be looked at: well short of a hang, they still make a deep run
    // take hours.
    const DWORD took = GetTickCount() - started;
    if (slowMilliseconds && took >= slowMilliseconds) {
      std::fprintf(stderr, "fuzz %s: input %zu took %u ms\n", what, inputsFedInProcess, unsigned(took));
      SaveInput(input, ("slow-" + std::to_string(inputsFedInProcess)).c_str());
    }
    ++inputsFedInProcess;
  };
  // Replays one saved input (a hang written by the watchdog, say) instead of the random run.
  if (const char* replay = std::getenv("MERGEON_FUZZ_REPLAY")) {
    feed(test_files::ReadFileBytes(replay));
  } else {
    size_t truncations = 0;
    for (size_t n = 0; n < valid.size(); n = NextCut(n, valid.size())) ++truncations;
    const size_t inputs = truncations + size_t(std::max(0, Iterations()));
    size_t input = 0, fed = 0;
    // A deep run tells how far each sample has got now and then, so that a run stopped before
    // its end still says what it fed and what that cost.
    auto fedOne = [&] {
      if (++fed % kProgressInputs == 0 && DeepRun())
        std::fprintf(stderr,
                     "fuzz progress %s: input %zu of %zu (shard %u/%u) of sample %zu, %zu fed, %zu over a bound; "
                     "slowest %.0f ms of processor time, peak %.1f MiB beyond its picture\n",
                     what, input, inputs, shard->index, shard->count, samplesSeen - 1, fed, costliest.overBound,
                     costliest.processorMs, double(costliest.memoryBeyondPicture) / (1 << 20));
    };
    for (size_t n = 0; n < valid.size(); n = NextCut(n, valid.size()), ++input) {
      if (!shard->Feeds(input)) continue;
      feed(Bytes(valid.begin(), valid.begin() + n));
      fedOne();
    }
    // Every shard draws every damaged copy, so that the K-th copy is the same one whichever
    // process feeds it and a shared run feeds what a single run would.
    const std::vector<TSizeField> lyingFields = !fields.empty() ? fields : DeepRun() ? HeaderWords(valid) : fields;
    for (int i = 0, count = Iterations(); i < count; ++i, ++input) {
      Bytes copy;
      if (!lyingFields.empty() && i % 2 == 1) {
        copy = LieInFields(valid, lyingFields, random);
        if (random() % 4 == 0) copy = Mutate(copy, random);
      } else {
        copy = Mutate(valid, random);
      }
      if (!shard->Feeds(input)) continue;
      feed(copy);
      fedOne();
    }
    if (DeepRun())
      std::fprintf(stderr,
                   "fuzz %s: %zu of %zu inputs (shard %u/%u) of sample %zu, %zu bytes, %zu over a bound; "
                   "slowest %.0f ms of processor time, peak %.1f MiB beyond its picture\n",
                   what, fed, input, shard->index, shard->count, samplesSeen - 1, valid.size(), costliest.overBound,
                   costliest.processorMs, double(costliest.memoryBeyondPicture) / (1 << 20));
  }
  RemoveVectoredExceptionHandler(faultHandler);
}

}  // namespace fuzz
