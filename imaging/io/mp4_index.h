// The pictures of an MP4 (or QuickTime) file's video, read from its sample tables (see
// frame_index.h): a sync sample is a clean start where its H.264 or H.265 picture is an IDR or
// carries a recovery point reached at once (an IRAP for H.265).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/frame_index.h"

namespace imaging {

// Reads the first video track's tables into `pictures`; NotIndexed for a file that is no MP4.
TFrameIndex ReadMp4Index(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures);

}  // namespace imaging
