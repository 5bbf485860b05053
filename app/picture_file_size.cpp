#include "app/picture_file_size.h"

#include <cstring>
#include <memory>
#include <vector>

#include "vcl/runtime/exceptions.h"
#include "vcl/runtime/streams.h"

namespace app {

namespace {
uint32_t Little(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int k = bytes - 1; k >= 0; --k) value = value << 8 | p[k];
  return value;
}
uint32_t Big(const uint8_t* p, int bytes) {
  uint32_t value = 0;
  for (int k = 0; k < bytes; ++k) value = value << 8 | p[k];
  return value;
}
TPictureSize Sized(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return {};
  return {int32_t(width), int32_t(height)};
}

// A JPEG's frame header follows markers of known lengths; the walk stops at the first frame
// header, or at the first scan (a file with none before it tells nothing).
TPictureSize JpegSize(vcl::TStream& stream) {
  int64_t at = 2;
  for (int markers = 0; markers < 1024; ++markers) {
    uint8_t head[4];
    stream.SetPosition(at);
    if (stream.Read(head, 4) != 4 || head[0] != 0xFF) return {};
    const uint8_t code = head[1];
    if (code == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const uint32_t length = Big(head + 2, 2);
    const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
    if (frame) {
      uint8_t body[5];
      if (stream.Read(body, 5) != 5) return {};
      return Sized(Big(body + 3, 2), Big(body + 1, 2));
    }
    if (code == 0xDA || length < 2) return {};
    at += 2 + length;
  }
  return {};
}
}  // namespace

TPictureSize PictureFileSize(const std::u16string& file) {
  std::unique_ptr<vcl::TFileStream> stream;
  try {
    stream = std::make_unique<vcl::TFileStream>(file, vcl::fmOpenRead | vcl::fmShareDenyNone);
  } catch (const vcl::Exception&) {
    return {};  // the loader reports a file it cannot open
  }
  return PictureFileSize(*stream);
}

TPictureSize PictureFileSize(vcl::TStream& stream) {
  uint8_t head[32] = {};
  stream.SetPosition(0);
  if (stream.Read(head, sizeof head) != int32_t(sizeof head)) return {};
  if (head[0] == 'B' && head[1] == 'M') {
    const uint32_t headerSize = Little(head + 14, 4);
    if (headerSize == 12) return Sized(Little(head + 18, 2), Little(head + 20, 2));
    // A top-down picture has a negative height.
    const int32_t height = int32_t(Little(head + 22, 4));
    return Sized(int32_t(Little(head + 18, 4)), height < 0 ? -int64_t(height) : height);
  }
  if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(head + 12, "IHDR", 4) == 0)
    return Sized(Big(head + 16, 4), Big(head + 20, 4));
  if (std::memcmp(head, "GIF8", 4) == 0) return Sized(Little(head + 6, 2), Little(head + 8, 2));
  if (head[0] == 0xFF && head[1] == 0xD8) return JpegSize(stream);
  return {};
}

}  // namespace app
