// Look-ups and edits of a loaded skin that need no files: masks without frames, CommonSections,
// recolouring and the older stored format.
#include <gtest/gtest.h>

#include <array>

#include "skin/engine/colour_hsv.h"
#include "skin/engine/paint/layered_windows.h"
#include "skin/engine/skin_manager.h"
#include "tests/skin/engine/test_skin.h"
#include "tests/support/temp_folder.h"
#include "vcl/classes/filer.h"
#include "vcl/classes/stringlist.h"
#include "vcl/runtime/exceptions.h"

using namespace skin;
using namespace skin_test;

namespace {

// A mask with no frames (count 0, type -1) gives its whole 30-pixel width as both left and right
// margin, 0 for top, and no frame size. Querying it does not change its ImageCount.
TEST(SkinModel, MaskMarginsOfAMaskWithoutFramesAgreeOnBothSidesAndChangeNothing) {
  auto m = skin_test::NewManager();
  TsMaskData mask;
  mask.ImageRect = {0, 0, 30, 20};
  mask.ImageCount = 0;
  mask.MaskType = -1;
  m->Masks.push_back(mask);
  EXPECT_EQ(m->MaskMarginRight(0), 30);
  EXPECT_EQ(m->MaskMarginLeft(0), 30);
  EXPECT_EQ(m->Masks[0].ImageCount, 0);
  EXPECT_EQ(m->MaskMarginTop(0), 0);
  EXPECT_EQ(MaskFrameWidth(m->Masks[0]), 0);
  EXPECT_EQ(MaskFrameHeight(m->Masks[0]), 0);
  int32_t w, h;
  TsMaskData own;
  own.Image = std::make_shared<vcl::TBitmap>();
  own.ImageRect = {0, 0, 40, 30};
  own.ImageCount = 4;
  own.MaskType = 2;
  m->Masks.push_back(own);
  // Width 40 over the mask's own 4 frames gives 10.
  m->MaskFrameSize(1, w, h);  // its own frame count, not a fixed third
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  // An index past the end gives 0 rather than failing, and -1 is never a valid index.
  EXPECT_EQ(m->MaskMarginLeft(7), 0);
  EXPECT_FALSE(m->IsMaskIndexValid(-1));
}

// Each row adds one mask and checks the index of the last one. A reversed rectangle gives 0
// margins on the reversed axis. In the second row only the width is reversed, so the height of 20
// still gives top and bottom margins of 20.
TEST(SkinModel, MarginsOfAMaskTurnedInsideOutAreZeroNotNegative) {
  auto m = skin_test::NewManager();
  struct Row {
    vcl::TRect rect;
    int16_t count, type;
    int32_t left, top, right, bottom;
  } rows[] = {
      {{30, 20, 0, 0}, 3, 1, 0, 0, 0, 0},  // right left of left, bottom above top
      {{30, 0, 0, 20}, 0, 0, 0, 20, 0, 20},
      {{0, 0, 30, 20}, 3, 1, 10, 10, 10, 10},
  };
  for (const Row& r : rows) {
    TsMaskData mask;
    mask.ImageRect = r.rect;
    mask.ImageCount = r.count;
    mask.MaskType = r.type;
    m->Masks.push_back(mask);
    const int i = int(m->Masks.size()) - 1;
    SCOPED_TRACE(i);
    EXPECT_EQ(m->MaskMarginLeft(i), r.left);
    EXPECT_EQ(m->MaskMarginTop(i), r.top);
    EXPECT_EQ(m->MaskMarginRight(i), r.right);
    EXPECT_EQ(m->MaskMarginBottom(i), r.bottom);
  }
}

// What form skinning tells the engine of the desktop: not registered, composing, or not.
enum class TDesktop { Unknown, Composing, NotComposing };

// Puts the desktop's answer in place for the test, and takes it out again.
class TDesktopStub {
 public:
  // The unary + turns each captureless lambda into a plain function pointer. This gives all three
  // arms of the conditional one type, nullptr included.
  explicit TDesktopStub(TDesktop desktop) {
    ThreadHookProcs.CompositionEnabled = desktop == TDesktop::Unknown     ? nullptr
                                         : desktop == TDesktop::Composing ? +[] { return true; }
                                                                          : +[] { return false; };
  }
  // Clears the answer so that later tests see the desktop as Unknown.
  ~TDesktopStub() { ThreadHookProcs.CompositionEnabled = nullptr; }
};

// Skipped where layered windows are unavailable. An unknown desktop is treated like a composing
// one, except that its shadow margins are one pixel smaller.
TEST(SkinModel, TheBuiltInShadowReachesOnePixelFurtherWhileTheDesktopComposes) {
  if (!CanUseLayeredWindows()) GTEST_SKIP() << "no layered windows";
  TestTempFolder temp;
  WriteSkinFolder(temp.File("Skin"), TestSkinEntries());
  const struct {
    TDesktop desktop;
    std::array<int32_t, 4> margins;
  } cases[] = {
      {TDesktop::Unknown, {11, 7, 11, 11}},
      {TDesktop::Composing, {12, 8, 12, 12}},
      {TDesktop::NotComposing, {0, 0, 0, 0}},  // no extended border there: no shadow either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.desktop));
    TDesktopStub desktop(c.desktop);
    auto m = skin_test::NewManager();
    m->SetExtendedBorders(true);
    m->SetSkinDirectory(temp.Path());
    m->SetSkinName("Skin");
    EXPECT_EQ(m->ShadowMargins, c.margins);
  }
}

// GetExtendedBorders and GetAllowGlowing report what is actually in effect, which is false on a
// desktop that does not compose. ExtendedBorders() and AllowGlowing() keep what was set. Turning
// glowing off is reflected at once.
TEST(SkinModel, BordersAndGlowsAreOfferedOnlyWhereTheDesktopComposesAndTheSettingsStay) {
  if (!CanUseLayeredWindows()) GTEST_SKIP() << "no layered windows";
  for (TDesktop which : {TDesktop::Unknown, TDesktop::Composing, TDesktop::NotComposing}) {
    SCOPED_TRACE(int(which));
    TDesktopStub desktop(which);
    auto m = skin_test::NewManager();
    m->SetExtendedBorders(true);
    const bool shown = which != TDesktop::NotComposing;
    EXPECT_EQ(m->GetExtendedBorders(), shown);
    EXPECT_EQ(m->GetAllowGlowing(), shown);
    EXPECT_TRUE(m->ExtendedBorders());
    EXPECT_TRUE(m->AllowGlowing());
    m->SetAllowGlowing(false);
    EXPECT_FALSE(m->GetAllowGlowing());
  }
}

// Only CHAIN799 writes values. CHAIN0 reaches them through 799 parent links, and CHAIN400 and
// CHAIN798 are checked along the way.
TEST(SkinModel, ALongParentChainInheritsFromItsFarEnd) {
  // 800 sections, each the parent of the one before; only the last writes its values.
  TestTempFolder temp;
  std::string options = TestOptions;
  const int count = 800;
  for (int i = 0; i < count; ++i) {
    options += "[CHAIN" + std::to_string(i) + "]\r\n";
    if (i + 1 < count)
      options += "PARENTCLASS=CHAIN" + std::to_string(i + 1) + "\r\n";
    else
      options += "COLOR=4660\r\nGRADIENTDATA=1;2;50;0;0\r\nBORDERSMASK=^0000^0016^0048^0032^0004^0004^0004^0004^3^1^0^0\r\n";
  }
  WriteSkinFolder(temp.File("Chain"), TestSkinEntries(options));
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Chain");
  ASSERT_TRUE(m->SkinData()->Active);
  const int last = m->FindSectionIndex("CHAIN799");
  for (const char* name : {"CHAIN0", "CHAIN400", "CHAIN798"}) {
    SCOPED_TRACE(name);
    const TsGeneralData& g = m->Sections[size_t(m->FindSectionIndex(name))];
    EXPECT_EQ(g.Color, 4660);
    EXPECT_EQ(g.GradientArray.size(), 1u);
    // FADINGITERATIONS is written nowhere in the chain, so the value 5 comes from the defaults, as
    // with ORPHAN further down.
    EXPECT_EQ(g.FadingIterations, 5);
    // Every link shares CHAIN799's border mask index rather than a copy of its own, and that index
    // is a real mask.
    EXPECT_EQ(g.BorderIndex, m->Sections[size_t(last)].BorderIndex);
    EXPECT_GE(g.BorderIndex, 0);
  }
}

// No skin is loaded here, so resolving the common indexes on an empty model falls back to system
// colours and gives -1 for every look-up.
TEST(SkinModel, ASkinWithoutGlobalInfoGivesTheSystemColours) {
  auto m = skin_test::NewManager();
  m->ResolveCommonIndexes();
  EXPECT_EQ(m->GetGlobalColor(), vcl::ColorToRGB(vcl::clBtnFace));
  EXPECT_EQ(m->GetGlobalFontColor(), SkinKeyColor);
  EXPECT_EQ(m->GetMenuHighlightColor(), vcl::clHighlight);
  EXPECT_EQ(m->CommonIndexes.CheckGlyphMasks[3], -1);
  EXPECT_EQ(m->FindSectionIndex("GLOBALINFO"), -1);
  EXPECT_EQ(m->FindMaskIndex(-1, "X", "Y"), -1);
}

// Each test loads a fresh copy of the test skin. Section() indexes by the name found, so the name
// must exist in the skin.
class LoadedSkin : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSkinFolder(temp.File("Skin"), TestSkinEntries());
    m = skin_test::NewManager();
    m->SetSkinDirectory(temp.Path());
    m->SetSkinName("Skin");
    ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  }
  const TsGeneralData& Section(const char* name) { return m->Sections[size_t(m->FindSectionIndex(name))]; }
  TestTempFolder temp;
  std::unique_ptr<TsSkinManager> m;
};

