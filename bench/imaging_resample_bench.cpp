// Resampling speed of the image library: a 4000 x 3000 24-bit photo-like bitmap resized to
// 1000 x 750 (reduce) and to 8000 x 6000 (enlarge) with the box (rfNearest), triangle,
// Lanczos3 and Mitchell kernels through ResampleBitmap, beside peers doing the same work on the
// same pixels (a top-down copy of them):
// - libvips's exact kernel (vips_resize with no box pre-shrink: each output pixel filters the
//   whole source under the widened kernel, as ours does) with the same kernel: linear,
//   Lanczos3, Mitchell; for the box, the averaging reduction it offers (vips_shrink by the
//   whole factor, which averages each 4 x 4 block as our box kernel does) and nearest when
//   enlarging (one source pixel per output pixel on both sides);
// - pixman's separable convolution with the nearest kernel it offers (box, linear, Lanczos3,
//   its cubic), on one thread.
// Threads: ours and libvips run on one processor ("1": the process confined to it; ours follows
// the affinity mask) and on every processor the process was given ("N", libvips as many
// threads). Memory: every side writes into memory already touched (ours into a destination one
// untimed call has filled, the peers' blocks are kept mapped by the allocator when freed).
// All rows take turns (bench/interleaved_runs.h), each the median of kRounds rounds, with the
// processor time beside the wall clock. The closing table rates rows on one thread by the
// process's processor time (on a busy machine the wall clock counts the time others held the
// processor, which favours whichever side waited less) and rows on all processors by the wall
// clock, and prints both sides' work and how far their pixels lie apart (largest and mean
// difference of a channel). On one processor there are no "N" rows.
// Rates are megapixels of output per second.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_resample_bench.exe [ROW-NAME-PART]
// For rows that do not depend on what else the machine runs, pin the process: `taskset -c 1`
// for the one-core rows (the "all cores" rows are then that one core too), `taskset -c 0,1`
// for two cores; ours and libvips then use the processors given.
#include <pixman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/resample.h"
#include "bench/interleaved_runs.h"
#include "bench/vips_peer.h"
#include "vcl/runtime/parallel_bands.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr int kSourceWidth = 4000;
constexpr int kSourceHeight = 3000;
struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{1000, 750}, {8000, 6000}};
constexpr TResampleFilter kFilters[] = {rfNearest, rfTriangle, rfLanczos3, rfMitchell};
const char* const kFilterNames[] = {"box", "triangle", "lanczos3", "mitchell"};
constexpr pixman_kernel_t kPeerKernels[] = {PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LANCZOS3,
                                            PIXMAN_KERNEL_CUBIC};

uint32_t Noise(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Smooth shading, hard edges and some grain, as a photograph has.
struct Source {
  TIEBitmap bitmap;
  std::vector<uint8_t> topDown;  // the same rows packed, top first, for the peers
  pixman_image_t* image = nullptr;

  Source() {
    bitmap.SetLocation(ieMemory);
    bitmap.Allocate(kSourceWidth, kSourceHeight, ie24RGB);
    uint32_t state = 0x2545F491u;
    for (int y = 0; y < kSourceHeight; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bitmap.GetScanline(y));
      for (int x = 0; x < kSourceWidth; ++x) {
        const double fx = x / double(kSourceWidth), fy = y / double(kSourceHeight);
        const double shade = 0.5 + 0.5 * std::sin(fx * 7.0 + std::cos(fy * 5.0) * 2.0);
        const bool edge = ((x / 256) + (y / 320)) % 3 == 0;
        const int grain = int(Noise(state) & 15) - 8;
        auto channel = [&](double v) { return uint8_t(std::min(std::max(int(v * 255.0) + grain, 0), 255)); };
        row[3 * x] = channel(edge ? 0.2 : 0.8 - 0.6 * fx);
        row[3 * x + 1] = channel(0.3 + 0.5 * fy * shade);
        row[3 * x + 2] = channel(edge ? 0.9 - 0.6 * shade : shade);
      }
    }
    topDown.resize(size_t(kSourceWidth) * 3 * kSourceHeight);
    for (int y = 0; y < kSourceHeight; ++y)
      std::memcpy(topDown.data() + size_t(y) * kSourceWidth * 3, bitmap.GetScanline(y), size_t(kSourceWidth) * 3);
    image = pixman_image_create_bits(PIXMAN_r8g8b8, kSourceWidth, kSourceHeight,
                                     reinterpret_cast<uint32_t*>(topDown.data()), kSourceWidth * 3);
    pixman_image_set_repeat(image, PIXMAN_REPEAT_PAD);
  }
  ~Source() { pixman_image_unref(image); }
};

