// The store of DIB sections bitmaps let go of: pictures of a few shapes taken in turn come back
// without new memory, within the store's bounds, and a kept section serves cleared.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "vcl/graphics/bitmap.h"
#include "vcl/graphics/kept_dib_sections.h"
#include "tests/support/large_page_memory.h"

using namespace vcl;

namespace {

uint64_t SectionsMadeNew() { return DibSectionCounts().madeNew; }

std::unique_ptr<TBitmap> PlatformBitmap(int width, int height, TPixelFormat format) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(format);
  bitmap->SetSize(width, height);
  (void)bitmap->Handle();
  return bitmap;
}

// A slot's picture (24 bits) and its 32-bit working bitmap, both large, let go of in turn and
// then made again in either order: neither is made new (the store once kept the last large
// section alone, and the second pushed the first out).
TEST(KeptDibSections, LargeSectionsOfTwoShapesAreBothTakenBack) {
  for (const bool pictureFirst : {true, false}) {
    SCOPED_TRACE(pictureFirst ? "picture first" : "working bitmap first");
    PlatformBitmap(2000, 1500, pf24bit).reset();
    PlatformBitmap(2000, 1500, pf32bit).reset();
    const uint64_t before = SectionsMadeNew();
    auto a = PlatformBitmap(2000, 1500, pictureFirst ? pf24bit : pf32bit);
    auto b = PlatformBitmap(2000, 1500, pictureFirst ? pf32bit : pf24bit);
    EXPECT_EQ(SectionsMadeNew() - before, 0u);
  }
}

// The shapes that must match: rows top-down and bottom-up are different sections, as are
// depths; a shape the store does not keep (16 bits) is deleted.
TEST(KeptDibSections, ASectionServesOnlyItsOwnShape) {
  struct Case {
    const char* name;
    TDibShape kept, asked;
    bool taken;
  } cases[] = {
      {"the same shape", {1024, 768, 32, true}, {1024, 768, 32, true}, true},
      {"rows the other way", {1024, 768, 32, true}, {1024, 768, 32, false}, false},
      {"another depth", {1024, 768, 32, false}, {1024, 768, 24, false}, false},
      {"another width", {1024, 768, 24, false}, {1028, 768, 24, false}, false},
      {"8 bits", {1024, 768, 8, false}, {1024, 768, 8, false}, true},
      {"1 bit", {1024, 768, 1, false}, {1024, 768, 1, false}, true},
      {"16 bits", {1024, 768, 16, false}, {1024, 768, 16, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), c.kept.width, c.kept.topDown ? -c.kept.height : c.kept.height, 1,
                      WORD(c.kept.bitCount), BI_RGB, 0, 0, 0, 0, 0};
    uint8_t* bits = nullptr;
    HBITMAP made = NewDibSection(&info, bits);
    ASSERT_NE(made, nullptr);
    KeepDibSection(made, bits, c.kept);
    HBITMAP taken = TakeKeptDibSection(c.asked, bits, true);
    EXPECT_EQ(taken == made, c.taken);
    if (taken) DeleteObject(taken);
  }
}

// A kept paletted section serves with the colour table its new owner asks for, the entries past
// those given black: a grey mask read into the section of a paletted picture shows grey.
TEST(KeptDibSections, APalettedSectionTakesItsNewOwnersColourTable) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header = {sizeof(BITMAPINFOHEADER), 1024, 768, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
  for (int i = 0; i < 256; ++i) info.colours[i] = RGBQUAD{BYTE(255 - i), 0, BYTE(i), 0};
  uint8_t* bits = nullptr;
  HBITMAP made = NewDibSection(reinterpret_cast<BITMAPINFO*>(&info), bits);
  ASSERT_NE(made, nullptr);
  const TDibShape shape{1024, 768, 8, false};
  KeepDibSection(made, bits, shape);
  RGBQUAD grey[2] = {{0, 0, 0, 0}, {128, 128, 128, 0}};
  HBITMAP taken = TakeKeptDibSection(shape, bits, true, grey, 2);
  ASSERT_EQ(taken, made);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, taken);
  RGBQUAD table[256];
  ASSERT_EQ(GetDIBColorTable(dc, 0, 256, table), 256u);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(taken);
  EXPECT_EQ(table[0].rgbBlue + table[0].rgbGreen + table[0].rgbRed, 0);
  EXPECT_EQ(table[1].rgbBlue, 128);
  EXPECT_EQ(table[1].rgbGreen, 128);
  EXPECT_EQ(table[1].rgbRed, 128);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(table[i].rgbBlue + table[i].rgbGreen + table[i].rgbRed, 0) << i;
}

