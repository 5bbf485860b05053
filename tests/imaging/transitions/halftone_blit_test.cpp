#include "imaging/transitions/halftone_blit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/transitions/transition_effect_table.h"
#include "tests/imaging/transitions/transition_pictures.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/canvas.h"

using transition_test::FillPattern;
using transition_test::FirstDifference;

// Blocks that reach past the frame (the magnifying effects draw so) come out as the
// platform's halftone stretch draws them.
TEST(HalftoneBlit, BlocksReachingOutsideEqualThePlatformsStretch) {
  struct Block {
    int32_t x, y, w, h, u, v, p, q;
  };
  const Block blocks[] = {
      {-60, 0, 180, 70, 40, 0, 60, 70},    // magnified past the left edge
      {0, -30, 120, 130, 0, 30, 120, 40},  // past the top
      {0, 0, 170, 110, 0, 0, 80, 50},      // past the right and the bottom
      {-40, -20, 200, 150, 20, 10, 70, 50},
      {10, 10, 100, 60, -20, -10, 140, 90},  // the source reaching outside
      {0, 0, 50, 30, 110, 60, 40, 30},       // partly outside both
      {130, 0, 40, 40, 0, 0, 60, 60},        // nothing visible
      {5, 5, 60, 40, 0, 0, 120, 70},         // inside: the plain case
  };
  vcl::TBitmap source, platform, engine;
  for (vcl::TBitmap* b : {&source, &platform, &engine}) {
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(120, 70);
  }
  FillPattern(&source, false);
  for (const Block& b : blocks) {
    FillPattern(&platform, true);
    FillPattern(&engine, true);
    HDC dc = platform.Canvas()->Handle();
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, b.x, b.y, b.w, b.h, source.Canvas()->Handle(), b.u, b.v, b.p, b.q, SRCCOPY);
    imaging::HalftoneBlt(engine.Canvas()->Handle(), b.x, b.y, b.w, b.h, source.Canvas()->Handle(), b.u, b.v, b.p,
                         b.q);
    EXPECT_EQ(FirstDifference(&engine, &platform), "")
        << b.x << ", " << b.y << ", " << b.w << " x " << b.h << " from " << b.u << ", " << b.v << ", " << b.p
        << " x " << b.q;
  }
}

namespace {

// A 24-bit section of the row order asked, filled with bytes of a fixed seed, selected into a
// memory DC of its own.
struct TOrderedSection {
  TOrderedSection(int32_t width, int32_t height, bool topDown, uint32_t seed) : width(width), height(height) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, topDown ? -height : height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* memory = nullptr;
    section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    bits = static_cast<uint8_t*>(memory);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, section);
    for (size_t i = 0; i < Size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      bits[i] = uint8_t(seed >> 16);
    }
  }
  ~TOrderedSection() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
  }
  size_t Size() const { return size_t((width * 3 + 3) / 4 * 4) * size_t(height); }
  int32_t width, height;
  HBITMAP section = nullptr;
  uint8_t* bits = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
};

}  // namespace

// On sections of either row order (the platform reports a positive height for top-down ones),
// the stretch equals the platform's halftone stretch byte for byte: down and up, sub-blocks,
// sides of one pixel, and blocks the frame cuts.
TEST(HalftoneBlit, SectionsOfEitherRowOrderEqualThePlatformsStretch) {
  struct Block {
    int32_t x, y, w, h, u, v, p, q;
  } blocks[] = {
      {0, 0, 160, 120, 0, 0, 640, 481},    {0, 0, 639, 480, 0, 0, 640, 481},   {0, 480, 481, 160, 0, 0, 481, 320},
      {0, 0, 4, 4, 0, 0, 8, 8},            {10, 20, 300, 200, 5, 5, 100, 70},  {0, 0, 1, 100, 0, 0, 50, 300},
      {0, 0, 200, 1, 0, 0, 640, 3},        {100, 100, 1, 1, 0, 0, 640, 481},   {50, 60, 320, 240, 100, 100, 200, 150},
      {-50, -40, 300, 200, 0, 0, 200, 150}, {500, 400, 300, 200, 10, 10, 100, 80}, {0, 0, 640, 481, 0, 0, 320, 240},
      {33, 17, 77, 55, 401, 300, 239, 181}, {600, 0, 100, 481, 0, 0, 200, 481}, {0, 470, 640, 30, 0, 0, 640, 60},
      {7, 9, 2, 3, 100, 100, 13, 17},      {0, 0, 640, 481, 0, 0, 640, 481},
  };
  for (const bool topDown : {false, true}) {
    const TOrderedSection source(640, 481, topDown, 7);
    for (const Block& b : blocks) {
      SCOPED_TRACE(std::string(topDown ? "top-down " : "bottom-up ") + std::to_string(b.x) + "," + std::to_string(b.y) +
                   " " + std::to_string(b.w) + "x" + std::to_string(b.h) + " from " + std::to_string(b.u) + "," +
                   std::to_string(b.v) + " " + std::to_string(b.p) + "x" + std::to_string(b.q));
      const TOrderedSection platform(640, 481, topDown, 99), engine(640, 481, topDown, 99);
      SetStretchBltMode(platform.dc, HALFTONE);
      StretchBlt(platform.dc, b.x, b.y, b.w, b.h, source.dc, b.u, b.v, b.p, b.q, SRCCOPY);
      imaging::HalftoneBlt(engine.dc, b.x, b.y, b.w, b.h, source.dc, b.u, b.v, b.p, b.q);
      GdiFlush();
      size_t differing = 0;
      for (size_t i = 0; i < platform.Size(); ++i) differing += platform.bits[i] != engine.bits[i];
      EXPECT_EQ(differing, 0u);
    }
  }
}

namespace {

// The picture of a section as the platform reads it, rows top first, at 32 bits a pixel.
std::vector<uint32_t> PlatformPicture(HBITMAP section, int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(size_t(width) * size_t(height));
  HDC screen = GetDC(nullptr);
  GetDIBits(screen, section, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return pixels;
}

}  // namespace

// A stretching effect of the table drawn on a canvas over a top-down section gives the picture
// it gives over a bottom-up one.
TEST(HalftoneBlit, AStretchingEffectDrawsTheSameOnEitherRowOrder) {
  constexpr int32_t kWidth = 160, kHeight = 121;
  vcl::TBitmap source, target;
  for (vcl::TBitmap* b : {&source, &target}) {
    b->SetPixelFormat(vcl::pf24bit);
    b->SetSize(kWidth, kHeight);
  }
  FillPattern(&source, false);
  FillPattern(&target, true);
  const imaging::TEffect* effect = imaging::FindTransitionEffect(imaging::iettExpandFromLeft);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(effect->Proc, nullptr);
  std::vector<uint32_t> pictures[2];
  for (const bool topDown : {false, true}) {
    const TOrderedSection frame(kWidth, kHeight, topDown, 5);
    // The previous frame is the source, whatever the row order.
    BitBlt(frame.dc, 0, 0, kWidth, kHeight, source.Canvas()->Handle(), 0, 0, SRCCOPY);
    vcl::TCanvas canvas;
    canvas.SetHandle(frame.dc);
    effect->Proc(&canvas, &source, &target, vcl::Rect(0, 0, kWidth, kHeight), 0, 40);
    canvas.SetHandle(nullptr);
    GdiFlush();
    pictures[topDown] = PlatformPicture(frame.section, kWidth, kHeight);
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
  // The effect drew something of the target: the pictures are not the source alone.
  EXPECT_FALSE(pictures[0] == PlatformPicture(source.Handle(), kWidth, kHeight));
}
