// What loading a file of layers and objects costs beyond its picture: a 2400 x 1800 flat JPEG
// background and one box with a soft shadow (a file of about 50 KB), loaded as the program loads
// a picture, next to what that load must at least do: decode the same background as a JPEG
// file, and draw the same box (antialiased, as the load draws it) into a picture of the box's
// own reach. The rows take turns (bench/interleaved_runs.h); after the times, each row's peak
// resident memory above its start (the largest of its rounds) and the bytes the drawing
// allocated for its compositing buffers.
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
  runs.Run(kRounds);
  runs.Print();
  std::printf("%-40s %12s %14s\n", "row", "peak MiB", "buffers MiB");
  for (const auto& [name, peak] : peaks)
    std::printf("%-40s %12.1f %14.2f\n", name.c_str(), peak / 1048576.0, bufferBytes[name] / 1048576.0);
  return 0;
}