TEST_F(LoadedSkin, CommonSectionsAddSectionsTheSkinLacksAndLeaveItsOwn) {
  vcl::TStringList extra;
  extra.SetText(
      "; extra sections\n[ALPHAEDIT]\nPARENTCLASS = base\nGLOW=-1\nFADINGITERATIONS=9\n"
      "[PANEL]\nCOLOR=1\n[PANEL_LOW]\nCOLOR=77\n");
  m->SetCommonSections(&extra);
  ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  EXPECT_EQ(m->CommonSections()->Strings(2), "PARENTCLASS=base");  // spaces removed
  const TsGeneralData& alpha = Section("ALPHAEDIT");
  EXPECT_EQ(alpha.ParentClass, "BASE");
  EXPECT_EQ(alpha.Color, 12345);  // from the parent
  EXPECT_EQ(alpha.GlowCount, 2);  // -1: the parent's
  EXPECT_EQ(alpha.FadingIterations, 9);
  // PANEL already exists in the skin, so the added [PANEL] with COLOR=1 is ignored. PANEL_LOW is
  // new and takes the default fading of 5.
  EXPECT_EQ(Section("PANEL").Color, 12345);  // the skin's own section is unchanged
  EXPECT_EQ(Section("PANEL_LOW").Color, 77);
  EXPECT_EQ(Section("PANEL_LOW").FadingIterations, 5);
}

