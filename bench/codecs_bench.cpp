// Codec speed of the image library: a 4000 x 3000 picture saved and loaded as JPEG (quality 90),
// PNG, TIFF (LZW), BMP and GIF through our codecs, each next to its peer library called directly
// on the same pixels in memory (codec_peers.cpp): libjpeg-turbo, libpng, libtiff, giflib, and a
// plain memcpy writer and reader for BMP.
//
// Both sides use the same settings: JPEG baseline, 2x2 chroma, accurate integer DCT, standard
// Huffman tables, blue-green-red rows on both sides; PNG level 6, Paeth on every row, not
// interlaced; TIFF LZW with horizontal differencing and our writer's strip height; GIF 256
// colours, not interlaced, read as palette indexes (KeepNativePixelFormat); BMP 24 bits. Both
// readers of a format read the same file (the peer's), and before timing each side reads the
// other's file to show that they do the same work (lossless formats give back the picture, the
// two JPEG decoders give the same pixels). libtiff takes red, green, blue: its caller turns the
// rows around, on the way in and out, as part of the peer's time.
//
// Memory: saves on both sides write over an output buffer that one untimed save has brought in.
// Our readers build a new bitmap on every load (a failed load leaves the caller's bitmap as it
// was), whose block the bitmaps' storage takes from those freed before; two untimed loads bring
// that memory in. Loads are timed for the peer twice: into the same bitmap every time ("Peer"),
// and into a new library bitmap every time ("PeerNew"), which takes its block from the same
// storage as ours: both sides then decode into memory already touched.
// First use: each side's first load of the file in a new process of this program (the load's
// code, tables and memory all new to it), the process started again for every run.
// All rows take turns (bench/interleaved_runs.h), each the median of kRounds rounds, with the
// processor time of the calling thread and of the process and the page faults beside the wall
// clock.
//
// The closing tables give the times and the ratio ours / peer per format and direction (above 1:
// ours is slower), by the process's processor time and by the wall clock.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/codecs_bench.exe [ROW-NAME-PART]
// (MERGEON_CODECS_BENCH_SIZE=1000x750 for a 0.75-megapixel picture; MERGEON_CODECS_BENCH_PNG
// below for another PNG layout).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_common.h"
#include "interleaved_runs.h"
#include "own_program.h"
#include "codec_peers.h"
#include "formats/png/png_graphic.h"
#include "imaging/codecs/bmp/bmp_codec.h"
#include "imaging/codecs/gif/gif_codec.h"
#include "imaging/codecs/jpeg/jpeg_codec.h"
#include "imaging/codecs/png/png_codec.h"
#include "imaging/codecs/tiff/tiff_reader.h"
#include "imaging/codecs/tiff/tiff_writer.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/ie_mask.h"
#include "imaging/params/codec_progress.h"
#include "imaging/params/io_params.h"
#include "vcl/runtime/streams.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

// The picture's size: 4000 x 3000, or MERGEON_CODECS_BENCH_SIZE=WxH (a small picture pays a
// larger share of its time for memory and set-up).
int SizeFromEnvironment(int index, int fallback) {
  int size[2] = {0, 0};
  const char* text = std::getenv("MERGEON_CODECS_BENCH_SIZE");
  if (!text || std::sscanf(text, "%dx%d", &size[0], &size[1]) != 2 || size[0] < 16 || size[1] < 16 ||
      size[0] > 20000 || size[1] > 20000)
    return fallback;
  return size[index];
}
const int kWidth = SizeFromEnvironment(0, 4000);
const int kHeight = SizeFromEnvironment(1, 3000);
constexpr int kJPEGQuality = 90;
constexpr int kRounds = 5;
// PNG level 6 with Paeth on every row, or MERGEON_CODECS_BENCH_PNG=LEVEL,FILTER (filter 0 none,
// 1 Sub, 2 Paeth; "1,1" is the layout of the program's answer bench).
int PNGSettingFromEnvironment(int index, int fallback) {
  int setting[2] = {0, 0};
  const char* text = std::getenv("MERGEON_CODECS_BENCH_PNG");
  if (!text || std::sscanf(text, "%d,%d", &setting[0], &setting[1]) != 2 || setting[0] < 0 || setting[0] > 9 ||
      setting[1] < 0 || setting[1] > 2)
    return fallback;
  return setting[index];
}
const int kPNGLevel = PNGSettingFromEnvironment(0, 6);
const int kPNGFilter = PNGSettingFromEnvironment(1, 2);
// Our TIFF writer's strips: about 512 KB each.
const int kTIFFRowsPerStrip = kHeight / std::max(1, int(int64_t(kHeight) * kWidth * 3 / 524288));

