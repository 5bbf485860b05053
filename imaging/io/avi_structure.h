// A look at an AVI file's RIFF structure before the platform's readers are given it: they trust
// the chunk sizes a file declares (a list that claims more than the file holds sends them past
// its end) and the frame format it declares (a frame of 65535 x 65535 pixels, one of 2^31
// columns or a negative height makes the media parser wait for ever).
#pragma once

#include <cstdint>
#include <string>

namespace imaging {

enum class TAVIStructure : uint8_t {
  NotAVI,   // no RIFF AVI file (or none that can be read): nothing to say about it
  Sound,    // every chunk fits in its list and the file, every video format is in bounds
  Damaged,  // a chunk that does not fit, lists nested past reason, or a video format out of bounds
};

// Checks the file's chunks against its length (and, with `videoFormats`, the frame format of
// every video stream). Reads only chunk headers and the stream headers, each at most once.
TAVIStructure CheckAVIStructure(const std::u16string& fileName, bool videoFormats);

// The largest frame side and frame size (as 24-bit rows) a video stream may declare.
constexpr int64_t kAVIMaxFrameSide = 65536;
constexpr int64_t kAVIMaxFrameBytes = int64_t(1) << 31;

}  // namespace imaging
