// TIcon: ICO files read, drawn with their mask, written back; icons made from handles.
#include <gtest/gtest.h>

#include "tests/vcl/graphics/graphics_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/runtime/exceptions.h"
#include "vcl/graphics/icon.h"
#include "vcl/runtime/decode_budget.h"
#include "tests/support/tiff_strips.h"

using namespace vcl;
using graphics_test::BytesOf;
using graphics_test::MakeBitmap;
using graphics_test::Patched;
using graphics_test::Pixel;
using graphics_test::Put16;
using graphics_test::Put32;
using graphics_test::StreamOf;

namespace {

// One 32-bit icon image (pixels 0x00RRGGBB): `color` on the right half; the mask leaves out
// the left half, which is black so that nothing is inverted there.
std::vector<uint8_t> IconImage(int size, uint32_t color) {
  std::vector<uint8_t> image;
  Put32(image, 40);
  Put32(image, uint32_t(size));
  Put32(image, uint32_t(2 * size));
  Put16(image, 1);
  Put16(image, 32);
  for (int i = 0; i < 6; ++i) Put32(image, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) Put32(image, x < size / 2 ? 0 : color);  // alpha 0: the mask decides
  const int maskStride = ((size + 31) / 32) * 4;
  for (int y = 0; y < size; ++y)
    for (int b = 0; b < maskStride; ++b) {
      int firstX = b * 8;
      uint8_t bits = 0;
      for (int x = firstX; x < firstX + 8; ++x)
        if (x < size / 2) bits |= uint8_t(0x80 >> (x - firstX));  // 1: transparent
      image.push_back(bits);
    }
  return image;
}

std::vector<uint8_t> IconFile(const std::vector<std::pair<int, uint32_t>>& images) {
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, uint32_t(images.size()));
  std::vector<std::vector<uint8_t>> bodies;
  for (auto& [size, color] : images) bodies.push_back(IconImage(size, color));
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    file.push_back(uint8_t(images[i].first));
    file.push_back(uint8_t(images[i].first));
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, uint32_t(bodies[i].size()));
    Put32(file, offset);
    offset += uint32_t(bodies[i].size());
  }
  for (auto& body : bodies) file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::unique_ptr<TIcon> IconLoad(const std::vector<uint8_t>& file) { return graphics_test::LoadGraphic<TIcon>(file); }

void IconExpectInvalid(const std::vector<uint8_t>& file, const std::string& what) {
  graphics_test::ExpectInvalidGraphic<TIcon>(file, "Icon image is not valid", what);
}

