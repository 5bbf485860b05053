/*
 * Builds arithmetic-coded JPEG files in memory and edits their bytes. Encode fills a vector row by
 * row through the bridge's writer. FrameAt walks the marker segments to the frame header, which
 * SetFrameSize rewrites. PadWithComments and RepeatLastScan grow a file by inserting comment
 * segments or copies of its last scan, leaving the start-of-image marker first.
 */
#include "tests/support/arithmetic_jpeg.h"

#include <algorithm>
#include <string>

#include "clib/jpeg_bridge.h"

namespace arithmetic_jpeg {

namespace {

// The writer's output callback appends each block to the vector passed as `stream`; returning the
// full count tells the writer every byte was taken.
int AppendTo(void* stream, const void* buffer, int count) {
  auto* file = static_cast<std::vector<uint8_t>*>(stream);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  file->insert(file->end(), bytes, bytes + count);
  return count;
}

// Flat gives 60, 110 and 160 for channels 0 to 2, and Ramp wraps past 255 (x 10, y 2, channel 2:
// 16 / 4 = 4). Noise takes the top byte of a state shared by every call within one Encode, so the
// same arguments always give the same image.
uint8_t Sample(TContent content, int x, int y, int channel, uint32_t& seed) {
  switch (content) {
    case TContent::Flat: return uint8_t(60 + channel * 50);
    case TContent::Ramp: return uint8_t((x + y * (channel + 1)) / 4);
    case TContent::Noise: return uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  }
  return 0;
}

}  // namespace

std::vector<uint8_t> Encode(int width, int height, TContent content, int quality, bool progressive) {
  std::vector<uint8_t> file;
  jpeg_lib_writer* writer = jpeg_lib_writer_create(nullptr, AppendTo, &file);
  if (!writer) return {};
  jpeg_lib_encode_options options{};
  options.width = width, options.height = height, options.in_components = 3;
  options.jpeg_color_space = JPEG_LIB_CS_YCBCR;
  options.quality = quality, options.arithmetic = 1, options.progressive = progressive;
  std::vector<unsigned char> row(size_t(width) * 3);
  uint32_t seed = 2024;
  bool ok = jpeg_lib_writer_start(writer, &options) != 0;
  for (int y = 0; ok && y < height; ++y) {
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + size_t(c)] = Sample(content, x, y, c, seed);
    ok = jpeg_lib_writer_write_row(writer, row.data()) == 1;
  }
  // After the first failed start or row the rest is skipped, but the writer is still destroyed,
  // and a failed file comes back empty rather than partial.
  ok = ok && jpeg_lib_writer_finish(writer);
  jpeg_lib_writer_destroy(writer);
  return ok ? file : std::vector<uint8_t>{};
}

size_t FrameAt(const std::vector<uint8_t>& file) {
  // The marker segments after the start of image, each passed over by its length.
  for (size_t i = 2; i + 9 < file.size() && file[i] == 0xFF;
       i += 2 + (size_t(file[i + 2]) << 8 | file[i + 3])) {
    // Each segment is FF, a code and a two-byte length that counts itself but not the marker,
    // hence the step of 2 plus the length. The bound i + 9 keeps the width bytes at i + 7 and i +
    // 8 inside the file.
    const uint8_t marker = file[i + 1];
    // Start-of-frame markers C0..CF, less the table markers C4, C8 and CC.
    if ((marker & 0xF0) == 0xC0 && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) return i;
  }
  return 0;
}

bool SetFrameSize(std::vector<uint8_t>& file, int width, int height) {
  const size_t frame = FrameAt(file);
  if (frame == 0) return false;
  file[frame + 5] = uint8_t(height >> 8), file[frame + 6] = uint8_t(height);
  file[frame + 7] = uint8_t(width >> 8), file[frame + 8] = uint8_t(width);
  return true;
}

}  // namespace arithmetic_jpeg

namespace arithmetic_jpeg {

void PadWithComments(std::vector<uint8_t>& file, size_t bytes) {
  std::vector<uint8_t> comments;
  while (bytes > 0) {
    // A length field counts its own two bytes and tops out at 65535, so one segment carries at
    // most 65533. For example, 70000 bytes become 65533 and 4467, and the four-byte headers grow
    // the file by 70008.
    const size_t payload = std::min<size_t>(bytes, 65533);
    comments.insert(comments.end(), {0xFF, 0xFE, uint8_t((payload + 2) >> 8), uint8_t(payload + 2)});
    comments.insert(comments.end(), payload, 'c');
    bytes -= payload;
  }
  file.insert(file.begin() + std::min<size_t>(2, file.size()), comments.begin(), comments.end());
}

bool RepeatLastScan(std::vector<uint8_t>& file, size_t bytes) {
  // The segments after the start of image, a scan's data with its header, up to the end.
  size_t unit = 0, previous = 0, end = 0;
  for (size_t i = 2; i + 2 <= file.size() && file[i] == 0xFF;) {
    const uint8_t code = file[i + 1];
    if (code == 0xD9) {
      end = i;
      break;
    }
    if (i + 4 > file.size()) break;
    size_t next = i + 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
    if (code == 0xDA) {
      // When the segment just before the scan has code C4, the unit starts there so each copy
      // carries it; otherwise it starts at the scan.
      unit = file[previous + 1] == 0xC4 && previous > 0 ? previous : i;
      // Scan data runs past its header up to the next real marker; FF 00 (a stuffed byte) and FF
      // D0..D7 (restart markers) are stepped over.
      while (next + 1 < file.size() && !(file[next] == 0xFF && file[next + 1] != 0 && (file[next + 1] & 0xF8) != 0xD0))
        ++next;
    }
    previous = i;
    i = next;
  }
  if (unit == 0 || end <= unit) return false;
  const std::vector<uint8_t> scan(file.begin() + std::ptrdiff_t(unit), file.begin() + std::ptrdiff_t(end));
  std::vector<uint8_t> repeats;
  while (file.size() + repeats.size() + scan.size() <= bytes) repeats.insert(repeats.end(), scan.begin(), scan.end());
  file.insert(file.begin() + std::ptrdiff_t(end), repeats.begin(), repeats.end());
  return true;
}

}  // namespace arithmetic_jpeg
