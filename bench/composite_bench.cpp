// The whole composite of large pictures: the three loads (base, overlay, grey mask), the merge
// the loads end with, and the result saved as a JPEG file at quality 70, on the program's real
// main form, beside ImageMagick (`convert base overlay mask -composite`) and libvips
// (`ifthenelse` with blending, read and written in one sequential pass) making the same picture
// from the same files, at 2 threads and at all the processors. Every side runs in a process of
// its own, in turns, so that each peak of resident memory is that side's alone and a busy spell
// of the machine falls on all sides alike.
//
// Pictures: 48 MP (8000 x 6000) and 100 MP (10000 x 10000); smooth ramps made by netpbm and
// cjpeg at quality 90 (files of about a megabyte), and detailed pictures (ramps under noise in
// every channel) whose files are as large as photographs' of the size. They are kept in
// /tmp/mergeon-composite-bench and made again only when missing.
//
// Printed per size and kind: each side's median time and peak, the peak in bytes a pixel, our
// time as a multiple of each peer's, each of our loads and the save, and what our process holds
// at the end of each step and its peak by then, in pictures of 4 bytes a pixel: where the memory
// goes. Each load is set beside libjpeg-turbo doing the same work, in a process of its own in the
// same rounds: the same file read and decoded into a whole 32-bit picture in fresh memory, the
// three pictures held as the slots hold theirs (and beside its decode alone, into rows already
// written, the floor no load reaches). Goals: our time at most 0.5 of ImageMagick's and 3 times
// libvips', a peak of at most 18 bytes a pixel, each load at most 1.3 times the decode.
//
// A full run (both sizes and kinds, 3 rounds) takes about 25 minutes on a busy 8-core machine,
// ImageMagick most of it; a part of it fewer:
//   WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/composite_bench.exe
//       [48] [100] [ramps] [detailed] [--threads N[,N...]] [--rounds N] [--sides own,magick,vips]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/main_form.h"
#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "bench/own_program.h"
#include "bench/vips_peer.h"
#include "formats/file_format_list.h"
#include "imaging/io/image_io.h"
#include "skin/controls/register_controls.h"
#include "vcl/controls/application.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/sysutils.h"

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
// failed.
struct TSideRun {
  double seconds = 0, peakMb = 0;
  double steps[4] = {};      // base, overlay and mask loads, the save
  double stepPeaks[4] = {};  // the peak resident memory at each step's end, MB
  double stepHeld[4] = {};   // the resident memory at each step's end, MB
};

// Our side: the form as the program makes it, its three loads and its save as the Save button
// saves (the file dialog left out). Prints the times and the peak into `resultFile`.
int OwnChild(const std::string& dir, const std::string& kind, const std::string& size, int threads,
             const std::string& resultFile) {
  formats::RegisterPictureFormats();
  skin::RegisterSkinnedControls();
  vcl::SetParallelRowThreadLimit(threads);
  app::TForm1* form = vcl::NewForm<app::TForm1>(nullptr);
  form->Show();
  const std::string prefix = "Z:" + dir + "/" + kind + "-" + size + "-";
  double steps[4] = {}, peaks[4] = {}, held[4] = {};
  const double start = bench::ClockMs(CLOCK_MONOTONIC);
  double at = start;
  auto step = [&](int index) {
    const double now = bench::ClockMs(CLOCK_MONOTONIC);
    steps[index] = (now - at) / 1e3;
    peaks[index] = StatusMb("VmHWM:");
    held[index] = StatusMb("VmRSS:");
    at = bench::ClockMs(CLOCK_MONOTONIC);
  };
  try {
    form->LoadBase(prefix + "base.jpg");
    step(0);
    form->LoadOverlay(prefix + "overlay.jpg");
    step(1);
    form->LoadMask(prefix + "mask.jpg");
    step(2);
    imaging::TImageIO* io = form->ImageView1->GetIO();
    io->Params().JPEGQuality = kSaveQuality;
    io->SaveToFile(vcl::AnsiToUtf16("Z:" + dir + "/own-result.jpg"));
    step(3);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "our composite failed: %s\n", error.what());
    return 1;
  }
  std::ofstream out(resultFile);
  out << (at - start) / 1e3 << ' ' << StatusMb("VmHWM:") << ' ' << steps[0] << ' ' << steps[1] << ' '
                            << steps[2] << ' ' << steps[3];
  for (int s = 0; s < 4; ++s) out << ' ' << peaks[s] << ' ' << held[s];
  out << '\n';
  delete form;
  return 0;
}

