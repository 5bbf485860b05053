// The pictures of a Matroska (or WebM) file's first video track, listed from its blocks (see
// frame_index.h): each block's time is its picture's presentation time; a key block is a clean
// start whose leading pictures, shown before it, are taken as not whole.
#pragma once

#include <string>
#include <vector>

#include "imaging/io/frame_index.h"

namespace imaging {

// NotIndexed for a file that is no Matroska file, or one whose video blocks are laced or whose
// clusters are of unknown size (as a live recording writes them).
TFrameIndex ReadMatroskaIndex(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures);

}  // namespace imaging
