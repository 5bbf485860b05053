// The whole composite of large pictures: the three loads (base, overlay, grey mask), the merge
// the loads end with, and the result saved as a JPEG file at quality 70, on the program's real
// main form, beside ImageMagick (`convert base overlay mask -composite`) and libvips
// (`ifthenelse` with blending, read and written in one sequential pass) making the same picture
// from the same files, at 2 threads and at all the processors allowed. Every side runs in a process of
// its own, in turns, so that each peak of resident memory is that side's alone and a busy spell
// of the machine falls on all sides alike.
//
// Pictures: 48 MP (8000 x 6000) and 100 MP (10000 x 10000); smooth ramps made by netpbm and
// cjpeg at quality 90 (files of about a megabyte), and detailed pictures (ramps under noise in
// every channel) whose files are as large as photographs' of the size. They are kept in
// /tmp/mergeon-composite-bench and made again only when missing.
//
// Printed per size and kind: each side's median time and peak, the peak in bytes a pixel, our
// time as a multiple of each peer's, each of our steps, and what our process holds at the end of
// each step and its peak by then, in pictures of 4 bytes a pixel: where the memory goes. Each
// load is set beside libjpeg-turbo doing the same work, in a process of its own in the same
// rounds: the same file read and decoded into a whole 32-bit picture in fresh memory, the three
// pictures held as the slots hold theirs (and beside its decode alone, into rows already
// written, the floor no load reaches). The overlay's command is two steps: its load, until the
// slot holds the picture, and the merge the command ends with, which makes the result, a fresh
// picture, from the base and the overlay; the merge is set beside pixman doing that work in the
// same process as the decodes (each band of rows of the base copied into fresh memory and the
// overlay drawn over it, the bands shared out to as many threads). The mask's command is
// split alike: its load, and the merge again with the mask laid on (beside pixman's merge without
// one, the nearest work it does). The base's load ends with its merge too (the result shares the
// base's pixels): its row counts it, and the showing of the picture (the slot's thumbnail, the
// view); a line beneath it gives the part until its slot holds the picture, read and decoded.
// Each side's processor time is printed beside its wall time: the whole process's and its main
// thread's (ours and libvips' over the composite's span, from within; ImageMagick's over its whole
// run, read from the system as it ends), so that a figure taken on a busy machine can be judged.
// Goals, on two cores: our time at most 0.4 of ImageMagick's and 2 times libvips', a peak of at
// most 18 bytes a pixel, each load at most 1.3 times the decode and the merge at most 1.3 times
// pixman's.
//
// Our steps are timed as the user waits for them: the program started as its WinMain starts it,
// each command from its call to the moment the message loop is idle with the view and the slots'
// thumbnails repainted and on the display, with each step's processor time (the process's and its
// main thread's) beside its wall time, and each ratio printed beside its goal, marked OVER when
// above it. The heading of each table gives the load average it was measured at.
//
// A full run (both sizes and kinds, 3 rounds) takes about 25 minutes on a busy 8-core machine,
// ImageMagick most of it; a part of it fewer. Run it on two cores under the X11 driver (a
// virtual display of its own), so that the painting the user waits for is timed:
//   taskset -c 0,1 env WINEPREFIX=<build>/wineprefix-x11 tools/x11-test <build>/bench/composite_bench.exe
//       [48] [100] [ramps] [detailed] [--threads N[,N...]] [--rounds N] [--sides own,magick,vips]
// (at 2 threads, and at all the processors allowed when more than two are).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <pixman.h>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/library_startup.h"
#include "app/main_form.h"
#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "bench/own_program.h"
#include "bench/vips_peer.h"
#include "bench/window_actions.h"
#include "imaging/io/image_io.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/sysutils.h"

extern char** environ;

namespace {

const char kOwnSwitch[] = "--own-composite";
const char kVipsSwitch[] = "--vips-composite";
const char kDecodeSwitch[] = "--decode-pictures";
const char kFolder[] = "/tmp/mergeon-composite-bench";
constexpr int kSaveQuality = 70;
constexpr unsigned kSettleSeconds = 4;

struct TSize {
  int megapixels, width, height;
};
constexpr TSize kSizes[] = {{48, 8000, 6000}, {100, 10000, 10000}};
const char* const kKinds[] = {"ramps", "detailed"};
const char* const kSlots[] = {"base", "overlay", "mask"};
// Our steps, in order; a load's peer is the decode of its slot's file, the merge's pixman's.
enum TStep { kLoadBase, kLoadOverlay, kMerge, kLoadMask, kMaskMerge, kSave, kSteps };
const char* const kStepNames[kSteps] = {"load base", "load overlay", "merge", "load mask", "masked merge", "save"};
constexpr int kLoadSteps[3] = {kLoadBase, kLoadOverlay, kLoadMask};

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

double FileMb(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? double(st.st_size) / (1 << 20) : 0;
}

peers::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  peers::Bytes bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

bool Run(const std::string& command) {
  const int code = std::system(command.c_str());
  if (code != 0) std::fprintf(stderr, "failed (status %d): %s\n", code, command.c_str());
  return code == 0;
}

// The resident memory figures of this process, in MB: "VmHWM:" the peak, "VmRSS:" now.
double StatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024;
  return 0;
}

