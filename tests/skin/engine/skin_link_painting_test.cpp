// The painters that take a control's skin link: its section background, the whole item with
// border and corners (asking the parent for what lies behind), and its caption.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/common_data.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/skin_manager.h"
#include "vcl/stdctrls/extctrls.h"
#include "tests/skin/engine/bitmap_pixels.h"

using namespace skin;

namespace {

// The background every target starts with, the ITEM section's fill colour, the border mask's
// colour and the corner image's colour; a pixel's value tells which painter last touched it.
constexpr uint32_t kSkinLinkUntouched = 0xEEEEEE, kSkinLinkSection = 0x3070B0, kSkinLinkBorder = 0x00AA00, kCorner = 0x222222;

// A 24-bit bitmap filled with one colour, so any pixel a painter leaves alone keeps that colour.
std::unique_ptr<vcl::TBitmap> SkinLinkFilled(int w, int h, uint32_t colour) {
  auto b = CreateBmp24(w, h);
  b->Canvas()->Brush()->SetColor(static_cast<vcl::TColor>(colour));
  b->Canvas()->FillRect(vcl::TRect{0, 0, w, h});
  return b;
}
// All pixels row by row as 24-bit colours, so two bitmaps can be compared whole with one equality.
std::vector<uint32_t> SkinLinkPixels(vcl::TBitmap* b) {
  std::vector<uint32_t> out;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) out.push_back(skin_test::ColourAt24(b, x, y));
  return out;
}

// One section, ITEM, with a 2-pixel border mask (index 0) and a 4 x 4 top-left corner image
// (index 1); a panel owns the link.
struct LinkFixture {
  std::unique_ptr<TsSkinManager> manager{vcl::New<TsSkinManager>(nullptr)};
  std::unique_ptr<vcl::TPanel> panel{new vcl::TPanel(nullptr)};
  std::unique_ptr<TsCommonData> link;
  LinkFixture() {
    // The master image is 10 x 6: its left 6 x 6 square is border colour and the 4 x 4 square at x
    // 6 to 9 is corner colour, so each mask's ImageRect cuts out a single flat colour.
    vcl::TBitmap* master = manager->MasterBitmap();
    master->SetPixelFormat(vcl::pf24bit);
    master->SetSize(10, 6);
    master->Canvas()->Brush()->SetColor(kSkinLinkBorder);
    master->Canvas()->FillRect(vcl::TRect{0, 0, 6, 6});
    master->Canvas()->Brush()->SetColor(kCorner);
    master->Canvas()->FillRect(vcl::TRect{6, 0, 10, 4});
    TsMaskData border, corner;
    border.Manager = corner.Manager = manager.get();
    border.ImageRect = {0, 0, 6, 6};
    border.ImageCount = corner.ImageCount = 1;
    // With a 6 x 6 image and 2-pixel margins on each side, only a 2 x 2 centre is left, so the
    // border paints just a 2-pixel frame.
    border.WL = border.WT = border.WR = border.WB = 2;
    corner.ImageRect = {6, 0, 10, 4};
    manager->Masks = {border, corner};
    TsGeneralData s;
    s.SectionName = "ITEM";
    s.Color = s.HotColor = kSkinLinkSection;
    s.FontColor[0] = 0x0000FF;
    s.FontColor[4] = 0x808080;
    // The top-left corner names mask index 1, the corner square, while BorderIndex 0 names the
    // frame.
    s.CornerTopLeft = 1;
    s.BorderIndex = 0;
    manager->Sections = {s};
    // The link is owned by the panel, whose colour and font the tests below read through it.
    link = std::make_unique<TsCommonData>(panel.get(), true);
    link->SetSkinManager(manager.get());
    link->SectionIndex = 0;
    link->BorderMaskIndex = 0;
  }
  // The link is released before the panel and the manager it refers to.
  ~LinkFixture() {
    link.reset();
    panel.reset();
    manager.reset();
  }
};

