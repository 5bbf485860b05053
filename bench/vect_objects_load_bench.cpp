// What loading a file of layers and objects costs beyond its picture: a 2400 x 1800 flat JPEG
// background and one box with a soft shadow (a file of about 50 KB), loaded as the program loads
// a picture, next to what that load must at least do: decode the same background as a JPEG
// file, and draw the same box (antialiased, as the load draws it) into a picture of the box's
// own reach. The rows take turns (bench/interleaved_runs.h); after the times, each row's peak
// resident memory above its start (the largest of its rounds) and the bytes the drawing
// allocated for its compositing buffers.
//
// Beside them, a file of about 850 bytes: a 60 x 40 picture whose layer is shown 34,000 pixels
// wide and a box stretched over it with a soft shadow of radius 1000 (a load refused by the
// drawing's ceiling), and that box drawn on a picture of the layer's size as a view draws it.
// For that drawing the bench prints what one pixel of its compositing buffers cost and what the
// drawing's estimate (the work a view's paint budget counted) charged for it, and what the
// file's load counted against its ceiling (the box charged at its measured cost).
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/vect_objects_load_bench.exe
// [row filter]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/library_startup.h"
#include "bench/interleaved_runs.h"
#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/vect/image_vect.h"
#include "imaging/vect/image_vect_draw.h"
#include "tests/support/peak_memory.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace imaging;

namespace {

constexpr int32_t kWidth = 2400, kHeight = 1800;
constexpr int kRounds = 7;

TIEVectorObject ShadowedBox() {
  TIEVectorObject box;
  box.Kind = vkBox;
  box.X1 = 1000, box.Y1 = 800, box.X2 = 1240, box.Y2 = 960;
  box.PenColor = 0x202080, box.PenWidth = 3;
  box.BrushColor = 0x30A050, box.BrushStyle = vcl::bsSolid;
  box.SoftShadow.Enabled = 1, box.SoftShadow.OffsetX = 6, box.SoftShadow.OffsetY = 6;
  box.SoftShadow.Radius = 3, box.SoftShadow.Intensity = 70;
  return box;
}

// The file: the background as a JPEG layer, then the box.
std::unique_ptr<vcl::TMemoryStream> LayersAndObjectsFile() {
  TImageVect source(nullptr);
  source.SetLegacyBitmap(false);
  source.GetIEBitmap()->Allocate(kWidth, kHeight, ie24RGB);
  source.GetIEBitmap()->Fill(0xD0E0F0);
  source.Update();
  source.AddNewObject(ShadowedBox());
  auto stream = std::make_unique<vcl::TMemoryStream>();
  source.SaveLayersAndObjectsToStream(stream.get(), 3);
  return stream;
}

std::unique_ptr<vcl::TMemoryStream> BackgroundJpeg() {
  TImageIO io(nullptr);
  io.IEBitmap()->Allocate(kWidth, kHeight, ie24RGB);
  io.IEBitmap()->Fill(0xD0E0F0);
  auto stream = std::make_unique<vcl::TMemoryStream>();
  io.SaveJPEGToStream(stream.get());
  return stream;
}

// A filled blue box of a pen 1 wide.
TIEVectorObject BlueBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  TIEVectorObject box;
  box.Kind = vkBox;
  box.X1 = x1, box.Y1 = y1, box.X2 = x2, box.Y2 = y2;
  box.PenColor = box.BrushColor = 0xC80000;
  box.BrushStyle = vcl::bsSolid;
  box.PenWidth = 1;
  return box;
}

// The box stretched over a layer shown 34,000 pixels wide, soft-shadowed with radius 1000.
TIEVectorObject StretchedShadowedBox() {
  TIEVectorObject box = BlueBox(0, 0, 34000, 40);
  box.SoftShadow.Enabled = 1, box.SoftShadow.Radius = 1000;
  box.SoftShadow.OffsetX = box.SoftShadow.OffsetY = 3;
  return box;
}

std::unique_ptr<vcl::TMemoryStream> StretchedBoxFile() {
  TImageVect source(nullptr);
  source.SetLegacyBitmap(false);
  source.GetIEBitmap()->Allocate(60, 40, ie24RGB);
  source.GetIEBitmap()->Fill(0x0000C8);
  source.Update();
  source.AddNewObject(BlueBox(10, 5, 30, 25));
  source.GetLayer(0)->Width = 34000;
  source.AddNewObject(StretchedShadowedBox());
  auto stream = std::make_unique<vcl::TMemoryStream>();
  source.SaveLayersAndObjectsToStream(stream.get(), 3);
  return stream;
}