std::string PicturePath(const TSize& size, const std::string& kind, const char* slot) {
  return std::string(kFolder) + "/" + kind + "-" + std::to_string(size.width) + "x" + std::to_string(size.height) + "-" +
         slot + ".jpg";
}

// The ramps as the program's users met them: netpbm's ramps, three to a colour picture, and cjpeg.
bool MakeRamps(const TSize& size) {
  const std::string w = std::to_string(size.width), h = std::to_string(size.height), f = kFolder;
  const std::string ramp = "pgmramp ", dims = " " + w + " " + h + " > ";
  return Run(ramp + "-lr" + dims + f + "/lr.pgm && " + ramp + "-tb" + dims + f + "/tb.pgm && " + ramp + "-diagonal" +
             dims + f + "/dg.pgm && rgb3toppm " + f + "/lr.pgm " + f + "/tb.pgm " + f + "/dg.pgm | cjpeg -quality 90 > " +
             PicturePath(size, "ramps", "base") + " && rgb3toppm " + f + "/dg.pgm " + f + "/lr.pgm " + f +
             "/tb.pgm | cjpeg -quality 90 > " + PicturePath(size, "ramps", "overlay") + " && " + ramp + "-ellipse" +
             dims.substr(0, dims.size() - 3) + " | cjpeg -quality 90 -grayscale > " + PicturePath(size, "ramps", "mask") +
             "; status=$?; rm -f " + f + "/lr.pgm " + f + "/tb.pgm " + f + "/dg.pgm; exit $status");
}

// Ramps under noise in every channel: at quality 90 about 3 bits a pixel, as a photograph's file.
// The mask is grey (its three channels equal), written as a grey file by cjpeg.
bool MakeDetailed(const TSize& size) {
  const int w = size.width, h = size.height;
  std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * size_t(w) * 3;
  for (int slot = 0; slot < 3; ++slot) {
    uint32_t state = 0x9E3779B9u * uint32_t(slot + 1);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = rows[size_t(y)];
      for (int x = 0; x < w; ++x, row += 3) {
        const uint32_t noise = bench::Noise(state);
        const int ramps[3] = {x * 255 / w, y * 255 / h, (x + y) * 255 / (w + h)};
        for (int c = 0; c < 3; ++c) {
          const int value = ramps[(c + slot) % 3] + int(noise >> (c * 8) & 31) - 16;
          row[c] = uint8_t(std::clamp(value, 0, 255));
        }
        if (slot == 2) row[1] = row[2] = row[0];
      }
    }
    peers::Bytes file;
    if (!peers::WriteJPEG({w, h, rows.data()}, 90, file)) return false;
    const std::string path = PicturePath(size, "detailed", kSlots[slot]);
    if (slot == 2) {
      // The writer makes colour files: cjpeg turns the grey picture into a grey file.
      const std::string colour = std::string(kFolder) + "/grey-as-colour.jpg";
      std::ofstream(colour, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
      if (!Run("djpeg -pnm " + colour + " | ppmtopgm | cjpeg -quality 90 -grayscale > " + path + "; status=$?; rm -f " +
               colour + "; exit $status"))
        return false;
    } else {
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
  }
  return true;
}

bool EnsurePictures(const TSize& size, const std::string& kind) {
  bool present = true;
  for (const char* slot : kSlots) present = present && Exists(PicturePath(size, kind, slot));
  if (present) return true;
  std::printf("making the %s pictures of %d x %d in %s...\n", kind.c_str(), size.width, size.height, kFolder);
  std::fflush(stdout);
  return kind == "ramps" ? MakeRamps(size) : MakeDetailed(size);
}

// ---- the sides, each in a process of its own ------------------------------------------------

// What a side's run gave: the whole time, its peak, and (ours) each step's time; all 0 when it
// failed. The decodes' run gives the three decodes and pixman's merge as its steps, in the order
// of kSteps.
struct TSideRun {
  double seconds = 0, peakMb = 0;
  double processCpu = 0, threadCpu = 0;  // processor seconds: the process's, its main thread's
  double steps[kSteps] = {};
  double stepCpu[kSteps] = {};     // each step's processor seconds, the process's
  double stepThread[kSteps] = {};  // and its main thread's
  double stepPeaks[kSteps] = {};   // the peak resident memory at each step's end, MB
  double stepHeld[kSteps] = {};    // the resident memory at each step's end, MB
  // The base's load until its slot holds the picture (the read and the decode), wall and
  // process processor seconds: the rest of its step is the showing of it.
  double baseRead = 0, baseReadCpu = 0;
};

// A step's three clocks from its start: the wall clock, the process's and the main thread's
// processor clocks, in seconds.
class TStepClocks {
 public:
  TStepClocks() { Restart(); }
  void Restart() {
    wall_ = bench::ClockMs(CLOCK_MONOTONIC);
    process_ = bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID);
    thread_ = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
  }
  // The wall and process processor seconds since the step began.
  void Since(double& wall, double& processCpu) const {
    wall = (bench::ClockMs(CLOCK_MONOTONIC) - wall_) / 1e3;
    processCpu = (bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID) - process_) / 1e3;
  }
  // Ends the step at the wall clock's moment `endMs` (a settled moment may lie before now).
  void End(TSideRun& run, int step, double endMs) const {
    run.steps[step] = (endMs - wall_) / 1e3;
    run.stepCpu[step] = (bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID) - process_) / 1e3;
    run.stepThread[step] = (bench::ClockMs(CLOCK_THREAD_CPUTIME_ID) - thread_) / 1e3;
  }

 private:
  double wall_ = 0, process_ = 0, thread_ = 0;
};

