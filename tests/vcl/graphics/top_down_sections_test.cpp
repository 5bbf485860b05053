// DIB sections of either row order handed to a bitmap: the platform reports a positive height
// for top-down sections too, so the bitmap must learn their order from the platform's reading,
// and ScanLine(y) is then row y as the canvas shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "tests/support/temp_folder.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/dib_row_order.h"
#include "vcl/runtime/win.h"

using namespace vcl;

namespace {

struct TSectionInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// A section of the depth, bottom-up or top-down, its bytes a fixed pseudo-random fill and its
// colour table (1 and 8 bits) of distinct entries.
HBITMAP FilledSection(int width, int height, int bits, bool topDown) {
  TSectionInfo info{};
  info.header = {sizeof(BITMAPINFOHEADER), width, topDown ? -height : height, 1, WORD(bits), BI_RGB, 0, 0, 0, 0, 0};
  if (bits <= 8) {
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
      const BYTE level = BYTE(i * 255 / (entries - 1));
      info.colours[i] = {level, BYTE(255 - level), BYTE(i * 37), 0};
    }
  }
  void* bits_ = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
  if (!section) return nullptr;
  const size_t stride = size_t((width * bits + 31) / 32 * 4);
  uint32_t seed = 12345u + uint32_t(bits) * 7u + (topDown ? 1u : 0u);
  auto* bytes = static_cast<uint8_t*>(bits_);
  for (size_t i = 0; i < stride * size_t(height); ++i) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = uint8_t(seed >> 16);
  }
  GdiFlush();
  return section;
}

// Each row of the picture (0 the top one) as the platform reads it, at 32 bits a pixel.
std::vector<std::vector<uint32_t>> PlatformRows(HBITMAP section, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<uint32_t> pixels(size_t(width) * height);
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, section, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS), height);
  ReleaseDC(nullptr, screen);
  std::vector<std::vector<uint32_t>> rows;
  for (int y = 0; y < height; ++y) rows.emplace_back(pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
  return rows;
}

// Row y of the bitmap's memory (ScanLine), at 32 bits a pixel through the bitmap's colour table.
std::vector<uint32_t> ScanLineRow(TBitmap& bitmap, int y, int bits) {
  HBITMAP handle = bitmap.Handle();
  DIBSECTION ds{};
  EXPECT_EQ(GetObjectA(handle, sizeof ds, &ds), int(sizeof ds));
  RGBQUAD colours[256] = {};
  if (bits <= 8) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, handle);
    GetDIBColorTable(dc, 0, 256, colours);
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  const auto* row = static_cast<const uint8_t*>(bitmap.ScanLine(y));
  std::vector<uint32_t> pixels;
  for (int x = 0; x < bitmap.Width(); ++x) {
    RGBQUAD c{};
    if (bits == 1) c = colours[(row[x / 8] >> (7 - x % 8)) & 1];
    else if (bits == 8) c = colours[row[x]];
    else std::memcpy(&c, row + x * (bits / 8), 3);
    pixels.push_back(uint32_t(c.rgbBlue) | uint32_t(c.rgbGreen) << 8 | uint32_t(c.rgbRed) << 16);
  }
  return pixels;
}

}  // namespace

// For 1, 8, 24 and 32 bits, bottom-up and top-down: the platform tells the order, a bottom-up
// section is kept as it is, a top-down one is copied upright.
TEST(TopDownSections, ScanLineIsTheRowTheCanvasShows) {
  constexpr int kWidth = 19, kHeight = 7;
  for (const int bits : {1, 8, 24, 32})
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (topDown ? " bits top-down" : " bits bottom-up"));
      HBITMAP section = FilledSection(kWidth, kHeight, bits, topDown);
      ASSERT_NE(section, nullptr);
      EXPECT_EQ(DibSectionRowOrder(section), topDown ? TDibRowOrder::TopDown : TDibRowOrder::BottomUp);
      std::vector<std::vector<uint32_t>> expected = PlatformRows(section, kWidth, kHeight);
      for (auto& row : expected)
        for (uint32_t& p : row) p &= 0xFFFFFF;
      TBitmap bitmap;
      bitmap.SetHandle(section);
      if (!topDown) {
        EXPECT_EQ(bitmap.Handle(), section);
      }
      for (int y = 0; y < kHeight; ++y) {
        EXPECT_EQ(ScanLineRow(bitmap, y, bits), expected[y]) << "row " << y;
        for (int x = 0; x < kWidth; x += 6)
          EXPECT_EQ(uint32_t(bitmap.Canvas()->Pixels(x, y)),
                    (expected[y][x] >> 16 & 0xFF) | (expected[y][x] & 0xFF00) | (expected[y][x] & 0xFF) << 16)
              << x << "," << y;
      }
    }
}

// A top-down BMP file loaded by the platform's image loader is a top-down section: given to a
// bitmap, its top-left red pixel is ScanLine(0)'s first.
TEST(TopDownSections, APlatformLoadedTopDownFileReadsUpright) {
  TestTempFolder folder;
  std::vector<uint8_t> file = {'B', 'M'};
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { file.push_back(uint8_t(v)), file.push_back(uint8_t(v >> 8)); };
  put32(14 + 40 + 3 * 12), put32(0), put32(14 + 40);
  put32(40), put32(4), put32(uint32_t(-3)), put16(1), put16(24);
  for (int i = 0; i < 6; ++i) put32(0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool red = x == 0 && y == 0;
      file.insert(file.end(), {uint8_t(red ? 0 : 10 * y), uint8_t(red ? 0 : 20 + x), uint8_t(red ? 255 : 30)});
    }
  std::ofstream(folder.UnixFile("top-down.bmp"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                                          std::streamsize(file.size()));
  HBITMAP loaded = static_cast<HBITMAP>(LoadImageA(nullptr, folder.File("top-down.bmp").c_str(), IMAGE_BITMAP, 0, 0,
                                                   LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(loaded, nullptr);
  // The loader of the platform this runs on makes the top-down section but leaves its pixels
  // 0: the file's red pixel is put in its memory's first row, which the platform shows on top.
  DIBSECTION ds{};
  ASSERT_EQ(GetObjectA(loaded, sizeof ds, &ds), int(sizeof ds));
  ASSERT_NE(ds.dsBm.bmBits, nullptr);
  std::memcpy(ds.dsBm.bmBits, "\0\0\xFF", 3);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, loaded);
  EXPECT_EQ(uint32_t(GetPixel(dc, 0, 0)), 0x0000FFu);
  SelectObject(dc, old);
  DeleteDC(dc);
  TBitmap bitmap;
  bitmap.SetHandle(loaded);
  ASSERT_EQ(bitmap.Height(), 3);
  const auto* top = static_cast<const uint8_t*>(bitmap.ScanLine(0));
  EXPECT_EQ(top[0], 0);
  EXPECT_EQ(top[1], 0);
  EXPECT_EQ(top[2], 255);
  EXPECT_EQ(uint32_t(bitmap.Canvas()->Pixels(0, 0)), 0x0000FFu);
}
