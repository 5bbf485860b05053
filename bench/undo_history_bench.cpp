// What one step of an undo history costs as the history grows: SaveUndo, Undo(true), Redo, an
// edit with undo (FillRGB with AutoUndo) and ClearAllUndo per entry, with snapshots in the
// temporary file, at 10, 100, 1,000 and 5,000 entries, on 128 x 96 and 1-megapixel pictures.
// Beside each, a peer stores the same bytes by plain calls: every snapshot written to one file
// at an offset of its own and read back from there. Each step is the median of its repetitions
// (wall clock and the thread's processor time, ms) with their spread (the 10th to the 90th
// percentile of the wall clock; for ClearAllUndo, of its few rounds, the lowest to the highest).
// A step's cost at 5,000 entries should lie within the spread of its cost at 10: a summary at
// the end sets each step's median at the longest history beside its spread at 10 entries,
// measured alone and again in turns with the longest history's steps, in the same file. The
// second takes out what the machine does meanwhile (its cache and disk busy with the gigabytes
// just written, for ours and the peer alike), leaving what the history's length itself costs.
//
// The 1-megapixel history of 5,000 entries writes 15 GB twice (ours and the peer's): it runs
// only with MERGEON_UNDO_BENCH_LARGE=1.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/undo_history_bench.exe [ROW-NAME-PART]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/interleaved_runs.h"
#include "imaging/model/colour_helpers.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/temp_block_store.h"
#include "imaging/proc/image_proc.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr int kEntryCounts[] = {10, 100, 1000, 5000};
constexpr int kStepRepetitions = 25;
constexpr int kClearRounds = 3;

struct TPictureSize {
  const char* name;
  int32_t width, height;
};
constexpr TPictureSize kSizes[] = {{"128x96", 128, 96}, {"1MP", 1000, 1000}};

// The free space of the disk the histories are written to.
std::string benchFolder;
std::uintmax_t DiskSpace() {
  std::error_code failed;
  return std::filesystem::space(benchFolder, failed).available;
}

// Waits until the disk has about `level` bytes free again (freed blocks are given back after
// their files go; other programs' files may have grown meanwhile), a minute at most.
void WaitForDiskSpace(std::uintmax_t level) {
  constexpr std::uintmax_t kMargin = std::uintmax_t(2) << 30;
  for (int k = 0; k < 1200 && DiskSpace() + kMargin < level; ++k) Sleep(50);
}

// The peer: snapshots of the picture's bytes in one file, each at its own offset.
class TPlainSnapshotFile {
 public:
  TPlainSnapshotFile(const std::string& name, size_t snapshotBytes) : bytes_(snapshotBytes) {
    const std::u16string wide = vcl::AnsiToUtf16(name);
    file_ = CreateFileW(reinterpret_cast<LPCWSTR>(wide.c_str()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "cannot create %s\n", name.c_str());
      std::exit(1);
    }
  }
  ~TPlainSnapshotFile() { CloseHandle(file_); }

  void Write(int64_t slot, const uint8_t* data) {
    Position(slot);
    DWORD done = 0;
    WriteFile(file_, data, DWORD(bytes_), &done, nullptr);
  }
  void Read(int64_t slot, uint8_t* data) {
    Position(slot);
    DWORD done = 0;
    ReadFile(file_, data, DWORD(bytes_), &done, nullptr);
  }
  void Clear() {
    Position(0);
    SetEndOfFile(file_);
  }

 private:
  void Position(int64_t slot) {
    LARGE_INTEGER at;
    at.QuadPart = slot * int64_t(bytes_);
    SetFilePointerEx(file_, at, nullptr, FILE_BEGIN);
  }
  HANDLE file_;
  size_t bytes_;
};

// The undo history of a picture with snapshots in the temporary file, and the peer's file of
// the same snapshots (undo slots from 0, redo slots after the largest history).
struct THistory {
  TIEBitmap picture;
  TImageProc proc{nullptr};
  std::vector<uint8_t> plain;
  TPlainSnapshotFile peer;
  int64_t peerEntries = 0, redoBase;
  // The disk's free space before the history was written.
  std::uintmax_t diskSpaceBefore;