void WriteStepRun(std::ostream& out, const TSideRun& run) {
  out << run.seconds << ' ' << run.peakMb << ' ' << run.processCpu << ' ' << run.threadCpu;
  for (int s = 0; s < kSteps; ++s)
    out << ' ' << run.steps[s] << ' ' << run.stepCpu[s] << ' ' << run.stepThread[s] << ' ' << run.stepPeaks[s] << ' '
        << run.stepHeld[s];
  out << ' ' << run.baseRead << ' ' << run.baseReadCpu << '\n';
}

bool ReadStepRun(std::istream& in, TSideRun& run) {
  in >> run.seconds >> run.peakMb >> run.processCpu >> run.threadCpu;
  for (int s = 0; s < kSteps; ++s)
    in >> run.steps[s] >> run.stepCpu[s] >> run.stepThread[s] >> run.stepPeaks[s] >> run.stepHeld[s];
  in >> run.baseRead >> run.baseReadCpu;
  return bool(in);
}

// Our side: the program as its WinMain starts it, its three loads and its save as the Save button
// saves (the file dialogs left out), each step timed from its call to the moment the message loop
// is idle with the view and the thumbnails repainted and on the display (bench::RunUntilIdle; the
// quiet wait that tells it is idle is no part of the step): what the user waits for. The overlay's
// and the mask's loads end when their slots take the picture, which the slot's bitmap signals;
// the merge and the repaints that follow are the merge's step (the masked merge's for the
// mask). Writes the run into `resultFile`.
int OwnChild(const std::string& dir, const std::string& kind, const std::string& size, int threads,
             const std::string& resultFile) {
  vcl::SetParallelRowThreadLimit(threads);
  vcl::Application->Initialize();
  app::StartLibraries();
  vcl::Application->SetTitle("Mergeon");
  app::TForm1* form = nullptr;
  vcl::Application->CreateForm(form);
  form->Show();
  bench::RunUntilIdle();
  const std::string prefix = "Z:" + dir + "/" + kind + "-" + size + "-";
  TSideRun run;
  TStepClocks clocks;
  auto endStep = [&](int index, double endMs) {
    clocks.End(run, index, endMs);
    run.stepPeaks[index] = StatusMb("VmHWM:");
    run.stepHeld[index] = StatusMb("VmRSS:");
    clocks.Restart();
  };
  // A command's step, and the step its last part makes, end when the loop is idle again.
  int running = kLoadBase;  // the command under way, named should it fail
  auto command = [&](int lastStep, const std::function<void()>& work) {
    running = lastStep;
    clocks.Restart();
    work();
    endStep(lastStep, bench::RunUntilIdle());
  };
  // The slot's bitmap tells the load's end, after the slot's own control has heard of its new
  // picture: the step that ends then, or -1.
  bitmap::TBitmap32* slots[2] = {form->OverlayImg->Bitmap(), form->MaskImg->Bitmap()};
  vcl::TNotifyEvent slotWatchers[2];
  int loadEnding = -1;
  for (int i = 0; i < 2; ++i) {
    slotWatchers[i] = slots[i]->OnChange;
    slots[i]->OnChange = [&, i](vcl::TObject* sender) {
      vcl::FireEvent(slotWatchers[i], sender);
      if (loadEnding >= 0) endStep(loadEnding, bench::ClockMs(CLOCK_MONOTONIC));
      loadEnding = -1;
    };
  }
  // The base's slot tells when it holds the picture, read and decoded, before it is shown.
  bitmap::TBitmap32* baseSlot = form->BaseImg->Bitmap();
  const vcl::TNotifyEvent baseWatcher = baseSlot->OnChange;
  bool baseReading = false;
  baseSlot->OnChange = [&](vcl::TObject* sender) {
    vcl::FireEvent(baseWatcher, sender);
    if (baseReading) clocks.Since(run.baseRead, run.baseReadCpu);
    baseReading = false;
  };
  try {
    baseReading = true;
    command(kLoadBase, [&] { form->LoadBase(prefix + "base.jpg"); });
    loadEnding = kLoadOverlay;
    command(kMerge, [&] { form->LoadOverlay(prefix + "overlay.jpg"); });
    loadEnding = kLoadMask;
    command(kMaskMerge, [&] { form->LoadMask(prefix + "mask.jpg"); });
    command(kSave, [&] {
      imaging::TImageIO* io = form->ImageView1->GetIO();
      io->Params().JPEGQuality = kSaveQuality;
      io->SaveToFile(vcl::AnsiToUtf16("Z:" + dir + "/own-result.jpg"));
    });
  } catch (const std::exception& error) {
    std::fprintf(stderr, "our composite failed in its command ending with \"%s\": %s\n", kStepNames[running], error.what());
    return 1;
  }
  for (int s = 0; s < kSteps; ++s) {
    run.seconds += run.steps[s];
    run.processCpu += run.stepCpu[s];
    run.threadCpu += run.stepThread[s];
  }
  run.peakMb = StatusMb("VmHWM:");
  std::ofstream out(resultFile);
  WriteStepRun(out, run);
  for (int i = 0; i < 2; ++i) slots[i]->OnChange = slotWatchers[i];
  baseSlot->OnChange = baseWatcher;
  delete form;
  app::StopLibraries();
  return 0;
}

