// What loading a small metafile that declares a vast picture costs: an EMF and a placeable WMF of
// a few hundred bytes, each limited to an IEMetafileMaxSize x IEMetafileMaxSize picture (8000 by
// default, 64 megapixels) and imported with alpha, next to the least any import of it must do:
// a new 24-bit picture of that size filled with the background and a new alpha channel filled
// with 0 (nothing is drawn). Both sides make the same picture and alpha into a new bitmap on
// every run; the difference of their pixels is printed before timing.
//
// Rows are the median of kMetafileRepetitions runs on the wall clock, with the process's peak
// resident memory above the start of each run (the largest of the runs) beside them.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_metafile_bench.exe
// (MERGEON_METAFILE_BENCH_LIMIT=2000 for a smaller picture).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_common.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/params/io_settings.h"
#include "tests/support/peak_memory.h"
#include "vcl/graphics/metafile.h"
#include "vcl/runtime/streams.h"

using namespace imaging;

namespace {

int LimitFromEnvironment() {
  const char* text = std::getenv("MERGEON_METAFILE_BENCH_LIMIT");
  const int limit = text ? std::atoi(text) : 0;
  return limit >= 16 && limit <= 20000 ? limit : 8000;
}
const int kMetafileLimit = LimitFromEnvironment();
constexpr int kMetafileRepetitions = 5;
constexpr vcl::TColor kBenchBackground = vcl::clWhite;

// A metafile declaring 100000 x 100000 pixels with nothing drawn on it.
std::unique_ptr<vcl::TMemoryStream> VastEmptyMetafile(bool enhanced) {
  vcl::TMetafile metafile;
  metafile.SetWidth(100000);
  metafile.SetHeight(100000);
  { vcl::TMetafileCanvas canvas(&metafile, nullptr); }
  metafile.SetEnhanced(enhanced);
  auto stream = std::make_unique<vcl::TMemoryStream>();
  metafile.SaveToStream(stream.get());
  stream->SetPosition(0);
  return stream;
}

void Import(vcl::TMemoryStream* stream, TIEBitmap* bitmap) {
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(bitmap);
  io->SetBackground(kBenchBackground);
  stream->SetPosition(0);
  io->ImportMetafileFromStream(stream, -1, -1, true);
}

// The picture and alpha an import of a metafile of that size with nothing drawn makes.
void FillPicture(int width, int height, TIEBitmap* bitmap) {
  bitmap->Allocate(width, height, ie24RGB);
  bitmap->Fill(vcl::ColorToRGB(kBenchBackground));
  TIEBitmap* alpha = bitmap->AlphaChannel();
  alpha->Fill(0);
  alpha->UpdateFullFlag();
}

// Pixels (colour or alpha) in which two pictures differ; -1 for different sizes.
int64_t Differences(TIEBitmap* a, TIEBitmap* b) {
  if (a->Width() != b->Width() || a->Height() != b->Height() || !a->HasAlphaChannel() || !b->HasAlphaChannel())
    return -1;
  int64_t count = 0;
  for (int32_t y = 0; y < a->Height(); ++y)
    for (int32_t x = 0; x < a->Width(); ++x) {
      const TRGB p = a->GetPixel24(x, y), q = b->GetPixel24(x, y);
      count += p.r != q.r || p.g != q.g || p.b != q.b || a->GetAlphaAt(x, y) != b->GetAlphaAt(x, y);
    }
  return count;
}

template <class Work>
void Measure(benchmark::State& state, Work work) {
  uint64_t most = 0;
  for (auto _ : state) {
    auto bitmap = std::make_unique<TIEBitmap>();
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    work(bitmap.get());
    most = std::max(most, test_files::PeakMemoryBytes() - before);
    benchmark::DoNotOptimize(bitmap->Width());
  }
  state.counters["Mpix/s"] = benchmark::Counter(double(kMetafileLimit) * kMetafileLimit / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak MB"] = double(most) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  ImageIOStaticInit();
  IEMetafileMaxSize = kMetafileLimit;
  const auto emf = VastEmptyMetafile(true);
  const auto wmf = VastEmptyMetafile(false);
  std::printf("EMF of %lld bytes, placeable WMF of %lld bytes\n", static_cast<long long>(emf->Size()),
              static_cast<long long>(wmf->Size()));
  {
    TIEBitmap ours, peer;
    Import(emf.get(), &ours);
    FillPicture(ours.Width(), ours.Height(), &peer);
    std::printf("%d x %d; pixels that differ from the filled picture: %lld\n", ours.Width(), ours.Height(),
                static_cast<long long>(Differences(&ours, &peer)));
  }
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kMetafileRepetitions)
        ->ReportAggregatesOnly(true);
  };
  configure(benchmark::RegisterBenchmark("ImportEMF", [&](benchmark::State& s) {
    Measure(s, [&](TIEBitmap* bitmap) { Import(emf.get(), bitmap); });
  }));
  configure(benchmark::RegisterBenchmark("ImportWMF", [&](benchmark::State& s) {
    Measure(s, [&](TIEBitmap* bitmap) { Import(wmf.get(), bitmap); });
  }));
  configure(benchmark::RegisterBenchmark("FillPicture", [&](benchmark::State& s) {
    Measure(s, [&](TIEBitmap* bitmap) { FillPicture(kMetafileLimit, kMetafileLimit, bitmap); });
  }));

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter("Mpix/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double fill = reporter.Rate("FillPicture/real_time");
  std::printf("\n%d x %d with alpha; ratio = filling / import (above 1: the import is slower)\n", kMetafileLimit,
              kMetafileLimit);
  for (const char* name : {"ImportEMF", "ImportWMF"}) {
    const double rate = reporter.Rate(std::string(name) + "/real_time");
    if (rate > 0 && fill > 0) std::printf("%-10s %8.1f Mpix/s  filling %8.1f Mpix/s  ratio %5.2f\n", name, rate, fill, fill / rate);
  }
  benchmark::Shutdown();
  return 0;
}
