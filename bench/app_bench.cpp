// The compositor's merge pipeline for a 4000 x 3000 base and overlay in each blend mode: the
// merge through the layer, the flatten and the hand-over to the result view, as a change of
// the blend mode runs them on the real main form; next to the bitmap engine blending the
// same pixels directly (the overlay drawn over the base with the mode's combiner); and a step
// of an opacity drag; on a form without a mask, or (--masked) with a mask of the picture's size
// loaded. One form per run of the program: two forms in one process would take turns on the
// process's caches (the reduction of an overlay for its thumbnail), which one form never does.
// All rows take turns (bench/interleaved_runs.h): each is the median of kRounds rounds, with
// the processor time of the main thread (what holds up the user's next frame; goal: 16 ms) and
// of the process beside the wall clock. The closing table gives the pipeline's time as a
// multiple of the bare blend's.
//
// --memory [png] prints instead the process's resident memory and the cost of each of the three loads
// (and of the base loaded again) beside the reference reader's first load of the base's file in
// the same process, with the size of every picture the form holds then and how much of it is
// resident; then the same as the overlay is tiled and stretched again, twice. With "png" the
// three pictures are smooth ramps read from PNG files.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/app_bench.exe [--masked|--memory [png]] [ROW-NAME-PART]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "app/main_form.h"
#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/blend_modes.h"
#include "bitmap/controls/layers.h"
#include "formats/file_format_list.h"
#include "imaging/view/image_view.h"
#include "skin/controls/register_controls.h"
#include "vcl/controls/application.h"

using namespace bitmap;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr double kPixels = double(kWidth) * kHeight;
constexpr int kRounds = 7;

void FillNoise(TBitmap32& picture, uint32_t seed) {
  picture.SetSize(kWidth, kHeight);
  uint32_t state = seed;
  for (int64_t i = 0; i < int64_t(kWidth) * kHeight; ++i) picture.Bits()[i] = bench::Noise(state) | 0xFF000000u;
}

// Smooth colour ramps with a little noise: a photograph's share of detail, which a PNG file
// holds in about a third of the pixels' bytes (noise alone would not compress at all).
void FillRamps(TBitmap32& picture, uint32_t seed) {
  picture.SetSize(kWidth, kHeight);
  uint32_t state = seed;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t noise = bench::Noise(state);
      const uint32_t r = (x + y) * 255 / (kWidth + kHeight) + (noise >> 16 & 15), g = y * 255 / kHeight + (noise >> 8 & 15),
                     b = x * 255 / kWidth + (noise & 15);
      *picture.PixelPtr(x, y) = 0xFF000000u | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
    }
}

// A 24-bit BMP of the picture, written where the program can read it.
std::string WriteBmp(const TBitmap32& picture, const std::string& unixPath) {
  const int32_t stride = kWidth * 3;
  std::ofstream out(unixPath, std::ios::binary);
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) { std::memcpy(header + at, &v, 4); };
  put32(2, 54 + stride * kHeight);
  put32(10, 54);
  put32(14, 40);
  put32(18, kWidth);
  put32(22, kHeight);
  header[26] = 1;
  header[28] = 24;
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  std::string row(stride, '\0');
  for (int y = kHeight - 1; y >= 0; --y) {
    for (int x = 0; x < kWidth; ++x) std::memcpy(&row[x * 3], picture.PixelPtr(x, y), 3);
    out.write(row.data(), stride);
  }
  return "Z:" + unixPath;
}

// A 24-bit PNG of the picture (the fastest compression: a bench's files need not be small).
std::string WritePng(const TBitmap32& picture, const std::string& unixPath) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
  std::vector<uint8_t*> rows;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = pixels.data() + size_t(y) * kWidth * 3;
    for (int x = 0; x < kWidth; ++x) std::memcpy(row + x * 3, picture.PixelPtr(x, y), 3);
    rows.push_back(row);
  }
  peers::Bytes file;
  if (!peers::WritePNG({kWidth, kHeight, rows.data()}, 1, 1, file)) std::abort();
  std::ofstream(unixPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return "Z:" + unixPath;
}

