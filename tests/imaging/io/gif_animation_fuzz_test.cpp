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

using gif_animation::kBallFrames;
using gif_animation::MovingBall;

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