enum Format { fJPEG, fPNG, fTIFF, fBMP, fGIF };
const char* const kFormatNames[] = {"JPEG", "PNG", "TIFF", "BMP", "GIF"};

// Smooth shading with hard edges, a woven texture and some grain, as a photograph has. The GIF
// picture is the same one mapped onto a 8 x 8 x 4 colour cube, the grain dithering it.
struct Pictures {
  TIEBitmap colour, indexed;
  std::vector<uint8_t*> colourRows, indexRows;
  uint8_t palette[256 * 3];

  Pictures() {
    colour.SetLocation(ieMemory);
    colour.Allocate(kWidth, kHeight, ie24RGB);
    indexed.SetLocation(ieMemory);
    indexed.Allocate(kWidth, kHeight, ie8p);
    for (int i = 0; i < 256; ++i) {
      const TRGB entry{uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7), uint8_t((i & 3) * 255 / 3)};
      indexed.SetPaletteColor(i, entry);
      palette[3 * i] = entry.r, palette[3 * i + 1] = entry.g, palette[3 * i + 2] = entry.b;
    }
    uint32_t state = 0x2545F491u;
    for (int y = 0; y < kHeight; ++y) {
      auto* row = static_cast<TRGB*>(colour.GetScanline(y));
      auto* indexes = static_cast<uint8_t*>(indexed.GetScanline(y));
      for (int x = 0; x < kWidth; ++x) {
        const double fx = x / double(kWidth), fy = y / double(kHeight);
        const double shade = 0.5 + 0.5 * std::sin(fx * 7.0 + std::cos(fy * 5.0) * 2.0);
        const bool edge = ((x / 256) + (y / 320)) % 3 == 0;
        const double weave = 0.04 * std::sin(x * 0.9) * std::sin(y * 0.7);
        const int grain = int(bench::Noise(state) & 15) - 8;
        auto channel = [&](double v) {
          return uint8_t(std::min(std::max(int((v + weave) * 255.0) + grain, 0), 255));
        };
        TRGB& p = row[x];
        p.r = channel(edge ? 0.9 - 0.6 * shade : shade);
        p.g = channel(0.3 + 0.5 * fy * shade);
        p.b = channel(edge ? 0.2 : 0.8 - 0.6 * fx);
        auto level = [&](uint8_t v, int levels) {
          return std::min(levels - 1, (v * (levels - 1) + int(bench::Noise(state) % 255)) / 255);
        };
        indexes[x] = uint8_t((level(p.r, 8) << 5) | (level(p.g, 8) << 2) | level(p.b, 4));
      }
      colourRows.push_back(static_cast<uint8_t*>(colour.GetScanline(y)));
      indexRows.push_back(indexes);
    }
  }

  TIEBitmap& Source(Format f) { return f == fGIF ? indexed : colour; }
  peers::Picture PeerSource(Format f) {
    return {kWidth, kHeight, (f == fGIF ? indexRows : colourRows).data()};
  }
};

Pictures& ThePictures() {
  static Pictures pictures;
  return pictures;
}

// A bitmap of the source's layout for a peer to decode into.
struct PeerTarget {
  TIEBitmap bitmap;
  std::vector<uint8_t*> rows;
  explicit PeerTarget(Format f) {
    bitmap.SetLocation(ieMemory);
    bitmap.Allocate(kWidth, kHeight, f == fGIF ? ie8p : ie24RGB);
    for (int y = 0; y < kHeight; ++y) rows.push_back(static_cast<uint8_t*>(bitmap.GetScanline(y)));
  }
  peers::Picture Picture() { return {kWidth, kHeight, rows.data()}; }
};

// ---- our side ----

struct Progress {
  std::atomic<bool> aborting{false};
  TCodecProgress record;
  Progress() { record.Aborting = &aborting; }
};