// A form with the base and the overlay loaded, and the mask too when one is given.
app::TForm1* MakeForm(const TBitmap32& base, const TBitmap32& overlay, const TBitmap32* mask) {
  app::TForm1* form = vcl::NewForm<app::TForm1>(nullptr);
  form->Show();
  const std::string folder = "/tmp/mergeon-app-bench-" + std::to_string(getpid());
  std::string command = "mkdir -p " + folder;
  if (std::system(command.c_str()) != 0) std::abort();
  form->LoadBase(WriteBmp(base, folder + "/base.bmp"));
  form->LoadOverlay(WriteBmp(overlay, folder + "/overlay.bmp"));
  if (mask) form->LoadMask(WriteBmp(*mask, folder + "/mask.bmp"));
  command = "rm -rf " + folder;
  (void)std::system(command.c_str());
  return form;
}

struct Fixture {
  TBitmap32 base, overlay, mask;
  app::TForm1* form = nullptr;
  int opacityStep = 0;

  explicit Fixture(bool masked) {
    FillNoise(base, 1);
    FillNoise(overlay, 2);
    if (masked) FillNoise(mask, 3);
    formats::RegisterPictureFormats();
    skin::RegisterSkinnedControls();
    form = MakeForm(base, overlay, masked ? &mask : nullptr);
  }
  ~Fixture() { delete form; }
};

// A change of the blend mode: the merge, the flatten and the show.
void BlendChange(app::TForm1* form, int mode) {
  form->BlendComboBox->SetItemIndex(mode);
  form->BlendComboBoxChange(form->BlendComboBox);
}

// A step of an opacity drag in the mode given: the bar moves by a few positions and the form
// follows (the overlay's views repainted, the merge, the flatten and the show). The mode is set
// outside the timing by the caller's untimed blend change.
void OpacityStep(app::TForm1* form, int& step) {
  form->OpacityBar->SetPosition(250 - (step++ % 40) * 5);
  form->OpacityBarChange(form->OpacityBar);
}

// The same pixels blended by the engine: the overlay over a copy of the base, in the mode given.
struct BareBlend {
  TBitmap32 target, layer;
  BareBlend(TBitmap32& base, TBitmap32& overlay) {
    target.Assign(&base);
    layer.Assign(&overlay);
    layer.SetDrawMode(dmCustom);
  }
  void Run(int mode) {
    layer.OnPixelCombine = BlendModeCombineEvent(mode);
    layer.DrawToRect(&target, target.BoundsRect());
  }
};

std::string Name(const char* what, int mode) { return std::string(what) + "/" + BlendModeName(mode); }

}  // namespace

// The resident memory of the process, in MB.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

double Mb(const TBitmap32* b) { return b ? double(b->Width()) * b->Height() * 4 / (1 << 20) : 0; }

// How much of a block of memory is resident, in MB: a bitmap whose pixels were never touched
// holds its size in address space only.
double ResidentMbOf(const void* start, size_t bytes) {
  if (!start || bytes == 0) return 0;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(start) / page * page;
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + bytes;
  std::vector<unsigned char> pages((end - first + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), end - first, pages.data()) != 0) return -1;
  size_t resident = 0;
  for (unsigned char p : pages) resident += p & 1;
  return double(resident) * double(page) / (1 << 20);
}

// Read access: a bitmap that shares its pixels with a copy keeps sharing them (bitmaps that
// share are listed each with the whole of their pixels).
double ResidentMb(const TBitmap32* b) {
  return b ? ResidentMbOf(b->ReadBits(), size_t(b->Width()) * size_t(b->Height()) * 4) : 0;
}

