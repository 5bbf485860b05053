// The pictures of a video file listed from its container's tables (MP4 sample tables, Matroska
// blocks): each picture's presentation time and length in presentation order, and where a read
// of it must start decoding for it to come out whole. A seek of the platform's parser lands on
// the key picture before a time; a key picture need not be a clean start (an H.264 I-picture
// that is no IDR and carries no recovery point, which later pictures refer past), and the
// leading pictures of an open group, decoded after its key picture but shown before it, refer
// to the group before: a read seeks to the nearest clean start that precedes its picture both
// in decoding and in showing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/io/media_file.h"

namespace imaging {

enum class TFrameIndex : uint8_t {
  NotIndexed,  // a container whose pictures this system does not list, or one laid out in a
               // way the list does not follow (fragments, several edits, laced blocks)
  Indexed,     // the pictures are listed
  Damaged,     // the tables contradict each other or the file's length
};

// A video sample in decoding order, as the container lists it.
struct TIndexedSample {
  int64_t Time = 0;          // presentation time, in 100-nanosecond units as the graph stamps it
  bool Shown = true;         // false for a picture an edit cuts
  bool CleanStart = false;   // decoding may start here and give whole pictures
  bool OpenStart = true;     // pictures shown before it (decoded after it) are not whole
  bool Whole = true;         // its coded data is laid out as its codec's framing says
};

// The pictures, in presentation order, of `samples` (decoding order) whose shown pictures end
// at `end` (the last lasting as long as the one before it where `end` tells nothing); a seek's position lies `seekOrigin` before the time the graph stamps. Damaged
// when two pictures share a time or none is shown. A picture is marked damaged when a sample
// from its clean start through its own is not whole.
TFrameIndex PicturesOfSamples(const std::vector<TIndexedSample>& samples, int64_t end, int64_t seekOrigin,
                              std::vector<TIEIndexedFrame>& pictures);

// Whether a sample of `size` bytes at `offset` whose codec (H.264, H.265) frames it as units each
// behind a `lengthSize`-byte length is such a run, ending where the sample does, each unit's
// first bit clear: damage that moves a length or a unit's header shows here. `read` reads
// `count` bytes at a place in the file; a few are read a unit.
bool LengthPrefixedUnitsFill(const std::function<bool(uint64_t at, uint8_t* out, uint32_t count)>& read,
                             uint64_t offset, uint64_t size, uint32_t lengthSize);

// The pictures of the file's first video track, for the containers this system lists (MP4 and
// QuickTime, Matroska and WebM).
TFrameIndex ReadFrameIndex(const std::u16string& fileName, std::vector<TIEIndexedFrame>& pictures);

}  // namespace imaging