Source& TheSource() {
  static Source source;
  return source;
}

// The processors the process was started on (all, or those a taskset pinned it to).
DWORD_PTR GivenProcessors() {
  static const DWORD_PTR given = [] {
    DWORD_PTR process = 0, system = 0;
    return GetProcessAffinityMask(GetCurrentProcess(), &process, &system) ? process : DWORD_PTR(0);
  }();
  return given;
}

// Confines the process to the first processor it was given (one core), or gives it back all
// it was given: a run pinned from outside stays on the processors it was pinned to.
void UseOneCore(bool one) {
  const DWORD_PTR given = GivenProcessors();
  if (given == 0) return;
  SetProcessAffinityMask(GetCurrentProcess(), one ? (given & (~given + 1)) : given);
  vcl::RefreshParallelRowProcessors();  // the workers follow at once, not a moment later
}

// Our side of a row: a destination one untimed call has touched.
struct OursRow {
  int filter;
  bool oneCore;
  TIEBitmap dest;
  OursRow(int f, const Size& size, bool one) : filter(f), oneCore(one) {
    dest.SetLocation(ieMemory);
    dest.Allocate(size.width, size.height, ie24RGB);
  }
  void Run() {
    UseOneCore(oneCore);
    ResampleBitmap(&TheSource().bitmap, &dest, kFilters[filter], nullptr);
    UseOneCore(false);
  }
};

// The cost of a call that has almost no pixels to compute: what every call pays before and
// after its rows (threads, tables, scratch memory).
struct FixedCostRow {
  TIEBitmap source, dest;
  FixedCostRow() {
    source.SetLocation(ieMemory);
    source.Allocate(32, 24, ie24RGB);
    dest.SetLocation(ieMemory);
    dest.Allocate(48, 36, ie24RGB);
  }
  void Run() { ResampleBitmap(&source, &dest, rfLanczos3, nullptr); }
};

constexpr bench::vips::Kernel kVipsKernels[] = {bench::vips::Kernel::Nearest, bench::vips::Kernel::Linear,
                                                bench::vips::Kernel::Lanczos3, bench::vips::Kernel::Mitchell};

// Whether libvips's side of a row is its block average (the box reducing by a whole factor).
bool PeerAverages(int filter, const Size& size) {
  return kFilters[filter] == rfNearest && size.width < kSourceWidth && kSourceWidth % size.width == 0 &&
         kSourceHeight % size.height == 0;
}

// One run of libvips's side of a row; out, when given, receives its pixels.
bool VipsResize(int filter, const Size& size, std::vector<uint8_t>* out = nullptr) {
  const Source& source = TheSource();
  if (PeerAverages(filter, size))
    return bench::vips::ShrinkBlocks(source.topDown.data(), kSourceWidth, kSourceHeight, kSourceWidth * 3, 3,
                                     kSourceWidth / size.width, kSourceHeight / size.height, out);
  return bench::vips::Resize(source.topDown.data(), kSourceWidth, kSourceHeight, kSourceWidth * 3, 3, size.width,
                             size.height, kVipsKernels[filter], false, out);
}

// pixman's separable convolution set up on the source for one row, into `pixels`.
class PixmanResize {
 public:
  PixmanResize(int filter, const Size& size, uint32_t* pixels, int stride) : size_(size) {
    Source& source = TheSource();
    target_ = pixman_image_create_bits(PIXMAN_r8g8b8, size.width, size.height, pixels, stride);
    const double scaleX = double(kSourceWidth) / size.width, scaleY = double(kSourceHeight) / size.height;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(scaleX), pixman_double_to_fixed(scaleY));
    pixman_image_set_transform(source.image, &transform);
    const pixman_kernel_t kernel = kPeerKernels[filter];
    const bool reducing = scaleX > 1;
    const pixman_kernel_t reconstruct = reducing ? PIXMAN_KERNEL_IMPULSE : kernel;
    const pixman_kernel_t sample = reducing ? kernel : PIXMAN_KERNEL_IMPULSE;
    int count = 0;
    params_ = pixman_filter_create_separable_convolution(&count, pixman_double_to_fixed(scaleX),
                                                         pixman_double_to_fixed(scaleY), reconstruct, reconstruct,
                                                         sample, sample, 4, 4);
    pixman_image_set_filter(source.image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params_, count);
  }
  ~PixmanResize() {
    Source& source = TheSource();
    free(params_);
    pixman_image_set_filter(source.image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_set_transform(source.image, nullptr);
    pixman_image_unref(target_);
  }
  void Run() {
    pixman_image_composite32(PIXMAN_OP_SRC, TheSource().image, nullptr, target_, 0, 0, 0, 0, 0, 0, size_.width,
                             size_.height);
  }

 private:
  Size size_;
  pixman_image_t* target_ = nullptr;
  pixman_fixed_t* params_ = nullptr;
};