// What each of the form's pictures holds: the bitmaps of the image controls and their paint
// buffers, the merge layer's copy, and the view's platform bitmap; each by its size and by the
// part of it that is resident.
void PrintFormPictures(app::TForm1* form) {
  const std::pair<const char*, bitmap::TCustomImage32*> images[] = {
      {"BaseImg", form->BaseImg},         {"OverlayImg", form->OverlayImg}, {"MaskImg", form->MaskImg},
      {"TileImg", form->TileImg},         {"TileImgBuffer", form->TileImgBuffer}, {"MergeImg", form->MergeImg},
      {"FlattenImg", form->FlattenImg}};
  double total = 0, resident = 0;
  auto row = [&](const char* name, const char* what, double mb, double residentMb) {
    std::printf("  %-14s %-13s %7.1f MB (%7.1f MB resident)\n", name, what, mb, residentMb);
    total += mb;
    resident += residentMb;
  };
  for (const auto& [name, image] : images) {
    row(name, "bitmap", Mb(image->Bitmap()), ResidentMb(image->Bitmap()));
    row(name, "paint buffer", Mb(image->Buffer()), ResidentMb(image->Buffer()));
  }
  bitmap::TLayerCollection* layers = form->MergeImg->Layers();
  for (int i = 0; i < layers->Count(); ++i)
    if (auto* layer = dynamic_cast<bitmap::TBitmapLayer*>(layers->Items(i)))
      row("merge layer", "bitmap", Mb(layer->Bitmap()), ResidentMb(layer->Bitmap()));
  if (vcl::TBitmap* shown = form->ImageView1->GetTBitmap()) {
    const size_t bytes = size_t(shown->Width()) * size_t(shown->Height()) * 4;
    const void* bits = shown->Height() > 0 ? shown->ScanLine(shown->Height() - 1) : nullptr;
    row("ImageView1", "bitmap", double(bytes) / (1 << 20), ResidentMbOf(bits, bytes));
  }
  std::printf("  pictures named above: %.1f MB (%.1f MB resident)\n", total, resident);
}

