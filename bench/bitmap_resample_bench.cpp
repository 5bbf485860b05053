// Resampling speed: a 2048 x 2048 photo-like bitmap resized to 1365 x 1365 (shrink) and to
// 3000 x 3000 (enlarge) with each stretch filter through TransferRect (dmOpaque), next to
// pixman doing the same resizes (PIXMAN_OP_SRC, edges padded): its nearest filter for
// sfNearest, its bilinear filter for sfLinear, and separable convolutions for the kernel
// filters (Lanczos3 for sfLanczos, the cubic for sfMitchell, linear for sfSpline), with the
// kernel reconstructing when enlarging and sampling when shrinking, as ours does), and libvips
// resizing the same pixels to the same size with the same kernel where it has one (nearest,
// linear, Mitchell, Lanczos3; no B-spline). Ours and libvips run on one thread and on all;
// pixman on one. Memory: every side writes into memory already touched (ours and pixman into a
// target one untimed run has filled, libvips's blocks stay mapped when freed). All rows take
// turns (bench/interleaved_runs.h), each the median of kRepetitions rounds, with the processor
// time beside the wall clock; the closing table prints how far each peer's pixels lie from ours
// (largest and mean difference of a channel). On one processor there are no rows on all.
// Rates are megapixels of output per second: of the process's processor time for rows on one
// thread, of the wall clock for rows on all.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/bitmap_resample_bench.exe [ROW-NAME-PART]
#include <pixman.h>

#include <algorithm>
#include <memory>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "bench/vips_peer.h"
#include "bitmap/engine/bitmap32.h"
#include "bitmap/engine/parallel_rows.h"
#include "bitmap/engine/transfer.h"

using namespace bitmap;

namespace {

constexpr int kSource = 2048;
constexpr int kSizes[] = {1365, 3000};
constexpr int kRepetitions = 5;
constexpr TStretchFilter kFilters[] = {sfNearest, sfLinear, sfSpline, sfLanczos, sfMitchell};
const char* const kFilterNames[] = {"sfNearest", "sfLinear", "sfSpline", "sfLanczos", "sfMitchell"};

// Opaque (so that pixman's premultiplied pixels are the same bytes): smooth shading, soft
// blobs, a few hard edges and some grain, as a photograph has.
struct Source {
  TBitmap32 bitmap;
  pixman_image_t* image = nullptr;

  Source() {
    bitmap.SetSize(kSource, kSource);
    uint32_t state = 0x2545F491u;
    for (int y = 0; y < kSource; ++y)
      for (int x = 0; x < kSource; ++x) {
        const double fx = x / double(kSource), fy = y / double(kSource);
        const double shade = 0.5 + 0.5 * std::sin(fx * 7.0 + std::cos(fy * 5.0) * 2.0);
        const bool edge = ((x / 256) + (y / 320)) % 3 == 0;
        const int grain = int(bench::Noise(state) & 15) - 8;
        auto channel = [&](double v) { return uint8_t(std::clamp(int(v * 255.0) + grain, 0, 255)); };
        *bitmap.PixelPtr(x, y) =
            MakeColor32(channel(edge ? 0.9 - 0.6 * shade : shade), channel(0.3 + 0.5 * fy * shade),
                        channel(edge ? 0.2 : 0.8 - 0.6 * fx), 255);
      }
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSource, kSource, bitmap.Bits(), kSource * 4);
    pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
  }
  ~Source() { pixman_image_unref(image); }
};

Source& TheSource() {
  static Source source;
  return source;
}

// Our side of a row: a target one untimed run has filled.
struct OursRow {
  TStretchFilter filter;
  int size, threads;
  TBitmap32 target;
  OursRow(TStretchFilter f, int s, int t) : filter(f), size(s), threads(t) { target.SetSize(size, size); }
  void Run() {
    Source& source = TheSource();
    SetParallelRowThreadLimit(threads);
    const TRect whole{0, 0, size, size};
    TransferRect(&target, whole, whole, &source.bitmap, source.bitmap.BoundsRect(), filter, dmOpaque, {});
    SetParallelRowThreadLimit(0);
  }
};

// libvips's kernel for each filter, where it has one.
std::optional<bench::vips::Kernel> VipsKernel(TStretchFilter filter) {
  switch (filter) {
    case sfNearest: return bench::vips::Kernel::Nearest;
    case sfLinear: return bench::vips::Kernel::Linear;
    case sfLanczos: return bench::vips::Kernel::Lanczos3;
    case sfMitchell: return bench::vips::Kernel::Mitchell;
    default: return std::nullopt;
  }
}