// A rejected set of sections throws and leaves both the stored text and the model as they were.
// The later hue reload is built from the kept sections, so EXTRA is there and HOSTILE is not.
TEST_F(LoadedSkin, RefusedCommonSectionsLeaveThePreviousOnes) {
  vcl::TStringList sound;
  sound.SetText("[EXTRA]\nPARENTCLASS = PANEL\n");
  m->SetCommonSections(&sound);
  const std::string sections = m->CommonSections()->Text();
  const std::string model = skin_test::DescribeModel(*m);
  vcl::TStringList hostile;
  hostile.SetText("[HOSTILE]\nFRAMES=#(0,0,16,16)(70000,1,0,1)\n");
  EXPECT_THROW(m->SetCommonSections(&hostile), vcl::Exception);
  EXPECT_EQ(m->CommonSections()->Text(), sections);
  EXPECT_EQ(skin_test::DescribeModel(*m), model);
  // The next reload is made from the sections kept, as the skin shown was.
  m->SetHueOffset(40);
  EXPECT_GE(m->FindSectionIndex("EXTRA"), 0);
  EXPECT_EQ(m->FindSectionIndex("HOSTILE"), -1);
}

// The sections are added through CommonSections. Their parents are named in any letter case, and
// PANEL's inherited values count as PANEL's own.
TEST_F(LoadedSkin, CommonSectionsTakeWhatTheirParentInheritsAndGlowSizesOnlyWhenAsked) {
  // PANEL writes neither colour nor glow: it inherits them from BUTTON and BASE.
  vcl::TStringList extra;
  extra.SetText(
      "[PLAIN]\nPARENTCLASS=panel\n"
      "[ASKING]\nPARENTCLASS=PANEL\nGLOW=-1\nGLOWMARGIN=3\nHGSIZE=-1\nGSIZE=x\nFONTCOLOR=-1\nTCTOP=9\n"
      "[ORPHAN]\nGLOW=-1\nCOLOR=-1\n");
  m->SetCommonSections(&extra);
  ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  const TsGeneralData& panel = Section("PANEL");
  struct Row {
    const char* section;
    int32_t color, font, contourLeft, contourTop, fading, glow, glowMargin;
    bool showFocus;
  } rows[] = {
      {"PLAIN", 12345, 255, 16, -1, 7, 0, 0, true},   // a glow only when written
      {"ASKING", 12345, 255, 16, 9, 7, 2, 3, true},   // -1 asks the parent, inherited values included
      {"ORPHAN", 0xFFFFFF, 0, -1, -1, 5, 0, 0, false},  // no parent: the defaults
  };
  EXPECT_EQ(panel.Color, 12345);
  EXPECT_EQ(panel.GlowCount, 2);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.section);
    const TsGeneralData& g = Section(r.section);
    EXPECT_EQ(g.Color, r.color);
    EXPECT_EQ(g.FontColor[0], r.font);
    EXPECT_EQ(g.FontColor[1], r.contourLeft);
    EXPECT_EQ(g.FontColor[2], r.contourTop);
    EXPECT_EQ(g.FadingIterations, r.fading);
    EXPECT_EQ(g.GlowCount, r.glow);
    EXPECT_EQ(g.GlowMargin, r.glowMargin);
    EXPECT_EQ(g.ShowFocus, r.showFocus);
    EXPECT_EQ(g.HotGlowSize, 0);
    EXPECT_EQ(g.GlowSize, 0);
  }
  // The parent's gradient comes along, parsed.
  EXPECT_EQ(Section("PLAIN").GradientData, panel.GradientData);
  ASSERT_EQ(Section("PLAIN").GradientArray.size(), 1u);
  EXPECT_EQ(Section("PLAIN").GradientArray[0].Color1, 12632256);
  EXPECT_EQ(Section("PLAIN").ParentClass, "PANEL");
  EXPECT_EQ(Section("PLAIN").BorderIndex, panel.BorderIndex);  // masks inherit along the parent too
}

