// A look at an AVI file's RIFF structure before the platform's readers are given it. They
// trust the chunk sizes a file declares (a list that claims more than the file holds sends
// them past its end) and the frame format it declares (a frame of 65535 x 65535 pixels, one
// of 2^31 columns makes the media parser wait for ever). The video file library that hands
// out single frames trusts more: the main header's stream count, the index's stream numbers
// and lengths, the stream header's start, length and sample size, the palette the format
// claims and that every frame holds the bytes its format makes.
#pragma once

#include <cstdint>
#include <string>

namespace imaging {

enum class TAVIStructure : uint8_t {
  NotAVI,   // no RIFF AVI file (or none that can be read): nothing to say about it
  Sound,    // everything the check looks at is in bounds and agrees
  Damaged,  // a chunk that does not fit, lists nested past reason, or a header out of bounds
};

enum class TAVICheck : uint8_t {
  Chunks,        // every chunk fits in its list and the file
  VideoFormats,  // and every video stream's frame format is in bounds (for the media parser)
  FrameReader,   // and all the video file library trusts when it hands out frames
};

// Checks the file's chunks against its length, and as much more as `check` asks. Reads each
// chunk header, the stream headers and the index at most once. When `uncompressedVideo` is
// given, it tells whether the file is sound and has video whose every stream stores its
// frames uncompressed (nothing for a decompressor to do); `uncompressedCodedCompressed`, when
// given, whether such frames lie in chunks coded as compressed ("00dc", as ffmpeg writes them),
// of which the platform's video file library hands out the first frame for every index.
// The data chunks are seen by every check but Chunks.
TAVIStructure CheckAVIStructure(const std::u16string& fileName, TAVICheck check, bool* uncompressedVideo = nullptr,
                                bool* uncompressedCodedCompressed = nullptr);

// The compression code of the file's first video stream as its four characters ("MJPG"); empty
// when the file is no sound AVI, has no video, its frames are uncompressed or the code is
// not four printable characters.
std::string AVIVideoCompressionCode(const std::u16string& fileName);

// The largest frame side and frame size (as the rows of the picture made of it, at least
// 24 bits a pixel) a video stream may declare.
constexpr int64_t kAVIMaxFrameSide = 65536;
constexpr int64_t kAVIMaxFrameBytes = int64_t(1) << 31;

}  // namespace imaging