TEST(Icon, PicksTheSystemSizeAndDrawsThroughItsMask) {
  std::vector<uint8_t> file = IconFile({{16, 0x0000FF}, {32, 0xFF0000}});
  auto icon = IconLoad(file);
  EXPECT_EQ(icon->Width(), GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(icon->Height(), GetSystemMetrics(SM_CYICON));
  EXPECT_NE(icon->Handle(), nullptr);
  EXPECT_TRUE(icon->Transparent());

  auto target = MakeBitmap(32, 32, pf24bit, clLime);
  target->Canvas()->Draw(0, 0, icon.get());
  EXPECT_EQ(Pixel(*target, 24, 10), 0x0000FFu);  // red: the 32 x 32 image
  EXPECT_EQ(Pixel(*target, 4, 10), 0x00FF00u);   // left out by the mask

  // Written back as it was read.
  EXPECT_EQ(graphics_test::SaveGraphic(*icon), file);

  // A bitmap takes the icon drawn on white.
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.Assign(icon.get());
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_EQ(Pixel(bitmap, 4, 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(bitmap, 24, 10), 0x0000FFu);
}

TEST(Icon, MadeFromAHandleAndWrittenAsAFile) {
  auto color = MakeBitmap(16, 16, pf32bit, clRed);
  auto mask = MakeBitmap(16, 16, pf1bit, clBlack);  // all opaque
  ICONINFO info{TRUE, 0, 0, mask->Handle(), color->Handle()};
  HICON handle = CreateIconIndirect(&info);
  ASSERT_NE(handle, nullptr);

  TIcon icon;
  icon.SetHandle(handle);
  EXPECT_EQ(icon.Handle(), handle);
  EXPECT_EQ(icon.Width(), 16);
  auto again = IconLoad(graphics_test::SaveGraphic(icon));
  auto target = MakeBitmap(16, 16, pf24bit, clLime);
  target->Canvas()->StretchDraw(Rect(0, 0, 16, 16), again.get());
  EXPECT_EQ(Pixel(*target, 8, 8), 0x0000FFu);

  TIcon copy;
  copy.Assign(&icon);
  EXPECT_NE(copy.Handle(), nullptr);
  EXPECT_NE(copy.Handle(), icon.Handle());

  HICON released = icon.ReleaseHandle();
  EXPECT_EQ(released, handle);
  EXPECT_TRUE(icon.Empty());
  DestroyIcon(released);
}

TEST(Icon, ReleasedHandleOfAFileIsMadeAgain) {
  auto icon = IconLoad(IconFile({{32, 0x00FF00}}));
  HICON first = icon->ReleaseHandle();
  EXPECT_FALSE(icon->Empty());
  EXPECT_NE(icon->Handle(), nullptr);
  DestroyIcon(first);
}

TEST(Icon, SizeAndClipboardAreRefused) {
  TIcon icon;
  try {
    icon.SetWidth(10);
    FAIL() << "no exception";
  } catch (const EInvalidGraphicOperation& e) {
    EXPECT_EQ(e.Message(), "Cannot change the size of an icon");
  }
  UINT format;
  HANDLE data;
  HPALETTE palette;
  try {
    icon.SaveToClipboardFormat(format, data, palette);
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "Clipboard does not support Icons");
  }
}

TEST(Icon, MalformedFilesRaiseAndKeepTheOldIcon) {
  std::vector<uint8_t> file = IconFile({{16, 0x0000FF}});
  for (size_t length = 0; length < file.size(); length += (length < 60 ? 1 : 97))
    IconExpectInvalid(std::vector<uint8_t>(file.begin(), file.begin() + length), "cut at " + std::to_string(length));

  const graphics_test::FieldPatch cases[] = {
      {"a cursor", 2, 2, 2},
      {"no images", 4, 0, 2},
      {"reserved", 0, 1, 2},
      {"image offset inside the directory", 18, 8, 4},
      {"image past the end", 18, 5000, 4},
      {"image size 0", 14, 0, 4},
      {"header size", 22, 8, 4},
      {"image width 0", 26, 0, 4},
      {"image height huge", 30, 100000, 4},
      {"bit count 7", 36, 7, 2},
      {"compressed image", 38, BI_RLE8, 4},
      {"rows past the image", 26, 200, 4},
  };
  for (const graphics_test::FieldPatch& patch : cases) IconExpectInvalid(Patched(file, patch), patch.name);

  auto icon = IconLoad(file);
  HICON before = icon->Handle();
  auto stream = StreamOf({0, 0, 2, 0, 1, 0});
  EXPECT_THROW(icon->LoadFromStream(stream.get()), EInvalidGraphic);
  EXPECT_EQ(icon->Handle(), before);
}

// One icon file of one image stored as PNG.
std::vector<uint8_t> PngIconFile(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 1);
  file.insert(file.end(), {0, 0, 0, 0});
  Put16(file, 1);
  Put16(file, 32);
  Put32(file, uint32_t(png.size()));
  Put32(file, 22);
  file.insert(file.end(), png.begin(), png.end());
  return file;
}