  THistory(const TPictureSize& size, const std::string& folder, int entries, const std::string& tag = "")
      : picture(size.width, size.height, ie24RGB),
        plain(size_t(size.width) * size.height * 3),
        peer(folder + "peer-" + size.name + tag + ".bin", plain.size()),
        redoBase(entries + 16),
        diskSpaceBefore(DiskSpace()) {
    picture.Fill(90);
    std::fill(plain.begin(), plain.end(), uint8_t(90));
    proc.SetAttachedBitmap(&picture);
    proc.SetUndoLocation(ieFile);
    proc.SetUndoLimit(entries + 8);
    Fill(entries);
  }
  void Fill(int entries) {
    while (proc.UndoCount() < entries) proc.SaveUndo(ieusImage);
    while (peerEntries < entries) peer.Write(peerEntries++, plain.data());
  }
};

// The wall clock's spread of a step's repetitions: the 10th and the 90th percentile (with a
// handful of runs, the lowest and the highest).
struct TSpread {
  double low = 0, high = 0;
};

TSpread SpreadOf(std::vector<double> wall) {
  if (wall.empty()) return {};
  std::sort(wall.begin(), wall.end());
  const size_t n = wall.size();
  const size_t low = n < 10 ? 0 : n / 10, high = n < 10 ? n - 1 : n - 1 - n / 10;
  return {wall[low], wall[high]};
}

struct TStepTimes {
  bench::TRunTimes ours, peer;
  TSpread oursSpread, peerSpread;
};

TStepTimes Medians(const std::vector<bench::TRunTimes>& ours, const std::vector<bench::TRunTimes>& peer) {
  auto median = [](const std::vector<bench::TRunTimes>& runs, TSpread& spread) {
    std::vector<double> wall, thread;
    for (const bench::TRunTimes& run : runs) {
      wall.push_back(run.wallMs);
      thread.push_back(run.threadCpuMs);
    }
    bench::TRunTimes m;
    m.wallMs = bench::Median(wall);
    m.threadCpuMs = bench::Median(thread);
    spread = SpreadOf(wall);
    return m;
  };
  TStepTimes times;
  times.ours = median(ours, times.oursSpread);
  times.peer = median(peer, times.peerSpread);
  return times;
}

// Each step's times by picture size, step and history length, for the summary; and the
// shortest history's measured again while the longest lives (the same file, the same state of
// the disk and its cache).
std::map<std::string, std::map<std::string, std::map<int, TStepTimes>>> measured;
std::map<std::string, std::map<std::string, TStepTimes>> measuredBesideLongest;

// One step as measured: made ready, then timed in turns with its peer, each run followed by
// its untimed restore, then put away.
struct TStepPlan {
  std::string name;
  std::function<void()> prepare, step, restore, peerStep, peerRestore, finish;
};

// The plans' steps timed in turns (every plan's step and its peer's, then the next
// repetition), so that what the machine does meanwhile falls on all of them alike.
std::vector<TStepTimes> TimeInTurns(const std::vector<TStepPlan*>& plans) {
  std::vector<std::vector<bench::TRunTimes>> ours(plans.size()), peer(plans.size());
  for (TStepPlan* plan : plans) plan->prepare();
  for (int k = 0; k < kStepRepetitions; ++k)
    for (size_t p = 0; p < plans.size(); ++p) {
      ours[p].push_back(bench::TimeOnce(plans[p]->step));
      plans[p]->restore();
      peer[p].push_back(bench::TimeOnce(plans[p]->peerStep));
      plans[p]->peerRestore();
    }
  for (TStepPlan* plan : plans) plan->finish();
  std::vector<TStepTimes> times;
  for (size_t p = 0; p < plans.size(); ++p) times.push_back(Medians(ours[p], peer[p]));
  return times;
}

std::string SpreadText(const TSpread& spread) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f - %.3f", spread.low, spread.high);
  return text;
}

void PrintRow(const std::string& name, const TStepTimes& t) {
  std::printf("%-38s %9.3f %19s %9.3f %9.3f %19s %8.2f\n", name.c_str(), t.ours.wallMs, SpreadText(t.oursSpread).c_str(),
              t.ours.threadCpuMs, t.peer.wallMs, SpreadText(t.peerSpread).c_str(),
              t.peer.wallMs > 0 ? t.ours.wallMs / t.peer.wallMs : 0.0);
  std::fflush(stdout);
}

