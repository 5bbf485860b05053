// What loading a small metafile that declares a vast picture costs: an EMF and a placeable WMF of
// a few hundred bytes, each limited to an IEMetafileMaxSize x IEMetafileMaxSize picture (8000 by
// default, 64 megapixels) and imported with alpha, next to the least any import of it must do:
// a new 24-bit picture of that size filled with the background and a new alpha channel filled
// with 0 (nothing is drawn). Both sides make the same picture and alpha into a new bitmap on
// every run; the difference of their pixels is printed before timing.
//
// Rows take turns (bench/interleaved_runs.h) and are known by the medians of their rounds; the
// page faults beside the times show the fresh memory each run takes (the import's band DIB; the
// filled picture's alpha, which its runs do not find kept from the run before), and the
// process's peak resident memory above the start of each run (the largest of the rounds) is
// printed after.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_metafile_bench.exe
// [row filter] (MERGEON_METAFILE_BENCH_LIMIT=2000 for a smaller picture).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "bench/interleaved_runs.h"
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
constexpr int kMetafileRounds = 5;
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

// The picture and alpha an import of a metafile of that size with nothing drawn makes, stored
// as the import stores them and taken in the same order.
void FillPicture(int width, int height, TIEBitmap* bitmap) {
  std::unique_ptr<TIEBitmap> alpha = TIEBitmap::CreateAlphaChannel(width, height, ieMemory);
  bitmap->AllocateToOverwrite(width, height, ie24RGB);
  bitmap->Fill(vcl::ColorToRGB(kBenchBackground));
  alpha->Fill(0);
  bitmap->AttachAlphaChannel(std::move(alpha));
  bitmap->AlphaChannel()->UpdateFullFlag();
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

// A row's work with the peak resident memory it adds to the start of the run, the most of its
// runs kept in `most`.
std::function<void()> WithPeak(std::function<void(TIEBitmap*)> work, uint64_t& most) {
  return [work = std::move(work), &most] {
    auto bitmap = std::make_unique<TIEBitmap>();
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    work(bitmap.get());
    most = std::max(most, test_files::PeakMemoryBytes() - before);
  };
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
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  struct TRowPeak {
    const char* name;
    uint64_t most = 0;
  } peaks[] = {{"ImportEMF"}, {"ImportWMF"}, {"FillPicture"}};
  runs.Add(peaks[0].name, WithPeak([&](TIEBitmap* bitmap) { Import(emf.get(), bitmap); }, peaks[0].most));
  runs.Add(peaks[1].name, WithPeak([&](TIEBitmap* bitmap) { Import(wmf.get(), bitmap); }, peaks[1].most));
  runs.Add(peaks[2].name,
           WithPeak([](TIEBitmap* bitmap) { FillPicture(kMetafileLimit, kMetafileLimit, bitmap); }, peaks[2].most));
  runs.Run(kMetafileRounds);
  runs.Print();
  std::printf("\n%d x %d with alpha; ratio = import / filling wall clock (above 1: the import is slower)\n",
              kMetafileLimit, kMetafileLimit);
  const double fill = runs.Medians("FillPicture").wallMs;
  for (const TRowPeak& row : peaks)
    std::printf("%-12s %9.2f ms  ratio %6.2f  peak %7.1f MB\n", row.name, runs.Medians(row.name).wallMs,
                fill > 0 ? runs.Medians(row.name).wallMs / fill : 0.0, double(row.most) / (1 << 20));
  return 0;
}
