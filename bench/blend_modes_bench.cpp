// Blending speed of the 27 blend modes: a 2048 x 2048 overlay with per-pixel alpha drawn over
// a 2048 x 2048 base through TBitmap32::DrawToRect (same size, dmCustom with the mode's
// combiner) at master alpha 255 and 128, on one thread and on all, next to two peers doing
// the nearest operation they have: pixman's operator (one thread; a solid mask for the
// master alpha) and libvips's composite (master 255 only, as it has no master alpha; on the
// same number of threads as ours), and a plain memcpy of the base as the memory-bandwidth
// yardstick, with the same traffic as a blend (two pixels read, one written) done with no
// arithmetic as its ceiling. Each instruction-set build of the row kernels also runs straight
// over the rows on one thread (Kernel/<mode>/<build>), so the builds compare side by side, and
// the hue, saturation and lightness kernels once more under a mask that hides the left half of
// the overlay (.../dark half).
// An application's own combiner (App/...) is drawn the same way: a multiply written plainly in
// the application, handed to the bitmap's OnPixelCombine as a method of its object, which the
// engine cannot recognise and calls for every pixel; beside it the built-in Multiply and the
// peers' multiply, so that a change in how the event is called shows as a change of this row.
// The same method of an object with no life flag (AppUnwatched/...) runs beside it: the drawing
// asks the watched object's flag after every call, and the two rows show what that costs.
// All rows take turns (bench/interleaved_runs.h), each the median of kRounds rounds, with the
// processor time beside the wall clock. The table rates one-thread rows by the process's
// processor time (on a loaded machine the wall clock counts the time other programs held the
// processor) and rows on several threads by the wall clock. On a machine that gives this
// process one processor there are no rows on several threads.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/bitmap_blend_bench.exe [ROW-NAME-PART]
#include <emmintrin.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "bench/vips_peer.h"
#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/blend_modes.h"
#include "bitmap/engine/blend_rows.h"
#include "bitmap/engine/parallel_rows.h"
#include "vcl/runtime/life_flag.h"

using namespace bitmap;

namespace {

constexpr int kSize = 2048;
constexpr double kPixels = double(kSize) * kSize;
constexpr int kBlendRounds = 5;
constexpr uint32_t kMasters[] = {255, 128};

// pixman's nearest operator for each mode, where it has one.
std::optional<pixman_op_t> PixmanOp(int mode) {
  switch (mode) {
    case 0: return PIXMAN_OP_OVER;
    case 1: return PIXMAN_OP_MULTIPLY;
    case 2: return PIXMAN_OP_SCREEN;
    case 3: return PIXMAN_OP_OVERLAY;
    case 5: return PIXMAN_OP_SOFT_LIGHT;
    case 7: return PIXMAN_OP_HARD_LIGHT;
    case 8: return PIXMAN_OP_COLOR_DODGE;
    case 9: return PIXMAN_OP_COLOR_BURN;
    case 10: return PIXMAN_OP_LIGHTEN;
    case 11: return PIXMAN_OP_DARKEN;
    case 12: return PIXMAN_OP_ADD;
    case 15: return PIXMAN_OP_DIFFERENCE;
    case 16: return PIXMAN_OP_EXCLUSION;
    case 24: return PIXMAN_OP_HSL_HUE;
    case 25: return PIXMAN_OP_HSL_SATURATION;
    case 26: return PIXMAN_OP_HSL_LUMINOSITY;
    default: return std::nullopt;
  }
}

// libvips's composite mode for each mode, where it has one.
std::optional<bench::vips::Blend> VipsBlend(int mode) {
  using bench::vips::Blend;
  switch (mode) {
    case 0: return Blend::Over;
    case 1: return Blend::Multiply;
    case 2: return Blend::Screen;
    case 3: return Blend::Overlay;
    case 5: return Blend::SoftLight;
    case 7: return Blend::HardLight;
    case 8: return Blend::ColourDodge;
    case 9: return Blend::ColourBurn;
    case 10: return Blend::Lighten;
    case 11: return Blend::Darken;
    case 12: return Blend::Add;
    case 15: return Blend::Difference;
    case 16: return Blend::Exclusion;
    default: return std::nullopt;
  }
}

// Deterministic pixels: smooth colour ramps with noise, the overlay's alpha varying per pixel.
struct Images {
  TBitmap32 base, overlay;
  // The overlay under a mask that hides its left half: alpha 0 there.
  TBitmap32 darkHalfOverlay;
  std::vector<uint32_t> pixmanBase, pixmanOverlay, copyTarget;
  pixman_image_t* pBase = nullptr;
  pixman_image_t* pOverlay = nullptr;

