// Small AVI files built byte by byte, with whatever sizes and frame format a test declares:
// one video stream of uncompressed 24-bit frames, with or without an index.
#pragma once

#include <cstdint>
#include <vector>

namespace test_files {

struct TAVIFixture {
  int32_t Width = 4, Height = 4;  // as the stream's format declares them
  int32_t Frames = 2;
  uint32_t FrameBytes = 48;  // bytes in each frame's chunk, whatever the format says
  uint32_t MoviSize = 0;     // the size the 'movi' list declares; 0: its real size
  bool Index = true;
  // Each row its own value (AVIFixtureRowValue), rows of FrameBytes / |Height| bytes; else
  // every byte of a frame the same.
  bool RowPattern = false;
};

std::vector<uint8_t> AVIFixtureBytes(const TAVIFixture& fixture);

// The bytes of row `row` of frame `frame` in the order the file stores them, with RowPattern.
inline uint8_t AVIFixtureRowValue(int32_t frame, int32_t row) { return uint8_t(0x10 + row * 0x18 + frame * 5); }

}  // namespace test_files
