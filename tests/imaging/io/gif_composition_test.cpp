// The composition of a GIF animation's frames, pixel by pixel against a composition drawn here
// from the frames' indexes (a table of disposals and transparency, each frame of each file, on
// fresh memory and on memory a composition before it left), and the work it does on the
// screen: its picture and alpha plane are written once, by their fill.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"
#include "imaging/model/kept_bitmap_blocks.h"
#include "tests/imaging/io/gif_animation.h"
#include "tests/imaging/io/io_test_support.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace gif_animation;

namespace {

// Large enough that the picture and its alpha plane are blocks the kept store takes.
constexpr uint16_t kComposedWidth = 640, kComposedHeight = 480;

// Bands of a few colours, so that a pixel in the wrong place shows.
std::vector<uint8_t> BandedIndexes(int32_t width, int32_t height, uint8_t first) {
  std::vector<uint8_t> pixels(size_t(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) pixels[size_t(y) * width + x] = uint8_t((first + (x + 2 * y) / 3) % 8);
  return pixels;
}

// A backdrop, two frames over it and one reaching past the screen's corner, with these
// disposals; `transparent` gives the two middle frames transparent colour 4.
std::vector<TGifFrame> FramesOfDisposals(const uint8_t (&disposals)[4], bool transparent) {
  const int32_t index = transparent ? kBlack : -1;
  return {{0, 0, 64, 48, BandedIndexes(64, 48, 0), disposals[0], -1},
          {40, 30, 32, 24, BandedIndexes(32, 24, 3), disposals[1], index},
          {50, 20, 24, 24, BandedIndexes(24, 24, 6), disposals[2], index},
          {kComposedWidth - 12, kComposedHeight - 8, 20, 20, BandedIndexes(20, 20, 1), disposals[3], -1}};
}

// The screen after frames 0 to `last`, drawn from their indexes: colours and alpha.
struct TComposedScreen {
  std::vector<TRGB> colour;
  std::vector<uint8_t> alpha;
};

TComposedScreen ComposedByHand(const std::vector<TGifFrame>& frames, int32_t last) {
  const size_t pixels = size_t(kComposedWidth) * kComposedHeight;
  TComposedScreen screen{std::vector<TRGB>(pixels, kTable[kYellow]), std::vector<uint8_t>(pixels, 0)};
  TComposedScreen covered;
  auto forEachShown = [](const TGifFrame& f, auto&& visit) {
    for (int32_t y = 0; y < f.height && f.top + y < kComposedHeight; ++y)
      for (int32_t x = 0; x < f.width && f.left + x < kComposedWidth; ++x)
        visit(size_t(f.top + y) * kComposedWidth + (f.left + x), size_t(y) * f.width + x);
  };
  for (int32_t k = 0; k <= last; ++k) {
    if (k > 0) {
      const TGifFrame& before = frames[size_t(k) - 1];
      if (before.disposal == 2)
        forEachShown(before, [&](size_t at, size_t) {
          screen.colour[at] = kTable[kYellow];
          screen.alpha[at] = 0;
        });
      if (before.disposal == 3) screen = covered;
    }
    const TGifFrame& frame = frames[size_t(k)];
    if (frame.disposal == 3) covered = screen;
    forEachShown(frame, [&](size_t at, size_t in) {
      if (int32_t(frame.pixels[in]) == frame.transparentIndex) return;
      screen.colour[at] = kTable[frame.pixels[in]];
      screen.alpha[at] = 255;
    });
  }
  return screen;
}

// Pixels of the loaded picture that differ from the screen drawn by hand; -1 for another size.
int64_t PixelsOffTheScreen(TIEBitmap& picture, const TComposedScreen& screen) {
  if (picture.Width() != kComposedWidth || picture.Height() != kComposedHeight || !picture.HasAlphaChannel()) return -1;
  int64_t count = 0;
  for (int32_t y = 0; y < kComposedHeight; ++y)
    for (int32_t x = 0; x < kComposedWidth; ++x) {
      const size_t at = size_t(y) * kComposedWidth + x;
      const TRGB p = picture.GetPixelRGB(x, y);
      const TRGB& want = screen.colour[at];
      count += p.r != want.r || p.g != want.g || p.b != want.b || picture.GetAlphaAt(x, y) != screen.alpha[at];
    }
  return count;
}

// Loads frame `index` of the file through a stream into a new I/O object's bitmap, which is
// freed (its blocks kept for the next load) when `check` has looked at it.
template <typename Check>
void LoadComposedFrame(const test_files::Bytes& file, int32_t index, Check check) {
  vcl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), static_cast<int32_t>(file.size()));
  stream.SetPosition(0);
  TImageIO io(nullptr);
  io.Params().GIFImageIndex = index;
  ASSERT_EQ(io.LoadGIFFromStream(&stream), 4);
  ASSERT_FALSE(io.Aborting());
  check(*io.IEBitmap());
}

struct TComposedDisposals {
  uint8_t disposals[4];
  bool transparent;
};

TEST(GifComposition, EveryFrameIsTheScreenDrawnFromTheFramesWithTheirDisposals) {
  const TComposedDisposals cases[] = {
      {{0, 1, 2, 3}, false}, {{0, 1, 2, 3}, true}, {{2, 3, 2, 3}, true}, {{3, 3, 3, 1}, true},
      {{1, 2, 2, 0}, false}, {{3, 2, 1, 3}, true}, {{2, 2, 3, 2}, false}, {{1, 3, 2, 2}, true},
  };
  for (const TComposedDisposals& c : cases) {
    const std::vector<TGifFrame> frames = FramesOfDisposals(c.disposals, c.transparent);
    const test_files::Bytes file = AnimatedGIF(kComposedWidth, kComposedHeight, kYellow, frames);
    // Each frame twice: the second load composes on the memory the first one left, its frames
    // still drawn on it.
    for (int32_t index = 0; index < 4; ++index)
      for (int32_t load = 0; load < 2; ++load)
        LoadComposedFrame(file, index, [&](TIEBitmap& picture) {
          EXPECT_EQ(PixelsOffTheScreen(picture, ComposedByHand(frames, index)), 0)
              << "disposals " << int(c.disposals[0]) << int(c.disposals[1]) << int(c.disposals[2])
              << int(c.disposals[3]) << (c.transparent ? " transparent" : "") << ", frame " << index << ", load "
              << load;
        });
  }
}

TEST(GifComposition, APictureMadeOnMemoryALoadLeftIsWrittenOnlyByItsFill) {
  const test_files::Bytes file = AnimatedGIF(kComposedWidth, kComposedHeight, kYellow, FramesOfDisposals({0, 1, 2, 3}, true));
  LoadComposedFrame(file, 3, [](TIEBitmap&) {});
  const TKeptBitmapBlockCounts before = KeptBitmapBlockCounts();
  LoadComposedFrame(file, 3, [](TIEBitmap& picture) { EXPECT_EQ(picture.Width(), kComposedWidth); });
  const TKeptBitmapBlockCounts after = KeptBitmapBlockCounts();
  // The picture and its alpha plane came from the blocks the first load let go of ...
  EXPECT_EQ(after.madeNew, before.madeNew);
  // ... and were filled with the background and transparency at once: clearing them first
  // wrote the whole screen twice.
  EXPECT_EQ(after.clearedBytes, before.clearedBytes);
}

}  // namespace
