// An AVI file through every path that hands it to the platform's video file library: the open,
// each frame of it, and the load by name. A file is refused or read, never half of each.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/io/image_io.h"
#include "imaging/model/ie_bitmap.h"

namespace io_test {

enum class TAVIOutcome { Refused, Read };

// Frames past this many are not asked for: a damaged count may be in the millions.
constexpr int32_t kAVIFramesTried = 64;

inline TAVIOutcome ReadAVIThroughEveryPath(imaging::TImageIO& io, imaging::TIEBitmap& target,
                                           const std::u16string& name) {
  const int32_t frames = io.OpenAVIFile(name);
  EXPECT_EQ(frames == 0, io.Aborting());
  int32_t read = 0;
  for (int32_t n = 0; n < std::min(frames, kAVIFramesTried); ++n) {
    io.LoadAVIFrame(n);
    if (io.Aborting()) continue;
    ++read;
    EXPECT_GT(target.Width(), 0);
    EXPECT_GT(target.Height(), 0);
  }
  io.CloseAVIFile();
  io.Params().ImageIndex = 0;
  io.LoadFromFile(name);
  EXPECT_FALSE(io.IsAVIFileOpen());
  return frames > 0 && read > 0 ? TAVIOutcome::Read : TAVIOutcome::Refused;
}

}  // namespace io_test