int VipsChild(const std::string& dir, const std::string& kind, const std::string& size, int threads,
              const std::string& resultFile) {
  if (!bench::vips::Start("composite_bench")) return 1;
  bench::vips::SetThreads(threads);
  const std::string prefix = dir + "/" + kind + "-" + size + "-";
  const double start = bench::ClockMs(CLOCK_MONOTONIC), processStart = bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID),
               threadStart = bench::ClockMs(CLOCK_THREAD_CPUTIME_ID);
  if (!bench::vips::BlendThroughMask((prefix + "base.jpg").c_str(), (prefix + "overlay.jpg").c_str(),
                                     (prefix + "mask.jpg").c_str(), (dir + "/vips-result.jpg").c_str(), kSaveQuality))
    return 1;
  std::ofstream(resultFile) << (bench::ClockMs(CLOCK_MONOTONIC) - start) / 1e3 << ' ' << StatusMb("VmHWM:") << ' '
                            << (bench::ClockMs(CLOCK_PROCESS_CPUTIME_ID) - processStart) / 1e3 << ' '
                            << (bench::ClockMs(CLOCK_THREAD_CPUTIME_ID) - threadStart) / 1e3 << '\n';
  return 0;
}

// Fresh memory for a whole picture or a large file as a program best asks for it: in large
// pages where the system offers them (the first write to each small page costs a fault, which on
// a virtual machine costs more than the decode), aligned to them. Nil when refused.
void* FreshMemory(size_t bytes) {
  constexpr size_t kLargePage = size_t{2} << 20;
  const size_t mapped = bytes + kLargePage;
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  const uintptr_t aligned = (start + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  if (aligned > start) munmap(memory, aligned - start);
  if (aligned + bytes < start + mapped) munmap(reinterpret_cast<void*>(aligned + bytes), start + mapped - aligned - bytes);
  madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

// The rows of a picture of 4 bytes a pixel at `pixels`, top first.
std::vector<uint8_t*> PictureRows(uint8_t* pixels, int width, int height) {
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = pixels + size_t(y) * size_t(width) * 4;
  return rows;
}

// pixman making the merge after the overlay's load: the overlay (opaque, at the full opacity the
// program starts with) over the base, into a fresh picture of their size. A band of rows at a
// time, the base's rows copied into it and the overlay's drawn over them while they are in the
// cache, the bands shared out to the threads as our merge shares its rows. Nil when refused.
uint8_t* PixmanMerge(uint8_t* base, uint8_t* overlay, int width, int height) {
  auto* result = static_cast<uint8_t*>(FreshMemory(size_t(width) * size_t(height) * 4));
  if (!result) return nullptr;
  const int stride = width * 4;
  const int bandRows = std::max(1, (256 << 10) / stride);
  vcl::ParallelRows((height + bandRows - 1) / bandRows, [&](int32_t first, int32_t end) {
    for (int32_t band = first; band < end; ++band) {
      const int top = band * bandRows, rows = std::min(bandRows, height - top);
      auto image = [&](uint8_t* pixels) {
        return pixman_image_create_bits(PIXMAN_a8r8g8b8, width, rows, reinterpret_cast<uint32_t*>(pixels + size_t(top) * stride),
                                        stride);
      };
      pixman_image_t *from = image(base), *over = image(overlay), *to = image(result);
      pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, width, rows);
      pixman_image_composite32(PIXMAN_OP_OVER, over, nullptr, to, 0, 0, 0, 0, 0, 0, width, rows);
      pixman_image_unref(from);
      pixman_image_unref(over);
      pixman_image_unref(to);
    }
  }, 1);
  return result;
}

// libjpeg-turbo doing what our loads do, in a process of its own as ours: each of the three
// files read and decoded into a whole picture of 4 bytes a pixel (blue, green, red, 255; a grey
// file's colours equal), the 32-bit picture a slot holds, in fresh memory from the system; the
// pictures are held to the end, as the slots hold theirs, the files' bytes given back after each
// decode, as a load gives them back. After the overlay's decode, pixman's merge makes a fourth,
// as our merge makes the result. Writes each step's times as our side's steps.
int DecodeChild(const std::string& dir, const std::string& kind, const std::string& size, int threads,
                const std::string& resultFile) {
  vcl::SetParallelRowThreadLimit(threads);
  const size_t by = size.find('x');
  const int width = std::atoi(size.c_str()), height = std::atoi(size.c_str() + by + 1);
  const size_t bytes = size_t(width) * size_t(height) * 4;
  uint8_t* decoded[3] = {};
  TSideRun run;
  auto count = [&](int step, const bench::TRunTimes& times) {
    run.steps[step] = times.wallMs / 1e3;
    run.stepCpu[step] = times.processCpuMs / 1e3;
    run.stepThread[step] = times.threadCpuMs / 1e3;
    run.seconds += run.steps[step];
    run.processCpu += run.stepCpu[step];
    run.threadCpu += run.stepThread[step];
  };
  for (int index = 0; index < 3; ++index) {
    const char* slot = kSlots[index];
    const std::string path = dir + "/" + kind + "-" + size + "-" + slot + ".jpg";
    bool done = false;
    count(kLoadSteps[index], bench::TimeOnce([&] {
            std::ifstream in(path, std::ios::binary | std::ios::ate);
            const size_t size = size_t(std::max<std::streamoff>(in.tellg(), 0));
            auto* file = static_cast<uint8_t*>(FreshMemory(size));
            auto* pixels = static_cast<uint8_t*>(FreshMemory(bytes));
            if (file && pixels && in.seekg(0) && in.read(reinterpret_cast<char*>(file), std::streamsize(size))) {
              const std::vector<uint8_t*> rows = PictureRows(pixels, width, height);
              done = peers::ReadJPEGWide(file, size, {width, height, rows.data()});
            }
            // The file's memory is given back, the picture's held.
            if (file) munmap(file, size);
            decoded[index] = pixels;
          }));
    if (!done) {
      std::fprintf(stderr, "libjpeg-turbo could not decode %s into fresh memory\n", path.c_str());
      return 1;
    }
    if (index == 1) {
      bool merged = false;
      count(kMerge, bench::TimeOnce([&] { merged = PixmanMerge(decoded[0], decoded[1], width, height) != nullptr; }));
      if (!merged) {
        std::fprintf(stderr, "pixman could not merge into fresh memory\n");
        return 1;
      }
    }
  }
  run.peakMb = StatusMb("VmHWM:");
  std::ofstream out(resultFile);
  WriteStepRun(out, run);
  return 0;
}

// libjpeg-turbo decoding the file alone, into rows it has written before (the median of a
// few): the floor no load reaches, as a load pays for its picture's fresh memory.
double DecodeAloneSeconds(const std::string& path, const TSize& size) {
  const peers::Bytes file = ReadFile(path);
  std::vector<uint8_t> pixels(size_t(size.width) * size_t(size.height) * 4);
  const std::vector<uint8_t*> rows = PictureRows(pixels.data(), size.width, size.height);
  std::vector<double> times;
  for (int i = 0; i < 3; ++i)
    times.push_back(bench::TimeOnce([&] {
                      if (!peers::ReadJPEGWide(file, {size.width, size.height, rows.data()}))
                        std::fprintf(stderr, "libjpeg-turbo could not read %s\n", path.c_str());
                    }).wallMs /
                    1e3);
  return bench::Median(times);
}

std::string SizeName(const TSize& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// The distribution's convert itself: a command of that name earlier on the PATH may be a script
// in front of it, whose own start and copies would count as ImageMagick's.
std::string MagickConvert() {
  return access("/usr/bin/convert", X_OK) == 0 ? "/usr/bin/convert" : "convert";
}

// The main thread's processor seconds of a process that has ended and is not yet reaped, from
// its user and system ticks (the 14th and 15th fields, counted after the name in parentheses).
double MainThreadSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  double ticks = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index)
    if (index >= 14) ticks += std::atof(field.c_str());
  return ticks / double(sysconf(_SC_CLK_TCK));
}