int MemoryReport(bool png) {
  TBitmap32 base, overlay, mask;
  for (auto [picture, seed] : {std::pair{&base, 1u}, {&overlay, 2u}, {&mask, 3u}})
    if (png)
      FillRamps(*picture, seed);
    else
      FillNoise(*picture, seed);
  formats::RegisterPictureFormats();
  skin::RegisterSkinnedControls();
  app::TForm1* form = vcl::NewForm<app::TForm1>(nullptr);
  form->Show();
  const std::string folder = "/tmp/mergeon-app-bench-" + std::to_string(getpid());
  std::string command = "mkdir -p " + folder;
  if (std::system(command.c_str()) != 0) return 1;
  auto write = [&](const TBitmap32& picture, const char* name) {
    return png ? WritePng(picture, folder + "/" + name + ".png") : WriteBmp(picture, folder + "/" + name + ".bmp");
  };
  const std::string baseFile = write(base, "base"), overlayFile = write(overlay, "overlay"), maskFile = write(mask, "mask");
  // The reference reader reads the BMP file.
  if (png) (void)WriteBmp(base, folder + "/base.bmp");
  // The bench's own three pictures are not the program's: they go before the measuring starts.
  base.SetSize(0, 0);
  overlay.SetSize(0, 0);
  mask.SetSize(0, 0);
  std::printf("%d x %d pictures, %s files; resident memory of the process:\n", kWidth, kHeight, png ? "PNG" : "BMP");
  std::printf("form shown: %.0f MB\n", ResidentMb());
  // Each load's first use in this process, with what it cost.
  auto load = [&](const char* what, const std::function<void()>& run) {
    const bench::TRunTimes t = bench::TimeOnce(run);
    std::printf("%s: %.0f MB (%.0f ms wall, %.0f ms main thread, %.0f ms process, %.0f page faults)\n", what,
                ResidentMb(), t.wallMs, t.threadCpuMs, t.processCpuMs, t.pageFaults);
  };
  // The reference reader in the same process state, first: the file's bytes read and its rows
  // copied into a new 24-bit picture, as the program's first load reads the same file.
  load("reference reader's first load of the base (file read, rows copied)", [&] {
    std::ifstream in(folder + "/base.bmp", std::ios::binary | std::ios::ate);
    peers::Bytes file(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    std::vector<uint8_t*> rows;
    for (int y = 0; y < kHeight; ++y) rows.push_back(pixels.data() + size_t(y) * kWidth * 3);
    if (!peers::ReadBMP(file, {kWidth, kHeight, rows.data()})) std::fprintf(stderr, "the reference read failed\n");
  });
  load("base loaded", [&] { form->LoadBase(baseFile); });
  load("overlay loaded", [&] { form->LoadOverlay(overlayFile); });
  load("mask loaded", [&] { form->LoadMask(maskFile); });
  load("base loaded again", [&] { form->LoadBase(baseFile); });
  PrintFormPictures(form);
  // The overlay tiled is laid out in the merge layer's copy: tiling and untiling hold nothing more.
  load("overlay tiled", [&] { form->OverlayImageMode->SetItemIndex(1); });
  PrintFormPictures(form);
  load("overlay stretched again", [&] { form->OverlayImageMode->SetItemIndex(0); });
  load("overlay tiled again", [&] { form->OverlayImageMode->SetItemIndex(1); });
  load("overlay stretched again", [&] { form->OverlayImageMode->SetItemIndex(0); });
  command = "rm -rf " + folder;
  (void)std::system(command.c_str());
  delete form;
  return 0;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--memory") return MemoryReport(argc > 2 && std::string(argv[2]) == "png");
  const bool masked = argc > 1 && std::string(argv[1]) == "--masked";
  Fixture f(masked);
  bench::TInterleavedRuns runs;
  if (argc > 1 + int(masked)) runs.SetFilter(argv[1 + int(masked)]);
  BareBlend blend(f.base, f.overlay);
  for (int mode = 0; mode < BlendModeCount; ++mode) {
    runs.Add(Name("Pipeline", mode), [&f, mode] { BlendChange(f.form, mode); });
    runs.Add(Name("BareBlend", mode), [&blend, mode] { blend.Run(mode); });
    // The mode comes first, untimed, as it would before the drag: the step row changes only
    // the opacity.
    runs.Add(Name("OpacityStep", mode), [&f, mode] {
      if (f.form->BlendComboBox->ItemIndex() != mode) BlendChange(f.form, mode);
      OpacityStep(f.form, f.opacityStep);
    });
  }
  runs.Run(kRounds);
  runs.Print();

  std::printf("\nA %d x %d merge%s, medians of %d interleaved rounds (ms; thread: the main thread's processor time).\n"
              "x: the pipeline's wall time over the bare blend's (goal: within 2). Goal of a blend change and of an\n"
              "opacity step: 16 ms of the main thread.\n",
              kWidth, kHeight, masked ? " under a mask" : "", kRounds);
  std::printf("%-13s | %8s %8s %5s | %8s %8s | %8s %8s\n", "mode", "pipeline", "blend", "x", "change", "step", "change",
              "step");
  std::printf("%-13s | %8s %8s %5s | %17s | %17s\n", "", "wall", "wall", "", "thread", "wall");
  for (int mode = 0; mode < BlendModeCount; ++mode) {
    const bench::TRunTimes pipeline = runs.Medians(Name("Pipeline", mode));
    const bench::TRunTimes bare = runs.Medians(Name("BareBlend", mode));
    const bench::TRunTimes step = runs.Medians(Name("OpacityStep", mode));
    if (pipeline.wallMs == 0 && bare.wallMs == 0 && step.wallMs == 0) continue;  // filtered out
    char ratio[16] = "-";
    if (pipeline.wallMs > 0 && bare.wallMs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", pipeline.wallMs / bare.wallMs);
    std::printf("%-13s | %8.1f %8.1f %5s | %8.1f %8.1f | %8.1f %8.1f\n", BlendModeName(mode).c_str(), pipeline.wallMs,
                bare.wallMs, ratio, pipeline.threadCpuMs, step.threadCpuMs, pipeline.wallMs, step.wallMs);
  }
  return 0;
}
