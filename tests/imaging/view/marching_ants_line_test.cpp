// The marching ants of one segment, drawn only inside a clip rectangle: the same pixels in the
// same colours as the platform's line walk draws there, the counter carried on as if the whole
// segment had been drawn, and a segment far longer than the clip costs what the clip holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "imaging/view/marching_ants_line.h"
#include "vcl/runtime/win.h"

using namespace imaging;

namespace {

constexpr int32_t kAntsWidth = 64, kAntsHeight = 48;
constexpr COLORREF kAntsColour1 = RGB(255, 0, 0), kAntsColour2 = RGB(0, 0, 255);

// A 32-bit memory surface whose pixels the test reads.
struct TAntsSurface {
  HDC dc = CreateCompatibleDC(nullptr);
  void* bits = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  TAntsSurface() {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kAntsWidth;
    info.bmiHeader.biHeight = -kAntsHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    old = SelectObject(dc, bitmap);
  }
  ~TAntsSurface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<uint32_t> Pixels() {
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits);
    return std::vector<uint32_t>(p, p + kAntsWidth * kAntsHeight);
  }
};

// The reference: every pixel LineDDA visits, drawn where it falls inside the clip.
struct TAntsReference {
  HDC dc;
  int32_t counter;
  RECT clip;
};

void CALLBACK ReferenceAntsPixel(int x, int y, LPARAM data) {
  auto* r = reinterpret_cast<TAntsReference*>(data);
  COLORREF colour;
  if (r->counter >= 7) {
    colour = kAntsColour2;
    r->counter = 0;
  } else {
    colour = r->counter <= 3 ? kAntsColour1 : kAntsColour2;
    ++r->counter;
  }
  if (x >= r->clip.left && x < r->clip.right && y >= r->clip.top && y < r->clip.bottom) SetPixelV(r->dc, x, y, colour);
}

}  // namespace

TEST(MarchingAntsLine, DrawsWhatTheLineWalkDrawsInsideTheClip) {
  const RECT clip{8, 6, 56, 42};
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int32_t> nearby(-40, 110), distant(-3000, 3000), phase(0, 9);
  for (int i = 0; i < 600; ++i) {
    auto& spread = i % 3 == 2 ? distant : nearby;
    const int32_t x1 = spread(random), y1 = spread(random);
    // Axis lines, diagonals and steep and shallow ones alike.
    int32_t x2 = spread(random), y2 = spread(random);
    if (i % 7 == 0) x2 = x1;
    if (i % 7 == 1) y2 = y1;
    if (i % 7 == 2) y2 = y1 + (x2 - x1);
    const int32_t start = phase(random);
    TAntsSurface drawn, reference;
    int32_t counter = start;
    const int64_t count =
        DrawMarchingAntsLine(TMarchingAntsPen{drawn.dc, &counter, kAntsColour1, kAntsColour2}, x1, y1, x2, y2, clip);
    TAntsReference walk{reference.dc, start, clip};
    LineDDA(x1, y1, x2, y2, ReferenceAntsPixel, reinterpret_cast<LPARAM>(&walk));
    SCOPED_TRACE(testing::Message() << "(" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ") from " << start);
    const std::vector<uint32_t> a = drawn.Pixels(), b = reference.Pixels();
    ASSERT_EQ(a, b);
    EXPECT_EQ(walk.counter, counter);
    int64_t set = 0;
    for (uint32_t p : a) set += p != 0;
    EXPECT_EQ(set, count);  // each pixel drawn once, none outside the clip
  }
}

// Segments of a view zoomed far in: billions of pixels long, a few dozen inside the clip.
TEST(MarchingAntsLine, ASegmentFarLongerThanTheClipCostsWhatTheClipHolds) {
  const RECT clip{8, 6, 56, 42};
  struct Case {
    int32_t x1, y1, x2, y2;
  } cases[] = {{-2000000000, 20, 2000000000, 21},
               {30, -2000000000, 31, 2000000000},
               {-2000000000, -2000000000, 2000000000, 2000000000},
               {2000000000, -1500000000, -2000000000, 1500000000},
               {-2000000000, 100, 2000000000, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
    TAntsSurface drawn;
    int32_t counter = 3;
    const int64_t count = DrawMarchingAntsLine(TMarchingAntsPen{drawn.dc, &counter, kAntsColour1, kAntsColour2}, c.x1,
                                               c.y1, c.x2, c.y2, clip);
    EXPECT_LE(count, int64_t(clip.right - clip.left) + (clip.bottom - clip.top));
    const int64_t length = std::max(std::llabs(int64_t(c.x2) - c.x1), std::llabs(int64_t(c.y2) - c.y1));
    EXPECT_EQ(AdvanceMarchingAntsCounter(3, length), counter);
  }
}

// The counter runs 0 .. 7; a phase of 8 or 9 draws one pixel of colour 2 before the pattern restarts.
TEST(MarchingAntsLine, TheCounterAdvancesAsPixelByPixel) {
  for (int32_t start = 0; start < 10; ++start)
    for (int64_t steps = 0; steps < 40; ++steps) {
      int32_t c = start;
      for (int64_t i = 0; i < steps; ++i) c = c >= 7 ? 0 : c + 1;
      EXPECT_EQ(c, AdvanceMarchingAntsCounter(start, steps)) << start << " " << steps;
    }
}