void SetSaveParams(Format f, TIOParamsVals& params) {
  params.BitsPerSample = 8;
  params.SamplesPerPixel = f == fGIF ? 1 : 3;
  params.JPEGQuality = kJPEGQuality;
  params.JPEGColorSpace = 2;         // YCbCr
  params.JPEGChromaSubsampling = 1;  // 2x2
  params.JPEGDCTMethod = 0;          // accurate integer
  params.JPEGOptimalHuffman = false;
  params.JPEGProgressive = false;
  params.PNGCompression = kPNGLevel;
  params.PNGFilter = kPNGFilter;
  params.PNGInterlaced = false;
  params.TIFFCompression = 5;  // LZW
  params.TIFFPhotometric = 2;  // RGB
  params.GIFInterlaced = false;
  params.BMPVersion = 1;
  params.BMPCompression = 0;
}

// Saves with our codec; false when it reports a failure.
bool OurSave(Format f, TIEBitmap& bitmap, vcl::TMemoryStream& stream) {
  TIOParamsVals params(nullptr);
  SetSaveParams(f, params);
  Progress progress;
  switch (f) {
    case fJPEG: WriteJPEGStream(&stream, &bitmap, params, progress.record); break;
    case fPNG: WritePNGStream(&stream, &bitmap, params, progress.record, nullptr); break;
    case fTIFF: WriteTIFFStream(&stream, false, &bitmap, params, progress.record); break;
    case fBMP: WriteBMPStream(&stream, &bitmap, params, progress.record, false); break;
    case fGIF: WriteGIFStream(&stream, &bitmap, params, progress.record); break;
  }
  return !progress.aborting;
}

// Loads with our codec from the stream's start; false when it reports a failure.
bool OurLoad(Format f, vcl::TMemoryStream& stream, TIEBitmap& bitmap) {
  stream.SetPosition(0);
  TIOParamsVals params(nullptr);
  params.KeepNativePixelFormat = f == fGIF;
  Progress progress;
  TIEMask* mask = nullptr;
  int32_t pages = 0;
  switch (f) {
    case fJPEG:
      ReadJPEGStream(&stream, nullptr, &bitmap, params, progress.record, false, false, true, false, false, false, -1,
                     false);
      break;
    case fPNG: ReadPNGStream(&stream, &bitmap, params, progress.record, false); break;
    case fTIFF:
      ReadTIFFStream(&bitmap, &stream, pages, params, progress.record, false, mask, false, false, false);
      break;
    case fBMP: ReadBMPStream(&stream, &bitmap, 0, params, progress.record, false, false, mask, false); break;
    case fGIF: ReadGIFStream(&stream, &bitmap, pages, params, progress.record, false, mask, false); break;
  }
  delete mask;
  return !progress.aborting;
}

// ---- the peer's side ----

bool PeerSave(Format f, const peers::Picture& picture, peers::Bytes& out) {
  Pictures& pictures = ThePictures();
  switch (f) {
    case fJPEG: return peers::WriteJPEG(picture, kJPEGQuality, out);
    case fPNG: return peers::WritePNG(picture, kPNGLevel, kPNGFilter, out);
    case fTIFF: return peers::WriteTIFF(picture, kTIFFRowsPerStrip, out);
    case fBMP: return peers::WriteBMP(picture, out);
    case fGIF: return peers::WriteGIF(picture, pictures.palette, out);
  }
  return false;
}

bool PeerLoad(Format f, const peers::Bytes& file, const peers::Picture& into) {
  switch (f) {
    case fJPEG: return peers::ReadJPEG(file, into);
    case fPNG: return peers::ReadPNG(file, into);
    case fTIFF: return peers::ReadTIFF(file, into);
    case fBMP: return peers::ReadBMP(file, into);
    case fGIF: return peers::ReadGIF(file, into);
  }
  return false;
}

// ---- the files both readers read, and the checks that both sides do the same work ----

bool SamePixels(TIEBitmap& a, TIEBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return false;
  const size_t bytes = size_t(a.Width()) * (a.PixelFormat() == ie8p ? 1 : 3);
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.GetScanline(y), b.GetScanline(y), bytes) != 0) return false;
  return true;
}

struct FormatFiles {
  peers::Bytes peerFile;     // what both readers read
  size_t ourSize = 0;        // the size of our file, for the table
  std::string check = "ok";  // what the cross-reading found
};