// The first paint uses the section colour; with custom colour set, the panel's own colour replaces
// it; a null link paints nothing.
TEST(SkinLinkPainting, BackgroundTakesTheCustomColourOfTheControl) {
  LinkFixture f;
  const vcl::TRect rect{2, 2, 10, 8};
  auto target = SkinLinkFilled(12, 10, kSkinLinkUntouched);
  PaintSkinDataBg(f.link.get(), TsBackgroundInfo{}, false, target.get(), {0, 0}, rect);
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 5, 5), kSkinLinkSection);
  f.panel->SetColor(0x00123456);
  f.link->SetCustomColor(true);
  PaintSkinDataBg(f.link.get(), TsBackgroundInfo{}, false, target.get(), {0, 0}, rect);
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 5, 5), 0x123456u);
  // Column 1 lies left of the rectangle's left edge of 2, so it stays untouched.
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 1, 5), kSkinLinkUntouched);
  PaintSkinDataBg(nullptr, TsBackgroundInfo{}, false, target.get(), {0, 0}, vcl::TRect{0, 0, 12, 10});
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 0, 0), kSkinLinkUntouched);
}

TEST(SkinLinkPainting, ItemPaintsTheBorderBeforeTheCorners) {
  // A stretch mode of 2 hides the border in the normal state only; the hot state, 1, shows it
  // again.
  struct Case {
    const char* name;
    int16_t stretchMode;
    int32_t state;
    bool border;
  } cases[] = {{"normal", 0, 0, true}, {"border off in the normal state", 2, 0, false}, {"hot shows it", 2, 1, true}};
  for (const Case& c : cases) {
    // A fresh fixture per case, since each case changes the border mask's stretch mode.
    LinkFixture f;
    f.manager->Masks[0].StretchMode = c.stretchMode;
    const vcl::TRect rect{3, 2, 23, 14};
    auto target = SkinLinkFilled(26, 16, kSkinLinkUntouched);
    PaintSkinDataItem(f.link.get(), TsBackgroundInfo{}, false, false, target.get(), {0, 0}, rect, c.state);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 26; ++x) {
        // The rectangle is 20 x 12, so the border is dx 0-1 or 18-19 and dy 0-1 or 10-11; for
        // example pixel (4,3) has dx 1, dy 1 and must be corner, not border.
        const int dx = x - rect.left, dy = y - rect.top;
        uint32_t want = kSkinLinkUntouched;
        if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
          if (dx < 4 && dy < 4) want = kCorner;  // over the border
          else if (c.border && (dx < 2 || dy < 2 || dx >= 18 || dy >= 10)) want = kSkinLinkBorder;
          else want = kSkinLinkSection;
        }
        ASSERT_EQ(skin_test::ColourAt24(target.get(), x, y), want) << c.name << " at " << x << "," << y;
      }
  }
}

TEST(SkinLinkPainting, ItemFromAnUnskinnedParentShowsItsColour) {
  LinkFixture f;
  // A fully see-through section with no border or corner, so only what lies behind can show.
  f.manager->Sections[0].Transparency = 100;
  f.manager->Sections[0].BorderIndex = -1;
  f.manager->Sections[0].CornerTopLeft = -1;
  f.link->BorderMaskIndex = -1;
  std::unique_ptr<vcl::TPanel> parent(new vcl::TPanel(nullptr));
  parent->SetColor(0x00204080);
  auto target = SkinLinkFilled(10, 10, kSkinLinkUntouched);
  // The parent's colour 0x204080 must fill the whole target, checked at both opposite corners.
  PaintSkinDataItemFromParent(f.link.get(), parent.get(), true, false, target.get(), {4, 4}, vcl::TRect{0, 0, 10, 10},
                              0);
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 0, 0), 0x204080u);
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 9, 9), 0x204080u);

  // Without a parent nothing is known behind: the see-through section leaves the key colour.
  PaintSkinDataItemFromParent(f.link.get(), nullptr, true, false, target.get(), {0, 0}, vcl::TRect{0, 0, 10, 10}, 0);
  // With no parent, the see-through pixels keep the skin's key colour.
  EXPECT_EQ(skin_test::ColourAt24(target.get(), 5, 5), uint32_t(SkinKeyColor));
}