// A command run by the shell, which gives its process to the command: its wall time, its peak
// resident memory, its processor time and its main thread's (read while the ended process is
// still there to be read). All 0 when it failed.
TSideRun RunTimed(const std::string& command) {
  const std::string script = "exec " + command;
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double start = bench::ClockMs(CLOCK_MONOTONIC);
  pid_t pid = -1;
  const bool spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return {};
  TSideRun run;
  siginfo_t ended{};
  if (waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) == 0) {
    run.seconds = (bench::ClockMs(CLOCK_MONOTONIC) - start) / 1e3;
    run.threadCpu = MainThreadSeconds(pid);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    return {};
  }
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  run.processCpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peakMb = double(usage.ru_maxrss) / 1024;
  return run;
}

TSideRun RunSide(const std::string& side, const TSize& size, const std::string& kind, int threads) {
  const std::string resultFile = std::string(kFolder) + "/result-" + std::to_string(getpid()) + ".txt";
  std::remove(resultFile.c_str());
  const std::string args = std::string(" ") + kFolder + " " + kind + " " + SizeName(size) + " " + std::to_string(threads) +
                           " " + resultFile;
  TSideRun run;
  if (side == "magick") {
    // The distribution's policy keeps big pictures on disk, or refuses them: limits of the
    // machine's memory, so that it works in memory as the program does.
    const std::string policy = std::string(kFolder) + "/policy";
    std::ofstream(policy + "/policy.xml")
        << "<policymap>\n  <policy domain=\"resource\" name=\"memory\" value=\"16GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"map\" value=\"16GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
           "  <policy domain=\"resource\" name=\"area\" value=\"1GP\"/>\n</policymap>\n";
    std::string files;
    for (const char* slot : kSlots) files += " " + PicturePath(size, kind, slot);
    return RunTimed("env MAGICK_CONFIGURE_PATH=" + policy + " MAGICK_THREAD_LIMIT=" + std::to_string(threads) + " " +
                    MagickConvert() + files + " -composite -quality " + std::to_string(kSaveQuality) + " " + kFolder +
                    "/magick-result.jpg");
  }
  const char* program = side == "own" ? kOwnSwitch : side == "decode" ? kDecodeSwitch : kVipsSwitch;
  if (!Run("'" + bench::ProgramForShell() + "' " + program + args)) return {};
  std::ifstream result(resultFile);
  if (side == "vips")
    result >> run.seconds >> run.peakMb >> run.processCpu >> run.threadCpu;
  else
    ReadStepRun(result, run);
  const bool read = bool(result);
  std::remove(resultFile.c_str());
  return read ? run : TSideRun{};
}