FormatFiles& Files(Format f) {
  static FormatFiles files[5];
  static bool made[5] = {};
  if (made[f]) return files[f];
  made[f] = true;
  Pictures& pictures = ThePictures();
  FormatFiles& out = files[f];
  const bool peerSaved = PeerSave(f, pictures.PeerSource(f), out.peerFile);
  vcl::TMemoryStream ours;
  const bool saved = OurSave(f, pictures.Source(f), ours);
  out.ourSize = size_t(ours.Size());
  PeerTarget peerOfOurs(f), peerOfPeers(f);
  TIEBitmap oursOfPeers;
  vcl::TMemoryStream peerStream;
  peerStream.Write(out.peerFile.data(), int32_t(out.peerFile.size()));
  const peers::Bytes ourFile(static_cast<const uint8_t*>(ours.Memory()),
                             static_cast<const uint8_t*>(ours.Memory()) + ours.Size());
  if (!peerSaved || !saved) {
    out.check = "SAVE FAILED";
  } else if (!PeerLoad(f, ourFile, peerOfOurs.Picture()) || !OurLoad(f, peerStream, oursOfPeers) ||
             !PeerLoad(f, out.peerFile, peerOfPeers.Picture())) {
    out.check = "LOAD FAILED";
  } else if (f == fJPEG) {
    // Lossy: the two decoders of one file must agree to the byte.
    if (!SamePixels(oursOfPeers, peerOfPeers.bitmap)) out.check = "DECODERS DIFFER";
  } else if (!SamePixels(oursOfPeers, pictures.Source(f)) || !SamePixels(peerOfOurs.bitmap, pictures.Source(f))) {
    out.check = "PIXELS DIFFER";
  }
  return out;
}

// ---- the rows ----

// Saves write over the same output every time on both sides (ours from the stream's start, the
// peer's into a cleared vector), after one save outside the timing that brings the memory in:
// fresh memory is costly on some machines (page faults), and which side got it would decide the
// race.
struct OurSaveRow {
  Format f;
  vcl::TMemoryStream stream;
  explicit OurSaveRow(Format format) : f(format) {}
  void Run() {
    stream.SetPosition(0);
    if (!OurSave(f, ThePictures().Source(f), stream)) std::fprintf(stderr, "%s: our save failed\n", kFormatNames[f]);
  }
};

struct PeerSaveRow {
  Format f;
  peers::Bytes file;
  explicit PeerSaveRow(Format format) : f(format) {}
  void Run() {
    if (!PeerSave(f, ThePictures().PeerSource(f), file)) std::fprintf(stderr, "%s: peer save failed\n", kFormatNames[f]);
  }
};

// The first load maps the picture's block; the second (the row's untimed run) maps the one it
// swaps in, after which the loads take turns on blocks already touched.
struct OurLoadRow {
  Format f;
  vcl::TMemoryStream stream;
  TIEBitmap bitmap;
  explicit OurLoadRow(Format format) : f(format) {
    const peers::Bytes& file = Files(f).peerFile;
    stream.Write(file.data(), int32_t(file.size()));
    OurLoad(f, stream, bitmap);
  }
  void Run() {
    if (!OurLoad(f, stream, bitmap)) std::fprintf(stderr, "%s: our load failed\n", kFormatNames[f]);
  }
};

// `fresh`: into a new bitmap on every load, as our readers decode (a failed load must leave the
// caller's bitmap as it was), so that the cost of new memory is on both sides; else into the same
// bitmap every time, as a caller of the library alone may.
struct PeerLoadRow {
  Format f;
  bool fresh;
  std::unique_ptr<PeerTarget> reused;
  PeerLoadRow(Format format, bool freshTarget) : f(format), fresh(freshTarget), reused(std::make_unique<PeerTarget>(f)) {
    if (fresh) {
      // As on our side: a bitmap made, touched and freed before the row's untimed run.
      auto a = std::make_unique<PeerTarget>(f);
      PeerLoad(f, Files(f).peerFile, a->Picture());
    }
  }
  void Run() {
    std::unique_ptr<PeerTarget> target = fresh ? std::make_unique<PeerTarget>(f) : std::move(reused);
    if (!PeerLoad(f, Files(f).peerFile, target->Picture())) std::fprintf(stderr, "%s: peer load failed\n", kFormatNames[f]);
    if (!fresh) reused = std::move(target);
  }
};