// Each hue or saturation change reloads the skin. Setting either back to 0 therefore gives exactly
// the unshifted model, not an approximate reverse shift.
TEST_F(LoadedSkin, HueAndSaturationRecolourSectionsGradientsAndSkinColoursOnEveryReload) {
  std::string plain = DescribeModel(*m);
  m->SetHueOffset(120);
  EXPECT_EQ(Section("BASE").Color, ShiftColorHue(120, 12345));
  EXPECT_EQ(Section("BASE").FontColor[2], -1);  // "none" stays none
  EXPECT_EQ(Section("BUTTON").GradientArray[0].Color1, ShiftColorHue(120, 12632256));
  EXPECT_EQ(m->SkinData()->BorderColor, ShiftColorHue(120, 0x112233));
  m->SetHueOffset(0);
  EXPECT_EQ(DescribeModel(*m), plain);
  m->SetSaturation(150);  // -(150 mod 101) = -49
  EXPECT_EQ(Section("BASE").Color, ChangeColorSaturation(12345, -49));
  // The glow colour checked here is 0xFFFFFF both before and after the saturation change.
  EXPECT_EQ(Section("BASE").GlowColor, 0xFFFFFF);
  m->SetSaturation(0);
  EXPECT_EQ(DescribeModel(*m), plain);
}