  Images() {
    base.SetSize(kSize, kSize);
    overlay.SetSize(kSize, kSize);
    uint32_t state = 0x9E3779B9u;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const uint32_t n = bench::Noise(state);
        *base.PixelPtr(x, y) = MakeColor32(uint8_t(x / 8 + (n & 15)), uint8_t(y / 8),
                                           uint8_t((x + y) / 16 + (n >> 28)), 255);
        *overlay.PixelPtr(x, y) = MakeColor32(uint8_t(255 - y / 8), uint8_t(n >> 8),
                                              uint8_t(x / 8), uint8_t(n >> 24));
      }
    darkHalfOverlay.SetSize(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        *darkHalfOverlay.PixelPtr(x, y) = x < kSize / 2 ? *overlay.PixelPtr(x, y) & 0xFFFFFFu : *overlay.PixelPtr(x, y);
    // pixman works on premultiplied pixels: converted once, outside the timing.
    pixmanBase.assign(base.Bits(), base.Bits() + kSize * kSize);
    pixmanOverlay.resize(size_t(kSize) * kSize);
    for (size_t i = 0; i < pixmanOverlay.size(); ++i) {
      const uint32_t c = overlay.Bits()[i], a = c >> 24;
      auto premultiply = [a](uint32_t v) { return (v * a + 127) / 255; };
      pixmanOverlay[i] = a << 24 | premultiply((c >> 16) & 0xFF) << 16 |
                         premultiply((c >> 8) & 0xFF) << 8 | premultiply(c & 0xFF);
    }
    copyTarget.resize(size_t(kSize) * kSize);
    pBase = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, pixmanBase.data(), kSize * 4);
    pOverlay = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSize, kSize, pixmanOverlay.data(), kSize * 4);
  }
  ~Images() {
    pixman_image_unref(pBase);
    pixman_image_unref(pOverlay);
  }
};

Images& TheImages() {
  static Images images;
  return images;
}

void OursRun(int mode, uint32_t master, int threads) {
  Images& im = TheImages();
  SetParallelRowThreadLimit(threads);
  im.overlay.SetDrawMode(dmCustom);
  im.overlay.OnPixelCombine = BlendModeCombineEvent(mode);
  im.overlay.SetMasterAlpha(master);
  im.overlay.DrawToRect(&im.base, im.base.BoundsRect());
  SetParallelRowThreadLimit(0);
}

// An application's own combiner: a multiply of the two colours, mixed over the base by the
// overlay's alpha times the master alpha, written as an application would, pixel by pixel.
void AppMultiply(TColor32 f, TColor32& b, TColor32 master) {
  const uint32_t alpha = ((f >> 24) * master + 127) / 255;
  TColor32 mixed = b & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t fc = f >> shift & 0xFF, bc = b >> shift & 0xFF;
    const uint32_t product = (fc * bc + 127) / 255;
    mixed |= ((product * alpha + bc * (255 - alpha) + 127) / 255) << shift;
  }
  b = mixed;
}

// The combiner as a method of an object with a life flag, as a form whose method it is has, so
// the drawing asks it after every call as it would the form's.
class TAppMultiply {
 public:
  std::shared_ptr<const bool> AliveFlag() { return life_.Get(); }
  void Combine(TColor32 f, TColor32& b, TColor32 master) { AppMultiply(f, b, master); }

