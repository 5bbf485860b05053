// Videos made at test time by ffmpeg whose every frame shows its own number, so that a frame
// read through any codec and container is checked exactly. The number is drawn as 18 blocks of
// 16 x 16 pixels, black for 1 and white for 0, with a parity block: a damaged or half-decoded
// picture reads as no number rather than as a wrong one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {
class TIEBitmap;
}

namespace numbered_video {

// Frames per second as an exact fraction (30000/1001 for 29.97).
struct TVideoRate {
  int32_t num = 25, den = 1;
  // The milliseconds one frame lasts, rounded.
  int32_t DelayMs() const { return static_cast<int32_t>((1000LL * den + num / 2) / num); }
};

struct TVideoSpec {
  std::string extension;  // "avi", "mkv", "ogv", "mp4", "mpg", ...
  std::string codec;      // an ffmpeg encoder: "mjpeg", "rawvideo", "libvpx", "libtheora", ...
  std::string options;    // more encoder options ("-g 12", "-pix_fmt bgr24", ...)
  int32_t width = 96, height = 64;
  TVideoRate rate;
  int32_t frames = 10;
};

// The smallest picture that holds the blocks: 80 x 64.
constexpr int32_t kMinVideoWidth = 80, kMinVideoHeight = 64;

// Whether the machine has ffmpeg with the encoder.
bool HaveEncoder(const std::string& codec);
// Writes the frames alone, as rows of 8-bit red, green and blue, to `unixPath`; false when it
// cannot.
bool WriteNumberedFrames(const TVideoSpec& spec, const std::string& unixPath);
// Writes the video to `unixPath`; false (with ffmpeg's words in `error`) when it cannot.
bool WriteNumberedVideo(const TVideoSpec& spec, const std::string& unixPath, std::string* error = nullptr);
// Copies the video at `from` to `to` through a second pass of ffmpeg without decoding it
// (`ffmpeg INPUTOPTIONS -i FROM -c copy TO`): "-ss 1.3" makes an MP4 whose edit list starts
// inside a frame. False (with ffmpeg's words in `error`) when it cannot.
bool RemuxVideo(const std::string& from, const std::string& to, const std::string& inputOptions,
                std::string* error = nullptr);
// The numbers of the pictures ffmpeg decodes from the file, in the order it shows them, each
// as it comes (-fps_mode passthrough): what a reader of the file must give, frame by frame.
// False (with ffmpeg's words in `error`) when ffmpeg cannot decode it.
bool DecodedFrameNumbers(const std::string& unixPath, int32_t width, int32_t height, std::vector<int32_t>& numbers,
                         std::string* error = nullptr);
// The times (in seconds) at which ffmpeg shows the file's pictures, in order: where frames
// of a variable rate start. False (with ffprobe's words in `error`) when it cannot tell.
bool DecodedFrameTimes(const std::string& unixPath, std::vector<double>& seconds, std::string* error = nullptr);
// The number a frame shows; -1 when its blocks are not clearly black or white or their parity
// does not hold.
int32_t ReadFrameNumber(const imaging::TIEBitmap& frame);

}  // namespace numbered_video
