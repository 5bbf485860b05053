// An 8-bit AVI file with a 256-colour palette, written through the platform's video file
// library: uncompressed rows, or run-length coded ones; its frames and its colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/model/ie_bitmap.h"
#include "tests/imaging/io/io_test_support.h"
#include "vcl/runtime/win.h"

#include <vfw.h>

namespace io_test {

inline constexpr int32_t kPaletteWidth = 8, kPaletteHeight = 6, kPaletteFrames = 3;

// The palette index of a pixel of frame n of a palette file (y counted from the top), and the
// colour of an index.
inline uint8_t PaletteIndex(int32_t n, int32_t x, int32_t y) { return uint8_t((x / 4) * 40 + y * 7 + n * 3); }
inline RGBQUAD PaletteColour(int32_t index) { return RGBQUAD{uint8_t(index), uint8_t(255 - index), uint8_t(index / 2), 0}; }

// A frame of a palette file: rows bottom-up, or run-length coded (two runs of four a row).
inline std::vector<uint8_t> PaletteFrame(int32_t n, DWORD compression) {
  std::vector<uint8_t> bits;
  for (int32_t row = 0; row < kPaletteHeight; ++row) {
    const int32_t y = kPaletteHeight - 1 - row;
    if (compression == BI_RLE8) {
      const bool last = row == kPaletteHeight - 1;
      bits.insert(bits.end(), {4, PaletteIndex(n, 0, y), 4, PaletteIndex(n, 4, y), 0, uint8_t(last ? 1 : 0)});
    } else {
      for (int32_t x = 0; x < kPaletteWidth; ++x) bits.push_back(PaletteIndex(n, x, y));
    }
  }
  return bits;
}

// Writes an 8-bit AVI with a 256-colour palette through the platform's video file library.
inline bool WritePaletteAVI(const std::string& name, DWORD compression) {
  AVIFileInit();
  PAVIFILE file = nullptr;
  const std::u16string wide = Wide(name) + u'\0';
  bool ok = AVIFileOpenW(&file, reinterpret_cast<LPCWSTR>(wide.c_str()), OF_WRITE | OF_CREATE, nullptr) == 0;
  PAVISTREAM stream = nullptr;
  if (ok) {
    AVISTREAMINFOW info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = compression == BI_RLE8 ? mmioFOURCC('R', 'L', 'E', ' ') : mmioFOURCC('D', 'I', 'B', ' ');
    info.dwScale = 1;
    info.dwRate = 25;
    SetRect(&info.rcFrame, 0, 0, kPaletteWidth, kPaletteHeight);
    ok = AVIFileCreateStreamW(file, &stream, &info) == 0;
  }
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } format{};
  format.header.biSize = sizeof format.header;
  format.header.biWidth = kPaletteWidth;
  format.header.biHeight = kPaletteHeight;
  format.header.biPlanes = 1;
  format.header.biBitCount = 8;
  format.header.biCompression = compression;
  format.header.biClrUsed = 256;
  for (int32_t i = 0; i < 256; ++i) format.colours[i] = PaletteColour(i);
  if (ok) ok = AVIStreamSetFormat(stream, 0, &format, sizeof format) == 0;
  for (int32_t n = 0; ok && n < kPaletteFrames; ++n) {
    std::vector<uint8_t> bits = PaletteFrame(n, compression);
    ok = AVIStreamWrite(stream, n, 1, bits.data(), static_cast<LONG>(bits.size()), AVIIF_KEYFRAME, nullptr, nullptr) == 0;
  }
  if (stream) AVIStreamRelease(stream);
  if (file) AVIFileRelease(file);
  AVIFileExit();
  return ok;
}

inline bool IsPaletteFrame(imaging::TIEBitmap& bitmap, int32_t n) {
  if (bitmap.Width() != kPaletteWidth || bitmap.Height() != kPaletteHeight) return false;
  for (int32_t y = 0; y < kPaletteHeight; ++y)
    for (int32_t x = 0; x < kPaletteWidth; ++x) {
      const imaging::TRGB a = bitmap.GetPixel24(x, y);
      const RGBQUAD b = PaletteColour(PaletteIndex(n, x, y));
      if (a.r != b.rgbRed || a.g != b.rgbGreen || a.b != b.rgbBlue) return false;
    }
  return true;
}

}  // namespace io_test
