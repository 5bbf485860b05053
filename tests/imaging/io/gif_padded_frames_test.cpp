// GIF animations whose frames pad their image data with sub-blocks after the LZW end code. Such
// sub-blocks paint nothing, yet counted as coded data 49 KB of them paid for a screen of 805 MB:
// a file of 99 KB loaded as a 14000 x 14000 picture of two painted pixels, in seconds and with
// +766 MB. Only the bytes the decoder takes up to its end code (or until its frame is full) are
// coded data, so these screens are refused before they are made; an animation whose codes do
// paint a large screen still loads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/image_io.h"
#include "tests/imaging/io/gif_animation.h"
#include "tests/imaging/io/io_test_support.h"
#include "vcl/runtime/decode_budget.h"
#include "vcl/runtime/streams.h"

using namespace imaging;

namespace {

struct TPaddedFrame {
  uint16_t left, top, width, height;
  int32_t paddingBlocks;  // sub-blocks of 255 zero bytes after the end code
};

// "GIF89a", a global table of 256 entries, and frames each with a graphic control (disposal 1,
// delay 1), coded at 9 bits as clear, index 0, end, then their padding.
test_files::Bytes PaddedGIF(uint16_t screenWidth, uint16_t screenHeight, const std::vector<TPaddedFrame>& frames) {
  test_files::Bytes file = test_files::ToBytes("GIF89a");
  test_files::PutLE16(file, screenWidth);
  test_files::PutLE16(file, screenHeight);
  file.insert(file.end(), {0xF7, 0, 0});
  for (int32_t i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(255 - i), 0});
  for (const TPaddedFrame& f : frames) {
    file.insert(file.end(), {0x21, 0xF9, 4, 1 << 2, 1, 0, 0, 0});
    file.push_back(0x2C);
    for (uint16_t v : {f.left, f.top, f.width, f.height}) test_files::PutLE16(file, v);
    file.push_back(0);
    // Codes 256, 0 and 257 at 9 bits each, least significant bit first.
    file.insert(file.end(), {8, 4, 0x00, 0x01, 0x04, 0x04});
    for (int32_t block = 0; block < f.paddingBlocks; ++block) {
      file.push_back(255);
      file.insert(file.end(), 255, 0);
    }
    file.push_back(0);
  }
  file.push_back(0x3B);
  return file;
}

// Frames of 128 x 128 noisy pixels (12 KB of coded data each) on a screen of 4000 x 4000: their
// codes can paint its 64 MB, a few thousand times what they cover.
test_files::Bytes NoisyFramesOnALargeScreen() {
  using namespace gif_animation;
  const std::vector<uint8_t> noise = NoisyIndexes(128 * 128, 2024);
  return AnimatedGIF(4000, 4000, kYellow, {{0, 0, 128, 128, noise, 1, -1}, {300, 200, 128, 128, noise, 1, -1}});
}

struct TPaddedLoad {
  const char* name;
  test_files::Bytes file;
  int32_t index;
  bool loads;
  int32_t width, height;  // of the picture a load makes
};

TEST(GifPaddedFrames, PaddingAfterTheEndCodePaysForNoScreen) {
  const test_files::Bytes padded14000 = PaddedGIF(14000, 14000, {{0, 0, 1, 1, 192}, {5, 5, 1, 1, 192}});
  const test_files::Bytes padded16000 = PaddedGIF(16000, 16000, {{0, 0, 1, 1, 388}, {5, 5, 1, 1, 0}});
  ASSERT_EQ(padded14000.size(), 99136u);
  ASSERT_EQ(padded16000.size(), 100160u);
  const TPaddedLoad cases[] = {
      {"14000 x 14000, both frames padded, frame 0", padded14000, 0, false, 0, 0},
      {"14000 x 14000, both frames padded, frame 1", padded14000, 1, false, 0, 0},
      {"16000 x 16000, the first frame padded, frame 0", padded16000, 0, false, 0, 0},
      {"16000 x 16000, the first frame padded, frame 1", padded16000, 1, false, 0, 0},
      // One frame is taken as it is, without the screen.
      {"one padded frame of 1 x 1", PaddedGIF(14000, 14000, {{0, 0, 1, 1, 384}}), 0, true, 1, 1},
      {"one padded frame declaring 14000 x 14000", PaddedGIF(14000, 14000, {{0, 0, 14000, 14000, 384}}), 0, false, 0,
       0},
      {"noisy frames whose codes paint the screen", NoisyFramesOnALargeScreen(), 1, true, 4000, 4000},
  };
  const vcl::TDecodeCeilings ceilings;
  for (const TPaddedLoad& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.file.size(), 100u * 1024u);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), int32_t(c.file.size()));
    stream.SetPosition(0);
    TIEBitmap target;
    io_test::FillSentinel(target);
    auto io = TImageIO::CreateFromBitmap(&target);
    io->Params().SetImageIndex(c.index);
    io->LoadFromStreamFormat(&stream, 2);
    const vcl::TDecodeCounters& counters = vcl::LastDecodeCounters();
    if (!c.loads) {
      EXPECT_TRUE(io->Aborting());
      EXPECT_TRUE(io_test::IsSentinel(target));
      // Refused by the budget before the screen was allocated or filled.
      EXPECT_NE(counters.Refusal.find("GIF"), std::string::npos) << counters.Refusal;
      EXPECT_LE(counters.PeakBytes, ceilings.SpareBytes);
      EXPECT_LE(counters.Work, vcl::kRunWalkBaseWork);
      continue;
    }
    ASSERT_FALSE(io->Aborting()) << counters.Refusal;
    EXPECT_EQ(target.Width(), c.width);
    EXPECT_EQ(target.Height(), c.height);
    // What it held is the picture it made, with its alpha plane, and the frames.
    EXPECT_LE(counters.PeakBytes, uint64_t(c.width) * uint64_t(c.height) * 4 + ceilings.SpareBytes);
  }
}

}  // namespace