void VipsRun(bench::vips::Kernel kernel, int size, int threads) {
  Source& source = TheSource();
  bench::vips::SetThreads(threads);
  const auto* pixels = reinterpret_cast<const uint8_t*>(source.bitmap.Bits());
  if (!bench::vips::Resize(pixels, kSource, kSource, kSource * 4, 4, size, size, kernel))
    std::fprintf(stderr, "libvips failed\n");
}

// pixman's separable convolution for a kernel filter: the kernel reconstructs the source when
// enlarging and samples it (widened by the scale) when shrinking.
std::vector<pixman_fixed_t> ConvolutionFor(TStretchFilter filter, double scale) {
  pixman_kernel_t kernel = PIXMAN_KERNEL_LINEAR;
  if (filter == sfLanczos) kernel = PIXMAN_KERNEL_LANCZOS3;
  if (filter == sfMitchell) kernel = PIXMAN_KERNEL_CUBIC;
  const bool shrinking = scale > 1.0;
  // The B-spline is two tents convolved: linear in both roles.
  const pixman_kernel_t reconstruct =
      filter == sfSpline ? PIXMAN_KERNEL_LINEAR : shrinking ? PIXMAN_KERNEL_IMPULSE : kernel;
  const pixman_kernel_t sample =
      filter == sfSpline ? PIXMAN_KERNEL_LINEAR : shrinking ? kernel : PIXMAN_KERNEL_IMPULSE;
  int count = 0;
  const pixman_fixed_t s = pixman_double_to_fixed(scale);
  pixman_fixed_t* params = pixman_filter_create_separable_convolution(
      &count, s, s, reconstruct, reconstruct, sample, sample, 4, 4);
  std::vector<pixman_fixed_t> result(params, params + count);
  free(params);
  return result;
}

// pixman's side of a row into `pixels` (size x size): the filter set on the source (untimed: the
// source image is shared by every row), one composite, timed when `timed`.
bench::TRunTimes PixmanRun(TStretchFilter filter, int size, std::vector<uint32_t>& pixels, bool timed) {
  Source& source = TheSource();
  pixman_image_t* target =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, size, size, pixels.data(), size * 4);
  const double scale = double(kSource) / size;
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
  pixman_image_set_transform(source.image, &transform);
  std::vector<pixman_fixed_t> params;
  if (filter == sfNearest) {
    pixman_image_set_filter(source.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
  } else if (filter == sfLinear) {
    pixman_image_set_filter(source.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  } else {
    params = ConvolutionFor(filter, scale);
    pixman_image_set_filter(source.image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params.data(),
                            int(params.size()));
  }
  auto composite = [&] {
    pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, target, 0, 0, 0, 0, 0, 0, size, size);
  };
  bench::TRunTimes times;
  if (timed)
    times = bench::TimeOnce(composite);
  else
    composite();
  pixman_image_set_transform(source.image, nullptr);
  pixman_image_unref(target);
  return times;
}

// The largest and mean difference of a colour channel between our pixels and a peer's (rows
// packed, top first, four bytes a pixel, alpha last); "-" without the peer's.
std::string DifferenceText(const TBitmap32& ours, const uint8_t* peer) {
  if (!peer) return "-";
  int largest = 0;
  int64_t total = 0;
  const auto* mine = reinterpret_cast<const uint8_t*>(ours.Bits());
  const size_t bytes = size_t(ours.Width()) * ours.Height() * 4;
  for (size_t i = 0; i < bytes; ++i) {
    if (i % 4 == 3) continue;
    const int diff = std::abs(int(mine[i]) - int(peer[i]));
    largest = std::max(largest, diff);
    total += diff;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%d/%.2f", largest, double(total) / (double(bytes) / 4 * 3));
  return text;
}

// Our pixels beside libvips's and pixman's, once, for the table.
std::pair<std::string, std::string> DifferencesOf(int f, int size, bool vips) {
  Source& source = TheSource();
  TBitmap32 ours;
  ours.SetSize(size, size);
  const TRect whole{0, 0, size, size};
  TransferRect(&ours, whole, whole, &source.bitmap, source.bitmap.BoundsRect(), kFilters[f], dmOpaque, {});
  std::vector<uint8_t> peer;
  std::string vipsText = "-";
  if (const auto kernel = VipsKernel(kFilters[f]); kernel && vips &&
      bench::vips::Resize(reinterpret_cast<const uint8_t*>(source.bitmap.Bits()), kSource, kSource, kSource * 4, 4,
                          size, size, *kernel, false, &peer) &&
      peer.size() == size_t(size) * size * 4)
    vipsText = DifferenceText(ours, peer.data());
  std::vector<uint32_t> pixels(size_t(size) * size, 0u);
  PixmanRun(kFilters[f], size, pixels, false);
  return {vipsText, DifferenceText(ours, reinterpret_cast<const uint8_t*>(pixels.data()))};
}

std::string Name(const char* who, int filter, int size, int threads = 1) {
  return std::string(who) + "/" + kFilterNames[filter] + "/" + std::to_string(size) + "/T" +
         std::to_string(threads);
}

}  // namespace

