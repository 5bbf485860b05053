/*
 * Draws each frame's number as a grid of 16-pixel blocks on a grey background, runs ffmpeg and
 * ffprobe through the shell to encode, copy and decode videos, and reads the numbers back from
 * decoded pictures. Writing goes through a raw RGB file beside the target, which
 * WriteNumberedVideo removes afterwards. Reading averages the middle of each block and rejects
 * grey blocks or broken parity, so writer and reader share only the block layout and BlockBit.
 */
#include "tests/support/numbered_video.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "tests/support/file_helpers.h"

namespace numbered_video {

namespace {

constexpr int32_t kNumberBits = 18, kBlockSize = 16;
// The number's blocks, then the parity block, left to right and top to bottom.
constexpr int32_t kBlockCount = kNumberBits + 1;
constexpr uint8_t kVideoBackground = 128;

// Blocks wrap to a new row when a row is full: at the minimum width of 80 a row holds 5, so the 19
// blocks take 4 rows, 64 pixels.
int32_t BlocksPerRow(int32_t width) { return width / kBlockSize; }

bool BlockBit(int32_t number, int32_t block) {
  // Each block below 18 holds bit `block` of the number; the last holds the parity of those bits,
  // so 5 (two ones) has parity 0.
  if (block < kNumberBits) return (number >> block) & 1;
  int32_t ones = 0;
  for (int32_t b = 0; b < kNumberBits; ++b) ones += (number >> b) & 1;
  return ones & 1;
}

std::vector<uint8_t> FrameRGB(int32_t number, int32_t width, int32_t height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, kVideoBackground);
  const int32_t perRow = BlocksPerRow(width);
  for (int32_t block = 0; block < kBlockCount; ++block) {
    // A set bit is black and a clear one white, both far from the grey 128 around them.
    const uint8_t value = BlockBit(number, block) ? 0 : 255;
    // At width 96 a row holds 6 blocks, so block 7 starts at x 16, y 16.
    const int32_t x0 = block % perRow * kBlockSize, y0 = block / perRow * kBlockSize;
    for (int32_t y = y0; y < y0 + kBlockSize; ++y)
      for (int32_t x = x0; x < x0 + kBlockSize; ++x)
        for (int32_t c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = value;
  }
  return rgb;
}

}  // namespace

bool HaveEncoder(const std::string& codec) {
  if (!test_files::HaveTool("ffmpeg")) return false;
  std::string listing;
  if (test_files::RunShell("ffmpeg -hide_banner -encoders", &listing) != 0) return false;
  return listing.find(" " + codec + " ") != std::string::npos;
}

bool WriteNumberedFrames(const TVideoSpec& spec, const std::string& unixPath) {
  // Sizes below the minimum are refused, so the grid always fits inside the picture.
  if (spec.width < kMinVideoWidth || spec.height < kMinVideoHeight || spec.frames < 1) return false;
  FILE* f = std::fopen(unixPath.c_str(), "wb");
  if (!f) return false;
  bool written = true;
  // Writing stops at the first short write; the file is still closed, and a failed close also
  // gives false.
  for (int32_t n = 0; n < spec.frames && written; ++n) {
    const std::vector<uint8_t> frame = FrameRGB(n, spec.width, spec.height);
    written = std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
  }
  return std::fclose(f) == 0 && written;
}

bool WriteNumberedVideo(const TVideoSpec& spec, const std::string& unixPath, std::string* error) {
  const std::string raw = unixPath + ".rgb";
  const bool written = WriteNumberedFrames(spec, raw);
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -f rawvideo -pix_fmt rgb24 -s " +
                              std::to_string(spec.width) + "x" + std::to_string(spec.height) + " -r " +
                              std::to_string(spec.rate.num) + "/" + std::to_string(spec.rate.den) + " -i '" + raw +
                              "' -an -c:v " + spec.codec + " " + spec.options + " '" + unixPath + "'";
  std::string output;
  // When writing the frames fails, ffmpeg is not started and `error` receives empty text; the raw
  // file is removed either way.
  const bool made = written && test_files::RunShell(command, &output) == 0;
  std::remove(raw.c_str());
  if (error) *error = output;
  return made;
}

bool RemuxVideo(const std::string& from, const std::string& to, const std::string& inputOptions, std::string* error) {
  std::string output;
  const bool made = test_files::RunShell("ffmpeg -hide_banner -loglevel error -y " + inputOptions + " -i '" + from +
                                             "' -c copy '" + to + "'",
                                         &output) == 0;
  if (error) *error = output;
  return made;
}

namespace {

// The number of a picture whose pixel (x, y) has the channel sum `sum(x, y)`.
template <typename TChannelSum>
int32_t NumberOfPicture(int32_t width, int32_t height, TChannelSum sum) {
  if (width < kMinVideoWidth || height < kMinVideoHeight) return -1;
  const int32_t perRow = BlocksPerRow(width);
  int32_t number = 0;
  for (int32_t block = 0; block < kBlockCount; ++block) {
    // The middle half of the block: codecs smear its edges.
    const int32_t x0 = block % perRow * kBlockSize + kBlockSize / 4, y0 = block / perRow * kBlockSize + kBlockSize / 4;
    int32_t total = 0, count = 0;
    for (int32_t y = y0; y < y0 + kBlockSize / 2; ++y)
      for (int32_t x = x0; x < x0 + kBlockSize / 2; ++x) {
        total += sum(x, y);
        // Three channels per pixel, so the mean is per channel on 0 to 255.
        count += 3;
      }
    const int32_t mean = total / count;
    // A mean between 64 and 192 is neither black nor white, as for the grey background or a
    // half-decoded block, and gives -1 at once.
    if (mean > 64 && mean < 192) return -1;
    const bool bit = mean <= 64;
    // The parity block is the last one, so the result is always settled here.
    if (block == kNumberBits) return bit == BlockBit(number, kNumberBits) ? number : -1;
    if (bit) number |= 1 << block;
  }
  return -1;
}

}  // namespace

int32_t ReadFrameNumber(const imaging::TIEBitmap& frame) {
  // Width, Height and GetPixel24 are called through a non-const reference.
  auto& bitmap = const_cast<imaging::TIEBitmap&>(frame);
  return NumberOfPicture(bitmap.Width(), bitmap.Height(), [&bitmap](int32_t x, int32_t y) {
    const imaging::TRGB c = bitmap.GetPixel24(x, y);
    return c.r + c.g + c.b;
  });
}

bool DecodedFrameNumbers(const std::string& unixPath, int32_t width, int32_t height, std::vector<int32_t>& numbers,
                         std::string* error) {
  numbers.clear();
  const std::string raw = unixPath + ".decoded.rgb";
  const std::string command = "ffmpeg -hide_banner -loglevel error -y -i '" + unixPath +
                              "' -an -fps_mode passthrough -f rawvideo -pix_fmt rgb24 '" + raw + "'";
  std::string output;
  const bool decoded = test_files::RunShell(command, &output) == 0;
  if (error) *error = output;
  const test_files::Bytes pictures = decoded ? test_files::ReadFileBytes(raw) : test_files::Bytes();
  std::remove(raw.c_str());
  const size_t pictureSize = static_cast<size_t>(width) * height * 3;
  // The raw file must hold whole pictures: 96 x 64 needs a multiple of 18,432 bytes; a zero
  // picture size is refused before the division.
  if (!decoded || pictureSize == 0 || pictures.size() % pictureSize != 0) return false;
  for (size_t at = 0; at < pictures.size(); at += pictureSize) {
    const uint8_t* picture = pictures.data() + at;
    numbers.push_back(NumberOfPicture(width, height, [picture, width](int32_t x, int32_t y) {
      const uint8_t* pixel = picture + (static_cast<size_t>(y) * width + x) * 3;
      return pixel[0] + pixel[1] + pixel[2];
    }));
  }
  return true;
}

bool DecodedFrameTimes(const std::string& unixPath, std::vector<double>& seconds, std::string* error) {
  seconds.clear();
  std::string output;
  const bool probed =
      test_files::RunShell("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
                           "-of csv=p=0 '" + unixPath + "'",
                           &output) == 0;
  if (error) *error = output;
  if (!probed) return false;
  size_t at = 0;
  while (at < output.size()) {
    // A last line with no newline ends at the end of the output.
    const size_t end = std::min(output.find('\n', at), output.size());
    const std::string line = output.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line.find_first_not_of(" \r,") == std::string::npos) continue;
    char* parsed = nullptr;
    const double time = std::strtod(line.c_str(), &parsed);
    // A line that does not start with a number fails the whole listing, leaving the times read so
    // far in `seconds`.
    if (parsed == line.c_str()) return false;
    seconds.push_back(time);
  }
  return true;
}

}  // namespace numbered_video
