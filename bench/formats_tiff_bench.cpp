// What the picture loader's TIFF reader costs on deflated files, next to libtiff reading the same
// file into rows (codec_peers.cpp): a 6000 x 6000 RGB picture in one strip (the whole picture
// inflated at once by the peer, a piece of rows at a time by ours) and in strips of 64 rows.
// Both sides read the same file into a new picture on every run (ours its bitmap, the peer a
// new set of rows); the difference of their pixels is printed before timing.
//
// Rows are the median of kTIFFRepetitions runs on the wall clock, with the process's peak
// resident memory above the start of each run (the largest of the runs) beside them: a reader
// that holds the picture once stays near its bitmap's 103 MB.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/formats_tiff_bench.exe
// (MERGEON_TIFF_BENCH_SIZE=2000 for a smaller picture).
#include <benchmark/benchmark.h>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "formats/tiff/tiff_graphic.h"
#include "tests/support/peak_memory.h"
#include "vcl/runtime/streams.h"

namespace {

int SizeFromEnvironment() {
  const char* text = std::getenv("MERGEON_TIFF_BENCH_SIZE");
  const int size = text ? std::atoi(text) : 0;
  return size >= 16 && size <= 12000 ? size : 6000;
}
const int kTIFFSize = SizeFromEnvironment();
constexpr int kTIFFRepetitions = 5;

// Smooth shading with some grain, red, green, blue: deflate packs it several times over.
std::vector<uint8_t> PictureRGB() {
  std::vector<uint8_t> rgb(size_t(kTIFFSize) * kTIFFSize * 3);
  uint32_t state = 0x2545F491;
  for (int y = 0; y < kTIFFSize; ++y)
    for (int x = 0; x < kTIFFSize; ++x) {
      uint8_t* p = rgb.data() + (size_t(y) * kTIFFSize + x) * 3;
      const int grain = int(bench::Noise(state) & 3);
      p[0] = uint8_t(x * 255 / kTIFFSize + grain);
      p[1] = uint8_t(y * 255 / kTIFFSize);
      p[2] = uint8_t((x + y) / 64 % 2 ? 200 : 40);
    }
  return rgb;
}

// The picture as a deflated TIFF of strips of `rowsPerStrip` rows, written by libtiff.
peers::Bytes DeflatedTIFF(const std::vector<uint8_t>& rgb, int rowsPerStrip) {
  const std::string name = "/tmp/mergeon-formats-tiff-bench-" + std::to_string(getpid()) + ".tif";
  TIFF* tif = TIFFOpen(name.c_str(), "w");
  if (!tif) return {};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kTIFFSize));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kTIFFSize));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
  const size_t rowBytes = size_t(kTIFFSize) * 3;
  bool ok = true;
  for (int first = 0, s = 0; ok && first < kTIFFSize; first += rowsPerStrip, ++s) {
    const size_t bytes = rowBytes * size_t(std::min(rowsPerStrip, kTIFFSize - first));
    ok = TIFFWriteEncodedStrip(tif, uint32_t(s), const_cast<uint8_t*>(rgb.data() + rowBytes * first),
                               tmsize_t(bytes)) == tmsize_t(bytes);
  }
  TIFFClose(tif);
  std::ifstream in(name, std::ios::binary);
  peers::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(name.c_str());
  return ok ? file : peers::Bytes();
}

std::unique_ptr<formats::TTIFFGraphic> LoadOurs(const peers::Bytes& file) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), int32_t(file.size()));
  stream.SetPosition(0);
  auto graphic = std::make_unique<formats::TTIFFGraphic>();
  graphic->LoadFromStream(&stream);
  return graphic;
}

// The peer's rows (blue, green, red) in one block, and their addresses.
struct PeerRows {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kTIFFSize) * kTIFFSize * 3);
  std::vector<uint8_t*> rows = std::vector<uint8_t*>(size_t(kTIFFSize));
  PeerRows() {
    for (int y = 0; y < kTIFFSize; ++y) rows[size_t(y)] = pixels.data() + size_t(y) * kTIFFSize * 3;
  }
};

bool LoadPeer(const peers::Bytes& file, PeerRows& into) {
  return peers::ReadTIFF(file, peers::Picture{kTIFFSize, kTIFFSize, into.rows.data()});
}

// Rows in which ours and the peer's differ; -1 when either failed.
int64_t Differences(const peers::Bytes& file) {
  auto ours = LoadOurs(file);
  PeerRows peer;
  if (!LoadPeer(file, peer) || ours->Width() != kTIFFSize || ours->Height() != kTIFFSize ||
      ours->PixelFormat() != vcl::pf24bit)
    return -1;
  int64_t count = 0;
  for (int y = 0; y < kTIFFSize; ++y)
    count += std::memcmp(ours->ScanLine(y), peer.rows[size_t(y)], size_t(kTIFFSize) * 3) != 0;
  return count;
}

template <class Work>
void Measure(benchmark::State& state, Work work) {
  uint64_t most = 0;
  for (auto _ : state) {
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    work();
    most = std::max(most, test_files::PeakMemoryBytes() - before);
  }
  state.counters["Mpix/s"] =
      benchmark::Counter(double(kTIFFSize) * kTIFFSize / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak MB"] = double(most) / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<uint8_t> rgb = PictureRGB();
  struct Layout {
    const char* name;
    int rowsPerStrip;
    peers::Bytes file;
  } layouts[] = {{"OneStrip", kTIFFSize, {}}, {"Strips64", 64, {}}};
  for (Layout& layout : layouts) {
    layout.file = DeflatedTIFF(rgb, layout.rowsPerStrip);
    std::printf("%s: %zu bytes; rows that differ from libtiff's: %lld\n", layout.name, layout.file.size(),
                static_cast<long long>(Differences(layout.file)));
  }
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kTIFFRepetitions)
        ->ReportAggregatesOnly(true);
  };
  for (const Layout& layout : layouts) {
    const peers::Bytes* file = &layout.file;
    configure(benchmark::RegisterBenchmark((std::string("Ours/") + layout.name).c_str(), [file](benchmark::State& s) {
      Measure(s, [file] { benchmark::DoNotOptimize(LoadOurs(*file)->Width()); });
    }));
    configure(benchmark::RegisterBenchmark((std::string("Peer/") + layout.name).c_str(), [file](benchmark::State& s) {
      Measure(s, [file] {
        PeerRows rows;
        benchmark::DoNotOptimize(LoadPeer(*file, rows));
      });
    }));
  }

  benchmark::Initialize(&argc, argv);
  bench::RateReporter reporter("Mpix/s");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%d x %d RGB, deflated; ratio = ours / peer time (above 1: ours is slower)\n", kTIFFSize, kTIFFSize);
  for (const Layout& layout : layouts) {
    const double ours = reporter.Rate(std::string("Ours/") + layout.name + "/real_time");
    const double peer = reporter.Rate(std::string("Peer/") + layout.name + "/real_time");
    if (ours > 0 && peer > 0)
      std::printf("%-9s ours %8.1f Mpix/s  libtiff %8.1f Mpix/s  ratio %5.2f\n", layout.name, ours, peer, peer / ours);
  }
  benchmark::Shutdown();
  return 0;
}