std::vector<int> ParseList(const std::string& text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (std::atoi(item.c_str()) > 0) values.push_back(std::atoi(item.c_str()));
  return values;
}

std::vector<std::string> ParseNames(const std::string& text) {
  std::vector<std::string> names;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) names.push_back(item);
  return names;
}

const char* SideName(const std::string& side) {
  return side == "own" ? "Mergeon" : side == "magick" ? "ImageMagick" : "libvips";
}

// The possessive, as the figures' lines print it.
std::string Of(const std::string& side) {
  const std::string name = SideName(side);
  return name + (name.back() == 's' ? "'" : "'s");
}


// The median of every figure of a side's runs.
TSideRun MedianRun(const std::vector<TSideRun>& list) {
  auto of = [&](auto field) {
    std::vector<double> values;
    for (const TSideRun& run : list) values.push_back(field(run));
    return bench::Median(values);
  };
  TSideRun m;
  m.seconds = of([](const TSideRun& r) { return r.seconds; });
  m.peakMb = of([](const TSideRun& r) { return r.peakMb; });
  m.processCpu = of([](const TSideRun& r) { return r.processCpu; });
  m.threadCpu = of([](const TSideRun& r) { return r.threadCpu; });
  for (int s = 0; s < kSteps; ++s) {
    m.steps[s] = of([s](const TSideRun& r) { return r.steps[s]; });
    m.stepCpu[s] = of([s](const TSideRun& r) { return r.stepCpu[s]; });
    m.stepThread[s] = of([s](const TSideRun& r) { return r.stepThread[s]; });
    m.stepPeaks[s] = of([s](const TSideRun& r) { return r.stepPeaks[s]; });
    m.stepHeld[s] = of([s](const TSideRun& r) { return r.stepHeld[s]; });
  }
  m.baseRead = of([](const TSideRun& r) { return r.baseRead; });
  m.baseReadCpu = of([](const TSideRun& r) { return r.baseReadCpu; });
  return m;
}