// An image stored as PNG is decoded by the system at the size its header declares: a header
// of no pixels, of an unknown depth, or of rows its stored bytes cannot inflate to is refused
// before the system sees it.
TEST(Icon, PngImagesOfLyingSizesAreRefused) {
  auto pngIcon = [](uint32_t width, uint32_t height, uint8_t depth = 8) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t side : {width, height})
      for (int shift : {24, 16, 8, 0}) png.push_back(uint8_t(side >> shift));
    png.insert(png.end(), {depth, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82});
    return PngIconFile(png);
  };
  const struct {
    uint32_t width, height;
    uint8_t depth;
  } lies[] = {{0, 16, 8},    {16, 0, 8},     {16, 16, 3},  {1025, 16, 8}, {16, 65535, 8}, {0xFFFFFFFF, 0xFFFFFFFF, 8},
              {0x7FFFFFFF, 1, 8}, {200, 200, 8}};
  for (const auto& lie : lies) {
    const std::string what = "PNG of " + std::to_string(lie.width) + " x " + std::to_string(lie.height) + " at " +
                             std::to_string(lie.depth) + " bits";
    const std::vector<uint8_t> file = pngIcon(lie.width, lie.height, lie.depth);
    TIcon icon;
    auto stream = StreamOf(file);
    EXPECT_THROW(icon.LoadFromStream(stream.get()), EInvalidGraphic) << what;
    EXPECT_TRUE(icon.Empty()) << what;
  }
  // Rows beyond what the 45 stored bytes inflate to: refused by the decode budget, which held
  // no more than the file when it refused.
  TIcon icon;
  auto stream = StreamOf(pngIcon(200, 200));
  try {
    icon.LoadFromStream(stream.get());
    FAIL() << "no exception";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), "The icon's PNG image needs 160200 bytes, more than its stored data can give (49500 at most)");
  }
  EXPECT_LE(LastDecodeCounters().PeakBytes, 22u + 45u);
}

// A PNG image whose picture is far larger than its data is given to the system only once its
// data reaches its last row: 60,000 stored bytes that end there declare 8000 x 2000 grey rows,
// within what deflate could give them, and are refused before the 64 MB picture is taken.
TEST(Icon, PngDataThatEndsShortOfAHugePictureIsRefusedBeforeIt) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    for (int shift : {24, 16, 8, 0}) png.push_back(uint8_t(data.size() >> shift));
    const size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = at; i < png.size(); ++i) {
      crc ^= png[i];
      for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    for (int shift : {24, 16, 8, 0}) png.push_back(uint8_t(~crc >> shift));
  };
  chunk("IHDR", {0, 0, 0x1F, 0x40, 0, 0, 0x07, 0xD0, 8, 0, 0, 0, 0});
  // A zlib stream of one stored block of 60,000 bytes, not the last: the data ends after it.
  std::vector<uint8_t> data = {0x78, 0x01, 0x00, 0x60, 0xEA, 0x9F, 0x15};
  data.resize(data.size() + 60000, 0);
  chunk("IDAT", data);
  chunk("IEND", {});
  IconExpectInvalid(PngIconFile(png), "8000 x 2000 from 60,000 bytes");
  EXPECT_LT(LastDecodeCounters().PeakBytes, uint64_t{1} << 20);
}

// Icons are not held to a side: a real PNG image larger than any the system shows, made by the
// portable map tools, loads, and its decoded picture is counted by the budget.
TEST(Icon, LargePngImagesLoad) {
  std::vector<uint8_t> png;
  if (!tiff_strips::RunTool("ppmmake rgb:60/60/60 1200 1200 | pnmtopng > {out}", {}, png)) GTEST_SKIP() << "no tools";
  auto icon = IconLoad(PngIconFile(png));
  EXPECT_EQ(icon->Width(), 256);
  ASSERT_NE(icon->Handle(), nullptr);
  const TDecodeCounters& spent = LastDecodeCounters();
  EXPECT_TRUE(spent.Refusal.empty());
  EXPECT_GE(spent.PeakBytes, uint64_t{1200} * 1200 * 4);
  auto target = MakeBitmap(32, 32, pf24bit, clLime);
  target->Canvas()->Draw(0, 0, icon.get());
  EXPECT_EQ(Pixel(*target, 10, 10), 0x606060u);
}

}  // namespace