int main(int argc, char** argv) {
  const bool vips = bench::vips::Start(argv[0]);
  const int all = ParallelRowThreads();
  // On one processor the rows on all threads would repeat the one-thread rows.
  std::vector<int> threadCounts = {1};
  if (all > 1) threadCounts.push_back(all);
  TheSource();
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::vector<std::unique_ptr<OursRow>> ours;
  std::vector<std::unique_ptr<std::vector<uint32_t>>> pixmanTargets;
  for (int f = 0; f < 5; ++f)
    for (int size : kSizes) {
      for (int threads : threadCounts) {
        ours.push_back(std::make_unique<OursRow>(kFilters[f], size, threads));
        runs.Add(Name("Ours", f, size, threads), [row = ours.back().get()] { row->Run(); });
      }
      pixmanTargets.push_back(std::make_unique<std::vector<uint32_t>>(size_t(size) * size, 0u));
      std::vector<uint32_t>* pixels = pixmanTargets.back().get();
      const TStretchFilter filter = kFilters[f];
      // One untimed composite first touches the target.
      PixmanRun(filter, size, *pixels, false);
      runs.AddMeasured(Name("Pixman", f, size), [filter, size, pixels] { return PixmanRun(filter, size, *pixels, true); });
      if (const auto kernel = VipsKernel(kFilters[f]); kernel && vips)
        for (int threads : threadCounts)
          runs.Add(Name("Vips", f, size, threads), [kernel = *kernel, size, threads] { VipsRun(kernel, size, threads); });
    }
  runs.Run(kRepetitions);
  runs.Print();

  auto rate = [&](const std::string& name, int size, bool oneThread) {
    const bench::TRunTimes t = runs.Medians(name);
    const double ms = oneThread ? t.processCpuMs : t.wallMs;
    return ms > 0 ? double(size) * size * 1e-3 / ms : 0.0;
  };
  auto cell = [](double v) { return v > 0 ? std::to_string(int(v + 0.5)) : std::string("-"); };
  auto ratio = [](double a, double b) {
    char text[16] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
    return std::string(text);
  };
  std::printf("\n2048 x 2048 resized, Mpix/s of output (medians of %d interleaved rounds, touched memory); ours and "
              "libvips on 1 thread (processor time) and on %d (wall clock), pixman on 1\n", kRepetitions, all);
  std::printf("diff: largest/mean channel difference of the peer's pixels from ours\n");
  std::printf("%-11s %-11s | %7s %7s %6s %7s %6s | %7s %7s %6s | %10s %10s\n", "filter", "to", "ours1", "vips1",
              "x", "pixman", "x", "oursN", "vipsN", "x", "diff vips", "diff pixman");
  for (int f = 0; f < 5; ++f)
    for (int size : kSizes) {
      const double one = rate(Name("Ours", f, size), size, true);
      const double oursN = all > 1 ? rate(Name("Ours", f, size, all), size, false) : 0;
      if (one == 0 && oursN == 0) continue;  // filtered out
      const double peer = rate(Name("Pixman", f, size), size, true);
      const double v1 = rate(Name("Vips", f, size), size, true);
      const double vN = all > 1 ? rate(Name("Vips", f, size, all), size, false) : 0;
      const std::string to = std::to_string(size) + " x " + std::to_string(size);
      const auto [diffVips, diffPixman] = DifferencesOf(f, size, vips);
      std::printf("%-11s %-11s | %7s %7s %6s %7s %6s | %7s %7s %6s | %10s %10s\n", kFilterNames[f], to.c_str(),
                  cell(one).c_str(), cell(v1).c_str(), ratio(one, v1).c_str(), cell(peer).c_str(),
                  ratio(one, peer).c_str(), cell(oursN).c_str(), cell(vN).c_str(), ratio(oursN, vN).c_str(),
                  diffVips.c_str(), diffPixman.c_str());
    }
  return 0;
}
