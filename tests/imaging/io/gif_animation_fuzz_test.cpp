// A longer GIF animation damaged at random and loaded at a late frame through the I/O object:
// a backdrop filling the screen, then a ball moving over it, its frames given back to the
// background, to what they covered, or left, some with a transparent colour. Tens of kilobytes
// of frames, so that damage reaches a composition the frames' data could make large.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/imaging/io/gif_animation.h"
#include "tests/imaging/io/io_test_support.h"
#include "tests/support/fuzz_drawing.h"
#include "tests/support/fuzz_driver.h"
#include "vcl/runtime/streams.h"

using namespace imaging;
using namespace io_test;

namespace {

using GifAnimationFuzz = IOTest;

constexpr uint16_t kScreenWidth = 160, kScreenHeight = 100, kBall = 32;
constexpr int32_t kBallFrames = 12;

// The backdrop: bands of grey and green; then the ball, a blue disc on black corners that are
// transparent in every other frame.
test_files::Bytes MovingBall() {
  using namespace gif_animation;
  std::vector<uint8_t> backdrop(size_t(kScreenWidth) * kScreenHeight);
  for (size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = uint8_t((i / kScreenWidth / 10) % 2 ? 6 : kGreen);
  std::vector<uint8_t> ball(size_t(kBall) * kBall);
  for (int32_t y = 0; y < kBall; ++y)
    for (int32_t x = 0; x < kBall; ++x) {
      const int32_t dx = 2 * x - kBall + 1, dy = 2 * y - kBall + 1;
      ball[size_t(y) * kBall + x] = dx * dx + dy * dy <= kBall * kBall ? kBlue : kBlack;
    }
  std::vector<TGifFrame> frames = {{0, 0, kScreenWidth, kScreenHeight, backdrop, 1, -1}};
  for (int32_t i = 0; i < kBallFrames; ++i)
    frames.push_back({uint16_t(i * 8), uint16_t((i * 11) % (kScreenHeight - kBall)), kBall, kBall, ball,
                      uint8_t(1 + i % 3), i % 2 ? kBlack : -1});
  return AnimatedGIF(kScreenWidth, kScreenHeight, kYellow, frames);
}

TEST_F(GifAnimationFuzz, DamagedLongAnimationLoadsAtALateFrameAndDraws) {
  const fuzz::Bytes sample = MovingBall();
  ASSERT_GT(sample.size(), 20000u);
  // The screen's sides, and the backdrop's after the header (13 bytes), the colour table (24),
  // its graphic control (8), its separator and its place (5).
  const std::vector<fuzz::TSizeField> fields = {{6, 2, false}, {8, 2, false}, {50, 2, false}, {52, 2, false}};
  fuzz::Fuzz("moving ball", sample, 8700, [](uint8_t* data, int32_t size) {
    fuzz::TGuardedStream stream(data, size);
    TImageIO io(nullptr);
    FillSentinel(*io.IEBitmap());
    io.Params().SetImageIndex(kBallFrames - 2);
    io.LoadFromStreamFormat(&stream, 2);
    if (io.Aborting()) {
      EXPECT_TRUE(IsSentinel(*io.IEBitmap()));
      return;
    }
    ASSERT_FALSE(io.IEBitmap()->IsEmpty());
    fuzz::NoteAndDraw(*io.IEBitmap());
  }, fields);
}

}  // namespace
