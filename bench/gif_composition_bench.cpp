// What a GIF animation of small frames on a large screen costs loaded at a late frame: a
// backdrop of 160 x 100 and twelve frames of a 32 x 32 ball moving over it (given back to the
// background, to what they covered, or left, some with a transparent colour), about 21 KB, on a
// screen of 1280 x 32768 (or MERGEON_GIF_BENCH_SCREEN=WxH), which the frames' coded data may
// paint. Next to it the least any load of it must do: a new 24-bit picture of the screen filled
// with the background and a new alpha plane filled with 0 (nothing drawn).
//
// Each side runs twice: with the memory its bitmaps let go of kept for the next run (as a
// process that loads pictures of one size in turn), and with fresh memory on every run (the
// bitmaps' blocks allocated through a pass-through allocator, which the kept blocks do not
// serve), where the first write to each page costs what the page faults show.
//
// Rows take turns (bench/interleaved_runs.h) and are known by the medians of their rounds.
//
// Run: WINEPREFIX=<build>/wineprefix tools/wine-test <build>/bench/imaging_gif_composition_bench.exe
// [row filter]
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/interleaved_runs.h"
#include "imaging/io/image_io.h"
#include "imaging/io/io_startup.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/routines/colour_routines.h"
#include "tests/imaging/io/gif_animation.h"
#include "vcl/runtime/streams.h"

using namespace imaging;

namespace {

constexpr int kRounds = 7;
using gif_animation::kBackdropHeight;
using gif_animation::kBackdropWidth;
using gif_animation::kBallFrames;
using gif_animation::MovingBall;
constexpr int32_t kLoadedFrame = kBallFrames - 2;

void ScreenFromEnvironment(uint16_t& width, uint16_t& height) {
  width = 1280;
  height = 32768;
  const char* text = std::getenv("MERGEON_GIF_BENCH_SCREEN");
  int w = 0, h = 0;
  if (text && std::sscanf(text, "%dx%d", &w, &h) == 2 && w >= kBackdropWidth && h >= kBackdropHeight && w <= 65535 &&
      h <= 65535) {
    width = uint16_t(w);
    height = uint16_t(h);
  }
}

void LoadLateFrame(const test_files::Bytes& file, TIEBitmap* bitmap) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), int32_t(file.size()));
  stream.SetPosition(0);
  std::unique_ptr<TImageIO> io = TImageIO::CreateFromBitmap(bitmap);
  io->Params().SetImageIndex(kLoadedFrame);
  io->LoadFromStreamFormat(&stream, 2);
  if (io->Aborting()) std::printf("the load failed\n");
}

// The picture and alpha plane the composition makes before it draws a frame, each written
// once.
void FillPicture(int32_t width, int32_t height, TIEBitmap* bitmap) {
  bitmap->AllocateToOverwrite(width, height, ie24RGB);
  bitmap->Fill(RGBTripleToColor(gif_animation::kTable[gif_animation::kYellow]));
  auto alpha = std::make_unique<TIEBitmap>();
  alpha->AllocateToOverwrite(width, height, ie8g);
  alpha->Fill(0);
  bitmap->AttachAlphaChannel(std::move(alpha));
  bitmap->AlphaChannel()->UpdateFullFlag();
}

// The default allocator called through another: blocks it makes are not kept for later bitmaps.
void* FreshBlock(uint8_t kind, int64_t size) { return IEDefaultBlockAllocator(kind, size); }

// A row's work into a new bitmap, with or without the kept blocks.
std::function<void()> Row(std::function<void(TIEBitmap*)> work, bool fresh) {
  return [work = std::move(work), fresh] {
    if (fresh) IEBitmapBlockAllocator = FreshBlock;
    {
      TIEBitmap bitmap;
      work(&bitmap);
    }
    IEBitmapBlockAllocator = IEDefaultBlockAllocator;
  };
}

}  // namespace

int main(int argc, char** argv) {
  ImageIOStaticInit();
  uint16_t width = 0, height = 0;
  ScreenFromEnvironment(width, height);
  const test_files::Bytes file = MovingBall(width, height);
  {
    TIEBitmap loaded;
    LoadLateFrame(file, &loaded);
    std::printf("%zu bytes; frame %d composed at %d x %d\n", file.size(), kLoadedFrame, loaded.Width(),
                loaded.Height());
  }
  bench::TInterleavedRuns runs;
  if (argc > 1) runs.SetFilter(argv[1]);
  const auto load = [&file](TIEBitmap* bitmap) { LoadLateFrame(file, bitmap); };
  const auto fill = [width, height](TIEBitmap* bitmap) { FillPicture(width, height, bitmap); };
  runs.Add("LoadLateFrame kept memory", Row(load, false));
  runs.Add("FillPicture kept memory", Row(fill, false));
  runs.Add("LoadLateFrame fresh memory", Row(load, true));
  runs.Add("FillPicture fresh memory", Row(fill, true));
  runs.Run(kRounds);
  runs.Print();
  std::printf("\n%d x %d with alpha; ratio = load / filling, processor time of the process\n", width, height);
  for (const char* memory : {"kept memory", "fresh memory"}) {
    const double loadMs = runs.Medians(std::string("LoadLateFrame ") + memory).processCpuMs;
    const double fillMs = runs.Medians(std::string("FillPicture ") + memory).processCpuMs;
    std::printf("%-13s load %9.2f ms  fill %9.2f ms  ratio %6.2f\n", memory, loadMs, fillMs,
                fillMs > 0 ? loadMs / fillMs : 0.0);
  }
  return 0;
}
