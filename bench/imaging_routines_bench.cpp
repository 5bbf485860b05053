// Speed of the image library's processing routines beside libvips doing the same work on the
// same pixels (a top-down copy of them), at 12 MP (4000 x 3000) and 48 MP (8000 x 6000), 24-bit
// and 8-bit grey, with both sides held to the same number of threads (1, then 2: ours through
// SetParallelRowThreadLimit, libvips through its concurrency):
// - the Gaussian blur against vips_gaussblur with integer weights, its mask cut at the
//   amplitude of our outermost tap (at least 0.001, the least it takes), so that both sum about
//   the same taps;
// - the bilinear and the nearest rotation by 10 degrees against vips_rotate with its bilinear
//   and nearest interpolators, into the bounding box;
// - the three-shear antialiased rotation against our own bilinear one;
// - the fast linear reduction by a third of each axis (4000 x 3000 -> 1333 x 1000 at 12 MP)
//   against our triangle kernel on the same reduction and libvips's block average by 3;
// - a quarter turn of 12 MP, 24-bit and grey, against a plain copy of its bytes.
// The 12 MP 24-bit rows of the routines that report progress run again with an application's
// progress handler assigned (one that counts its calls), beside the same libvips rows: a handler
// is told only while no band runs, so the bands run in rounds, whose cost these rows show.
// All rows take turns (bench/interleaved_runs.h), each the median of its rounds; the closing
// table gives each pair's ratio of wall clock and of the process's processor time (on a busy
// machine the wall clock counts the time others held the processors).
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_routines_bench.exe [ROW-NAME-PART]
// MERGEON_BENCH_ROUNDS sets the rounds (default 5); MERGEON_BENCH_NO_48MP=1 leaves the 48 MP rows out.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "bench/interleaved_runs.h"
#include "bench/vips_peer.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/gaussian_blur.h"
#include "imaging/model/routines/interpolated_rotation.h"
#include "imaging/model/routines/nearest_rotation.h"
#include "imaging/model/routines/quarter_turns.h"
#include "imaging/model/routines/resample.h"
#include "imaging/model/routines/resample_fast.h"
#include "imaging/model/routines/shear_rotation.h"
#include "vcl/runtime/parallel_bands.h"

using namespace imaging;

namespace {

constexpr double kAngle = 10;
constexpr double kSigmas[] = {0.5, 1, 2, 5.3};

// A photo-like picture (smooth shading, hard edges, grain) and its rows packed top first.
struct TPicture {
  TIEBitmap bitmap;
  std::vector<uint8_t> topDown;
  int width, height, bands;

  TPicture(int w, int h, TIEPixelFormat format) : width(w), height(h), bands(format == ie8g ? 1 : 3) {
    bitmap.SetLocation(ieMemory);
    bitmap.Allocate(w, h, format);
    uint32_t state = 0x2545F491u;
    topDown.resize(size_t(w) * bands * h);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = static_cast<uint8_t*>(bitmap.GetScanline(y));
      for (int x = 0; x < w; ++x) {
        const double fx = x / double(w), fy = y / double(h);
        const double shade = 0.5 + 0.5 * std::sin(fx * 7.0 + std::cos(fy * 5.0) * 2.0);
        const bool edge = ((x / 256) + (y / 320)) % 3 == 0;
        const int grain = int(bench::Noise(state) & 15) - 8;
        auto channel = [&](double v) { return uint8_t(std::clamp(int(v * 255.0) + grain, 0, 255)); };
        if (bands == 1) {
          row[x] = channel(edge ? 0.2 : shade);
        } else {
          row[3 * x] = channel(edge ? 0.2 : 0.8 - 0.6 * fx);
          row[3 * x + 1] = channel(0.3 + 0.5 * fy * shade);
          row[3 * x + 2] = channel(edge ? 0.9 - 0.6 * shade : shade);
        }
      }
      std::memcpy(topDown.data() + size_t(y) * w * bands, row, size_t(w) * bands);
    }
  }
};

