// The structure of an MPEG-1 file, read by this system itself. The platform's parser estimates
// the duration of a program stream from its clock references and ends the stream there, and it
// stamps the pictures after a seek with the time asked for, not their own: neither tells which
// picture is which. The pictures are counted here instead, and the video of a program stream
// is taken out as an elementary stream, which the platform plays to its end.
#pragma once

#include <cstdint>
#include <string>

namespace vcl {
class TStream;
}

namespace imaging {

enum class TMpeg1Kind : uint8_t {
  Other,       // not MPEG-1 video (another container, MPEG-2, or no video stream)
  Program,     // packs and packets (.mpg, .mpeg)
  Elementary,  // the video stream alone (.m1v)
};

struct TMpeg1Video {
  TMpeg1Kind Kind = TMpeg1Kind::Other;
  // Why the file cannot be read as it declares itself; empty when it can.
  std::string Failure;
  // The pictures in the stream, as many as the decoder gives from its start.
  int64_t Pictures = 0;
  int32_t Width = 0, Height = 0;
  // Pictures per second as an exact fraction (30000/1001 for 29.97).
  int32_t RateNum = 0, RateDen = 1;
};

// Reads `file` from its start to its end (or its end code). The video (a program stream's first
// video stream) is written to `video`, when given, as an elementary stream of the pictures
// counted: a last picture cut short is left out of both. Every length is held to
// the file: a packet that runs past the end, a packet header that does not add up, a picture
// before the sequence header or pictures of a group out of order make a Failure.
TMpeg1Video ScanMpeg1(vcl::TStream& file, vcl::TStream* video);

}  // namespace imaging