void Load(vcl::TMemoryStream* stream) {
  TImageIO io(nullptr);
  stream->SetPosition(0);
  io.LoadFromStream(stream);
  if (io.Aborting() || io.IEBitmap()->Width() != kWidth) std::printf("the load failed\n");
}

}  // namespace

int main(int argc, char** argv) {
  app::StartLibraries();
  const auto file = LayersAndObjectsFile();
  const auto jpeg = BackgroundJpeg();
  std::printf("layers-and-objects file: %lld bytes; background JPEG: %lld bytes\n",
              (long long)file->Size(), (long long)jpeg->Size());

  // The drawing at the box's own size: the box moved to the corner of a picture that holds it,
  // its pen, its shadow and the margin round them.
  TImageVect drawer(nullptr);
  TIEVectorObject own = ShadowedBox();
  own.X1 = 20, own.Y1 = 20, own.X2 = 260, own.Y2 = 180;
  drawer.AddNewObject(own);
  TIEBitmap ownPicture(300, 220, ie24RGB);
  ownPicture.SetLocation(ieTBitmap);

  std::map<std::string, uint64_t> peaks, bufferBytes;
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  auto measured = [&](const std::string& name, std::function<void()> work) {
    runs.Add(name, [&peaks, &bufferBytes, name, work] {
      test_files::ResetPeakMemory();
      const uint64_t start = test_files::PeakMemoryBytes();
      const uint64_t bytes = CompositeBufferBytes();
      work();
      const uint64_t peak = test_files::PeakMemoryBytes();
      peaks[name] = std::max(peaks[name], peak > start ? peak - start : 0);
      bufferBytes[name] = CompositeBufferBytes() - bytes;
    });
  };
  measured("load layers and objects", [&] { Load(file.get()); });
  measured("load background JPEG", [&] { Load(jpeg.get()); });
  measured("box drawn at its own size", [&] {
    ownPicture.Fill(0xD0E0F0);
    drawer.DrawObjectsToBitmap(&ownPicture, true);
  });
  const auto stretchedFile = StretchedBoxFile();
  std::printf("stretched shadowed box file: %lld bytes\n", (long long)stretchedFile->Size());
  vcl::TDecodeCounters loadCounters;
  measured("load 850-byte stretched box file", [&] {
    TImageIO io(nullptr);
    stretchedFile->SetPosition(0);
    io.LoadFromStream(stretchedFile.get());
    loadCounters = vcl::LastDecodeCounters();
  });
  TImageVect stretchedDrawer(nullptr);
  stretchedDrawer.AddNewObject(StretchedShadowedBox());
  TIEBitmap wide(34000, 40, ie24RGB);
  wide.SetLocation(ieTBitmap);
  uint64_t estimate = 0, bufferPixels = 0;
  measured("stretched shadowed box drawn", [&] {
    wide.Fill(0x0000C8);
    TImageVect fresh(nullptr);
    fresh.AddNewObject(StretchedShadowedBox());
    const uint64_t before = CompositeBufferBytes();
    fresh.DrawObjectsToBitmap(&wide, true);
    estimate = vcl::LastDecodeCounters().Work;
    // Its colour buffer and coverage (3 bytes a pixel each) and the colour buffer's alpha (1).
    bufferPixels = (CompositeBufferBytes() - before) / 7;
  });
  runs.Run(kRounds);
  runs.Print();
  // Processor time of the drawing thread: the measure the paint budget's units stand for.
  const double drawn = runs.Medians("stretched shadowed box drawn").threadCpuMs / 1e3;
  if (bufferPixels > 0 && drawn > 0)
    std::printf("stretched box: %llu buffer pixels, %.1f ns a buffer pixel drawn; the estimate %.1f units a buffer "
                "pixel (%llu units)\n",
                (unsigned long long)bufferPixels, drawn * 1e9 / double(bufferPixels),
                double(estimate) / double(bufferPixels), (unsigned long long)estimate);
  std::printf("its file's load: work %llu units counted against a ceiling of %llu (%s)\n",
              (unsigned long long)loadCounters.Work, (unsigned long long)loadCounters.WorkLimit,
              loadCounters.Refusal.empty() ? "drawn" : loadCounters.Refusal.c_str());
  std::printf("%-40s %12s %14s\n", "row", "peak MiB", "buffers MiB");
  for (const auto& [name, peak] : peaks)
    std::printf("%-40s %12.1f %14.2f\n", name.c_str(), peak / 1048576.0, bufferBytes[name] / 1048576.0);
  return 0;
}