void UseThreads(int threads) {
  vcl::SetParallelRowThreadLimit(threads);
  bench::vips::SetThreads(threads);
}

// The amplitude (of the peak) at which libvips's mask ends where ours does.
double VipsMinAmplitude(double sigma) {
  const TGaussianKernel kernel = BuildGaussianKernel(sigma);
  const double outer = kernel.values[kGaussianMaxRadius + kernel.radius];
  const double beyond = kernel.radius < kGaussianMaxRadius ? kernel.values[kGaussianMaxRadius + kernel.radius + 1] : 0;
  // The library takes no amplitude below 0.001: at the larger sigmas its mask is then a little
  // shorter than ours.
  return std::max((outer + beyond) / 2, 0.001);
}

struct TPair {
  std::string ours, peer, peerName;
};

// The progress handler of the rows that have one: an application's, counting its calls.
std::atomic<int64_t> g_progressCalls{0};
const TIEProgressEvent kCountingHandler = [](vcl::TObject*, int32_t) {
  g_progressCalls.fetch_add(1, std::memory_order_relaxed);
};

// Runs `run` with the progress it is to report into: none, or the counting handler.
template <class Run>
void WithProgress(bool handler, Run run) {
  TProgressSink sink(kCountingHandler, nullptr);
  run(handler ? &sink : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench::vips::Start(argv[0])) {
    std::fprintf(stderr, "libvips did not start\n");
    return 1;
  }
  const char* roundsText = std::getenv("MERGEON_BENCH_ROUNDS");
  const int rounds = roundsText ? std::max(1, std::atoi(roundsText)) : 5;
  const bool with48 = !std::getenv("MERGEON_BENCH_NO_48MP");
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::vector<TPair> pairs;

  struct TSize {
    const char* name;
    int width, height;
  };
  std::vector<TSize> sizes = {{"12MP", 4000, 3000}};
  if (with48) sizes.push_back({"48MP", 8000, 6000});
  // Pictures, and work bitmaps the in-place routines turn (restored untimed before each run).
  std::map<std::string, std::unique_ptr<TPicture>> pictures;
  std::map<std::string, std::unique_ptr<TIEBitmap>> work;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> copies;  // the plain copies' destinations
  auto workFor = [&](const std::string& key) -> TIEBitmap* {
    auto& slot = work[key];
    if (!slot) {
      slot = std::make_unique<TIEBitmap>();
      slot->SetLocation(ieMemory);
    }
    return slot.get();
  };
  // A row whose work bitmap is first made a copy of the picture, untimed. A rotation's result
  // memory then starts as libvips's output memory does (vips_peer.cpp's Start keeps the heap):
  // pages already touched and free for the next result, here through the picture blocks kept
  // for reuse. Without that ours came from fresh pages whenever the blocks kept held another
  // size (a 48 MP result beside its picture passes their bound), several hundred milliseconds
  // more than libvips paid on this virtual machine, in some runs and not others.
  auto addRestored = [&](const std::string& name, TPicture* picture, TIEBitmap* bitmap, int threads,
                         std::function<void()> run, int resultWidth = 0, int resultHeight = 0) {
    runs.AddMeasured(name, [=] {
      bitmap->Assign(&picture->bitmap);
      if (resultWidth > 0) {
        TIEBitmap used;
        used.SetLocation(ieMemory);
        used.Allocate(resultWidth, resultHeight, picture->bitmap.PixelFormat());
        used.Fill(0);
      }
      UseThreads(threads);
      return bench::TimeOnce(run);
    });
  };

  for (const TSize& size : sizes) {
    for (TIEPixelFormat format : {ie24RGB, ie8g}) {
      const std::string kind = std::string(size.name) + (format == ie8g ? " grey" : " rgb");
      const bool wanted12 = size.width == 4000;
      const bool withProgress = wanted12 && format == ie24RGB;
      auto& picture = pictures[kind];
      picture = std::make_unique<TPicture>(size.width, size.height, format);
      TPicture* p = picture.get();
      TIEBitmap* scratch = workFor(kind);
      scratch->Assign(&p->bitmap);
      TIEBitmap* turned = workFor(kind + " out");
      for (int threads : {1, 2}) {
        const std::string t = " t" + std::to_string(threads);
        for (double sigma : kSigmas) {
          if (!wanted12 && sigma != 2) continue;  // 48 MP: sigma 2 only, to keep the run short
          char s[16];
          std::snprintf(s, sizeof s, "%.1f", sigma);
          const std::string row = "blur s" + std::string(s) + " " + kind + t;
          const double minAmplitude = VipsMinAmplitude(sigma);
          // The blur's cost does not depend on the pixels: it runs on the same work bitmap again.
          for (bool handler : {false, true}) {
            if (handler && !withProgress) continue;
            runs.Add(row + (handler ? " ours progress" : " ours"), [=] {
              UseThreads(threads);
              WithProgress(handler, [&](TProgressSink* progress) {
                GaussianBlurBitmap(scratch, progress, sigma);
              });
            });
          }
          if (withProgress) pairs.push_back({row + " ours progress", row + " vips", "vips"});
          runs.Add(row + " vips", [=] {
            UseThreads(threads);
            bench::vips::GaussBlur(p->topDown.data(), p->width, p->height, p->width * p->bands, p->bands, sigma,
                                   minAmplitude);
          });
          pairs.push_back({row + " ours", row + " vips", "vips"});
        }
        const std::string bilinear = "bilinear 10deg " + kind + t;
        int32_t bilinearWidth = 0, bilinearHeight = 0;
        InterpolatedRotatedSize(size.width, size.height, kAngle, bilinearWidth, bilinearHeight);
        for (bool handler : {false, true}) {
          if (handler && !withProgress) continue;
          addRestored(bilinear + (handler ? " ours progress" : " ours"), p, scratch, threads, [=] {
            if (format == ie8g)
              RotateInterpolated8(scratch, 0, rqBilinear, kAngle);
            else
              WithProgress(handler, [&](TProgressSink* progress) {
                RotateInterpolated24(scratch, 0, rqBilinear, progress, kAngle);
              });
          }, bilinearWidth, bilinearHeight);
        }
        if (withProgress) pairs.push_back({bilinear + " ours progress", bilinear + " vips", "vips"});
        runs.Add(bilinear + " vips", [=] {
          UseThreads(threads);
          bench::vips::Rotate(p->topDown.data(), p->width, p->height, p->width * p->bands, p->bands, kAngle, true);
        });
        pairs.push_back({bilinear + " ours", bilinear + " vips", "vips"});
        const std::string nearest = "nearest 10deg " + kind + t;
        for (bool handler : {false, true}) {
          if (handler && !withProgress) continue;
          runs.Add(nearest + (handler ? " ours progress" : " ours"), [=] {
            UseThreads(threads);
            WithProgress(handler, [&](TProgressSink* progress) {
              RotateBitmapInto(&p->bitmap, turned, 0, progress, kAngle);
            });
          });
        }
        if (withProgress) pairs.push_back({nearest + " ours progress", nearest + " vips", "vips"});
        runs.Add(nearest + " vips", [=] {
          UseThreads(threads);
          bench::vips::Rotate(p->topDown.data(), p->width, p->height, p->width * p->bands, p->bands, kAngle, false);
        });
        pairs.push_back({nearest + " ours", nearest + " vips", "vips"});
        const std::string shear = "shear 10deg " + kind + t;
        const TShearGeometry sheared = ShearGeometry(size.width, size.height, kAngle);
        for (bool handler : {false, true}) {
          if (handler && !withProgress) continue;
          addRestored(shear + (handler ? " ours progress" : " ours"), p, scratch, threads, [=] {
            WithProgress(handler, [&](TProgressSink* progress) {
              if (format == ie8g)
                ShearRotateGray8(scratch, true, 0, progress, kAngle);
              else
                ShearRotateBitmap(scratch, true, progress, TRGB{0, 0, 0}, kAngle);
            });
          }, sheared.w3, sheared.h2);
        }
        if (withProgress) pairs.push_back({shear + " ours progress", bilinear + " vips", "vips bilinear"});
        pairs.push_back({shear + " ours", bilinear + " ours", "our bilinear"});
        if (format == ie24RGB) {
          const int smallW = size.width / 3, smallH = size.height / 3;
          const std::string reduce = "reduce " + std::to_string(size.width) + "x" + std::to_string(size.height) + "->" +
                                     std::to_string(smallW) + "x" + std::to_string(smallH) + " " + kind + t;
          TIEBitmap* small = workFor(kind + " small" + t);
          small->Allocate(smallW, smallH, ie24RGB);
          for (bool handler : {false, true}) {
            if (handler && !withProgress) continue;
            const std::string progressed = handler ? " progress" : "";
            runs.Add(reduce + " fast linear" + progressed, [=] {
              UseThreads(threads);
              WithProgress(handler, [&](TProgressSink* progress) {
                ResampleFastLinear24(&p->bitmap, small, progress);
              });
            });
            runs.Add(reduce + " triangle" + progressed, [=] {
              UseThreads(threads);
              WithProgress(handler, [&](TProgressSink* progress) {
                ResampleBitmap(&p->bitmap, small, rfTriangle, progress);
              });
            });
          }
          if (withProgress) {
            pairs.push_back({reduce + " fast linear progress", reduce + " vips shrink 3", "vips shrink 3"});
            pairs.push_back({reduce + " triangle progress", reduce + " vips shrink 3", "vips shrink 3"});
          }
          runs.Add(reduce + " vips shrink 3", [=] {
            UseThreads(threads);
            bench::vips::ShrinkBlocks(p->topDown.data(), p->width, p->height, p->width * 3, 3, 3, 3);
          });
          pairs.push_back({reduce + " fast linear", reduce + " triangle", "triangle"});
          pairs.push_back({reduce + " fast linear", reduce + " vips shrink 3", "vips shrink 3"});
        }
        if (!wanted12) continue;
        // A destination of its own, so that the turn finds it at its size (the nearest rotation's
        // is larger) and times no allocation, as the plain copy times none.
        const std::string quarter = "quarter turn " + kind + t;
        TIEBitmap* quarterTurned = workFor(kind + " quarter turned");
        runs.Add(quarter + " ours", [=] {
          UseThreads(threads);
          TurnBitmap(&p->bitmap, quarterTurned, TQuarterTurn::Clockwise);
        });
        std::vector<uint8_t>* copy = copies.emplace_back(std::make_unique<std::vector<uint8_t>>(p->topDown.size())).get();
        runs.Add(quarter + " plain copy", [=] { std::memcpy(copy->data(), p->topDown.data(), copy->size()); });
        pairs.push_back({quarter + " ours", quarter + " plain copy", "plain copy"});
      }
    }
  }
  runs.Run(rounds);
  runs.Print();
  std::printf("\nRatios (ours / peer) of the medians: wall clock, process processor time\n");
  std::printf("%-52s %-14s %8s %8s\n", "row", "peer", "wall", "process");
  for (const TPair& pair : pairs) {
    if (!runs.Wanted(pair.ours) || !runs.Wanted(pair.peer)) continue;
    const bench::TRunTimes ours = runs.Medians(pair.ours), peer = runs.Medians(pair.peer);
    if (peer.wallMs <= 0 || peer.processCpuMs <= 0) continue;
    std::printf("%-52s %-14s %8.2f %8.2f\n", pair.ours.c_str(), pair.peerName.c_str(), ours.wallMs / peer.wallMs,
                ours.processCpuMs / peer.processCpuMs);
  }
  UseThreads(0);
  return 0;
}
