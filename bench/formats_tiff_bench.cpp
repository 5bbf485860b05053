// What the picture loader's TIFF reader costs on deflated files, next to libtiff reading the same
// file into rows (codec_peers.cpp): a 6000 x 6000 RGB picture in one strip (the whole picture
// inflated at once by the peer, a piece of rows at a time by ours) and in strips of 64 rows.
// Both sides read the same file into a new picture on every run (ours its bitmap, the peer a
// new set of rows); the difference of their pixels is printed before timing.
//
// Rows take turns (bench/interleaved_runs.h) and are known by the medians of their rounds; the
// page faults beside the times show the fresh memory each run takes, and the process's peak
// resident memory above the start of each run (the largest of the rounds) is printed after: a
// reader that holds the picture once stays near its bitmap's 103 MB.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/formats_tiff_bench.exe
// [row filter] (MERGEON_TIFF_BENCH_SIZE=2000 for a smaller picture).
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "bench/codec_peers.h"
#include "bench/interleaved_runs.h"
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
constexpr int kTIFFRounds = 5;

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

// A row's work with the peak resident memory it adds to the start of the run, the most of its
// runs kept in `most`.
std::function<void()> WithPeak(std::function<void()> work, uint64_t& most) {
  return [work = std::move(work), &most] {
    test_files::ResetPeakMemory();
    const uint64_t before = test_files::PeakMemoryBytes();
    work();
    most = std::max(most, test_files::PeakMemoryBytes() - before);
  };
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
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  std::map<std::string, uint64_t> peaks;
  for (const Layout& layout : layouts) {
    const peers::Bytes* file = &layout.file;
    const std::string ours = std::string("Ours/") + layout.name, peer = std::string("Peer/") + layout.name;
    runs.Add(ours, WithPeak([file] { LoadOurs(*file); }, peaks[ours]));
    runs.Add(peer, WithPeak(
                       [file] {
                         PeerRows rows;
                         LoadPeer(*file, rows);
                       },
                       peaks[peer]));
  }
  runs.Run(kTIFFRounds);
  runs.Print();
  std::printf("\n%d x %d RGB, deflated; ratio = ours / libtiff wall clock (above 1: ours is slower)\n", kTIFFSize,
              kTIFFSize);
  for (const Layout& layout : layouts) {
    const std::string ours = std::string("Ours/") + layout.name, peer = std::string("Peer/") + layout.name;
    const double oursMs = runs.Medians(ours).wallMs, peerMs = runs.Medians(peer).wallMs;
    std::printf("%-9s ours %9.2f ms, peak %7.1f MB  libtiff %9.2f ms, peak %7.1f MB  ratio %5.2f\n", layout.name,
                oursMs, double(peaks[ours]) / (1 << 20), peerMs, double(peaks[peer]) / (1 << 20),
                peerMs > 0 ? oursMs / peerMs : 0.0);
  }
  return 0;
}