const char* Verdict(double median, const TSpread& spread) {
  return median > spread.high ? "above the spread" : median < spread.low ? "below the spread" : "within";
}

// Each step's median at the longest history measured against its spread at the shortest,
// measured alone and beside the longest.
void PrintSummary() {
  std::printf("\nAt the longest history against the spread at %d entries (ours, wall clock, ms)\n", kEntryCounts[0]);
  std::printf("%-8s %-24s %19s %9s %7s %9s  %s\n", "size", "step", "spread at 10", "median", "at", "median", "");
  for (const auto& [size, steps] : measured)
    for (const auto& [step, byLength] : steps) {
      const auto shortest = byLength.find(kEntryCounts[0]);
      if (shortest == byLength.end() || byLength.size() < 2) continue;
      const auto& [longest, times] = *byLength.rbegin();
      const TSpread& spread = shortest->second.oursSpread;
      const double median = times.ours.wallMs;
      std::printf("%-8s %-24s %19s %9.3f %7d %9.3f  %s\n", size.c_str(), step.c_str(), SpreadText(spread).c_str(),
                  shortest->second.ours.wallMs, longest, median, Verdict(median, spread));
      const auto beside = measuredBesideLongest[size].find(step);
      if (beside == measuredBesideLongest[size].end()) continue;
      std::printf("%-8s %-24s %19s %9.3f %7s %9s  %s\n", "", "  10 beside the longest", SpreadText(beside->second.oursSpread).c_str(),
                  beside->second.ours.wallMs, "", "", Verdict(median, beside->second.oursSpread));
    }
}

using TReport = std::function<void(const std::string& step, const TStepTimes& times)>;

// SaveUndo, Undo(true), Redo and an edit with undo on the history.
std::vector<TStepPlan> StepPlans(THistory& h, uint8_t& colour) {
  auto nothing = [] {};
  std::vector<TStepPlan> plans;
  plans.push_back({"SaveUndo", nothing, [&h] { h.proc.SaveUndo(ieusImage); }, [&h] { h.proc.ClearOneUndo(); },
                   [&h] { h.peer.Write(h.peerEntries, h.plain.data()); }, nothing, nothing});
  plans.push_back({"Undo(true)", nothing, [&h] { h.proc.Undo(true); },
                   [&h] {
                     h.proc.ClearOneUndo();
                     h.proc.ClearOneRedo();
                     h.proc.SaveUndo(ieusImage);
                   },
                   [&h] {
                     h.peer.Write(h.redoBase, h.plain.data());
                     h.peer.Read(h.peerEntries - 1, h.plain.data());
                   },
                   nothing, nothing});
  // A redo entry to take: an undo made and its entry dropped.
  plans.push_back({"Redo",
                   [&h] {
                     h.proc.Undo(true);
                     h.proc.ClearOneUndo();
                     h.proc.SaveUndo(ieusImage);
                   },
                   [&h] { h.proc.Redo(); }, nothing, [&h] { h.peer.Read(h.redoBase, h.plain.data()); }, nothing,
                   [&h] { h.proc.ClearOneRedo(); }});
  plans.push_back({"FillRGB with undo", [&h] { h.proc.SetAutoUndo(true); },
                   [&h, &colour] { h.proc.FillRGB(MakeRGB(colour, colour, colour)); }, [&h] { h.proc.ClearOneUndo(); },
                   [&h, &colour] {
                     h.peer.Write(h.peerEntries, h.plain.data());
                     std::fill(h.plain.begin(), h.plain.end(), colour);
                   },
                   [&colour] { ++colour; }, [&h] { h.proc.SetAutoUndo(false); }});
  return plans;
}