// The picture loader's PNG reader (what the program's slots load through) on the same file,
// into a new picture every time as a slot's load does: a bitmap of blue-green-red rows, the
// peer's output.
struct PictureLoadRow {
  vcl::TMemoryStream stream;
  PictureLoadRow() {
    const peers::Bytes& file = Files(fPNG).peerFile;
    stream.Write(file.data(), int32_t(file.size()));
    formats::TPNGGraphic first;
    Load(first);
    TIEBitmap& source = ThePictures().Source(fPNG);
    bool same = first.Width() == kWidth && first.Height() == kHeight && first.PixelFormat() == vcl::pf24bit;
    for (int y = 0; same && y < kHeight; ++y)
      same = std::memcmp(first.ScanLine(y), source.GetScanline(y), size_t(kWidth) * 3) == 0;
    if (!same) std::fprintf(stderr, "PNG: the picture reader's pixels differ from the picture saved\n");
  }
  void Load(formats::TPNGGraphic& graphic) {
    stream.SetPosition(0);
    graphic.LoadFromStream(&stream);
  }
  void Run() {
    formats::TPNGGraphic graphic;
    Load(graphic);
  }
};

std::string Name(Format f, const char* direction, const char* side) {
  return std::string(kFormatNames[f]) + "/" + direction + "/" + side;
}

// ---- first use: one load in a process of its own ----

const char kFirstUseSwitch[] = "--first-use";

// In the new process: reads the file, times one load by `side` ("Ours" or "Peer") and writes
// the times to `resultFile`. The peer's target is made within the timing, as our reader makes
// its bitmap within its load.
int FirstUseChild(Format f, const std::string& side, const std::string& inputFile, const std::string& resultFile) {
  std::ifstream in(inputFile, std::ios::binary);
  const peers::Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.empty()) {
    std::fprintf(stderr, "cannot read %s\n", inputFile.c_str());
    return 1;
  }
  bool ok = false;
  bench::TRunTimes times;
  if (side == "Ours") {
    vcl::TMemoryStream stream;
    stream.Write(file.data(), int32_t(file.size()));
    TIEBitmap bitmap;
    times = bench::TimeOnce([&] { ok = OurLoad(f, stream, bitmap); });
  } else {
    times = bench::TimeOnce([&] {
      PeerTarget target(f);
      ok = PeerLoad(f, file, target.Picture());
    });
  }
  std::ofstream out(resultFile);
  out << times.wallMs << ' ' << times.threadCpuMs << ' ' << times.processCpuMs << ' ' << times.pageFaults << '\n';
  return ok ? 0 : 1;
}

// Starts this program again for one first load and reads back the times it measured.
bench::TRunTimes RunFirstUse(Format f, const char* side, const std::string& inputFile, const std::string& resultFile) {
  const std::string command = "'" + bench::ProgramForShell() + "' " + kFirstUseSwitch + " " + std::to_string(int(f)) + " " +
                              side + " '" + inputFile + "' '" + resultFile + "'";
  bench::TRunTimes times;
  std::remove(resultFile.c_str());
  const int code = std::system(command.c_str());
  std::ifstream result(resultFile);
  result >> times.wallMs >> times.threadCpuMs >> times.processCpuMs >> times.pageFaults;
  if (code != 0 || !result)
    std::fprintf(stderr, "%s: first %s load failed (status %d of %s)\n", kFormatNames[f], side, code, command.c_str());
  return times;
}