// pixman's side of a row: its set-up (the filter's tables, as ours makes its own in the call) and
// the convolution into a buffer one untimed run has touched.
struct PixmanRow {
  int filter;
  Size size;
  int stride;
  std::vector<uint32_t> pixels;
  PixmanRow(int f, const Size& s) : filter(f), size(s), stride((s.width * 3 + 3) / 4 * 4) {
    pixels.assign(size_t(stride / 4) * size.height, 0u);
  }
  void Run() {
    PixmanResize resize(filter, size, pixels.data(), stride);
    resize.Run();
  }
};

void PixmanInto(int filter, const Size& size, uint32_t* pixels, int stride) {
  PixmanResize resize(filter, size, pixels, stride);
  resize.Run();
}

// How far our pixels lie from a peer's (rows packed, top first): the largest and the mean
// difference of a channel.
struct PixelDifference {
  int largest = -1;
  double mean = 0;
};
PixelDifference DifferenceOf(TIEBitmap& ours, const uint8_t* peer, size_t peerStride) {
  PixelDifference d;
  if (!peer) return d;
  d.largest = 0;
  int64_t total = 0;
  const int bytes = ours.Width() * 3;
  for (int y = 0; y < ours.Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(ours.GetScanline(y));
    const uint8_t* b = peer + size_t(y) * peerStride;
    for (int x = 0; x < bytes; ++x) {
      const int diff = std::abs(int(a[x]) - int(b[x]));
      d.largest = std::max(d.largest, diff);
      total += diff;
    }
  }
  d.mean = double(total) / (double(bytes) * ours.Height());
  return d;
}

std::string DifferenceText(const PixelDifference& d) {
  char text[32] = "-";
  if (d.largest >= 0) std::snprintf(text, sizeof text, "%d/%.2f", d.largest, d.mean);
  return text;
}

// Our pixels and each peer's, once, for the table.
struct RowDifferences {
  PixelDifference vips, pixman;
};
RowDifferences DifferencesOf(int filter, const Size& size, bool vips) {
  Source& source = TheSource();
  TIEBitmap ours;
  ours.SetLocation(ieMemory);
  ours.Allocate(size.width, size.height, ie24RGB);
  ResampleBitmap(&source.bitmap, &ours, kFilters[filter], nullptr);
  RowDifferences d;
  std::vector<uint8_t> peer;
  if (vips && VipsResize(filter, size, &peer) && peer.size() == size_t(size.width) * 3 * size.height)
    d.vips = DifferenceOf(ours, peer.data(), size_t(size.width) * 3);
  // pixman's side, run again into a buffer of its own.
  const int stride = (size.width * 3 + 3) / 4 * 4;
  std::vector<uint32_t> pixels(size_t(stride / 4) * size.height, 0u);
  PixmanInto(filter, size, pixels.data(), stride);
  d.pixman = DifferenceOf(ours, reinterpret_cast<const uint8_t*>(pixels.data()), size_t(stride));
  return d;
}

constexpr int kRounds = 5;

std::string SizeName(const Size& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::string Name(const char* who, int filter, const Size& size) {
  return std::string(who) + "/" + kFilterNames[filter] + "/" + SizeName(size);
}

}  // namespace