// `warmUp`: the steps run untimed and nothing is printed. `besideShortest`: a history of the
// shortest length is timed in turns with this one.
void RunHistory(const TPictureSize& size, int entries, const std::string& folder, const std::string& filter,
                bool warmUp = false, bool besideShortest = false) {
  const std::string prefix = std::string(size.name) + " at " + std::to_string(entries) + ": ";
  auto wanted = [&](const std::string& step) { return filter.empty() || (prefix + step).find(filter) != std::string::npos; };
  const char* const steps[] = {"SaveUndo", "Undo(true)", "Redo", "FillRGB with undo", "ClearAllUndo per entry"};
  if (std::none_of(std::begin(steps), std::end(steps), wanted)) return;
  THistory h(size, folder, entries);
  uint8_t colour = 1;
  std::vector<TStepPlan> plans = StepPlans(h, colour);
  if (besideShortest && !warmUp) {
    // Each step of this history timed in turns with the same step of a history of the
    // shortest length, in the same file.
    const int shortest = kEntryCounts[0];
    THistory beside(size, folder, shortest, "-beside");
    uint8_t besideColour = 1;
    std::vector<TStepPlan> besidePlans = StepPlans(beside, besideColour);
    const std::string besidePrefix =
        std::string(size.name) + " at " + std::to_string(shortest) + " beside " + std::to_string(entries) + ": ";
    for (size_t k = 0; k < plans.size(); ++k) {
      if (!wanted(plans[k].name)) continue;
      const std::vector<TStepTimes> times = TimeInTurns({&plans[k], &besidePlans[k]});
      measured[size.name][plans[k].name][entries] = times[0];
      measuredBesideLongest[size.name][plans[k].name] = times[1];
      PrintRow(prefix + plans[k].name, times[0]);
      PrintRow(besidePrefix + plans[k].name, times[1]);
    }
  } else {
    for (TStepPlan& plan : plans) {
      if (!wanted(plan.name)) continue;
      const TStepTimes times = TimeInTurns({&plan})[0];
      if (warmUp) continue;
      measured[size.name][plan.name][entries] = times;
      PrintRow(prefix + plan.name, times);
    }
  }
  if (wanted("ClearAllUndo per entry") && !warmUp) {
    std::vector<bench::TRunTimes> ours, peer;
    for (int round = 0; round < kClearRounds; ++round) {
      // Each later round starts from a disk that has freed the last round's blocks: ours are
      // freed after the clear returns, the peer's before, and the next round would pay for ours.
      if (round > 0) WaitForDiskSpace(h.diskSpaceBefore);
      h.Fill(entries);
      bench::TRunTimes o = bench::TimeOnce([&] { h.proc.ClearAllUndo(); });
      bench::TRunTimes p = bench::TimeOnce([&] {
        h.peer.Clear();
        h.peerEntries = 0;
      });
      for (bench::TRunTimes* t : {&o, &p}) {
        t->wallMs /= entries;
        t->threadCpuMs /= entries;
      }
      ours.push_back(o);
      peer.push_back(p);
    }
    measured[size.name]["ClearAllUndo per entry"][entries] = Medians(ours, peer);
    PrintRow(prefix + "ClearAllUndo per entry", Medians(ours, peer));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string filter = argc > 1 ? argv[1] : "";
  const bool large = std::getenv("MERGEON_UNDO_BENCH_LARGE") && std::string(std::getenv("MERGEON_UNDO_BENCH_LARGE")) == "1";
  char pattern[] = "/tmp/mergeon-undo-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  benchFolder = pattern;
  std::string folder = std::string("Z:") + pattern + "\\";
  std::replace(folder.begin(), folder.end(), '/', '\\');
  DefaultTempDirectory = folder;
  std::printf("Medians of %d steps (ClearAllUndo: of %d rounds) at each history length, ms per step;\n"
              "spread: the 10th to the 90th percentile (ClearAllUndo: the lowest to the highest)\n",
              kStepRepetitions, kClearRounds);
  std::printf("%-38s %9s %19s %9s %9s %19s %8s\n", "row", "ours", "ours spread", "ours cpu", "peer", "peer spread",
              "ratio");
  for (const TPictureSize& size : kSizes) {
    // The shortest history is measured first: a run of it beforehand, its figures dropped,
    // takes the cold start (caches, the file's first blocks) out of the spread it is judged by.
    RunHistory(size, kEntryCounts[0], folder, filter, true);
    const bool largeSize = size.width * size.height > 100000;
    const int longest = largeSize && !large ? 1000 : kEntryCounts[std::size(kEntryCounts) - 1];
    for (const int entries : kEntryCounts) {
      if (entries > longest) continue;
      RunHistory(size, entries, folder, filter, false, entries == longest);
    }
  }
  PrintSummary();
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return 0;
}
