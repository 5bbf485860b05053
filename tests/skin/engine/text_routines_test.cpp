/*
 * Checks the text helpers on a 24-bit bitmap's canvas: cutting a string to a pixel width with an
 * ellipsis, measuring through the canvas and through a bare font handle with equal results,
 * drawing clipped to a rectangle, drawing and measuring a wide string exactly like its narrow
 * form, and the pixels of a dotted focus frame. Widths are measured on the same canvas as the
 * calls under test, so the expectations hold for whatever font the canvas starts with.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/engine/paint/text_routines.h"
#include "vcl/graphics/bitmap.h"

using namespace skin;

namespace {

std::unique_ptr<vcl::TBitmap> TextMakeBitmap(int width, int height, vcl::TColor fill) {
  auto bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->SetPixelFormat(vcl::pf24bit);
  bitmap->SetSize(width, height);
  bitmap->Canvas()->Brush()->SetColor(fill);
  bitmap->Canvas()->FillRect(vcl::TRect{0, 0, width, height});
  return bitmap;
}

TEST(TextRoutines, CutsTextWithEllipsisToTheWidth) {
  auto bitmap = TextMakeBitmap(8, 8, 0xFFFFFF);
  vcl::TCanvas* canvas = bitmap->Canvas();
  const int twoAndDots = TextWidthOf(canvas, "ab...");
  // The cases rely on "abc..." being wider than "ab...", so that a width one pixel short of
  // "abc..." still leaves room for "ab...".
  ASSERT_LT(twoAndDots, TextWidthOf(canvas, "abc..."));
  struct Case {
    int width;
    std::string expected;
  } cases[] = {
      {twoAndDots, "ab..."},
      {TextWidthOf(canvas, "abc...") - 1, "ab..."},
      {TextWidthOf(canvas, "abcde"), "abcde"},  // fits as it is
      {TextWidthOf(canvas, "a...") - 1, ""},    // not even one letter
      {0, ""},
      {-5, ""},
  };
  // Widths of zero, of less than "a...", or below zero all give an empty string rather than a bare
  // ellipsis.
  for (const Case& c : cases) EXPECT_EQ(CutTextWithEllipsis(canvas, "abcde", c.width), c.expected) << c.width;
}

TEST(TextRoutines, MeasuresInTheFontOnTheScreen) {
  auto bitmap = TextMakeBitmap(8, 8, 0xFFFFFF);
  vcl::TCanvas* canvas = bitmap->Canvas();
  canvas->Font()->SetHeight(-20);
  vcl::TSize onCanvas{}, onScreen{};
  GetTextExtentOf(canvas, "Skin text", onCanvas);
  // Only the font's handle is passed here, so equal sizes show that the handle alone measures as
  // the canvas does.
  GetFontTextExtent(canvas->Font()->Handle(), "Skin text", onScreen);
  EXPECT_GT(onCanvas.cx, 0);
  EXPECT_EQ(onScreen.cx, onCanvas.cx);
  EXPECT_EQ(onScreen.cy, onCanvas.cy);
  EXPECT_EQ(TextWidthOf(canvas, "Skin text"), onCanvas.cx);
  EXPECT_EQ(TextHeightOf(canvas, "Skin text"), onCanvas.cy);
}

TEST(TextRoutines, DrawsTheWholeStringInsideTheRectangleOnly) {
  auto bitmap = TextMakeBitmap(60, 30, 0xFFFFFF);
  vcl::TCanvas* canvas = bitmap->Canvas();
  canvas->Font()->SetColor(0);
  canvas->Brush()->SetStyle(vcl::bsClear);
  const vcl::TRect box{10, 5, 30, 25};
  // The return value is only required to be positive when the string is drawn.
  EXPECT_GT(DrawCanvasText(canvas, "WWWWWWWWWWWW", box, DT_SINGLELINE), 0);
  int inside = 0, outside = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      // Black text on white: a low byte under 128 counts the pixel as drawn.
      const bool dark = (bitmap->Canvas()->Pixels(x, y) & 0xFF) < 128;
      const bool in = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      (in ? inside : outside) += dark;
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(outside, 0);  // DrawText clips to the rectangle without DT_NOCLIP
}

// The pixels of a text drawn black on white, narrow or wide, in the canvas's default font.
template <class Text>
std::vector<vcl::TColor> TextRoutinesDrawnPixels(const Text& text) {
  auto bitmap = TextMakeBitmap(120, 24, 0xFFFFFF);
  vcl::TCanvas* canvas = bitmap->Canvas();
  canvas->Font()->SetColor(0);
  canvas->Brush()->SetStyle(vcl::bsClear);
  DrawCanvasText(canvas, text, vcl::TRect{2, 2, 118, 22}, DT_SINGLELINE);
  std::vector<vcl::TColor> pixels;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 120; ++x) pixels.push_back(canvas->Pixels(x, y));
  return pixels;
}

// A wide text draws and measures as its narrow form wherever the code page holds it (German
// and English captions look as they did), and a text outside the code page shows its own
// letters, not the "?" its narrow form has.
TEST(TextRoutines, WideTextDrawsAsItsNarrowFormWhereTheCodePageHoldsIt) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  } cases[] = {{"Open file", u"Open file"}, {"Gr\xFC\xDF""e \xC4rger", u"Grüße Ärger"}, {"&OK", u"&OK"}};
  auto bitmap = TextMakeBitmap(8, 8, 0xFFFFFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    // The narrow German string is written as Western code page bytes, so it is compared only where
    // that code page is active; the other cases run everywhere.
    if (GetACP() != 1252 && c.narrow.find('\xFC') != std::string::npos) continue;  // a Western code page's bytes
    EXPECT_EQ(TextRoutinesDrawnPixels(c.wide), TextRoutinesDrawnPixels(c.narrow));
    vcl::TSize wide{}, narrow{};
    GetTextExtentOf(bitmap->Canvas(), c.wide, wide);
    GetTextExtentOf(bitmap->Canvas(), c.narrow, narrow);
    EXPECT_GT(wide.cx, 0);
    EXPECT_EQ(wide.cx, narrow.cx);
    EXPECT_EQ(wide.cy, narrow.cy);
  }
  const std::u16string greek = u"Ωμέγα";
  // The Greek text must not draw the same pixels as the question marks a narrow form of it would
  // hold.
  EXPECT_NE(TextRoutinesDrawnPixels(greek), TextRoutinesDrawnPixels(std::string("?????")));
}

TEST(TextRoutines, DottedFocusFrameTouchesRightAndBottom) {
  auto bitmap = TextMakeBitmap(20, 20, 0x808080);
  vcl::TCanvas* canvas = bitmap->Canvas();
  // The frame reaches x = 12 and y = 9, the rectangle's right and bottom values; dots alternate
  // with the grey, as (3, 3) black against (4, 3) grey shows, white lies at (2, 2), (11, 8) and
  // (5, 8), and the inside at (7, 6) keeps its grey.
  DrawDottedFocusRect(canvas, vcl::TRect{3, 3, 12, 9});
  struct Case {
    int x, y;
    vcl::TColor colour;
  } cases[] = {
      {3, 3, 0},         {6, 3, 0},         {12, 3, 0},        {3, 9, 0},         {12, 9, 0},
      {3, 6, 0},         {12, 6, 0},        {2, 2, 0xFFFFFF},  {11, 8, 0xFFFFFF}, {5, 8, 0xFFFFFF},
      {4, 3, 0x808080},  {3, 4, 0x808080},  {13, 9, 0x808080}, {12, 10, 0x808080}, {7, 6, 0x808080},
  };
  for (const Case& c : cases) EXPECT_EQ(canvas->Pixels(c.x, c.y), c.colour) << c.x << "," << c.y;
}

}  // namespace