// A ratio and whether it meets its goal (at most `goal`).
void PrintRatio(const char* what, double ours, double peer, double goal) {
  if (peer <= 0) return;
  const double ratio = ours / peer;
  std::printf("%s%.2f%s", what, ratio, ratio > goal ? " (OVER)" : "");
}

// Each side's medians, our time and processor time against each peer's and their goals, and
// each of our steps against its peer, with what our process holds at its end.
void PrintRuns(std::map<std::string, TSideRun>& median, const std::vector<std::string>& sides, const TSize& size,
               const double alone[3]) {
  const double pixels = double(size.width) * size.height;
  for (const std::string& side : sides) {
    if (!median.count(side)) {
      std::printf("    %-12s failed\n", SideName(side));
      continue;
    }
    const TSideRun& m = median[side];
    std::printf("    %-12s %7.2f s  processor %6.2f s, main thread %6.2f s  peak %6.0f MB = %5.1f bytes a pixel\n",
                SideName(side), m.seconds, m.processCpu, m.threadCpu, m.peakMb, m.peakMb * (1 << 20) / pixels);
  }
  if (!median.count("own")) return;
  const TSideRun& own = median["own"];
  const TSideRun decode = median.count("decode") ? median["decode"] : TSideRun{};
  std::printf("    libjpeg-turbo reads and decodes them into fresh pictures in %.2f, %.2f and %.2f s; pixman merges the "
              "overlay over the base into a fresh picture in %.2f s (processor %.2f s, main thread %.2f s)\n",
              decode.steps[kLoadBase], decode.steps[kLoadOverlay], decode.steps[kLoadMask], decode.steps[kMerge],
              decode.processCpu, decode.threadCpu);
  auto against = [&](const char* peer, double goal) {
    if (!median.count(peer) || median[peer].seconds <= 0) return;
    const TSideRun& other = median[peer];
    std::printf("    ours / %s (goal: at most %.1f):", Of(peer).c_str(), goal);
    PrintRatio(" wall ", own.seconds, other.seconds, goal);
    PrintRatio(", processor ", own.processCpu, other.processCpu, goal);
    std::printf("\n");
  };
  against("magick", 0.4);
  against("vips", 2);
  std::printf("    peak: %.1f bytes a pixel (goal: at most 18)\n", own.peakMb * (1 << 20) / pixels);
  // Memory in pictures of 4 bytes a pixel: what each step holds and its peak.
  const double pictureMb = pixels * 4 / (1 << 20);
  for (int s = 0; s < kSteps; ++s) {
    std::printf("    %-13s %6.2f s, processor %5.2f s, main thread %5.2f s;", kStepNames[s], own.steps[s], own.stepCpu[s],
                own.stepThread[s]);
    const int* load = std::find(std::begin(kLoadSteps), std::end(kLoadSteps), s);
    if (load != std::end(kLoadSteps) || s == kMerge) {
      std::printf(" / %s (goal: at most 1.3):", s == kMerge ? "pixman's" : "the decode");
      PrintRatio(" wall ", own.steps[s], decode.steps[s], 1.3);
      PrintRatio(", processor ", own.stepCpu[s], decode.stepCpu[s], 1.3);
      if (load != std::end(kLoadSteps)) std::printf(", %.2f x the decode alone", own.steps[s] / alone[load - kLoadSteps]);
      std::printf(";");
    } else if (s == kMaskMerge && decode.steps[kMerge] > 0) {
      std::printf(" %.2f x pixman's merge without a mask;", own.steps[s] / decode.steps[kMerge]);
    }
    std::printf(" holds %.1f pictures, peak %.1f\n", own.stepHeld[s] / pictureMb, own.stepPeaks[s] / pictureMb);
    if (s == kLoadBase && own.baseRead > 0) {
      std::printf("      its slot holds the picture after %.2f s, processor %.2f s", own.baseRead, own.baseReadCpu);
      PrintRatio(" (/ the decode: ", own.baseReadCpu, decode.stepCpu[s], 1.3);
      std::printf("); the rest, processor %.2f s, shows it: the slot's thumbnail, the view and the merge\n",
                  own.stepCpu[s] - own.baseReadCpu);
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7) {
    const std::string child = argv[1];
    auto* run = child == kOwnSwitch ? OwnChild : child == kVipsSwitch ? VipsChild : child == kDecodeSwitch ? DecodeChild : nullptr;
    if (run) return run(argv[2], argv[3], argv[4], std::atoi(argv[5]), argv[6]);
  }

  std::vector<TSize> sizes;
  std::vector<std::string> kinds, sides{"own", "magick", "vips"};
  // The processors this process may run on (`taskset` narrows them).
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int processors =
      sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : int(sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<int> threads{2};
  if (processors > 2) threads.push_back(processors);
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--threads" && i + 1 < argc)
      threads = ParseList(argv[++i]);
    else if (arg == "--rounds" && i + 1 < argc)
      rounds = std::max(std::atoi(argv[++i]), 1);
    else if (arg == "--sides" && i + 1 < argc)
      sides = ParseNames(argv[++i]);
    else if (arg == "ramps" || arg == "detailed")
      kinds.push_back(arg);
    else
      for (const TSize& size : kSizes)
        if (std::atoi(arg.c_str()) == size.megapixels) sizes.push_back(size);
  }
  if (sizes.empty()) sizes.assign(std::begin(kSizes), std::end(kSizes));
  if (kinds.empty()) kinds.assign(std::begin(kKinds), std::end(kKinds));
  if (!Run(std::string("mkdir -p ") + kFolder + "/policy")) return 1;

  std::printf("On %d processors of %ld; each step of ours timed from its call to an idle, repainted window\n", processors,
              sysconf(_SC_NPROCESSORS_ONLN));
  bool failed = false;
  for (const TSize& size : sizes)
    for (const std::string& kind : kinds) {
      if (!EnsurePictures(size, kind)) return 1;
      double alone[3];
      for (int slot = 0; slot < 3; ++slot) alone[slot] = DecodeAloneSeconds(PicturePath(size, kind, kSlots[slot]), size);
      std::printf("\n%d MP %s (%d x %d; files of %.1f, %.1f and %.1f MB; libjpeg-turbo decodes them alone in %.2f, %.2f "
                  "and %.2f s)\n",
                  size.megapixels, kind.c_str(), size.width, size.height, FileMb(PicturePath(size, kind, "base")),
                  FileMb(PicturePath(size, kind, "overlay")), FileMb(PicturePath(size, kind, "mask")), alone[0], alone[1],
                  alone[2]);
      std::fflush(stdout);
      for (int n : threads) {
        std::map<std::string, std::vector<TSideRun>> runs;
        // Our loads' peer: libjpeg-turbo's decodes of the three files into fresh pictures, in the
        // same rounds, so that they meet the machine as our loads meet it.
        std::vector<std::string> rounded = sides;
        if (std::find(sides.begin(), sides.end(), "own") != sides.end()) rounded.push_back("decode");
        // Each round starts with the next side: whichever side runs first in a round meets the
        // machine as the side before it left it, and that falls on every side alike.
        for (int round = 0; round < rounds; ++round)
          for (std::size_t turn = 0; turn < rounded.size(); ++turn) {
            const std::string& side = rounded[(turn + round) % rounded.size()];
            // Memory a process has just given back comes to the next one far cheaper than memory
            // the system has had longer (on a virtual machine it goes back to the host within a
            // few seconds): each side starts after that, so none takes its predecessor's pages.
            sleep(kSettleSeconds);
            const TSideRun run = RunSide(side, size, kind, n);
            if (run.seconds > 0)
              runs[side].push_back(run);
            else
              failed = true;
          }
        std::map<std::string, TSideRun> median;
        for (const auto& [side, list] : runs) median[side] = MedianRun(list);
        if (rounds > 1)
          std::printf("  %d threads, medians of %d rounds (load average %s):\n", n, rounds, bench::LoadAverage().c_str());
        else
          std::printf("  %d threads, one round (load average %s):\n", n, bench::LoadAverage().c_str());
        PrintRuns(median, sides, size, alone);
      }
    }
  return failed ? 1 : 0;
}