// The large sections kept stay within four and 512 MB, the newest kept whatever its size.
// Sections never written to map no memory, so the bounds cost this test nothing.
TEST(KeptDibSections, LargeSectionsKeptStayWithinTheBounds) {
  auto keepNew = [](const TDibShape& shape) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), shape.width, -shape.height, 1, WORD(shape.bitCount), BI_RGB, 0, 0, 0, 0, 0};
    uint8_t* bits = nullptr;
    HBITMAP made = NewDibSection(&info, bits);
    if (made) KeepDibSection(made, bits, shape);
    return made != nullptr;
  };
  auto takeAll = [](const TDibShape& shape) {
    int taken = 0;
    uint8_t* bits = nullptr;
    while (HBITMAP section = TakeKeptDibSection(shape, bits, true)) {
      DeleteObject(section);
      ++taken;
    }
    return taken;
  };
  const TDibShape nineMegabytes{1536, 1536, 32, true}, twoHundredMegabytes{8000, 6600, 32, true};
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(keepNew(nineMegabytes));
  EXPECT_EQ(takeAll(nineMegabytes), 4);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(keepNew(twoHundredMegabytes));
  EXPECT_LE(DibSectionCounts().keptBytes, size_t{512} << 20);
  EXPECT_EQ(takeAll(twoHundredMegabytes), 2);
  const TDibShape overTheBound{12000, 12000, 32, true};  // 576 MB
  ASSERT_TRUE(keepNew(overTheBound));
  EXPECT_EQ(takeAll(overTheBound), 1);
}

// A kept section serves cleared, unless the caller says it writes every byte itself.
TEST(KeptDibSections, AKeptSectionServesClearedUnlessOverwritten) {
  const TDibShape shape{1600, 1400, 32, true};
  for (const bool overwritten : {false, true}) {
    SCOPED_TRACE(overwritten ? "overwritten" : "cleared");
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), shape.width, -shape.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    uint8_t* bits = nullptr;
    HBITMAP made = NewDibSection(&info, bits);
    ASSERT_NE(made, nullptr);
    const size_t bytes = size_t(shape.width) * shape.height * 4;
    std::memset(bits, 0xAB, bytes);
    KeepDibSection(made, bits, shape);
    HBITMAP taken = TakeKeptDibSection(shape, bits, overwritten);
    ASSERT_EQ(taken, made);
    for (const size_t at : {size_t(0), bytes / 2, bytes - 1}) EXPECT_EQ(bits[at], overwritten ? 0xAB : 0) << at;
    DeleteObject(taken);
  }
}

}  // namespace

// A large section's memory is asked for in large pages before its first write: in small pages,
// each of its pages costs a fault the first time it is written.
TEST(KeptDibSections, ALargeSectionLiesInLargePageMemory) {
  if (!test_files::SystemOffersLargePages()) GTEST_SKIP() << "the system offers no large pages";
  for (const TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format == pf24bit ? "24 bits" : "32 bits");
    auto bitmap = PlatformBitmap(3000, 2000, format);
    EXPECT_TRUE(test_files::InLargePageMemory(bitmap->ScanLine(1000)));
  }
}