// Row 0 of the master bitmap is stored as blue, green, red. The test writes three pixels there:
// magenta, a grey of 90, and pure red. It recolours in place with no reload, which would otherwise
// overwrite those writes.
TEST_F(LoadedSkin, RecolouringSkipsKeyAndGreyPixelsOfTheMasterImage) {
  vcl::TBitmap* master = m->MasterBitmap();
  auto* row = static_cast<uint8_t*>(master->ScanLine(0));
  row[0] = 0xFF, row[1] = 0, row[2] = 0xFF;
  row[3] = row[4] = row[5] = 90;
  row[6] = 0, row[7] = 0, row[8] = 255;
  m->ApplyHueOffset(120);
  m->ApplySaturation(30);
  row = static_cast<uint8_t*>(master->ScanLine(0));
  EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3], row[4], row[5]}),
            (std::vector<int>{0xFF, 0, 0xFF, 90, 90, 90}));
  vcl::TColor green = ChangeColorSaturation(ShiftColorHue(120, 0x0000FF), -30);
  // Reading the bytes low-first gives 0xRRGGBB. The right side swaps TColor's red and blue bytes
  // so that both are compared in the same order.
  EXPECT_EQ(row[6] | row[7] << 8 | row[8] << 16, int(green & 0xFF) << 16 | (green & 0xFF00) | ((green >> 16) & 0xFF));
}

// The stored skin is in the older layout of collections. Its skin directory does not exist, so
// only the stored copy can be loaded.
TEST(StoredSkins, TheOlderStoredFormatLoadsFromItsCollections) {
  const char* text =
      "object M: TsSkinManager\n"
      "  InternalSkins = <\n"
      "    item\n"
      "      Name = 'Old'\n"
      "      GeneralData = <\n"
      "        item\n"
      "          SectionName = 'GLOBALINFO'\n"
      "          Color = 255\n"
      "          FontColor = '0 -1 -1 -1 -1'\n"
      "          HotFontColor = '1 2 3 4 5'\n"
      "          GradientData = '1;2;30;0;0'\n"
      "          FadingIterations = 4\n"
      "        end\n"
      "        item\n"
      "          SectionName = 'BUTTON'\n"
      "          ParentClass = 'GLOBALINFO'\n"
      "        end>\n"
      "      Images = <\n"
      "        item\n"
      "          SectionName = 'button'\n"
      "          PropertyName = 'bordersmask'\n"
      "          Left = 0\n"
      "          Top = 0\n"
      "          Right = 30\n"
      "          Bottom = 12\n"
      "        end>\n"
      "      Version = 5.5\n"
      "      Author = 'Someone'\n"
      "      Data = {}\n"
      "    end>\n"
      "  SkinDirectory = 'c:\\NoSkinsHere'\n"
      "  SkinName = 'Old'\n"
      "end\n";
  vcl::TStringStream stream(text);
  std::unique_ptr<TsSkinManager> m(static_cast<TsSkinManager*>(vcl::ReadComponent(&stream, nullptr)));
  ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  EXPECT_FALSE(m->ImagesFromContainer);
  EXPECT_DOUBLE_EQ(m->SkinData()->Version, 5.5);
  EXPECT_EQ(m->SkinData()->Author, "Someone");
  // BUTTON lists no FontColor, so it gets the empty default of 0, -1, -1, -1, -1.
  EXPECT_EQ(m->SkinData()->BorderColor, 0xFF00FF);  // the older format's default
  EXPECT_EQ(m->SkinData()->Shadow1Blur, -1);
  ASSERT_EQ(m->Sections.size(), 2u);
  const TsGeneralData& g = m->Sections[0];
  EXPECT_EQ(g.Color, 255);
  EXPECT_EQ(g.HotFontColor[4], 5);
  EXPECT_EQ(g.FontColor[1], -1);
  EXPECT_EQ(m->Sections[1].FontColor[1], -1);  // empty: 0, -1, -1, -1, -1
  EXPECT_EQ(g.GradientArray.size(), 1u);
  ASSERT_EQ(m->Masks.size(), 1u);
  const TsMaskData& k = m->Masks[0];
  EXPECT_EQ(k.SectionName, "BUTTON");
  EXPECT_EQ(k.PropertyName, "BORDERSMASK");
  EXPECT_EQ(k.ImageCount, 3);  // 0 means three frames with a mask half
  EXPECT_EQ(k.MaskType, 1);
  // Both sides of these checks use integer division: 30 / 9 is 3 and 12 / 6 is 2.
  EXPECT_EQ(k.WL, 30 / 9);
  EXPECT_EQ(k.WT, 12 / 6);
  // BUTTON's border mask is the only image, at index 0, and is matched to its section despite the
  // lowercase names in the data.
  EXPECT_EQ(m->Sections[1].BorderIndex, 0);
  EXPECT_EQ(m->SkinInfo(), "5.5");

  // Assigning another collection to InternalSkins changes nothing.
  TsStoredSkins other(m.get());
  other.Add()->SetName("Other");
  m->SetInternalSkins(&other);
  EXPECT_EQ(m->InternalSkins()->Count(), 1);
}

}  // namespace

