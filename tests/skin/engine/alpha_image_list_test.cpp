/*
 * Tests a list that keeps pictures as encoded PNG or ICO items, turns them into platform images
 * when GenerateIcons runs, and draws them blended by alpha over what a canvas already shows. The
 * helpers encode RGBA pixels as PNG bytes, add those bytes as items, make lists owned by ListPtr,
 * and paint a canvas whose pixels are known, so each expected pixel can be worked out from the
 * image's colour, its alpha and the canvas. Every test follows the same order: items are added,
 * then GenerateIcons runs, then Draw, GetImageBitmap, Assign or the form writer and reader is
 * used. Later tests cover copying, storage in form data, broken data, glyph frames, and a change
 * handler that frees its own list.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "skin/engine/graphics/alpha_image_list.h"
#include "skin/engine/graphics/image_list_glyphs.h"
#include "skin/engine/paint/keyed_copies.h"
#include "tests/skin/engine/png/png_samples.h"
#include "vcl/classes/filer.h"
#include "vcl/graphics/icon.h"
#include "vcl/runtime/exceptions.h"

using namespace skin;
using png_samples::Bytes;

namespace {

// One pixel in the channel order a PNG row stores it; the checks reorder it to the bitmaps' blue,
// green, red order.
struct AlphaListRgba {
  uint8_t r, g, b, a;
};

// An RGBA PNG of the pixels (row by row), or an RGB one when `alpha` is false.
Bytes PngOf(int width, int height, const std::vector<AlphaListRgba>& pixels, bool alpha = true) {
  // Unfiltered scanlines: each row starts with filter byte 0, then 3 or 4 bytes per pixel, so a
  // 4-pixel RGBA row is 1 + 16 = 17 bytes.
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const AlphaListRgba& p = pixels[size_t(y * width + x)];
      raw.insert(raw.end(), {p.r, p.g, p.b});
      if (alpha) raw.push_back(p.a);
    }
  }
  // Bit depth 8; by the PNG standard, colour type 6 is RGBA and 2 is RGB without alpha.
  return png_samples::MakePng(uint32_t(width), uint32_t(height), 8, alpha ? 6 : 2, raw);
}

// The item holds only the encoded bytes and their format; nothing is decoded until GenerateIcons
// runs.
void AddItem(TsAlphaImageList* list, TsImageFormat format, const Bytes& bytes) {
  TsImgListItem* item = list->Items()->Add();
  item->SetImageFormat(format);
  item->DataStream()->WriteBuffer(bytes.data(), int32_t(bytes.size()));
}

// Owns a list for one test and deletes it at scope exit; the change-handler test sets `list` to
// null first, so that the delete does nothing.
struct ListPtr {
  TsAlphaImageList* list;
  ~ListPtr() { delete list; }
  TsAlphaImageList* operator->() const { return list; }
};

// KeepData decides whether the items survive GenerateIcons; the tests expect an item count of 0
// when it is false. Width and height are set before any item is added.
ListPtr AlphaMakeList(int width, int height, bool keepData = true) {
  ListPtr l{vcl::New<TsAlphaImageList>(nullptr)};
  l->KeepData = keepData;
  l->SetWidth(width);
  l->SetHeight(height);
  return l;
}

// A 24-bit canvas whose pixel (x, y) is blue 30 x, green 20 y, red 100.
std::unique_ptr<vcl::TBitmap> Canvas(int width, int height) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The bytes are blue, green, red. Blue wraps modulo 256, so x = 9 gives 270 - 256 = 14;
      // green at y = 2 is 40, the value the glyph test expects beside a frame.
      uint8_t* p = static_cast<uint8_t*>(bitmap->ScanLine(y)) + x * 3;
      p[0] = uint8_t(30 * x), p[1] = uint8_t(20 * y), p[2] = 100;
    }
  return bitmap;
}

const uint8_t* AlphaAt(vcl::TBitmap* bitmap, int x, int y) {
  // A pointer to the pixel's first byte: 4 bytes per pixel for 32-bit bitmaps, otherwise 3. Byte 3
  // is alpha only in 32-bit bitmaps.
  return static_cast<const uint8_t*>(bitmap->ScanLine(y)) + x * (bitmap->PixelFormat() == vcl::pf32bit ? 4 : 3);
}

// A 4 x 4 picture of many alphas.
std::vector<AlphaListRgba> Picture() {
  std::vector<AlphaListRgba> pixels;
  // Covers both ends and the values around the midpoint. Pixel i takes alphas[i % 8], so pixel 2
  // has alpha 64 and pixel 7 has 255, which the storage tests read back.
  const uint8_t alphas[] = {0, 1, 64, 127, 128, 200, 254, 255};
  for (int i = 0; i < 16; ++i) pixels.push_back({uint8_t(250 - 13 * i), uint8_t(17 * i), uint8_t(90 + i), alphas[i % 8]});
  return pixels;
}

}  // namespace

TEST(AlphaImageList, PngItemIsBlendedOverTheCanvasByItsAlpha) {
  auto list = AlphaMakeList(4, 4);
  const std::vector<AlphaListRgba> picture = Picture();
  AddItem(list.list, ifPNG, PngOf(4, 4, picture));
  list->GenerateIcons();
  ASSERT_TRUE(list->IconsGenerated);
  ASSERT_EQ(list->Count(), 1);

  auto canvas = Canvas(7, 6);
  vcl::TBitmap target;
  target.Assign(canvas.get());
  // Item 0 is drawn at (2, 1), so it covers x 2..5 and y 1..4 of the 7 x 6 canvas; every other
  // pixel must stay as it was.
  list->Draw(target.Canvas(), 2, 1, 0);
  // Flushes batched GDI drawing so that ScanLine reads the finished pixels.
  GdiFlush();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 7; ++x) {
      const uint8_t* under = AlphaAt(canvas.get(), x, y);
      uint8_t expected[3] = {under[0], under[1], under[2]};
      if (x >= 2 && x < 6 && y >= 1 && y < 5) {
        const AlphaListRgba& p = picture[size_t((y - 1) * 4 + (x - 2))];
        // The PNG's red, green, blue, reordered to match the bitmap's byte order.
        const int channel[3] = {p.b, p.g, p.r};
        // Integer mix that divides by 256: for under 100, channel 250 and alpha 64 it gives (25600
        // + 150 * 64) / 256 = 137.
        for (int k = 0; k < 3; ++k) expected[k] = uint8_t((under[k] * 256 + (channel[k] - under[k]) * p.a) / 256);
      }
      const uint8_t* got = AlphaAt(&target, x, y);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(got[k], expected[k]) << x << "," << y << " byte " << k;
    }
}

TEST(AlphaImageList, PictureWithoutAlphaIsTransparentWhereItHasItsCornerColour) {
  auto list = AlphaMakeList(3, 3);
  std::vector<AlphaListRgba> pixels(9, AlphaListRgba{10, 200, 30, 255});
  // An RGB PNG has no alpha channel, so the list makes every pixel of the bottom-left pixel's
  // colour transparent and every other pixel opaque.
  for (int i : {0, 4, 6}) pixels[size_t(i)] = AlphaListRgba{255, 0, 255, 255};  // 6 is the bottom-left pixel
  AddItem(list.list, ifPNG, PngOf(3, 3, pixels, false));
  list->GenerateIcons();
  vcl::TBitmap image;
  ASSERT_TRUE(list->GetImageBitmap(0, &image));
  ASSERT_EQ(image.PixelFormat(), vcl::pf32bit);
  // Only pixels 0, 4 and 6, the magenta ones, should come out with alpha 0.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(AlphaAt(&image, i % 3, i / 3)[3], i == 0 || i == 4 || i == 6 ? 0 : 255) << i;

  auto canvas = Canvas(3, 3);
  vcl::TBitmap target;
  target.Assign(canvas.get());
  list->Draw(target.Canvas(), 0, 0, 0);
  GdiFlush();
  EXPECT_EQ(std::memcmp(AlphaAt(&target, 1, 1), AlphaAt(canvas.get(), 1, 1), 3), 0);  // magenta shows what was there
  EXPECT_EQ(AlphaAt(&target, 2, 0)[1], 199);  // (0 * 256 + 200 * 255) div 256: the mix divides by 256
}

TEST(AlphaImageList, IconItemsAndDroppedDataDrawThroughThePlatformIcon) {
  // An opaque PNG: the platform's icon drawing gives its pixels exactly.
  std::vector<AlphaListRgba> pixels;
  for (int i = 0; i < 16; ++i) pixels.push_back({uint8_t(16 * i), 80, uint8_t(255 - 16 * i), 255});
  const Bytes png = PngOf(4, 4, pixels);
  // The same picture as an icon file, made through the platform.
  Bytes ico;
  {
    // A throwaway list turns the PNG into a platform icon, whose saved bytes become the content of
    // the ICO item.
    auto helper = AlphaMakeList(4, 4);
    AddItem(helper.list, ifPNG, png);
    helper->GenerateIcons();
    vcl::TIcon icon;
    icon.SetHandle(ImageList_GetIcon(helper->Handle(), 0, ILD_NORMAL));
    vcl::TMemoryStream stream;
    icon.SaveToStream(&stream);
    // Copies the saved icon file out of the stream before the helper list goes out of scope.
    ico.assign(static_cast<uint8_t*>(stream.Memory()), static_cast<uint8_t*>(stream.Memory()) + stream.Size());
  }
  struct Case {
    const char* name;
    TsImageFormat format;
    bool keepData;
  } cases[] = {{"icon item", ifICO, true}, {"PNG item, data dropped", ifPNG, false}};
  for (const Case& c : cases) {
    auto list = AlphaMakeList(4, 4, c.keepData);
    AddItem(list.list, c.format, c.format == ifICO ? ico : png);
    list->GenerateIcons();
    // Without KeepData the items are gone after GenerateIcons, so the draw that follows can use
    // only the platform list.
    EXPECT_EQ(list->Items()->Count(), c.keepData ? 1 : 0) << c.name;
    auto canvas = Canvas(6, 6);
    vcl::TBitmap target;
    target.Assign(canvas.get());
    list->Draw(target.Canvas(), 1, 2, 0);
    GdiFlush();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        // Outside the drawn square, index 0 only keeps the lookup in range; that pixel's value is
        // not used there.
        const bool inside = x >= 1 && x < 5 && y >= 2 && y < 6;
        const AlphaListRgba& p = pixels[size_t(inside ? (y - 2) * 4 + (x - 1) : 0)];
        const uint8_t* under = AlphaAt(canvas.get(), x, y);
        const uint8_t expected[3] = {inside ? p.b : under[0], inside ? p.g : under[1], inside ? p.r : under[2]};
        EXPECT_EQ(std::memcmp(AlphaAt(&target, x, y), expected, 3), 0) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(AlphaImageList, ImagesAddedDirectlyBecomeOpaqueExceptTheKeyColour) {
  auto list = AlphaMakeList(2, 2);
  AddItem(list.list, ifPNG, PngOf(2, 2, std::vector<AlphaListRgba>(4, AlphaListRgba{1, 2, 3, 128})));
  list->GenerateIcons();
  vcl::TBitmap plain;
  plain.SetPixelFormat(vcl::pf24bit);
  plain.SetSize(2, 2);
  // Fills each 2-pixel row, 6 bytes, with grey 0x40.
  for (int y = 0; y < 2; ++y) std::memset(plain.ScanLine(y), 0x40, 6);
  uint8_t* key = static_cast<uint8_t*>(plain.ScanLine(1));
  // Pixel (0, 1) becomes magenta, the colour the list treats as the key; the checks expect alpha 0
  // there.
  key[0] = 0xFF, key[1] = 0x00, key[2] = 0xFF;
  list->Add(&plain, nullptr);  // straight into the platform list: the list takes its alpha
  ASSERT_EQ(list->Count(), 2);
  vcl::TBitmap image;
  image.SetPixelFormat(vcl::pf32bit);
  image.SetSize(2, 2);
  ASSERT_TRUE(list->GetImageBitmap(1, &image));
  EXPECT_EQ(AlphaAt(&image, 1, 0)[3], 255);
  EXPECT_EQ(AlphaAt(&image, 0, 1)[3], 0);
  // The PNG's own alpha is left as it was.
  ASSERT_TRUE(list->GetImageBitmap(0, &image));
  EXPECT_EQ(AlphaAt(&image, 0, 0)[3], 128);
}

TEST(AlphaImageList, AssignCopiesTheImagesAndNoneFreesThePlatformList) {
  auto source = AlphaMakeList(4, 4);
  AddItem(source.list, ifPNG, PngOf(4, 4, Picture()));
  AddItem(source.list, ifPNG, PngOf(4, 4, std::vector<AlphaListRgba>(16, AlphaListRgba{9, 8, 7, 255})));
  source->GenerateIcons();
  for (bool keep : {true, false}) {
    // The copy starts at 16 x 16; Assign must take the source's width of 4 as well as its images.
    auto copy = AlphaMakeList(16, 16, keep);
    copy->Assign(source.list);
    EXPECT_EQ(copy->Width(), 4);
    EXPECT_EQ(copy->Count(), 2);
    // Items are copied only when the copy keeps its data, but the platform images are copied
    // either way.
    EXPECT_EQ(copy->Items()->Count(), keep ? 2 : 0);
    vcl::TBitmap image;
    image.SetPixelFormat(vcl::pf32bit);
    image.SetSize(4, 4);
    ASSERT_TRUE(copy->GetImageBitmap(1, &image));
    // Byte 2 is red; the second item's red is 9.
    EXPECT_EQ(AlphaAt(&image, 3, 3)[2], 9);
  }
  // Assign(nullptr) empties the list and releases its platform handle, so reading an image
  // afterwards fails.
  source->Assign(nullptr);
  EXPECT_FALSE(source->HandleAllocated());
  vcl::TBitmap image;
  EXPECT_FALSE(source->GetImageBitmap(0, &image));
}

TEST(AlphaImageList, ItemsTravelThroughFormDataAndBuildTheIconsOnLoading) {
  auto source = AlphaMakeList(4, 4);
  source->SetName("Glyphs");
  const Bytes picture = PngOf(4, 4, Picture());
  AddItem(source.list, ifPNG, picture);
  AddItem(source.list, ifPNG, PngOf(4, 4, std::vector<AlphaListRgba>(16, AlphaListRgba{9, 8, 7, 255})));
  // The pixel format set on item 1 must survive the trip through the form text.
  source->Items()->Items(1)->SetPixelFormat(vcl::pf24bit);
  source->GenerateIcons();
  vcl::TMemoryStream text;
  vcl::WriteComponent(&text, source.list);
  const std::string form(static_cast<char*>(text.Memory()), size_t(text.Size()));
  // The property name "ImgData" in the written text shows that the items' data was stored.
  EXPECT_NE(form.find("ImgData"), std::string::npos);

  text.SetPosition(0);
  ListPtr loaded{new TsAlphaImageList(nullptr)};
  vcl::ReadComponent(&text, loaded.list);
  ASSERT_EQ(loaded->Items()->Count(), 2);
  EXPECT_EQ(loaded->Items()->Items(1)->PixelFormat(), vcl::pf24bit);
  vcl::TMemoryStream* data = loaded->Items()->Items(0)->DataStream();
  ASSERT_EQ(size_t(data->Size()), picture.size());
  EXPECT_EQ(std::memcmp(data->Memory(), picture.data(), picture.size()), 0);
  // Reading builds the icons itself, with no explicit GenerateIcons call.
  EXPECT_TRUE(loaded->IconsGenerated);
  EXPECT_EQ(loaded->Count(), 2);
  vcl::TBitmap image;
  image.SetPixelFormat(vcl::pf32bit);
  image.SetSize(4, 4);
  ASSERT_TRUE(loaded->GetImageBitmap(0, &image));
  // Pixel 2 of Picture() has alpha 64.
  EXPECT_EQ(AlphaAt(&image, 2, 0)[3], Picture()[2].a);
}

// Items just added hold no image: the list is written, read back and written again the same,
// the items after them keep their places, and the images are stored once, by the items.
TEST(AlphaImageList, ItemsWithoutDataReadBackAndTheImagesAreStoredOnce) {
  const Bytes picture = PngOf(4, 4, Picture());
  // Where the items without data stand among the items with a picture.
  const std::vector<std::vector<bool>> layouts = {{true}, {true, false}, {false, true}, {true, false, false, false, false, false, true},
                                                  {false}};
  for (const std::vector<bool>& layout : layouts) {
    const std::string where = ::testing::PrintToString(layout);
    auto source = AlphaMakeList(4, 4);
    source->SetName("Glyphs");
    for (bool withPicture : layout) {
      if (withPicture) AddItem(source.list, ifPNG, picture);
      else source->Items()->Add();
    }
    source->GenerateIcons();
    vcl::TMemoryStream first;
    vcl::WriteComponent(&first, source.list);
    const std::string firstText(static_cast<char*>(first.Memory()), size_t(first.Size()));
    // With items kept, no list-wide "Bitmap" property is written, so each image is stored only
    // once, by its item.
    EXPECT_EQ(firstText.find("Bitmap"), std::string::npos) << where << firstText;

    first.SetPosition(0);
    ListPtr loaded{new TsAlphaImageList(nullptr)};
    ASSERT_NO_THROW(vcl::ReadComponent(&first, loaded.list)) << where << firstText;
    ASSERT_EQ(loaded->Items()->Count(), int(layout.size())) << where;
    // Items without data still count as images, so the images after them keep their indices.
    EXPECT_EQ(loaded->Count(), int(layout.size())) << where;
    vcl::TMemoryStream second;
    vcl::WriteComponent(&second, loaded.list);
    // Writing the loaded list must give exactly the first text, byte for byte.
    EXPECT_EQ(std::string(static_cast<char*>(second.Memory()), size_t(second.Size())), firstText) << where;
    // Each picture sits at its item's index; a place without data is blank.
    for (size_t i = 0; i < layout.size(); ++i) {
      vcl::TBitmap image;
      image.SetPixelFormat(vcl::pf32bit);
      image.SetSize(4, 4);
      ASSERT_TRUE(loaded->GetImageBitmap(int(i), &image)) << where << i;
      // Pixel (2, 0) is picture pixel 2 (alpha 64) and (3, 1) is pixel 7 (alpha 255); a place
      // without data reads 0 in both.
      EXPECT_EQ(AlphaAt(&image, 2, 0)[3], layout[i] ? Picture()[2].a : 0) << where << i;
      EXPECT_EQ(AlphaAt(&image, 3, 1)[3], layout[i] ? Picture()[7].a : 0) << where << i;
    }
  }
}

// A list whose items are dropped once its icons are made stores the icons themselves.
TEST(AlphaImageList, ImagesWithoutKeptItemsAreStoredAsTheListsBitmap) {
  auto source = AlphaMakeList(4, 4, false);
  source->SetName("Glyphs");
  AddItem(source.list, ifPNG, PngOf(4, 4, Picture()));
  source->GenerateIcons();
  ASSERT_EQ(source->Items()->Count(), 0);
  vcl::TMemoryStream text;
  vcl::WriteComponent(&text, source.list);
  // With no items kept, the images can only be stored as the list's "Bitmap".
  EXPECT_NE(std::string(static_cast<char*>(text.Memory()), size_t(text.Size())).find("Bitmap"), std::string::npos);
  text.SetPosition(0);
  ListPtr loaded{new TsAlphaImageList(nullptr)};
  // Set before reading so that the loaded list also relies on the stored bitmap and keeps no
  // items.
  loaded->KeepData = false;
  vcl::ReadComponent(&text, loaded.list);
  EXPECT_EQ(loaded->Count(), 1);
}

TEST(AlphaImageList, UnreadableDataRaisesAndLeavesTheListUsable) {
  auto list = AlphaMakeList(4, 4);
  Bytes broken = PngOf(4, 4, Picture());
  // A PNG cut in half, and the same bytes labelled as ICO, must both fail to decode.
  broken.resize(broken.size() / 2);
  for (TsImageFormat format : {ifPNG, ifICO}) {
    // Clears the previous round's broken item so that each format is tried alone.
    list->Items()->Clear();
    AddItem(list.list, format, broken);
    EXPECT_THROW(list->GenerateIcons(), vcl::Exception) << format;
    // ChangeGuard must be cleared again even though GenerateIcons threw.
    EXPECT_FALSE(list->ChangeGuard) << format;  // later changes are still seen
  }
}

namespace {

// A list of one image of `frames` 4 x 4 frames side by side, frame f opaque in colour
// 0x10 * (f + 1) in every channel.
ListPtr FramedList(int frames) {
  // Frame f fills x 4f..4f+3 with grey 0x10 * (f + 1), so frame 0 is 0x10 and frame 2 is 0x30.
  auto list = AlphaMakeList(4 * frames, 4);
  std::vector<AlphaListRgba> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4 * frames; ++x) {
      const uint8_t v = uint8_t(0x10 * (x / 4 + 1));
      pixels.push_back({v, v, v, 255});
    }
  AddItem(list.list, ifPNG, PngOf(4 * frames, 4, pixels));
  list->GenerateIcons();
  return list;
}

}  // namespace

TEST(ImageListGlyphs, EachStateDrawsItsFrameAndTheLastFrameServesTheStatesBeyond) {
  struct Case {
    int frames, state, frame;
  } cases[] = {{3, 0, 0}, {3, 1, 1}, {3, 2, 2}, {4, 7, 3}, {3, -2, 0}, {1, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, state " << c.state);
    auto list = FramedList(c.frames);
    auto canvas = Canvas(10, 8);
    // Draws at (3, 2) and returns the size of one frame, not of the whole strip.
    const SIZE size = DrawImgListGlyph(list.list, canvas.get(), 3, 2, 0, c.frames, c.state, false, 0, NoTintColor);
    GdiFlush();
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 4);
    // Alpha 255 shows the picture within one step of rounding.
    const int expected = 0x10 * (c.frame + 1);
    for (int y = 2; y < 6; ++y)
      for (int x = 3; x < 7; ++x) EXPECT_NEAR(AlphaAt(canvas.get(), x, y)[1], expected, 1) << x << "," << y;
    // Canvas pixel (7, 2) has green 20 * 2 = 40.
    EXPECT_EQ(AlphaAt(canvas.get(), 7, 2)[1], 40) << "right of the frame the canvas stays";
  }
}

TEST(ImageListGlyphs, ADeviceContextGetsTheSameFrameBlendedOverWhatItShows) {
  auto list = FramedList(2);
  auto canvas = Canvas(10, 8);
  auto reference = Canvas(10, 8);
  // The same frame and arguments go once to a raw DC and once to a bitmap; the two results must
  // match pixel for pixel.
  DrawImgListGlyphToDC(list.list, canvas->Canvas()->Handle(), 1, 1, 0, 2, 1, false, 50, NoTintColor);
  DrawImgListGlyph(list.list, reference.get(), 1, 1, 0, 2, 1, false, 50, NoTintColor);
  GdiFlush();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(AlphaAt(canvas.get(), x, y)[k], AlphaAt(reference.get(), x, y)[k]) << x << "," << y;
  // Half the frame's 0x20 over the canvas: neither the one nor the other.
  EXPECT_GT(std::abs(AlphaAt(canvas.get(), 2, 2)[1] - 0x20), 2);
  // A fresh canvas gives the untouched value at (2, 2), green 40, which the blend must differ
  // from.
  EXPECT_NE(AlphaAt(canvas.get(), 2, 2)[1], AlphaAt(Canvas(10, 8).get(), 2, 2)[1]);
}

// A change handler may free the list: the fixing of its platform images that follows the
// handler must then leave the list alone (the guarded run faults on any touch of it).
TEST(AlphaImageList, AListFreedByItsChangeHandlerIsLeftAlone) {
  // Each edit triggers the list's OnChange during its own call.
  struct Edit {
    const char* name;
    void (*run)(TsAlphaImageList* list, vcl::TBitmap* plain);
  };
  const Edit edits[] = {
      {"an image added directly", [](TsAlphaImageList* list, vcl::TBitmap* plain) { list->Add(plain, nullptr); }},
      {"an image deleted", [](TsAlphaImageList* list, vcl::TBitmap*) { list->Delete(0); }},
      {"the images cleared", [](TsAlphaImageList* list, vcl::TBitmap*) { list->Clear(); }},
  };
  vcl::TBitmap plain;
  plain.SetPixelFormat(vcl::pf24bit);
  plain.SetSize(2, 2);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    auto list = AlphaMakeList(2, 2);
    AddItem(list.list, ifPNG, PngOf(2, 2, std::vector<AlphaListRgba>(4, AlphaListRgba{1, 2, 3, 128})));
    list->GenerateIcons();
    ASSERT_EQ(list->Count(), 1);
    int calls = 0;
    // The handler deletes the list and nulls the pointer, so ListPtr's destructor has nothing left
    // to delete.
    list->OnChange = [&](vcl::TObject* sender) {
      ++calls;
      EXPECT_EQ(sender, list.list);
      // The handler is the freed list's own: nothing of it is read after the delete.
      delete std::exchange(list.list, nullptr);
    };
    edit.run(list.list, &plain);
    // The handler runs once for each edit, even though the list is gone when it returns.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list.list, nullptr);
  }
}