 private:
  vcl::TLifeFlag life_;
};

// The same method of an object with no life flag: the drawing has nothing of it to ask, so the
// two rows side by side show what asking costs.
class TAppMultiplyUnwatched {
 public:
  void Combine(TColor32 f, TColor32& b, TColor32 master) { AppMultiply(f, b, master); }
};

template <class TCombiner>
void AppRun(uint32_t master, int threads) {
  static TCombiner combiner;
  Images& im = TheImages();
  SetParallelRowThreadLimit(threads);
  im.overlay.SetDrawMode(dmCustom);
  im.overlay.OnPixelCombine = TPixelCombineEvent::Of<&TCombiner::Combine>(&combiner);
  im.overlay.SetMasterAlpha(master);
  im.overlay.DrawToRect(&im.base, im.base.BoundsRect());
  SetParallelRowThreadLimit(0);
}

// One build's row kernel straight over the rows, one thread: the builds side by side.
void KernelRun(int mode, TKernelSet set, bool darkHalf = false) {
  Images& im = TheImages();
  const TBlendRowKernel kernel = BlendModeRowKernel(mode, set);
  TBitmap32& overlay = darkHalf ? im.darkHalfOverlay : im.overlay;
  for (int y = 0; y < kSize; ++y) kernel(overlay.PixelPtr(0, y), im.base.PixelPtr(0, y), kSize, 255);
}

// libvips reads the straight (not premultiplied) pixels, as ours, and writes a new image.
void VipsRun(bench::vips::Blend blend, int threads) {
  Images& im = TheImages();
  bench::vips::SetThreads(threads);
  const auto* base = reinterpret_cast<const uint8_t*>(im.base.Bits());
  const auto* overlay = reinterpret_cast<const uint8_t*>(im.overlay.Bits());
  if (!bench::vips::Composite(base, overlay, kSize, kSize, blend)) std::fprintf(stderr, "libvips failed\n");
}

void PixmanRun(pixman_op_t op, uint32_t master) {
  Images& im = TheImages();
  pixman_image_t* mask = nullptr;
  if (master < 255) {
    const pixman_color_t grey{0, 0, 0, uint16_t(master * 0x101)};
    mask = pixman_image_create_solid_fill(&grey);
  }
  pixman_image_composite32(op, im.pOverlay, mask, im.pBase, 0, 0, 0, 0, 0, 0, kSize, kSize);
  if (mask) pixman_image_unref(mask);
}

void MemcpyRun() {
  Images& im = TheImages();
  std::memcpy(im.copyTarget.data(), im.base.Bits(), size_t(kSize) * kSize * 4);
}

// The memory traffic of a blend and nothing else: each pixel of a source read, the pixel under
// it read and written back (a byte-wise maximum, which the processor does far faster than the
// memory delivers). A blend moves these 12 bytes per pixel where a copy moves 8, so this is the
// ceiling of any one-thread blend over images this size.
void TrafficRun() {
  Images& im = TheImages();
  const auto* src = reinterpret_cast<const __m128i*>(im.overlay.Bits());
  auto* dst = reinterpret_cast<__m128i*>(im.copyTarget.data());
  const size_t vectors = size_t(kSize) * kSize / 4;
  for (size_t i = 0; i < vectors; ++i)
    _mm_storeu_si128(dst + i, _mm_max_epu8(_mm_loadu_si128(dst + i), _mm_loadu_si128(src + i)));
}

std::string Name(const char* who, int mode, uint32_t master, int threads = 1) {
  return std::string(who) + "/" + BlendModeName(mode) + "/M" + std::to_string(master) + "/T" +
         std::to_string(threads);
}

}  // namespace