TEST(SkinLinkPainting, CaptionInTheSectionColoursClippedToItsRectangle) {
  LinkFixture f;
  const vcl::TRect rect{6, 4, 40, 24};
  const UINT format = DT_SINGLELINE | DT_VCENTER;
  auto viaLink = SkinLinkFilled(60, 30, 0xFFFFFF);
  auto viaSection = SkinLinkFilled(60, 30, 0xFFFFFF);
  // A 16-pixel font on a rectangle 34 pixels wide; the reference is drawn unclipped, so outside
  // the rectangle it may differ while the link's drawing must stay white.
  f.panel->Font()->SetHeight(-16);
  viaSection->Canvas()->Font()->Assign(f.panel->Font());
  WriteSkinDataText(viaLink->Canvas(), "Caption text that runs on", true, false, f.link.get(), format, rect);
  // The same drawing without the link, clipped to the rectangle afterwards.
  WriteSectionText(viaSection->Canvas(), "Caption text that runs on", true, f.manager.get(), false, 0,
                   format | DT_NOCLIP, rect);
  bool drawn = false;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      ASSERT_EQ(skin_test::ColourAt24(viaLink.get(), x, y), inside ? skin_test::ColourAt24(viaSection.get(), x, y) : 0xFFFFFFu) << x << "," << y;
      // Guards against a pass where neither drawing put any text inside the rectangle.
      drawn |= inside && skin_test::ColourAt24(viaLink.get(), x, y) != 0xFFFFFFu;
    }
  EXPECT_TRUE(drawn);

  // A hot web button is underlined; a normal one is not.
  f.link->SetSkinSection("WEBBUTTON");
  // Only the canvas's font style is checked here, so the bitmap's size does not matter.
  auto canvasOwner = SkinLinkFilled(8, 8, 0xFFFFFF);
  WriteSkinDataText(canvasOwner->Canvas(), "x", true, true, f.link.get(), format, rect);
  EXPECT_TRUE(canvasOwner->Canvas()->Font()->Style().Contains(vcl::fsUnderline));
  WriteSkinDataText(canvasOwner->Canvas(), "x", true, false, f.link.get(), format, rect);
  EXPECT_FALSE(canvasOwner->Canvas()->Font()->Style().Contains(vcl::fsUnderline));

  // A disabled caption mixes the text colour with the skin's global colour.
  f.link->SetSkinSection("ITEM");
  // Points the link back at section 0, so the disabled colour is built from FontColor[0],
  // 0x0000FF.
  f.link->SectionIndex = 0;
  auto disabled = SkinLinkFilled(60, 30, 0xFFFFFF);
  WriteSkinDataText(disabled->Canvas(), "Hg", false, false, f.link.get(), format, rect);
  auto expected = SkinLinkFilled(60, 30, 0xFFFFFF);
  expected->Canvas()->Font()->Assign(f.panel->Font());
  // The reference blends FontColor[0] with the global colour at 0.4, the mix a disabled caption
  // must match.
  expected->Canvas()->Font()->SetColor(BlendColors(0x0000FF, f.manager->GetGlobalColor(), 0.4));
  expected->Canvas()->Brush()->SetStyle(vcl::bsClear);
  // Draws straight through GDI with a transparent background and the blended colour, then puts the
  // old font back in the device context.
  HDC dc = expected->Canvas()->Handle();
  HGDIOBJ old = SelectObject(dc, expected->Canvas()->Font()->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, COLORREF(vcl::ColorToRGB(expected->Canvas()->Font()->Color())));
  RECT r = rect;
  DrawTextA(dc, "Hg", -1, &r, format);
  SelectObject(dc, old);
  // Every pixel must match, text edges included, not only the colour of some pixel.
  EXPECT_EQ(SkinLinkPixels(disabled.get()), SkinLinkPixels(expected.get()));
}

}  // namespace