void PrintRatioTable(const bench::TInterleavedRuns& runs, const char* title,
                     double (*pick)(const bench::TRunTimes&)) {
  static const char* const peerNames[] = {"libjpeg-turbo", "libpng", "libtiff", "memcpy BMP", "giflib"};
  std::printf("\n%s\n", title);
  std::printf("%-5s %-8s %-14s %9s %9s %7s %9s %9s %10s %10s  %s\n", "", "", "peer", "ours ms", "peer ms", "ratio",
              "new ms", "ratio new", "our bytes", "peer bytes", "cross-check");
  for (int i = 0; i < 5; ++i) {
    const Format f = Format(i);
    for (const char* direction : {"Save", "Load", "FirstUse"}) {
      const double ours = pick(runs.Medians(Name(f, direction, "Ours")));
      const double peer = pick(runs.Medians(Name(f, direction, "Peer")));
      if (ours == 0 || peer == 0) continue;  // filtered out
      const double fresh = pick(runs.Medians(Name(f, direction, "PeerNew")));
      const FormatFiles& files = Files(f);
      std::printf("%-5s %-8s %-14s %9.1f %9.1f %7.2f", kFormatNames[f], direction, peerNames[f], ours, peer, ours / peer);
      if (fresh > 0)
        std::printf(" %9.1f %9.2f", fresh, ours / fresh);
      else
        std::printf(" %9s %9s", "", "");
      std::printf(" %10zu %10zu  %s\n", files.ourSize, files.peerFile.size(), files.check.c_str());
    }
    // The picture loader's reader of the same file, against the peer into a new bitmap.
    const double picture = pick(runs.Medians(Name(f, "Load", "Picture")));
    const double fresh = pick(runs.Medians(Name(f, "Load", "PeerNew")));
    if (picture > 0 && fresh > 0)
      std::printf("%-5s %-8s %-14s %9.1f %9s %7s %9.1f %9.2f  (the picture loader's reader)\n", kFormatNames[f],
                  "Load", peerNames[f], picture, "", "", fresh, picture / fresh);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == kFirstUseSwitch)
    return FirstUseChild(Format(std::atoi(argv[2])), argv[3], argv[4], argv[5]);

  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  const std::string folder = "/tmp/mergeon-codecs-bench-" + std::to_string(getpid());
  const std::string makeFolder = "mkdir -p " + folder;
  if (std::system(makeFolder.c_str()) != 0) return 1;
  std::vector<std::unique_ptr<OurSaveRow>> ourSaves;
  std::vector<std::unique_ptr<PeerSaveRow>> peerSaves;
  std::vector<std::unique_ptr<OurLoadRow>> ourLoads;
  std::vector<std::unique_ptr<PeerLoadRow>> peerLoads;
  std::unique_ptr<PictureLoadRow> pictureLoad;
  for (int i = 0; i < 5; ++i) {
    const Format f = Format(i);
    bool wanted = false;
    for (const char* row : {"Save/Ours", "Save/Peer", "Load/Ours", "Load/Peer", "Load/PeerNew", "Load/Picture", "FirstUse/Ours",
                            "FirstUse/Peer"})
      wanted = wanted || runs.Wanted(std::string(kFormatNames[f]) + "/" + row);
    if (!wanted) continue;
    Files(f);
    ourSaves.push_back(std::make_unique<OurSaveRow>(f));
    runs.Add(Name(f, "Save", "Ours"), [row = ourSaves.back().get()] { row->Run(); });
    peerSaves.push_back(std::make_unique<PeerSaveRow>(f));
    runs.Add(Name(f, "Save", "Peer"), [row = peerSaves.back().get()] { row->Run(); });
    ourLoads.push_back(std::make_unique<OurLoadRow>(f));
    runs.Add(Name(f, "Load", "Ours"), [row = ourLoads.back().get()] { row->Run(); });
    peerLoads.push_back(std::make_unique<PeerLoadRow>(f, false));
    runs.Add(Name(f, "Load", "Peer"), [row = peerLoads.back().get()] { row->Run(); });
    peerLoads.push_back(std::make_unique<PeerLoadRow>(f, true));
    runs.Add(Name(f, "Load", "PeerNew"), [row = peerLoads.back().get()] { row->Run(); });
    if (f == fPNG && runs.Wanted(Name(f, "Load", "Picture"))) {
      pictureLoad = std::make_unique<PictureLoadRow>();
      runs.Add(Name(f, "Load", "Picture"), [row = pictureLoad.get()] { row->Run(); });
    }
    // The file both first loads read, written where the new processes find it.
    const std::string input = folder + "/" + kFormatNames[f] + ".file", result = folder + "/result";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(Files(f).peerFile.data()), std::streamsize(Files(f).peerFile.size()));
    for (const char* side : {"Ours", "Peer"})
      runs.AddMeasured(Name(f, "FirstUse", side), [=] { return RunFirstUse(f, side, input, result); });
  }
  runs.Run(kRounds);
  runs.Print();
  const std::string removeFolder = "rm -rf " + folder;
  (void)std::system(removeFolder.c_str());

  std::printf("\n%d x %d picture; medians of %d interleaved rounds; loads read the peer's file; ratio = ours / the "
              "peer's.\nOne thread each. Saves: both sides over an output buffer already touched. Loads: the peer into "
              "the\nsame bitmap every time (peer ms), and into a new library bitmap every time as ours does (new ms,\n"
              "ratio new); after two untimed loads both sides decode into memory already touched. FirstUse: each\n"
              "side's first load in a new process.\n",
              kWidth, kHeight, kRounds);
  PrintRatioTable(runs, "By the process's processor time (ms):", [](const bench::TRunTimes& t) { return t.processCpuMs; });
  PrintRatioTable(runs, "By the wall clock (ms):", [](const bench::TRunTimes& t) { return t.wallMs; });
  return 0;
}