int main(int argc, char** argv) {
  const bool vips = bench::vips::Start(argv[0]);
  const int all = ParallelRowThreads();
  // On one processor the rows on all threads would repeat the one-thread rows.
  std::vector<int> threadCounts = {1};
  if (all > 1) threadCounts.push_back(all);
  TheImages();
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  for (int mode = 0; mode < BlendModeCount; ++mode)
    for (uint32_t master : kMasters) {
      for (int threads : threadCounts)
        runs.Add(Name("Ours", mode, master, threads), [=] { OursRun(mode, master, threads); });
      if (const auto op = PixmanOp(mode)) runs.Add(Name("Pixman", mode, master), [=] { PixmanRun(*op, master); });
      if (const auto blend = VipsBlend(mode); blend && vips && master == 255)
        for (int threads : threadCounts)
          runs.Add(Name("Vips", mode, master, threads), [=] { VipsRun(*blend, threads); });
    }
  for (uint32_t master : kMasters)
    for (int threads : threadCounts) {
      runs.Add(Name("App", 1, master, threads), [=] { AppRun<TAppMultiply>(master, threads); });
      runs.Add(Name("AppUnwatched", 1, master, threads), [=] { AppRun<TAppMultiplyUnwatched>(master, threads); });
    }
  const std::pair<TKernelSet, const char*> kernelSets[] = {
      {TKernelSet::Baseline, "Baseline"}, {TKernelSet::Avx2, "Avx2"}, {TKernelSet::Avx512, "Avx512"}};
  for (int mode = 0; mode < BlendModeCount; ++mode)
    for (const auto& [set, setName] : kernelSets)
      if (KernelSetAvailable(set))
        runs.Add("Kernel/" + BlendModeName(mode) + "/" + setName, [mode, set = set] { KernelRun(mode, set); });
  // The HSL modes pass over pixels without weight: a mask hiding half the overlay shows it.
  for (int mode : {24, 25, 26})
    for (const auto& [set, setName] : kernelSets)
      if (KernelSetAvailable(set))
        runs.Add("Kernel/" + BlendModeName(mode) + "/" + setName + "/dark half",
                 [mode, set = set] { KernelRun(mode, set, true); });
  runs.Add("Memcpy/base", MemcpyRun);
  runs.Add("Traffic/blend", TrafficRun);
  runs.Run(kBlendRounds);
  runs.Print();

  // Mpix/s of a row: one-thread rows by the process's processor time, others by the wall clock.
  auto rate = [&](const std::string& name, bool oneThread) {
    const bench::TRunTimes t = runs.Medians(name);
    const double ms = oneThread ? t.processCpuMs : t.wallMs;
    return ms > 0 ? kPixels * 1e-3 / ms : 0.0;
  };
  auto cell = [](double v) { return v > 0 ? std::to_string(int(v + 0.5)) : std::string("-"); };
  auto ratio = [](double a, double b) {
    char text[16] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
    return std::string(text);
  };
  const double copy = rate("Memcpy/base", true);
  std::printf("\nMpix/s, medians of %d interleaved rounds; ours and libvips on 1 thread (processor time) and on %d "
              "(wall clock), pixman on 1; %%copy: ours on one thread against memcpy of the base (one thread)\n",
              kBlendRounds, all);
  std::printf("%-13s %4s | %7s %6s | %7s %6s | %7s %6s | %7s %7s %6s\n", "mode", "M", "ours1",
              "%copy", "pixman", "x", "vips1", "x", "oursN", "vipsN", "x");
  for (int mode = 0; mode < BlendModeCount; ++mode)
    for (uint32_t master : kMasters) {
      const double ours = rate(Name("Ours", mode, master), true);
      const double oursN = all > 1 ? rate(Name("Ours", mode, master, all), false) : 0;
      if (ours == 0 && oursN == 0) continue;  // filtered out
      const double pix = rate(Name("Pixman", mode, master), true);
      const double v1 = rate(Name("Vips", mode, master), true);
      const double vN = all > 1 ? rate(Name("Vips", mode, master, all), false) : 0;
      const std::string share = copy > 0 && ours > 0 ? std::to_string(int(100 * ours / copy + 0.5)) : "-";
      std::printf("%-13s %4u | %7s %6s | %7s %6s | %7s %6s | %7s %7s %6s\n", BlendModeName(mode).c_str(),
                  master, cell(ours).c_str(), share.c_str(), cell(pix).c_str(), ratio(ours, pix).c_str(),
                  cell(v1).c_str(), ratio(ours, v1).c_str(), cell(oursN).c_str(), cell(vN).c_str(),
                  ratio(oursN, vN).c_str());
    }
  // The application's combiner beside the built-in Multiply and the peers' multiply.
  std::printf("\nan application's own multiply through OnPixelCombine, Mpix/s (built-in Multiply, pixman, libvips beside)\n");
  std::printf("%4s | %7s %7s %6s | %7s %6s | %7s %6s | %7s %7s %6s\n", "M", "app1", "ours1", "x", "pixman", "x", "vips1",
              "x", "appN", "oursN", "x");
  for (uint32_t master : kMasters) {
    const double app = rate(Name("App", 1, master), true);
    const double appN = all > 1 ? rate(Name("App", 1, master, all), false) : 0;
    if (app == 0 && appN == 0) continue;  // filtered out
    const double ours = rate(Name("Ours", 1, master), true);
    const double oursN = all > 1 ? rate(Name("Ours", 1, master, all), false) : 0;
    const double pix = rate(Name("Pixman", 1, master), true);
    const double v1 = rate(Name("Vips", 1, master), true);
    std::printf("%4u | %7s %7s %6s | %7s %6s | %7s %6s | %7s %7s %6s\n", master, cell(app).c_str(), cell(ours).c_str(),
                ratio(app, ours).c_str(), cell(pix).c_str(), ratio(app, pix).c_str(), cell(v1).c_str(),
                ratio(app, v1).c_str(), cell(appN).c_str(), cell(oursN).c_str(), ratio(appN, oursN).c_str());
  }
  // What asking the combiner's life flag after each call costs: the watched and the unwatched
  // method side by side, by processor time and by the wall clock.
  std::printf("\nthe same multiply as a method of an object with and without a life flag, Mpix/s by processor "
              "time and by the wall clock\n");
  std::printf("%4s %3s | %9s %9s | %9s %9s | %6s\n", "M", "T", "app cpu", "app wall", "unw cpu", "unw wall", "x cpu");
  auto byClock = [&](const std::string& name, bool cpu) {
    const bench::TRunTimes t = runs.Medians(name);
    const double ms = cpu ? t.processCpuMs : t.wallMs;
    return ms > 0 ? kPixels * 1e-3 / ms : 0.0;
  };
  for (uint32_t master : kMasters)
    for (int threads : threadCounts) {
      const std::string watched = Name("App", 1, master, threads), unwatched = Name("AppUnwatched", 1, master, threads);
      const double appCpu = byClock(watched, true), unwCpu = byClock(unwatched, true);
      if (appCpu == 0 && unwCpu == 0) continue;  // filtered out
      std::printf("%4u %3d | %9s %9s | %9s %9s | %6s\n", master, threads, cell(appCpu).c_str(),
                  cell(byClock(watched, false)).c_str(), cell(unwCpu).c_str(), cell(byClock(unwatched, false)).c_str(),
                  ratio(appCpu, unwCpu).c_str());
    }
  if (copy > 0) std::printf("memcpy of the base: %.0f Mpix/s\n", copy);
  // A blend's own bytes at memory speed: %copy cannot pass this share on one thread.
  if (const double traffic = rate("Traffic/blend", true); traffic > 0 && copy > 0)
    std::printf("blend traffic alone (read two, write one): %.0f Mpix/s, %.0f%% of memcpy\n", traffic,
                100 * traffic / copy);
  return 0;
}
