// The pictures of an MP4 (or QuickTime) file's video, read from its sample tables once: each
// picture's presentation time and length, in presentation order, and where a read of it must
// start decoding for it to come out whole. The platform's parser stamps each picture with its
// presentation time less the edit list's start, and seeks to the sync sample before a time;
// a sync sample need not be a clean start (an H.264 I-picture that is no IDR and carries no
// recovery point, which later pictures refer past; the leading pictures of an open group,
// decoded after it but shown before it, which refer to the group before), so a read seeks to
// the nearest clean start that precedes its picture both in decoding and in showing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/media_file.h"

namespace imaging {

enum class TMp4Index : uint8_t {
  NotIndexed,  // no MP4 file, or one whose pictures the tables do not lay out (fragments, edits)
  Indexed,     // the pictures are listed
  Damaged,     // the tables contradict each other or the file's length
};

// Reads the first video track's tables into `pictures` (presentation order, media time in
// 100-nanosecond units as the platform's parser stamps them).
TMp4Index ReadMp4Index(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures);

}  // namespace imaging
