/*
 * Tests the glow windows drawn around hovered controls. CreateGlowEffect takes a control's screen
 * rectangle, its visible part, a section, a manager and a glow margin, and builds a layered tool
 * window sized from the section's glow mask. It returns the glow's index in the global
 * GlowEffects, or -1 when the section has no such mask. FreeGlowEffect nulls one slot without
 * moving the others, and FreeAllGlowEffects empties the list. The fixture frees every glow on
 * exit, so each test starts numbering again at 0.
 */
#include <gtest/gtest.h>

#include <memory>

#include "skin/engine/graphics/glow_effects.h"
#include "tests/skin/engine/glow_mask_fixture.h"

using namespace skin;

namespace {

// A manager with one glow mask for the section "BUTTON": 45 x 45 with margins of 15, its
// pixels half-transparent white.
struct GlowSkin {
  TsSkinManager manager{nullptr};
  GlowSkin() {
    // 45 × 45 with margins of 15 for BUTTON. The loop below then writes each pixel as one 32-bit
    // value.
    TsMaskData mask = glow_mask_fixture::ButtonGlowMask(manager, 15);
    for (int y = 0; y < 45; ++y)
      for (int x = 0; x < 45; ++x) static_cast<uint32_t*>(mask.Image->ScanLine(y))[x] = 0x80808080u;
    manager.Masks.push_back(mask);
  }
  // GlowEffects is global, so glows left over would shift the next test's indexes.
  ~GlowSkin() { FreeAllGlowEffects(); }
};

// Expects an index that holds a live glow.
HWND GlowWindow(int index) { return GlowEffects[size_t(index)]->GlowForm->Handle(); }

vcl::TRect WindowRect(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  return vcl::TRect{r.left, r.top, r.right, r.bottom};
}

}  // namespace

TEST(GlowEffects, GlowSurroundsTheVisiblePartOfTheControl) {
  // Asserted here, where the skinned-control test skips instead.
  ASSERT_TRUE(GlowWindowsAvailable());
  GlowSkin skin;
  struct Case {
    const char* name;
    vcl::TRect visible;
    vcl::TRect window;  // expected, screen coordinates
  } cases[] = {
      // 100 x 30 at (200, 100), margins 15, glow margin 7: 116 x 46, 8 pixels out.
      {"fully visible", {0, 0, 100, 30}, {192, 92, 308, 138}},
      // The left 20 columns hidden: the glow starts 28 columns further right.
      {"left part hidden", {20, 0, 100, 30}, {220, 92, 308, 138}},
      // The bottom 10 rows hidden: the glow ends above them.
      {"bottom part hidden", {0, 0, 100, 20}, {192, 92, 308, 120}},
  };
  for (const Case& c : cases) {
    // A hidden side gets no margin. For the left case, the glow starts at the visible edge, 200 +
    // 20 = 220, and the bottom case ends at 100 + 20 = 120.
    const int index = CreateGlowEffect({200, 100, 300, 130}, c.visible, "BUTTON", &skin.manager, nullptr, 7, "GLOW");
    ASSERT_GE(index, 0) << c.name;
    HWND glow = GlowWindow(index);
    const vcl::TRect r = WindowRect(glow);
    EXPECT_EQ(r.left, c.window.left) << c.name;
    EXPECT_EQ(r.top, c.window.top) << c.name;
    EXPECT_EQ(r.right, c.window.right) << c.name;
    EXPECT_EQ(r.bottom, c.window.bottom) << c.name;
    const LONG exStyle = GetWindowLongA(glow, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_LAYERED) << c.name;
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << c.name;
    EXPECT_TRUE(IsWindowVisible(glow)) << c.name;
    // The glow never takes the mouse or the activation.
    EXPECT_EQ(SendMessageA(glow, WM_NCHITTEST, 0, MAKELPARAM(250, 95)), HTTRANSPARENT) << c.name;
    EXPECT_NE(GetActiveWindow(), glow) << c.name;
    EXPECT_EQ(GlowEffects[size_t(index)]->GlowForm->Tag(), kAuxiliaryFormTag);
    EXPECT_EQ(GlowEffects[size_t(index)]->GlowImage, nullptr);  // freed once shown
  }
}

TEST(GlowEffects, IndexesStayValidUntilAllGlowsGo) {
  GlowSkin skin;
  // An unknown glow name, and a section without a glow mask, both give -1.
  EXPECT_EQ(CreateGlowEffect({0, 0, 40, 20}, {0, 0, 40, 20}, "BUTTON", &skin.manager, nullptr, 0, "NOSUCHGLOW"), -1);
  EXPECT_EQ(CreateGlowEffect({0, 0, 40, 20}, {0, 0, 40, 20}, "EDIT", &skin.manager, nullptr, 0, "GLOW"), -1);
  const int a = CreateGlowEffect({0, 0, 40, 20}, {0, 0, 40, 20}, "BUTTON", &skin.manager, nullptr, 0, "GLOW");
  const int b = CreateGlowEffect({0, 50, 40, 70}, {0, 0, 40, 20}, "BUTTON", &skin.manager, nullptr, 0, "GLOW");
  const int c = CreateGlowEffect({0, 90, 40, 110}, {0, 0, 40, 20}, "BUTTON", &skin.manager, nullptr, 0, "GLOW");
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 2);
  HWND cWindow = GlowWindow(c);
  // Freeing b nulls only its slot, so c keeps its index and its window.
  for (int index : {b, b, -1, 3, 99}) FreeGlowEffect(index);  // twice, and indexes that hold nothing
  EXPECT_EQ(GlowEffects[size_t(b)], nullptr);
  ASSERT_NE(GlowEffects[size_t(c)], nullptr);
  EXPECT_EQ(GlowWindow(c), cWindow);
  FreeAllGlowEffects();
  EXPECT_TRUE(GlowEffects.empty());
  // After everything is freed, numbering starts again at 0.
  EXPECT_EQ(CreateGlowEffect({0, 0, 40, 20}, {0, 0, 40, 20}, "BUTTON", &skin.manager, nullptr, 0, "GLOW"), 0);
}

TEST(GlowEffects, ImageIsTheMaskAroundATransparentMiddle) {
  GlowSkin skin;
  // Built directly, without CreateGlowEffect, to check only the image.
  TacGlowEffect glow;
  glow.Manager = &skin.manager;
  glow.GlowMaskIndex = 0;
  glow.BuildGlowImage(60, 40);
  ASSERT_NE(glow.GlowImage, nullptr);
  ASSERT_EQ(glow.GlowImage->PixelFormat(), vcl::pf32bit);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      // With margins of 15 on a 60 × 40 image, the middle is columns 15 to 44 and rows 15 to 24.
      // Those pixels are 0, and the rest copy the mask's 0x80808080.
      const bool middle = x >= 15 && x < 45 && y >= 15 && y < 25;
      EXPECT_EQ(static_cast<uint32_t*>(glow.GlowImage->ScanLine(y))[x], middle ? 0u : 0x80808080u) << x << "," << y;
    }
}
