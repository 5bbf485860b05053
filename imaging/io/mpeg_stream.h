// The structure of an MPEG-1 or MPEG-2 video file (a program stream: .mpg, .mpeg, .vob; or the
// video stream alone: .m1v, .m2v), read by this system itself. The platform's parser estimates
// the duration of a program stream from its clock references, stamps its pictures from wherever
// its clock starts, and stamps the pictures after a seek with the time asked for: none of that
// tells which picture is which. The pictures are counted here instead, and each group of
// pictures is indexed, so that a frame is read by decoding an elementary stream of the few
// groups that hold it (CopyMpegGroups).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vcl {
class TStream;
}

namespace imaging {

enum class TMpegKind : uint8_t {
  Other,       // not an MPEG video file (another container, or no video stream)
  Program,     // packs and packets (.mpg, .mpeg, .vob)
  Elementary,  // the video stream alone (.m1v, .m2v)
};

// A group of pictures: where its bytes are and which frames it shows.
struct TMpegGroup {
  // Its group header, counted in the bytes of the video stream, and where its last picture
  // ends (before a sequence header or end code that follows it).
  int64_t start = 0, end = 0;
  // Where the bytes from `start` on are in the file: the start code of the packet holding the
  // first of them and how far into its payload it is (an elementary stream: start, 0).
  int64_t packetAt = 0;
  int32_t intoPacket = 0;
  // The sequence header in force (an index into TMpegVideo::SequenceHeaders).
  int32_t sequenceHeader = 0;
  // Its first frame in presentation order, and how many it shows.
  int64_t firstFrame = 0;
  int32_t frames = 0;
  // Frames shown before its first picture that refer to the group before it (an open group),
  // and the bytes of their pictures. They are decoded only from the group before; where there
  // is none (the stream's first group, a broken link) they are no frames of the video, and
  // not among `frames`.
  int32_t leading = 0;
  bool leadingCounted = false;
  int64_t leadingStart = 0, leadingEnd = 0;
};

struct TMpegVideo {
  TMpegKind Kind = TMpegKind::Other;
  // Why the file cannot be read as it declares itself; empty when it can.
  std::string Failure;
  // The frames in the stream (a pair of field pictures is one), as many as the decoder gives.
  int64_t Pictures = 0;
  int32_t Width = 0, Height = 0;
  // Frames per second as an exact fraction (30000/1001 for 29.97).
  int32_t RateNum = 0, RateDen = 1;
  // The sequence is interlaced (MPEG-2's progressive_sequence clear).
  bool Interlaced = false;
  // Each distinct sequence header with its extensions, as the groups after it need it.
  std::vector<std::vector<uint8_t>> SequenceHeaders;
  std::vector<TMpegGroup> Groups;
  // The bytes of the video stream that hold the pictures counted (a last picture cut short
  // left out).
  int64_t VideoBytes = 0;
};

// Reads `file` from its start to its end (or its end code). Every length is held to the file: a
// packet that runs past the end, a packet header that does not add up, a picture before the
// sequence header or outside a group, pictures of a group out of order, or a field without its
// pair make a Failure.
TMpegVideo ScanMpegVideo(vcl::TStream& file);

// The group holding frame `frame` (which must be below video.Pictures).
size_t MpegGroupOfFrame(const TMpegVideo& video, int64_t frame);

// Writes the groups first..last (inclusive) of `file`, scanned as `video`, to `out` as an
// elementary stream with its sequence header and end code; the leading pictures of the first
// group are left out when they refer to the group before it. False when the file no longer
// holds what its scan found.
bool CopyMpegGroups(vcl::TStream& file, const TMpegVideo& video, size_t first, size_t last, vcl::TStream& out);

// The frames such a copy of groups first..last gives, the first of them being frame
// FirstCopiedFrame.
int64_t CopiedFrames(const TMpegVideo& video, size_t first, size_t last);
int64_t FirstCopiedFrame(const TMpegVideo& video, size_t first);

}  // namespace imaging