int main(int argc, char** argv) {
  const bool vips = bench::vips::Start(argv[0]);
  // "All cores" are those the process was given; libvips gets as many threads.
  const int cores = std::max(1, std::popcount(uint64_t(GivenProcessors())));
  // On one processor the rows on all of them would repeat the one-thread rows.
  std::vector<int> threadCounts = {1};
  if (cores > 1) threadCounts.push_back(cores);
  auto suffix = [](int threads) { return threads == 1 ? "/T1" : "/TN"; };
  TheSource();
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::vector<std::unique_ptr<OursRow>> ours;
  std::vector<std::unique_ptr<PixmanRow>> pixman;
  for (int f = 0; f < 4; ++f)
    for (const Size& size : kSizes) {
      for (int threads : threadCounts) {
        ours.push_back(std::make_unique<OursRow>(f, size, threads == 1));
        runs.Add(Name("Ours", f, size) + suffix(threads), [row = ours.back().get()] { row->Run(); });
      }
      pixman.push_back(std::make_unique<PixmanRow>(f, size));
      runs.Add(Name("Pixman", f, size), [row = pixman.back().get()] { row->Run(); });
      if (vips)
        for (int threads : threadCounts)
          runs.Add(Name("Vips", f, size) + suffix(threads), [f, size, threads] {
            bench::vips::SetThreads(threads);
            if (!VipsResize(f, size)) std::fprintf(stderr, "libvips failed\n");
          });
    }
  FixedCostRow fixedCost;
  runs.Add("Ours/fixed_cost/32x24_to_48x36", [&fixedCost] { fixedCost.Run(); });
  runs.Run(kRounds);
  runs.Print();

  // Mpix/s of output: rows on one thread by the process's processor time, others by the wall clock.
  auto rate = [&](const std::string& name, const Size& size, bool oneThread) {
    const bench::TRunTimes t = runs.Medians(name);
    const double ms = oneThread ? t.processCpuMs : t.wallMs;
    return ms > 0 ? double(size.width) * size.height * 1e-3 / ms : 0.0;
  };
  auto cell = [](double v) {
    char text[16] = "-";
    if (v > 0) std::snprintf(text, sizeof text, "%.1f", v);
    return std::string(text);
  };
  auto ratio = [](double a, double b) {
    char text[16] = "-";
    if (a > 0 && b > 0) std::snprintf(text, sizeof text, "%.2f", a / b);
    return std::string(text);
  };
  std::printf("\n4000 x 3000 24-bit resized, Mpix/s of output (median of %d interleaved rounds); ours and libvips on 1 "
              "thread (processor time) and on %d (wall clock), pixman on 1; every side writes into touched memory\n",
              kRounds, cores);
  std::printf("x: ours / peer (above 1: ours is faster); diff: largest/mean channel difference from our pixels\n");
  std::printf("%-9s %-9s %-22s | %7s %7s %5s %7s %7s %5s | %7s %5s | %10s %10s\n", "filter", "to", "libvips does", "ours1",
              "vips1", "x", "oursN", "vipsN", "x", "pixman", "x", "diff vips", "diff pixman");
  for (int f = 0; f < 4; ++f)
    for (const Size& size : kSizes) {
      const double one = rate(Name("Ours", f, size) + "/T1", size, true);
      const double oursN = cores > 1 ? rate(Name("Ours", f, size) + "/TN", size, false) : 0;
      if (one == 0 && oursN == 0) continue;  // filtered out
      const double peer = rate(Name("Pixman", f, size), size, true);
      const double v1 = rate(Name("Vips", f, size) + "/T1", size, true);
      const double vN = cores > 1 ? rate(Name("Vips", f, size) + "/TN", size, false) : 0;
      const RowDifferences d = DifferencesOf(f, size, vips);
      const char* vipsWork = PeerAverages(f, size) ? "4x4 block average" : "exact kernel, no shrink";
      std::printf("%-9s %-9s %-22s | %7s %7s %5s %7s %7s %5s | %7s %5s | %10s %10s\n", kFilterNames[f],
                  SizeName(size).c_str(), vipsWork, cell(one).c_str(), cell(v1).c_str(), ratio(one, v1).c_str(),
                  cell(oursN).c_str(), cell(vN).c_str(), ratio(oursN, vN).c_str(), cell(peer).c_str(),
                  ratio(one, peer).c_str(), DifferenceText(d.vips).c_str(), DifferenceText(d.pixman).c_str());
    }
  const bench::TRunTimes fixed = runs.Medians("Ours/fixed_cost/32x24_to_48x36");
  if (fixed.wallMs > 0)
    std::printf("fixed cost of a call (Lanczos3, 32 x 24 to 48 x 36, median): %.3f ms wall, %.3f ms processor time "
                "(goal: under 1 ms)\n",
                fixed.wallMs, fixed.processCpuMs);
  return 0;
}