namespace {

// Reads the pixel at (x, y) from a 24-bit row, taking its three bytes at x*3 and packing them low
// byte first.
uint32_t MasterPixel(TsSkinManager& m, int x, int y) {
  auto* row = static_cast<const uint8_t*>(m.MasterBitmap()->ScanLine(y));
  return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
}

TEST(TitleIcons, BiKeepHueDecidesWhichTitleButtonIconsKeepTheirHue) {
  struct Case {
    int keep;
    bool closeKept, maxKept;
  } cases[] = {{0, false, false}, {2, true, false}, {1, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    TestTempFolder temp;
    std::string options = std::string(TestOptions) + "[GLOBALINFO]\r\nBIKEEPHUE=" + std::to_string(c.keep) +
                          "\r\nBICONCLOSE=@0000@0000@0008@0008@1@0\r\nBICONMAX=@0008@0000@0016@0008@1@0\r\n";
    WriteSkinFolder(temp.File("Skin"), TestSkinEntries(options));
    auto m = skin_test::NewManager();
    m->SetSkinDirectory(temp.Path());
    m->SetSkinName("Skin");
    ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
    // Samples one point on each of the two icons and one in the body, before the hue shift.
    uint32_t close = MasterPixel(*m, 3, 3), max = MasterPixel(*m, 11, 3), body = MasterPixel(*m, 40, 40);
    m->SetHueOffset(120);
    EXPECT_EQ(MasterPixel(*m, 3, 3) == close, c.closeKept);
    EXPECT_EQ(MasterPixel(*m, 11, 3) == max, c.maxKept);
    EXPECT_NE(MasterPixel(*m, 40, 40), body);
  }
}

}  // namespace

namespace {

// Masks with a frame count below one, or a negative mask type, still load and give whole margins
// rather than dividing by zero.
TEST(MaskValues, FrameCountsBelowOneAndNegativeMaskTypesDivideNothingByZero) {
  TestTempFolder temp;
  std::string options = std::string(TestOptions) +
                        "[ZERO]\r\n"
                        "A=^0000^0000^0030^0012^0000^0000^0000^0000^0^0^0^0\r\n"
                        "B=!frame.BMP!0!-1!0\r\n"
                        "C=!frame.BMP!3!1!9!1!2!3!4\r\n";
  WriteSkinFolder(temp.File("Skin"), TestSkinEntries(options));
  auto m = skin_test::NewManager();
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Skin");
  ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  struct Row {
    const char* property;
    int wl, wt, wr, wb;
    TacImgType type;
  } rows[] = {
      {"A", 10, 4, 10, 4, itisaBorder},       // 30 / (1 x 3), 12 / (1 x 3)
      {"B", 12, 8, 12, 8, itisaBorder},       // 36 / (1 x 3), 24 / (1 x 3)
      {"C", 1, 2, 3, 4, itisaPngGlyph},       // margins as written; image types above 4 count as 4
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.property);
    int i = m->FindMaskIndexByName("ZERO", r.property);
    ASSERT_GE(i, 0);
    const TsMaskData& k = m->Masks[size_t(i)];
    EXPECT_EQ(k.WL, r.wl);
    EXPECT_EQ(k.WT, r.wt);
    EXPECT_EQ(k.WR, r.wr);
    EXPECT_EQ(k.WB, r.wb);
    EXPECT_EQ(k.ImgType, r.type);
  }
}

}  // namespace

