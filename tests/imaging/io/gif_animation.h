// GIF animations made by hand for the I/O tests: a global table of eight colours and frames of
// given places, disposals and transparency, LZW coded without compression.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/model/colour_helpers.h"
#include "tests/support/file_helpers.h"

namespace gif_animation {

using imaging::TRGB;

// The global colour table: 0 red, 1 blue, 2 green, 3 white, 4 black, 5 yellow, 6 and 7 grey.
inline const TRGB kTable[8] = {{0, 0, 255}, {255, 0, 0},   {0, 255, 0},     {255, 255, 255},
                               {0, 0, 0},   {0, 255, 255}, {128, 128, 128}, {64, 64, 64}};
constexpr uint8_t kRed = 0, kBlue = 1, kGreen = 2, kBlack = 4, kYellow = 5;

struct TGifFrame {
  uint16_t left, top, width, height;
  std::vector<uint8_t> pixels;  // one colour index each; a single entry fills the frame
  uint8_t disposal;
  int32_t transparentIndex;  // -1: none
};

// The frame's indexes LZW coded with 4-bit codes: a clear code before every second pixel keeps
// the table from growing past them.
inline test_files::Bytes CodedPixels(const TGifFrame& frame) {
  const int32_t count = frame.width * frame.height;
  std::vector<uint8_t> codes;
  for (int32_t i = 0; i < count; ++i) {
    if (i % 2 == 0) codes.push_back(8);  // clear
    codes.push_back(frame.pixels.size() == 1 ? frame.pixels[0] : frame.pixels[size_t(i)]);
  }
  codes.push_back(9);  // end of information
  test_files::Bytes packed;
  uint32_t bits = 0, filled = 0;
  for (uint8_t code : codes) {
    bits |= uint32_t(code) << filled;
    filled += 4;
    while (filled >= 8) {
      packed.push_back(uint8_t(bits));
      bits >>= 8;
      filled -= 8;
    }
  }
  if (filled) packed.push_back(uint8_t(bits));
  test_files::Bytes data = {3};  // minimum code size
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t size = std::min<size_t>(255, packed.size() - at);
    data.push_back(uint8_t(size));
    data.insert(data.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                packed.begin() + static_cast<std::ptrdiff_t>(at + size));
  }
  data.push_back(0);
  return data;
}

// `count` indexes of the first eight colours, drawn from a fixed sequence seeded by `seed`: a
// frame of them codes at about three quarters of a byte a pixel (CodedPixels).
inline std::vector<uint8_t> NoisyIndexes(size_t count, uint32_t seed) {
  std::vector<uint8_t> noise(count);
  for (uint8_t& index : noise) {
    seed = seed * 1103515245u + 12345u;
    index = uint8_t((seed >> 16) % 8);
  }
  return noise;
}

inline test_files::Bytes AnimatedGIF(uint16_t width, uint16_t height, uint8_t backgroundIndex,
                                     const std::vector<TGifFrame>& frames) {
  test_files::Bytes file = test_files::ToBytes("GIF89a");
  test_files::PutLE16(file, width);
  test_files::PutLE16(file, height);
  file.insert(file.end(), {0x82, backgroundIndex, 0});  // a global table of 8 entries
  for (const TRGB& c : kTable) file.insert(file.end(), {c.r, c.g, c.b});
  for (const TGifFrame& f : frames) {
    const bool transparent = f.transparentIndex >= 0;
    file.insert(file.end(), {0x21, 0xF9, 4, uint8_t(f.disposal << 2 | (transparent ? 1 : 0)), 10, 0,
                             uint8_t(transparent ? f.transparentIndex : 0), 0});
    file.push_back(0x2C);
    for (uint16_t v : {f.left, f.top, f.width, f.height}) test_files::PutLE16(file, v);
    file.push_back(0);
    const test_files::Bytes data = CodedPixels(f);
    file.insert(file.end(), data.begin(), data.end());
  }
  file.push_back(0x3B);
  return file;
}

// Red over the screen, a blue box given back to the background, a green corner with holes
// given back to what it covered, and a green square reaching past the screen.
inline test_files::Bytes FourFrames() {
  return AnimatedGIF(8, 6, kYellow,
                     {{0, 0, 8, 6, {kRed}, 1, -1},
                      {2, 1, 4, 3, {kBlue}, 2, -1},
                      {0, 0, 2, 2, {kGreen, kBlack, kBlack, kGreen}, 3, kBlack},
                      {7, 5, 2, 2, {kGreen}, 0, -1}});
}

// A ball moving over a backdrop: bands of grey and green (160 x 100), then twelve frames of a
// 32 x 32 ball, a blue disc on black corners that are transparent in every other frame, given back
// to the background, to what they covered or left; about 21 KB, on a screen of the given size.
constexpr uint16_t kBackdropWidth = 160, kBackdropHeight = 100, kBall = 32;
constexpr int32_t kBallFrames = 12;

inline test_files::Bytes MovingBall(uint16_t screenWidth = kBackdropWidth, uint16_t screenHeight = kBackdropHeight) {
  std::vector<uint8_t> backdrop(size_t(kBackdropWidth) * kBackdropHeight);
  for (size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = uint8_t((i / kBackdropWidth / 10) % 2 ? 6 : kGreen);
  std::vector<uint8_t> ball(size_t(kBall) * kBall);
  for (int32_t y = 0; y < kBall; ++y)
    for (int32_t x = 0; x < kBall; ++x) {
      const int32_t dx = 2 * x - kBall + 1, dy = 2 * y - kBall + 1;
      ball[size_t(y) * kBall + x] = dx * dx + dy * dy <= kBall * kBall ? kBlue : kBlack;
    }
  std::vector<TGifFrame> frames = {{0, 0, kBackdropWidth, kBackdropHeight, backdrop, 1, -1}};
  for (int32_t i = 0; i < kBallFrames; ++i)
    frames.push_back({uint16_t(i * 8), uint16_t((i * 11) % (kBackdropHeight - kBall)), kBall, kBall, ball,
                      uint8_t(1 + i % 3), i % 2 ? kBlack : -1});
  return AnimatedGIF(screenWidth, screenHeight, kYellow, frames);
}

}  // namespace gif_animation