int VipsChild(const std::string& dir, const std::string& kind, const std::string& size, int threads,
              const std::string& resultFile) {
  if (!bench::vips::Start("composite_bench")) return 1;
  bench::vips::SetThreads(threads);
  const std::string prefix = dir + "/" + kind + "-" + size + "-";
  const double start = bench::ClockMs(CLOCK_MONOTONIC);
  if (!bench::vips::BlendThroughMask((prefix + "base.jpg").c_str(), (prefix + "overlay.jpg").c_str(),
                                     (prefix + "mask.jpg").c_str(), (dir + "/vips-result.jpg").c_str(), kSaveQuality))
    return 1;
  std::ofstream(resultFile) << (bench::ClockMs(CLOCK_MONOTONIC) - start) / 1e3 << ' ' << StatusMb("VmHWM:") << '\n';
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

// libjpeg-turbo doing what our loads do, in a process of its own as ours: each of the three
// files read and decoded into a whole picture of 4 bytes a pixel (blue, green, red, 255; a grey
// file's colours equal), the 32-bit picture a slot holds, in fresh memory from the system; the
// pictures are held to the end, as the slots hold theirs, the files' bytes given back after each
// decode, as a load gives them back. Prints the three times.
int DecodeChild(const std::string& dir, const std::string& kind, const std::string& size, int,
                const std::string& resultFile) {
  const size_t by = size.find('x');
  const int width = std::atoi(size.c_str()), height = std::atoi(size.c_str() + by + 1);
  const size_t bytes = size_t(width) * size_t(height) * 4;
  std::ofstream out(resultFile);
  for (const char* slot : kSlots) {
    const std::string path = dir + "/" + kind + "-" + size + "-" + slot + ".jpg";
    bool decoded = false;
    const double seconds = bench::TimeOnce([&] {
                             std::ifstream in(path, std::ios::binary | std::ios::ate);
                             const size_t size = size_t(std::max<std::streamoff>(in.tellg(), 0));
                             auto* file = static_cast<uint8_t*>(FreshMemory(size));
                             auto* pixels = static_cast<uint8_t*>(FreshMemory(bytes));
                             if (file && pixels && in.seekg(0) &&
                                 in.read(reinterpret_cast<char*>(file), std::streamsize(size))) {
                               const std::vector<uint8_t*> rows = PictureRows(pixels, width, height);
                               decoded = peers::ReadJPEGWide(file, size, {width, height, rows.data()});
                             }
                             // The file's memory is given back, the picture's held.
                             if (file) munmap(file, size);
                           }).wallMs /
                           1e3;
    if (!decoded) {
      std::fprintf(stderr, "libjpeg-turbo could not decode %s into fresh memory\n", path.c_str());
      return 1;
    }
    out << seconds << ' ';
  }
  out << StatusMb("VmHWM:") << '\n';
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
    if (!Run("MAGICK_CONFIGURE_PATH=" + policy + " MAGICK_THREAD_LIMIT=" + std::to_string(threads) +
             " /usr/bin/time -f '%e %M' -o " + resultFile + " convert" + files + " -composite -quality " +
             std::to_string(kSaveQuality) + " " + kFolder + "/magick-result.jpg"))
      return {};
    std::ifstream result(resultFile);
    double kb = 0;
    result >> run.seconds >> kb;
    run.peakMb = kb / 1024;
    std::remove(resultFile.c_str());
    return run;
  }
  const char* program = side == "own" ? kOwnSwitch : side == "decode" ? kDecodeSwitch : kVipsSwitch;
  if (!Run("'" + bench::ProgramForShell() + "' " + program + args)) return {};
  std::ifstream result(resultFile);
  if (side == "decode") {
    result >> run.steps[0] >> run.steps[1] >> run.steps[2] >> run.peakMb;
    run.seconds = run.steps[0] + run.steps[1] + run.steps[2];
  } else {
    result >> run.seconds >> run.peakMb;
  }
  if (side == "own") {
    result >> run.steps[0] >> run.steps[1] >> run.steps[2] >> run.steps[3];
    for (int s = 0; s < 4; ++s) result >> run.stepPeaks[s] >> run.stepHeld[s];
  }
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7) {
    const std::string child = argv[1];
    auto* run = child == kOwnSwitch ? OwnChild : child == kVipsSwitch ? VipsChild : child == kDecodeSwitch ? DecodeChild : nullptr;
    if (run) return run(argv[2], argv[3], argv[4], std::atoi(argv[5]), argv[6]);
  }

  std::vector<TSize> sizes;
  std::vector<std::string> kinds, sides{"own", "magick", "vips"};
  const int processors = int(sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<int> threads{2, processors};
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

  bool failed = false;
  for (const TSize& size : sizes)
    for (const std::string& kind : kinds) {
      if (!EnsurePictures(size, kind)) return 1;
      const double pixels = double(size.width) * size.height;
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
        for (int round = 0; round < rounds; ++round)
          for (const std::string& side : rounded) {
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
        for (const auto& [side, list] : runs) {
          TSideRun& m = median[side];
          auto of = [&](auto field) {
            std::vector<double> values;
            for (const TSideRun& run : list) values.push_back(field(run));
            return bench::Median(values);
          };
          m.seconds = of([](const TSideRun& r) { return r.seconds; });
          m.peakMb = of([](const TSideRun& r) { return r.peakMb; });
          for (int s = 0; s < 4; ++s) {
            m.steps[s] = of([s](const TSideRun& r) { return r.steps[s]; });
            m.stepPeaks[s] = of([s](const TSideRun& r) { return r.stepPeaks[s]; });
            m.stepHeld[s] = of([s](const TSideRun& r) { return r.stepHeld[s]; });
          }
        }
        if (rounds > 1)
          std::printf("  %d threads, medians of %d rounds:\n", n, rounds);
        else
          std::printf("  %d threads, one round:\n", n);
        for (const std::string& side : sides) {
          if (!median.count(side)) {
            std::printf("    %-12s failed\n", SideName(side));
            continue;
          }
          const TSideRun& m = median[side];
          std::printf("    %-12s %7.2f s  peak %6.0f MB = %5.1f bytes a pixel\n", SideName(side), m.seconds, m.peakMb,
                      m.peakMb * (1 << 20) / pixels);
        }
        if (!median.count("own")) continue;
        const TSideRun& own = median["own"];
        const TSideRun decode = median.count("decode") ? median["decode"] : TSideRun{};
        std::printf("    libjpeg-turbo reads and decodes them into fresh pictures in %.2f, %.2f and %.2f s\n",
                    decode.steps[0], decode.steps[1], decode.steps[2]);
        auto ratio = [&](const char* peer, const char* goal) {
          if (median.count(peer) && median[peer].seconds > 0)
            std::printf("    time / %s: %.2f (goal: %s)\n", Of(peer).c_str(), own.seconds / median[peer].seconds, goal);
        };
        ratio("magick", "at most 0.5");
        ratio("vips", "at most 3");
        std::printf("    peak: %.1f bytes a pixel (goal: at most 18)\n", own.peakMb * (1 << 20) / pixels);
        // Memory in pictures of 4 bytes a pixel: what each step holds and its peak.
        const double pictureMb = pixels * 4 / (1 << 20);
        for (int slot = 0; slot < 3; ++slot)
          std::printf("    load %-7s %6.2f s = %5.2f x the decode (goal: at most 1.3), %5.2f x the decode alone; holds %.1f "
                      "pictures, peak %.1f\n",
                      kSlots[slot], own.steps[slot], decode.steps[slot] > 0 ? own.steps[slot] / decode.steps[slot] : 0.0,
                      alone[slot] > 0 ? own.steps[slot] / alone[slot] : 0.0, own.stepHeld[slot] / pictureMb,
                      own.stepPeaks[slot] / pictureMb);
        std::printf("    save         %6.2f s; holds %.1f pictures, peak %.1f\n", own.steps[3], own.stepHeld[3] / pictureMb,
                    own.stepPeaks[3] / pictureMb);
        std::fflush(stdout);
      }
    }
  return failed ? 1 : 0;
}