// The first argument of each look-up is a section index: 0 is A and 1 is B. A has no masks of its
// own, so its look-up falls back to its parent B.
TEST(SkinModel, LookUpsFollowTheModelThroughLoadsAndChangesByHand) {
  auto m = skin_test::NewManager();
  auto section = [](const char* name, const char* parent) {
    TsGeneralData g;
    g.SectionName = name;
    g.ParentClass = parent;
    return g;
  };
  auto mask = [&](const char* sectionName, const char* property, TacImgType type) {
    TsMaskData d;
    d.SectionName = sectionName;
    d.PropertyName = property;
    d.ImgType = type;
    d.Manager = m.get();
    return d;
  };
  m->Sections = {section("A", "B"), section("B", "")};
  m->Masks = {mask("B", "BORDERSMASK", itisaBorder)};
  EXPECT_EQ(m->FindMaskIndex(0, "A", "BORDERSMASK"), 0);
  EXPECT_EQ(m->FindTextureMaskIndex(0, "A", "PATTERN"), -1);
  // Masks added after a look-up are found; of two equal names the first still wins.
  m->Masks.push_back(mask("B", "PATTERN", itisaTexture));
  m->Masks.push_back(mask("A", "BORDERSMASK", itisaBorder));
  m->Masks.push_back(mask("B", "PATTERN", itisaTexture));
  EXPECT_EQ(m->FindTextureMaskIndex(0, "A", "PATTERN"), 1);
  // A's own BORDERSMASK at index 2 wins over the one inherited from B. The duplicate texture at
  // index 3 never wins over the one at index 1.
  EXPECT_EQ(m->FindMaskIndex(0, "A", "BORDERSMASK"), 2);
  EXPECT_EQ(m->FindMaskIndex(1, "B", "BORDERSMASK"), 0);
  // No patterns exist yet, so the look-up gives -1. The pattern added next is found for A through
  // its parent B.
  EXPECT_EQ(m->FindPatternIndex(0, "A", "PATTERN"), -1);
  m->Patterns.push_back({nullptr, "B", "PATTERN"});
  EXPECT_EQ(m->FindPatternIndex(0, "A", "PATTERN"), 0);

  // A loaded skin replaces the hand-made model in every look-up.
  TestTempFolder temp;
  WriteSkinFolder(temp.File("Test"), TestSkinEntries());
  m->SetSkinDirectory(temp.Path());
  m->SetSkinName("Test");
  ASSERT_TRUE(m->SkinData()->Active) << m->LastLoadError();
  // Loading replaced Sections, so the hand-made A is gone.
  EXPECT_EQ(m->FindSectionIndex("A"), -1);
  const int panel = m->FindSectionIndex("PANEL");
  ASSERT_GE(panel, 0);
  // PANEL inherits BUTTON's border mask, BUTTON inherits BASE's texture.
  EXPECT_EQ(m->FindMaskIndex(panel, "PANEL", "BORDERSMASK"), m->FindMaskIndexByName("BUTTON", "BORDERSMASK"));
  EXPECT_EQ(m->FindTextureMaskIndex(panel, "PANEL", "PATTERN"), m->FindMaskIndexByName("BASE", "PATTERN"));
  EXPECT_GE(m->FindMaskIndexByName("BASE", "PATTERN"), 0);
}
