// The main form driven as a user drives it; after every step the result must equal the
// engine's own composition of the same inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/immediate_repaint.h"
#include "bitmap/engine/blend_modes.h"
#include "bitmap/engine/filters.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/third_party_list.h"
#include "skin/forms/adapters/dialogs_hook.h"
#include "skin/forms/dwm_services.h"
#include "skin/forms/skin_provider.h"
#include "tests/app/main_form_fixture.h"
#include "tests/support/dialog_answerer.h"
#include "tests/support/file_helpers.h"
#include "tests/support/full_disk.h"
#include "vcl/controls/application.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/sysutils.h"

using namespace app_test;
using bitmap::TBitmap32;

namespace {

// Pictures with detail in every channel, small enough to compare pixel by pixel.
TPicture32 BasePicture(int w = 40, int h = 30) {
  return MakePicture(w, h, [](int x, int y) { return (x * 6 % 256) << 16 | (y * 8 % 256) << 8 | ((x + y) * 3 % 256); });
}
TPicture32 OverlayPicture(int w = 20, int h = 10) {
  return MakePicture(w, h, [](int x, int y) { return (255 - x * 11 % 256) << 16 | (x * y * 5 % 256) << 8 | (y * 23 % 256); });
}
// A loaded mask is stretched with the slot bitmap's filter, Lanczos.
TPicture32 MaskPicture() {
  auto mask = MakePicture(16, 12, [](int x, int y) {
    const uint32_t g = (x * 16 + y * 5) % 256;
    return g << 16 | g << 8 | g;
  });
  mask->SetStretchFilter(bitmap::sfLanczos);
  return mask;
}

}  // namespace

TEST_F(MainFormTest, StartsWithNormalFullOpacityAndOnlyTheStartCommands) {
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form->Caption(), "Mergeon");
  EXPECT_EQ(form->BlendComboBox->Items()->Count(), 27);
  EXPECT_EQ(form->BlendComboBox->ItemIndex(), 0);
  EXPECT_EQ(form->BlendComboBox->Items()->Strings(0), "Normal");
  EXPECT_EQ(form->OpacityBar->Position(), 255);
  EXPECT_EQ(form->OpacityPercentage->Caption(), "0%");
  EXPECT_EQ(form->OverlayImageMode->ItemIndex(), 0);
  EXPECT_EQ(form->MaskGradCombo->ItemIndex(), -1);
  EXPECT_EQ(form->BaseImg->Color(), 0xF8F8F8);
  EXPECT_EQ(form->ImageView1->Background(), 0xE2E2E2);
  EXPECT_TRUE(form->BaseImg->Bitmap()->IsEmpty());
  ExpectButtons(false, false, true, true, true);
  for (vcl::TControl* edit : {form->BaseEditBtn, form->OverlayEditBtn, form->MaskEditBtn}) EXPECT_TRUE(edit->Enabled());
  for (vcl::TControl* hidden : {static_cast<vcl::TControl*>(form->BaseEditPanel), static_cast<vcl::TControl*>(form->NewImgPanel),
                                static_cast<vcl::TControl*>(form->PanelAbout), static_cast<vcl::TControl*>(form->FlattenBtn)})
    EXPECT_FALSE(hidden->Visible()) << hidden->Name();
  // What the palettes show once opened.
  OpenPalettes();
  EXPECT_EQ(form->BlendComboBox->Text(), "Normal");
  EXPECT_EQ(form->MaskGradCombo->Text(), "Select ...");
  EXPECT_EQ(form->OpacityPercentage->Caption(), "0%");
}

// The skin comes from the form's own data, holds every section the form's controls name, and
// its manager has put in the hook that skins the system dialogs.
TEST_F(MainFormTest, TheInternalSkinComesFromTheFormDataWithEverySectionTheFormNames) {
  skin::TsSkinManager* manager = form->sSkinManager1;
  EXPECT_EQ(manager->SkinName(), "ShineWhite (internal)");
  EXPECT_TRUE(manager->SkinData()->Active) << manager->LastLoadError();
  EXPECT_TRUE(manager->ImagesFromContainer);
  for (const char* section : {"FORM", "PANEL", "PANEL_LOW", "ALPHAEDIT", "COLHEADER", "GROUPBOX", "BUTTON",
                              "SPEEDBUTTON", "COMBOBOX", "EDIT", "TRACKBAR", "HINT", "SCROLLSLIDERV", "DIALOG"})
    EXPECT_GE(manager->FindSectionIndex(section), 0) << section;
  EXPECT_TRUE(skin::DialogsHookInstalled());
  // The extended border only where the desktop composes it with the form; Wine's reports no
  // composition, and the form keeps its own skinned frame.
  EXPECT_EQ(manager->GetExtendedBorders(), skin::IsCompositionEnabled());
  EXPECT_EQ(form->sSkinProvider1->HasExtBorder(), skin::IsCompositionEnabled());
}

// The foreign control classes the form's skinning adapts, read back from the form data as the
// manager's published lists: each a line holding one space, then one class per line.
TEST_F(MainFormTest, TheSkinManagersClassListsAreThoseOfTheFormData) {
  struct TList {
    const char* property;
    std::vector<const char*> classes;
  } lists[] = {
      {"ThirdEdits",
       {"TEdit", "TMemo", "TMaskEdit", "TLabeledEdit", "THotKey", "TListBox", "TCheckListBox", "TRichEdit",
        "TDateTimePicker", "TFileListBox", "TImageView", "TImageLegacy"}},
      {"ThirdButtons", {"TButton"}},
      {"ThirdBitBtns", {"TBitBtn"}},
      {"ThirdCheckBoxes", {"TCheckBox", "TRadioButton", "TGroupButton"}},
      {"ThirdGroupBoxes", {"TGroupBox", "TRadioGroup"}},
      {"ThirdListViews", {"TListView"}},
      {"ThirdPanels", {"TPanel"}},
      {"ThirdGrids", {"TStringGrid", "TDrawGrid", "TValueListEditor"}},
      {"ThirdTreeViews", {"TTreeView"}},
      {"ThirdComboBoxes", {"TComboBox", "TComboBoxEx", "TColorBox"}},
      {"ThirdWWEdits", {}},
      {"ThirdVirtualTrees", {}},
      {"ThirdGridEh", {}},
      {"ThirdPageControl", {"TPageControl"}},
      {"ThirdTabControl", {"TTabControl"}},
      {"ThirdToolBar", {"TToolBar"}},
      {"ThirdStatusBar", {"TStatusBar"}},
      {"ThirdSpeedButton", {"TSpeedButton"}},
  };
  skin::ThirdPartyList* third = form->sSkinManager1->ThirdParty();
  for (const TList& list : lists) {
    std::string expected = " \r\n";
    for (const char* name : list.classes) expected += std::string(name) + "\r\n";
    const vcl::TPropInfo* prop = vcl::GetPropInfo(third, list.property);
    ASSERT_NE(prop, nullptr) << list.property;
    EXPECT_EQ(vcl::GetStrProp(third, prop), expected) << list.property;
  }
  // The manager's parsed grid list (category 5) holds the third grid class.
  EXPECT_GE(form->sSkinManager1->ThirdPartyLists[5]->IndexOf("TValueListEditor"), 0);
}

TEST_F(MainFormTest, TheMaskPresetsFollowTheirEasedProfiles) {
  ASSERT_EQ(form->GradientList->Bitmaps()->Count(), 5);
  struct Sample {
    int preset, x, y, level, tolerance;
  };
  const Sample samples[] = {
      {0, 30, 0, 255, 0},  {0, 7, 11, 237, 0},  {0, 70, 44, 146, 0}, {0, 0, 88, 20, 0},   {0, 99, 99, 1, 0},
      {1, 0, 0, 255, 0},   {1, 20, 13, 224, 0}, {1, 50, 49, 128, 0}, {1, 99, 66, 31, 0},  {1, 99, 99, 0, 0},
      {2, 50, 50, 255, 0}, {2, 55, 50, 243, 2}, {2, 50, 75, 153, 2}, {2, 95, 50, 50, 2},  {2, 0, 0, 0, 0},
      {3, 57, 50, 239, 2}, {3, 50, 85, 121, 2}, {3, 80, 83, 10, 2}, {3, 0, 0, 0, 0},     {4, 0, 40, 1, 0},
      {4, 22, 3, 111, 0},  {4, 50, 60, 255, 0}, {4, 72, 9, 144, 0},  {4, 99, 99, 1, 0},   {4, 44, 0, 237, 0},
  };
  for (const Sample& s : samples) {
    TBitmap32* preset = form->GradientList->GetBitmap(s.preset);
    ASSERT_EQ(preset->Width(), 100);
    ASSERT_EQ(preset->Height(), 100);
    const bitmap::TColor32 c = *preset->PixelPtr(s.x, s.y);
    EXPECT_EQ(c >> 24, 255u);
    EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
    EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), s.level, s.tolerance) << "preset " << s.preset << " at " << s.x << "," << s.y;
  }
  // Grey runs smoothly down the linear preset, across the reflected one.
  TBitmap32* linear = form->GradientList->GetBitmap(0);
  for (int y = 1; y < 100; ++y) EXPECT_LE(*linear->PixelPtr(0, y) & 0xFF, *linear->PixelPtr(0, y - 1) & 0xFF);
}

TEST_F(MainFormTest, LoadsTheSlotsAndMergesInEveryBlendModeAndOpacity) {
  const auto base = BasePicture();
  const auto overlay = OverlayPicture();
  const auto mask = MaskPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form->NewWidthSpin->Value(), 40);
  EXPECT_EQ(form->NewHeightSpin->Value(), 30);
  ExpectButtons(true, true, true, true, true);
  ExpectResult(*base);

  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  ExpectResult(*Compose({base.get(), overlay.get(), nullptr, 0, 255, false}));

  OpenPalettes();
  for (int mode = 0; mode < bitmap::BlendModeCount; ++mode) {
    SelectComboItem(form->BlendComboBox, mode);
    for (int opacity : {0, 153, 255}) {
      MoveTrackBar(form->OpacityBar, opacity);
      SCOPED_TRACE(bitmap::BlendModeName(mode) + " at " + std::to_string(opacity));
      ExpectResult(*Compose({base.get(), overlay.get(), nullptr, mode, static_cast<uint32_t>(opacity), false}));
    }
  }
  EXPECT_EQ(form->OpacityPercentage->Caption(), "0%");
  MoveTrackBar(form->OpacityBar, 128);
  EXPECT_EQ(form->OpacityPercentage->Caption(), "50%");
  MoveTrackBar(form->OpacityBar, 0);
  EXPECT_EQ(form->OpacityPercentage->Caption(), "100%");

  SelectComboItem(form->BlendComboBox, 1);
  MoveTrackBar(form->OpacityBar, 153);
  ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
  ExpectResult(*Compose({base.get(), overlay.get(), mask.get(), 1, 153, false}));
  EXPECT_EQ(form->MaskGradCombo->ItemIndex(), -1);
  EXPECT_EQ(form->MaskGradCombo->Text(), "Select ...");
  EXPECT_TRUE(errors.empty());
}

// The merge keeps its copy of the overlay while nothing but the opacity moves: every change of
// the overlay's pixels between merges (a new picture of the same size, an edit, a mask taken
// away by "None (Clear)", the tiled overlay) still reaches the result, in every order.
TEST_F(MainFormTest, EveryOverlayChangeBetweenMergesReachesTheResult) {
  const auto base = BasePicture();
  const auto first = OverlayPicture();
  const auto second = MakePicture(20, 10, [](int x, int y) { return uint32_t((x * 37 + y * 11) % 256) * 0x010203u; });
  const auto mask = MaskPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("first.bmp", *first));
  OpenPalettes();
  SelectComboItem(form->BlendComboBox, 4);
  MoveTrackBar(form->OpacityBar, 90);
  ExpectResult(*Compose({base.get(), first.get(), nullptr, 4, 90, false}));

  struct Step {
    const char* what;
    std::function<void()> act;
    const bitmap::TBitmap32* overlay;
    const bitmap::TBitmap32* mask;
    int mode;
    uint32_t opacity;
    bool tile;
  };
  auto inverted = MakePicture(20, 10, [&](int x, int y) { return *second->PixelPtr(x, y) ^ 0x00FFFFFFu; });
  const auto cleared = MakePicture(100, 100, [](int, int) { return 0xF8F8F8u; });
  // A mask of the overlay's own size, whose pixels the merge takes as they are.
  const auto sameSizeMask = MakePicture(first->Width(), first->Height(), [](int x, int y) {
    const uint32_t g = (x * 29 + y * 53) % 256;
    return g << 16 | g << 8 | g;
  });
  const Step steps[] = {
      {"a new overlay of the same size", [&] { ClickAndChooseFile(form->OverlayBtn, PictureFile("second.bmp", *second)); },
       second.get(), nullptr, 4, 90, false},
      {"an opacity move", [&] { MoveTrackBar(form->OpacityBar, 200); }, second.get(), nullptr, 4, 200, false},
      {"a blend mode", [&] { SelectComboItem(form->BlendComboBox, 1); }, second.get(), nullptr, 1, 200, false},
      {"a mask", [&] { ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask)); }, second.get(), mask.get(),
       1, 200, false},
      {"another opacity under the mask", [&] { MoveTrackBar(form->OpacityBar, 60); }, second.get(), mask.get(), 1, 60,
       false},
      {"the mask cleared", [&] { SelectComboItem(form->MaskGradCombo, 5); }, second.get(), cleared.get(), 1, 60, false},
      {"an inverted overlay", [&] { Click(form->OverlayInvBtn); }, inverted.get(), cleared.get(), 1, 60, false},
      {"the overlay tiled", [&] { ChooseOverlayMode(1); }, inverted.get(), cleared.get(), 1, 60, true},
      {"an opacity move while tiled", [&] { MoveTrackBar(form->OpacityBar, 255); }, inverted.get(), cleared.get(), 1, 255,
       true},
      {"the first overlay again", [&] { ClickAndChooseFile(form->OverlayBtn, PictureFile("first.bmp", *first)); },
       first.get(), cleared.get(), 1, 255, false},
      {"a mask of the overlay's size",
       [&] { ClickAndChooseFile(form->MaskBtn, PictureFile("same-size-mask.bmp", *sameSizeMask)); }, first.get(),
       sameSizeMask.get(), 1, 255, false},
      {"an opacity move under it", [&] { MoveTrackBar(form->OpacityBar, 120); }, first.get(), sameSizeMask.get(), 1,
       120, false},
      {"a smaller mask again", [&] { ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask)); }, first.get(),
       mask.get(), 1, 120, false},
  };
  for (const Step& step : steps) {
    step.act();
    SCOPED_TRACE(step.what);
    ExpectResult(*Compose({base.get(), step.overlay, step.mask, step.mode, step.opacity, step.tile}));
  }
  EXPECT_TRUE(errors.empty());
}

// An opaque mask of the overlay's size is laid on while the merge copies the overlay, stretched
// or tiled over a base of that size too: every copy made anew under it (tiled, stretched again,
// an edited overlay) and every step that keeps the copy give the reference result. So do the
// steps that write a picture whose pixels another shares (the base with the merge image and
// the result, the result with the base after a transfer), and a merge the merge image paints
// itself (its bitmap drawn blending), which lays the mask on the copy first.
TEST_F(MainFormTest, AMaskOfTheOverlaysSizeReachesEveryNewCopy) {
  const auto base = BasePicture(40, 30);
  const auto overlay = OverlayPicture(40, 30);
  const auto inverted = MakePicture(40, 30, [&](int x, int y) { return *overlay->PixelPtr(x, y) ^ 0x00FFFFFFu; });
  const auto invertedBase = MakePicture(40, 30, [&](int x, int y) { return *base->PixelPtr(x, y) ^ 0x00FFFFFFu; });
  const auto mask = MakePicture(40, 30, [](int x, int y) {
    const uint32_t g = (x * 29 + y * 53) % 256;
    return g << 16 | g << 8 | g;
  });
  // The result a transfer makes the base: the inverted overlay over the inverted base.
  const auto transferred = Compose({invertedBase.get(), inverted.get(), mask.get(), 3, 200, false});
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
  ExpectResult(*Compose({base.get(), overlay.get(), mask.get(), 0, 255, false}));

  struct Step {
    const char* what;
    std::function<void()> act;
    const bitmap::TBitmap32* base;
    const bitmap::TBitmap32* overlay;
    int mode;
    uint32_t opacity;
    bool tile;
  };
  const Step steps[] = {
      {"the overlay tiled", [&] { ChooseOverlayMode(1); }, base.get(), overlay.get(), 0, 255, true},
      {"an opacity move while tiled", [&] { MoveTrackBar(form->OpacityBar, 100); }, base.get(), overlay.get(), 0, 100,
       true},
      {"a blend mode while tiled", [&] { SelectComboItem(form->BlendComboBox, 3); }, base.get(), overlay.get(), 3, 100,
       true},
      {"stretched again", [&] { ChooseOverlayMode(0); }, base.get(), overlay.get(), 3, 100, false},
      {"the overlay inverted", [&] { Click(form->OverlayInvBtn); }, base.get(), inverted.get(), 3, 100, false},
      {"an opacity move", [&] { MoveTrackBar(form->OpacityBar, 220); }, base.get(), inverted.get(), 3, 220, false},
      {"the base inverted", [&] { Click(form->BaseInvBtn); }, invertedBase.get(), inverted.get(), 3, 220, false},
      {"the merge image's bitmap drawn blending",
       [&] {
         form->MergeImg->Bitmap()->SetDrawMode(bitmap::dmBlend);
         MoveTrackBar(form->OpacityBar, 200);
       },
       invertedBase.get(), inverted.get(), 3, 200, false},
      {"the result transferred to the base", [&] { Click(form->TransferBtn); }, transferred.get(), inverted.get(), 3, 200,
       false},
      {"tiled after the edit", [&] { ChooseOverlayMode(1); }, transferred.get(), inverted.get(), 3, 200, true},
  };
  for (const Step& step : steps) {
    step.act();
    SCOPED_TRACE(step.what);
    ExpectResult(*Compose({step.base, step.overlay, mask.get(), step.mode, step.opacity, step.tile}));
  }
  EXPECT_TRUE(errors.empty());
}

// A mask of another size is laid over a large overlay band by band on the row workers: the
// result is the reference's, for masks enlarged and reduced, stretched and tiled.
TEST_F(MainFormTest, AMaskOfAnotherSizeOverALargeOverlayGivesTheReference) {
  const auto base = BasePicture(480, 400);
  const auto overlay = OverlayPicture(480, 400);
  const auto small = MaskPicture();
  const auto large = MakePicture(700, 520, [](int x, int y) {
    const uint32_t g = (x * 7 + y * 13) % 256;
    return g << 16 | g << 8 | g;
  });
  large->SetStretchFilter(bitmap::sfLanczos);
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  struct Step {
    const char* what;
    std::function<void()> act;
    const bitmap::TBitmap32* mask;
    bool tile;
  };
  const Step steps[] = {
      {"a small mask", [&] { ClickAndChooseFile(form->MaskBtn, PictureFile("small.bmp", *small)); }, small.get(), false},
      {"tiled under it", [&] { ChooseOverlayMode(1); }, small.get(), true},
      {"a larger mask while tiled", [&] { ClickAndChooseFile(form->MaskBtn, PictureFile("large.bmp", *large)); },
       large.get(), true},
      {"stretched under it", [&] { ChooseOverlayMode(0); }, large.get(), false},
  };
  for (const Step& step : steps) {
    step.act();
    SCOPED_TRACE(step.what);
    ExpectResult(*Compose({base.get(), overlay.get(), step.mask, 0, 255, step.tile}));
  }
  EXPECT_TRUE(errors.empty());
}

// What a form shows and merges from: the result in the view and in FlattenImg, the overlay's
// thumbnail, and the tile buffer when the merge reads it.
struct TFormPictures {
  TPicture32 shown, result, thumbnail, tileBuffer;
};

TPicture32 CopyOf(bitmap::TBitmap32* picture) {
  auto copy = std::make_unique<bitmap::TBitmap32>();
  copy->Assign(picture);
  return copy;
}

// An opacity drag redoes only what the opacity changes: after any sequence of changes the form
// shows, pixel for pixel, what a new form shows that is given the same pictures and settings at
// once. The overlay is large enough for its thumbnail to be a strong reduction.
TEST_F(MainFormTest, AfterAnySequenceTheFormShowsWhatAFreshOneDoes) {
  const auto base = MakePicture(480, 400, [](int x, int y) { return uint32_t((x * 7 + y) % 256) << 16 | uint32_t(y % 256) << 8 | uint32_t((x ^ y) % 256); });
  const auto overlay = MakePicture(480, 400, [](int x, int y) { return uint32_t((x * y) % 256) << 16 | uint32_t((x + 3 * y) % 256) << 8 | uint32_t(x % 256); });
  const auto inverted = MakePicture(480, 400, [&](int x, int y) { return *overlay->PixelPtr(x, y) ^ 0x00FFFFFFu; });
  const auto mask = MaskPicture();
  // A second mask of another size and with other intensities: it must replace the first one's
  // alpha on an overlay that is not copied again.
  const auto otherMask = MakePicture(240, 200, [](int x, int y) {
    const uint32_t g = (255 - x + y * 3) % 256;
    return g << 16 | g << 8 | g;
  });
  const std::string baseFile = PictureFile("base.bmp", *base), overlayFile = PictureFile("overlay.bmp", *overlay),
                    invertedFile = PictureFile("inverted.bmp", *inverted), maskFile = PictureFile("mask.bmp", *mask),
                    otherMaskFile = PictureFile("other-mask.bmp", *otherMask);
  auto capture = [&](bool tile) {
    TFormPictures p{ShownResult(), CopyOf(form->WholeResult()), CopyOf(form->OverlayImg->Buffer()), nullptr};
    if (tile) p.tileBuffer = CopyOf(form->TileImgBuffer->Bitmap());
    return p;
  };
  ClickAndChooseFile(form->BaseBtn, baseFile);
  ClickAndChooseFile(form->OverlayBtn, overlayFile);
  OpenPalettes();

  struct Step {
    const char* what;
    std::function<void()> act;
    const std::string* overlayFile;
    const std::string* maskFile;
    int mode;
    int opacity;
    bool tile;
  };
  const Step steps[] = {
      {"an opacity move", [&] { MoveTrackBar(form->OpacityBar, 200); }, &overlayFile, nullptr, 0, 200, false},
      {"another", [&] { MoveTrackBar(form->OpacityBar, 120); }, &overlayFile, nullptr, 0, 120, false},
      {"a blend mode", [&] { SelectComboItem(form->BlendComboBox, 3); }, &overlayFile, nullptr, 3, 120, false},
      {"an opacity move in it", [&] { MoveTrackBar(form->OpacityBar, 40); }, &overlayFile, nullptr, 3, 40, false},
      {"the overlay tiled", [&] { ChooseOverlayMode(1); }, &overlayFile, nullptr, 3, 40, true},
      {"an opacity move while tiled", [&] { MoveTrackBar(form->OpacityBar, 90); }, &overlayFile, nullptr, 3, 90, true},
      {"stretched again", [&] { ChooseOverlayMode(0); }, &overlayFile, nullptr, 3, 90, false},
      {"an opacity move stretched", [&] { MoveTrackBar(form->OpacityBar, 170); }, &overlayFile, nullptr, 3, 170,
       false},
      {"a mask", [&] { ClickAndChooseFile(form->MaskBtn, maskFile); }, &overlayFile, &maskFile, 3, 170, false},
      {"an opacity move under it", [&] { MoveTrackBar(form->OpacityBar, 60); }, &overlayFile, &maskFile, 3, 60, false},
      {"a blend mode under it", [&] { SelectComboItem(form->BlendComboBox, 6); }, &overlayFile, &maskFile, 6, 60,
       false},
      {"another mask", [&] { ClickAndChooseFile(form->MaskBtn, otherMaskFile); }, &overlayFile, &otherMaskFile, 6, 60,
       false},
      {"an opacity move under the other mask", [&] { MoveTrackBar(form->OpacityBar, 210); }, &overlayFile,
       &otherMaskFile, 6, 210, false},
      {"the first mask again", [&] { ClickAndChooseFile(form->MaskBtn, maskFile); }, &overlayFile, &maskFile, 6, 210,
       false},
      {"the overlay inverted", [&] { Click(form->OverlayInvBtn); }, &invertedFile, &maskFile, 6, 210, false},
      {"a blend mode after the edit", [&] { SelectComboItem(form->BlendComboBox, 3); }, &invertedFile, &maskFile, 3,
       210, false},
      {"an opacity move after the edit", [&] { MoveTrackBar(form->OpacityBar, 140); }, &invertedFile, &maskFile, 3,
       140, false},
      {"tiled after the edit", [&] { ChooseOverlayMode(1); }, &invertedFile, &maskFile, 3, 140, true},
      {"an opacity move tiled under the mask", [&] { MoveTrackBar(form->OpacityBar, 250); }, &invertedFile, &maskFile, 3,
       250, true},
      {"a blend mode tiled under the mask", [&] { SelectComboItem(form->BlendComboBox, 6); }, &invertedFile, &maskFile,
       6, 250, true},
      {"the other mask while tiled", [&] { ClickAndChooseFile(form->MaskBtn, otherMaskFile); }, &invertedFile,
       &otherMaskFile, 6, 250, true},
      {"the overlay inverted again while tiled", [&] { Click(form->OverlayInvBtn); }, &overlayFile, &otherMaskFile, 6,
       250, true},
      {"the last opacity move", [&] { MoveTrackBar(form->OpacityBar, 180); }, &overlayFile, &otherMaskFile, 6, 180,
       true},
      {"stretched under the mask", [&] { ChooseOverlayMode(0); }, &overlayFile, &otherMaskFile, 6, 180, false},
      {"an opacity move stretched under the mask", [&] { MoveTrackBar(form->OpacityBar, 30); }, &overlayFile,
       &otherMaskFile, 6, 30, false},
      {"tiled again", [&] { ChooseOverlayMode(1); }, &overlayFile, &otherMaskFile, 6, 30, true},
  };
  // The whole sequence first, so that nothing but the form's own work comes between its steps.
  std::vector<TFormPictures> driven;
  for (const Step& step : steps) {
    step.act();
    driven.push_back(capture(step.tile));
    EXPECT_EQ(ColourDifference(*driven.back().shown, *driven.back().result), "") << step.what;
    // The result is what the merge image shows once it is painted.
    app::RepaintNow(form->MergeImg);
    EXPECT_EQ(ColourDifference(*form->MergeImg->Buffer(), *driven.back().result), "") << step.what;
  }
  app::TForm1* drivenForm = form;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(step.what);
    CreateForm();
    LoadWithoutDialog(&app::TForm1::LoadBase, baseFile);
    LoadWithoutDialog(&app::TForm1::LoadOverlay, *step.overlayFile);
    if (step.maskFile) LoadWithoutDialog(&app::TForm1::LoadMask, *step.maskFile);
    OpenPalettes();
    SelectComboItem(form->BlendComboBox, step.mode);
    MoveTrackBar(form->OpacityBar, step.opacity);
    if (step.tile) ChooseOverlayMode(1);
    const TFormPictures fresh = capture(step.tile);
    DestroyForm();
    EXPECT_EQ(ColourDifference(*driven[i].shown, *fresh.shown), "") << "in the view";
    EXPECT_EQ(ColourDifference(*driven[i].result, *fresh.result), "") << "in the result";
    EXPECT_EQ(ColourDifference(*driven[i].thumbnail, *fresh.thumbnail), "") << "in the overlay's thumbnail";
    if (step.tile) {
      EXPECT_EQ(ColourDifference(*driven[i].tileBuffer, *fresh.tileBuffer), "") << "in the tile buffer";
    }
  }
  form = drivenForm;
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainFormTest, TilesTheOverlayAndGoesBackToStretchOnAnOverlayLoad) {
  const auto base = BasePicture();
  const auto overlay = OverlayPicture(15, 8);
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  SelectComboItem(form->BlendComboBox, 2);
  MoveTrackBar(form->OpacityBar, 200);
  ChooseOverlayMode(1);
  EXPECT_EQ(form->OverlayImageMode->ItemIndex(), 1);
  ExpectResult(*Compose({base.get(), overlay.get(), nullptr, 2, 200, true}));

  const auto other = OverlayPicture(12, 9);
  ClickAndChooseFile(form->OverlayBtn, PictureFile("other.bmp", *other));
  EXPECT_EQ(form->OverlayImageMode->ItemIndex(), 0);
  ExpectResult(*Compose({base.get(), other.get(), nullptr, 2, 200, false}));
}

TEST_F(MainFormTest, EachMaskPresetWeighsTheOverlay) {
  const auto base = BasePicture();
  const auto overlay = OverlayPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  // "None (Clear)" before any mask leaves the mask empty.
  OpenPalettes();
  SelectComboItem(form->MaskGradCombo, 5);
  EXPECT_TRUE(form->MaskImg->Bitmap()->IsEmpty());
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  ExpectResult(*Compose({base.get(), overlay.get(), nullptr, 0, 255, false}));
  for (int preset = 0; preset < 5; ++preset) {
    SelectComboItem(form->MaskGradCombo, preset);
    SCOPED_TRACE("preset " + std::to_string(preset));
    ExpectResult(*Compose({base.get(), overlay.get(), form->GradientList->GetBitmap(preset), 0, 255, false}));
  }
  // After a mask, "None (Clear)" leaves the overlay at 248/255 everywhere.
  SelectComboItem(form->MaskGradCombo, 5);
  const auto cleared = MakePicture(100, 100, [](int, int) { return 0xF8F8F8u; });
  ExpectResult(*Compose({base.get(), overlay.get(), cleared.get(), 0, 255, false}));
}

TEST_F(MainFormTest, SlotEditsChangeTheirSlotAndTheResult) {
  auto base = BasePicture();
  auto overlay = OverlayPicture();
  auto mask = MaskPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
  OpenPalettes();
  SelectComboItem(form->BlendComboBox, 3);
  struct Edit {
    vcl::TWinControl* button;
    TBitmap32* slot;
    void (*apply)(TBitmap32*);
  };
  auto rotate = [](TBitmap32* b) { b->Rotate90(); };
  auto flipH = [](TBitmap32* b) { b->FlipHorizontal(); };
  auto flipV = [](TBitmap32* b) { b->FlipVertical(); };
  auto grey = [](TBitmap32* b) { bitmap::ToGrayscale(b, b); };
  auto invert = [](TBitmap32* b) { bitmap::InvertRGB(b, b); };
  const Edit edits[] = {
      {form->BaseRotBtn, base.get(), rotate},       {form->BaseFHBtn, base.get(), flipH},       {form->BaseFVBtn, base.get(), flipV},
      {form->BaseGryBtn, base.get(), grey},         {form->BaseInvBtn, base.get(), invert},     {form->OverlayRotBtn, overlay.get(), rotate},
      {form->OverlayFHBtn, overlay.get(), flipH},   {form->OverlayFVBtn, overlay.get(), flipV}, {form->OverlayGryBtn, overlay.get(), grey},
      {form->OverlayInvBtn, overlay.get(), invert}, {form->MaskRotBtn, mask.get(), rotate},     {form->MaskFHBtn, mask.get(), flipH},
      {form->MaskFVBtn, mask.get(), flipV},         {form->MaskGryBtn, mask.get(), grey},       {form->MaskInvBtn, mask.get(), invert},
  };
  for (const Edit& edit : edits) {
    Click(edit.button);
    edit.apply(edit.slot);
    SCOPED_TRACE(edit.button->Name());
    ExpectResult(*Compose({base.get(), overlay.get(), mask.get(), 3, 255, false}));
  }
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
  EXPECT_EQ(form->MergeImg->Bitmap()->Width(), 30);
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainFormTest, TransferToBaseAppliesTheOverlayAgain) {
  const auto base = BasePicture();
  const auto overlay = OverlayPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  SelectComboItem(form->BlendComboBox, 1);
  MoveTrackBar(form->OpacityBar, 180);
  const auto once = Compose({base.get(), overlay.get(), nullptr, 1, 180, false});
  ExpectResult(*once);
  Click(form->TransferBtn);
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *once), "");
  ExpectResult(*Compose({once.get(), overlay.get(), nullptr, 1, 180, false}));
}

TEST_F(MainFormTest, NewImageMakesATransparentWhiteBaseAndKeepsTheLayers) {
  const auto overlay = OverlayPicture();
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  Click(form->NewBaseBtn);
  EXPECT_TRUE(form->NewImgPanel->Visible());
  ExpectButtons(false, false, false, false, false);
  SetWindowTextA(form->NewWidthSpin->Handle(), "64");
  SetWindowTextA(form->NewHeightSpin->Handle(), "48");
  Click(form->NewOKBtn);
  EXPECT_FALSE(form->NewImgPanel->Visible());
  ExpectButtons(true, true, true, true, true);
  const auto blank = MakePicture(64, 48, [](int, int) { return 0xFFFFFFu; });
  ExpectResult(*Compose({blank.get(), overlay.get(), nullptr, 0, 255, false}));
  EXPECT_EQ(*form->BaseImg->Bitmap()->PixelPtr(0, 0), 0x00FFFFFFu);
  // Smaller than the view: the zoom decision shows it at 100 %; "Fit Window" enlarges it.
  EXPECT_DOUBLE_EQ(form->ImageView1->Zoom(), 100);
  Click(form->ZoomFitBtn);
  EXPECT_GT(form->ImageView1->Zoom(), 100);
  Click(form->Zoom100Btn);
  EXPECT_DOUBLE_EQ(form->ImageView1->Zoom(), 100);

  EXPECT_TRUE(errors.empty());
}

TEST_F(MainFormTest, TheCommandButtonsFollowTheirRules) {
  // About before any image: everything off, then back without the result and zoom buttons.
  Click(form->AboutBtn);
  EXPECT_TRUE(form->PanelAbout->Visible());
  ExpectButtons(false, false, false, false, false);
  Click(form->AboutCloseBtn);
  ExpectButtons(false, false, true, true, true);
  // The new-image panel, cancelled before any image.
  Click(form->NewBaseBtn);
  ExpectButtons(false, false, false, false, false);
  Click(form->NewCancelBtn);
  ExpectButtons(false, false, true, true, true);

  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *BasePicture()));
  ExpectButtons(true, true, true, true, true);
  Click(form->AboutBtn);
  ExpectButtons(false, false, false, false, false);
  Click(form->AboutCloseBtn);
  ExpectButtons(true, true, true, true, true);
  Click(form->NewBaseBtn);
  ExpectButtons(false, true, false, false, false);
  Click(form->NewCancelBtn);
  ExpectButtons(true, true, true, true, true);

  // A palette's "Edit >>" is off while it shows; a click on the scroll box hides them all.
  OpenPalettes();
  for (vcl::TControl* edit : {form->BaseEditBtn, form->OverlayEditBtn, form->MaskEditBtn}) EXPECT_FALSE(edit->Enabled());
  EXPECT_TRUE(form->OverlayEditPanel->Visible());
  Click(form->OverlayCloseBtn);
  EXPECT_FALSE(form->OverlayEditPanel->Visible());
  EXPECT_TRUE(form->OverlayEditBtn->Enabled());
  ClickWindow(form->ScrollBox);
  for (vcl::TControl* edit : {form->BaseEditBtn, form->OverlayEditBtn, form->MaskEditBtn}) EXPECT_TRUE(edit->Enabled());
  EXPECT_FALSE(form->BaseEditPanel->Visible());
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainFormTest, ResizingCentresThePanelsAndPullsThePalettesBack) {
  OpenPalettes();
  form->BaseEditPanel->SetLeft(5000);
  form->BaseEditPanel->SetTop(-40);
  form->OverlayEditPanel->SetLeft(-30);
  form->OverlayEditPanel->SetTop(5000);
  form->SetBounds(form->Left(), form->Top(), 900, 640);
  vcl::Application->ProcessMessages();
  // Flush with the edges of the view's client, where the palettes lie.
  vcl::TWinControl* view = form->ImageView1;
  EXPECT_EQ(form->BaseEditPanel->Left(), view->ClientWidth() - form->BaseEditPanel->Width());
  EXPECT_EQ(form->BaseEditPanel->Top(), 0);
  EXPECT_EQ(form->OverlayEditPanel->Left(), 0);
  EXPECT_EQ(form->OverlayEditPanel->Top(), view->ClientHeight() - form->OverlayEditPanel->Height());
  EXPECT_EQ(form->PanelAbout->Left(), (form->ScrollBox->Width() - 310) / 2);
  EXPECT_EQ(form->PanelAbout->Top(), (form->ScrollBox->Height() - 200) / 2);
  EXPECT_EQ(form->NewImgPanel->Left(), (form->ScrollBox->Width() - 288) / 2);
  EXPECT_EQ(form->NewImgPanel->Top(), (form->ScrollBox->Height() - 124) / 2);
}

// The blank view is filled with its background at the start and again when a resize gives it
// another size, and the view keeps no copy of the blank for an undo the program does not offer
// (each copy went row by row into the temporary file).
TEST_F(MainFormTest, TheBlankViewTakesTheBackgroundAtEverySizeAndKeepsNoCopyOfIt) {
  imaging::TImageProc* proc = form->ImageView1->GetProc();
  auto expectBlank = [&](const char* when) {
    SCOPED_TRACE(when);
    imaging::TIEBitmap* blank = form->ImageView1->GetIEBitmap();
    ASSERT_EQ(blank->Width(), form->ImageView1->ClientWidth());
    ASSERT_EQ(blank->Height(), form->ImageView1->ClientHeight());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{blank->Width() - 1, blank->Height() - 1},
                              std::pair{blank->Width() / 2, blank->Height() / 2}}) {
      const imaging::TRGB pixel = blank->GetPixelRGB(x, y);
      EXPECT_EQ(vcl::TColor(pixel.r | pixel.g << 8 | pixel.b << 16), 0xE2E2E2) << x << "," << y;
    }
    EXPECT_EQ(proc->UndoCount(), 0);
  };
  expectBlank("at the start");
  form->SetBounds(form->Left(), form->Top(), form->Width() + 60, form->Height() + 40);
  vcl::Application->ProcessMessages();
  expectBlank("after a resize");
}

// A view shorter than the palettes' designed column: clamped each alone, the mask palette lay
// over the overlay palette's controls. Those the user has not moved lie inside the view and clear
// of each other; one moved (here onto the base palette's place) stays there, and the others make
// room for it.
TEST_F(MainFormTest, PalettesLieInsideAShortViewClearOfEachOther) {
  OpenPalettes();
  form->Constraints()->SetMinHeight(0);
  form->FormStorage->MinMaxInfo()->SetMinTrackHeight(0);
  auto expectClear = [this] {
    vcl::TWinControl* view = form->ImageView1;
    const std::vector<vcl::TControl*> palettes = {form->BaseEditPanel, form->OverlayEditPanel, form->MaskEditPanel};
    for (size_t a = 0; a < palettes.size(); ++a) {
      const vcl::TRect place = palettes[a]->BoundsRect();
      EXPECT_TRUE(place.left >= 0 && place.top >= 0 && place.right <= view->ClientWidth() &&
                  place.bottom <= view->ClientHeight())
          << palettes[a]->Name() << " at " << place.left << "," << place.top << " outside the view's "
          << view->ClientWidth() << " x " << view->ClientHeight();
      for (size_t b = a + 1; b < palettes.size(); ++b) {
        RECT common{};
        const RECT other = palettes[b]->BoundsRect();
        EXPECT_FALSE(IntersectRect(&common, &place, &other)) << palettes[a]->Name() << " lies on " << palettes[b]->Name()
            << ": " << place.left << "," << place.top << " and " << other.left << "," << other.top << " in "
            << view->ClientWidth() << " x " << view->ClientHeight();
      }
    }
  };
  form->SetBounds(form->Left(), form->Top(), 900, 420);
  vcl::Application->ProcessMessages();
  ASSERT_LT(form->ImageView1->ClientHeight(), 354 + 124) << "the view holds the designed column";
  expectClear();
  // The base palette keeps its designed place, where the view holds it.
  EXPECT_EQ(form->BaseEditPanel->Left(), 0);
  EXPECT_EQ(form->BaseEditPanel->Top(), 22);

  form->MaskEditPanel->SetBounds(0, 0, form->MaskEditPanel->Width(), form->MaskEditPanel->Height());
  form->SetBounds(form->Left(), form->Top(), 900, 430);
  vcl::Application->ProcessMessages();
  EXPECT_EQ(form->MaskEditPanel->Left(), 0);
  EXPECT_EQ(form->MaskEditPanel->Top(), 0);
  expectClear();
}

TEST_F(MainFormTest, AFileThatCannotBeReadChangesNoSlot) {
  const auto base = BasePicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  test_files::WriteFileBytes(folder.UnixFile("broken.bmp"), test_files::ToBytes("BM not a bitmap at all"));
  for (vcl::TWinControl* button : {static_cast<vcl::TWinControl*>(form->BaseBtn), static_cast<vcl::TWinControl*>(form->OverlayBtn),
                                   static_cast<vcl::TWinControl*>(form->MaskBtn)}) {
    errors.clear();
    ClickAndChooseFile(button, folder.File("broken.bmp"));
    EXPECT_EQ(errors.size(), 1u) << button->Name();
  }
  errors.clear();
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
  EXPECT_TRUE(form->OverlayImg->Bitmap()->IsEmpty());
  EXPECT_TRUE(form->MaskImg->Bitmap()->IsEmpty());
  ExpectResult(*base);
  // A cancelled dialog changes nothing either.
  ClickAndChooseFile(form->OverlayBtn, "");
  EXPECT_TRUE(form->OverlayImg->Bitmap()->IsEmpty());
}

TEST_F(MainFormTest, AFileWithNoPictureIsRefusedAndLeavesTheSlot) {
  test_files::WriteFileBytes(folder.UnixFile("empty.bmp"), {});
  const std::string empty = folder.File("empty.bmp");
  // As the first base: no slot changes and no result command comes on.
  EXPECT_EQ(ClickAndReadErrorBox(form->BaseBtn, empty), "Cannot load file \"" + empty + "\". Bitmap image is not valid.");
  EXPECT_TRUE(form->BaseImg->Bitmap()->IsEmpty());
  ExpectButtons(false, false, true, true, true);

  const auto base = BasePicture();
  const auto overlay = OverlayPicture();
  const auto mask = MaskPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  ClickAndChooseFile(form->MaskBtn, PictureFile("mask.bmp", *mask));
  ASSERT_TRUE(errors.empty()) << errors.front();
  const auto expected = Compose({base.get(), overlay.get(), mask.get(), 0, 255, false});
  ExpectResult(*expected);
  // Over loaded slots: each keeps its picture, and the result keeps the overlay and the mask.
  for (vcl::TWinControl* button : {static_cast<vcl::TWinControl*>(form->BaseBtn),
                                   static_cast<vcl::TWinControl*>(form->OverlayBtn),
                                   static_cast<vcl::TWinControl*>(form->MaskBtn)}) {
    errors.clear();
    ClickAndChooseFile(button, empty);
    EXPECT_EQ(errors, std::vector<std::string>{"Cannot load file \"" + empty + "\". Bitmap image is not valid"})
        << button->Name();
  }
  errors.clear();
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
  EXPECT_EQ(ColourDifference(*form->OverlayImg->Bitmap(), *overlay), "");
  EXPECT_EQ(ColourDifference(*form->MaskImg->Bitmap(), *mask), "");
  ExpectResult(*expected);
}

TEST_F(MainFormTest, ANewImageTooLargeForMemoryIsRefusedAndTheBaseKept) {
  const auto base = BasePicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  Click(form->NewBaseBtn);
  // The width alone would fit beside the old height; the whole size does not.
  SetWindowTextA(form->NewWidthSpin->Handle(), "100000");
  SetWindowTextA(form->NewHeightSpin->Handle(), "100000");
  EXPECT_EQ(ClickAndReadErrorBox(form->NewOKBtn), "Not enough memory for a new image of 100000 x 100000 pixels.");
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
  EXPECT_EQ(ColourDifference(*form->MergeImg->Bitmap(), *base), "");
  ExpectResult(*base);
  // The panel stays open for another size, or for Cancel, which brings the commands back.
  EXPECT_TRUE(form->NewImgPanel->Visible());
  Click(form->NewCancelBtn);
  ExpectButtons(true, true, true, true, true);
  EXPECT_TRUE(errors.empty());
}

TEST_F(MainFormTest, CopiesTheResultToTheClipboardAsADib) {
  const auto base = BasePicture();
  const auto overlay = OverlayPicture();
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  SelectComboItem(form->BlendComboBox, 15);
  Click(form->ZoomFitBtn);
  Click(form->CopyBtn);
  const auto expected = Compose({base.get(), overlay.get(), nullptr, 15, 255, false});
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_DIB);
  ASSERT_NE(data, nullptr);
  auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
  ASSERT_EQ(info->biWidth, 40);
  ASSERT_EQ(std::abs(info->biHeight), 30);
  ASSERT_EQ(info->biBitCount, 32);
  const auto* bits = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(info) + info->biSize +
                                                       (info->biCompression == BI_BITFIELDS ? 12 : 0));
  TBitmap32 copied;
  copied.SetSize(40, 30);
  for (int y = 0; y < 30; ++y)
    std::memcpy(copied.ScanLine(y), bits + 40 * (info->biHeight > 0 ? 29 - y : y), 40 * 4);
  GlobalUnlock(data);
  CloseClipboard();
  EXPECT_EQ(ColourDifference(copied, *expected), "");
}

// Other programs on the display read a picture of at most 33,554,415 pixels from the clipboard
// (a BMP file in one window property below 2^27 - 1 bytes): a larger result is not copied, the
// user is told, and the clipboard keeps what it held.
TEST_F(MainFormTest, AResultTooLargeForOtherProgramsToPasteIsNotCopied) {
  struct TCase {
    const char* width;
    const char* height;
    bool copied;
  };
  const TCase cases[] = {{"8191", "4096", true}, {"8192", "4097", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    // Something else on the clipboard first.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 6);
    std::memcpy(GlobalLock(text), "kept", 5);
    GlobalUnlock(text);
    SetClipboardData(CF_TEXT, text);
    CloseClipboard();

    Click(form->NewBaseBtn);
    SetWindowTextA(form->NewWidthSpin->Handle(), c.width);
    SetWindowTextA(form->NewHeightSpin->Handle(), c.height);
    Click(form->NewOKBtn);
    ASSERT_EQ(form->FlattenImg->Bitmap()->Width(), std::atoi(c.width));
    if (c.copied) {
      Click(form->CopyBtn);
    } else {
      EXPECT_EQ(ClickAndReadErrorBox(form->CopyBtn),
                std::string("The picture is too large to copy to the clipboard (") + c.width + " x " + c.height +
                    " pixels; other programs can paste at most 33554415 pixels).");
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(IsClipboardFormatAvailable(CF_DIB) != 0, c.copied);
    if (HANDLE data = GetClipboardData(CF_DIB)) {
      auto* info = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
      EXPECT_EQ(info->biWidth, std::atoi(c.width));
      EXPECT_EQ(std::abs(info->biHeight), std::atoi(c.height));
      GlobalUnlock(data);
    }
    EXPECT_EQ(IsClipboardFormatAvailable(CF_TEXT) != 0, !c.copied);
    EmptyClipboard();
    CloseClipboard();
  }
}

TEST_F(MainFormTest, SavesTheResultAsJpegAfterAskingToOverwrite) {
  // Smooth pictures: JPEG's tolerance is for photographs, not for single-pixel detail.
  const auto base = MakePicture(64, 48, [](int x, int y) { return (x * 3) << 16 | (y * 4) << 8 | 128; });
  const auto overlay = MakePicture(20, 10, [](int x, int y) { return 200u << 16 | (x * 10) << 8 | (y * 20); });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  ClickAndChooseFile(form->OverlayBtn, PictureFile("overlay.bmp", *overlay));
  OpenPalettes();
  SelectComboItem(form->BlendComboBox, 1);
  MoveTrackBar(form->OpacityBar, 153);
  const auto expected = Compose({base.get(), overlay.get(), nullptr, 1, 153, false});
  const std::string target = folder.File("merged.jpg");
  test_files::WriteFileBytes(folder.UnixFile("merged.jpg"), test_files::ToBytes("keep me"));

  // "No" to the overwrite question leaves the file alone.
  std::vector<std::string> asked;
  {
    DialogAnswerer answerer(AnswerSave(target, "No", &asked));
    Click(form->SaveBtn);
  }
  EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("merged.jpg")), test_files::ToBytes("keep me"));

  {
    DialogAnswerer answerer(AnswerSave(target, "Yes"));
    Click(form->SaveBtn);
  }
  ASSERT_TRUE(errors.empty()) << errors.front();
  std::string ppm;
  ASSERT_EQ(test_files::RunShell("djpeg -pnm '" + folder.UnixFile("merged.jpg") + "'", &ppm), 0);
  ASSERT_EQ(ppm.compare(0, 2, "P6"), 0);
  const size_t header = ppm.find("255\n") + 4;
  ASSERT_EQ(ppm.size() - header, 64u * 48u * 3u);
  double total = 0;
  int worst = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const int decoded = static_cast<uint8_t>(ppm[header + (y * 64 + x) * 3 + ch]);
        const int wanted = (*expected->PixelPtr(x, y) >> (16 - 8 * ch)) & 0xFF;
        total += std::abs(decoded - wanted);
        worst = std::max(worst, std::abs(decoded - wanted));
      }
  EXPECT_LT(total / (64 * 48 * 3), 6.0);
  EXPECT_LT(worst, 40);
}

TEST_F(MainFormTest, ASaveTheDiskCannotHoldIsReportedAndTheOldFileStays) {
  const auto base = MakePicture(64, 48, [](int x, int y) { return (x * 3) << 16 | (y * 4) << 8 | 128; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  const std::string target = folder.File("merged.jpg");
  test_files::WriteFileBytes(folder.UnixFile("merged.jpg"), test_files::ToBytes("keep me"));
  const auto answerSave = AnswerSave(target, "Yes");
  {
    // A disk with room for a few hundred bytes more.
    DialogAnswerer answerer(answerSave);
    test_files::TFullDiskScope disk(300);
    Click(form->SaveBtn);
  }
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("Cannot write file \"" + target + "\".", 0), 0u) << errors[0];
  EXPECT_EQ(test_files::ReadFileBytes(folder.UnixFile("merged.jpg")), test_files::ToBytes("keep me"));
  std::string listing;
  test_files::RunShell("ls -A '" + folder.UnixPath() + "'", &listing);
  EXPECT_EQ(listing, "base.bmp\nmerged.jpg\n");

  // With room again the same save replaces the file.
  errors.clear();
  {
    DialogAnswerer answerer(answerSave);
    Click(form->SaveBtn);
  }
  EXPECT_TRUE(errors.empty());
  EXPECT_NE(test_files::ReadFileBytes(folder.UnixFile("merged.jpg")), test_files::ToBytes("keep me"));
}

// A new image of no width or no height leaves an empty result, and the view shows the blank it
// shows before any image, sized to the window as it changes: a save then writes nothing, the blank
// least of all, and says it could not save; an earlier file of the name stays.
// A size that is no side of a picture (no whole number, more digits than a side has, 0 or below)
// is refused in words naming its field, before anything changes: the panel stays open, the base,
// the result and the commands as they were, and a save or a copy never meets an empty result.
TEST_F(MainFormTest, ANewImageSizeThatIsNoSideIsRefusedInWordsAndTheBaseKept) {
  const auto base = MakePicture(64, 48, [](int x, int y) { return (x * 3) << 16 | (y * 4) << 8 | 128; });
  ClickAndChooseFile(form->BaseBtn, PictureFile("base.bmp", *base));
  const std::string rule = " must be a whole number of pixels from 1 to 2147483647, not ";
  const struct {
    const char* width;
    const char* height;
    std::string refusal;
  } cases[] = {{"80", "0", "Image Height" + rule + "\"0\"."},
               {"0", "60", "Image Width" + rule + "\"0\"."},
               {"abc", "60", "Image Width" + rule + "\"abc\"."},
               {"", "60", "Image Width" + rule + "\"\"."},
               {"-5", "60", "Image Width" + rule + "\"-5\"."},
               {"80", "12a", "Image Height" + rule + "\"12a\"."},
               {"2147483648", "60", "Image Width" + rule + "\"2147483648\"."},
               {"7777777777777777777777777", "60", "Image Width" + rule + "\"77777777777777777777...\"."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " x " + c.height);
    Click(form->NewBaseBtn);
    SetWindowTextA(form->NewWidthSpin->Handle(), c.width);
    SetWindowTextA(form->NewHeightSpin->Handle(), c.height);
    EXPECT_EQ(ClickAndReadErrorBox(form->NewOKBtn), c.refusal);
    EXPECT_TRUE(form->NewImgPanel->Visible());
    ExpectButtons(false, true, false, false, false);
    EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
    ExpectResult(*base);
    Click(form->NewCancelBtn);
    ExpectButtons(true, true, true, true, true);
  }
  // 100,000 digits pasted as a user pastes them: the field keeps the eleven a whole number can
  // take, which are still more than a side can be.
  Click(form->NewBaseBtn);
  const std::string digits(100000, '7');
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, digits.size() + 1);
  std::memcpy(GlobalLock(text), digits.c_str(), digits.size() + 1);
  GlobalUnlock(text);
  SetClipboardData(CF_TEXT, text);
  CloseClipboard();
  SendMessageA(form->NewWidthSpin->Handle(), EM_SETSEL, 0, -1);
  SendMessageA(form->NewWidthSpin->Handle(), WM_PASTE, 0, 0);
  EXPECT_EQ(form->NewWidthSpin->Text(), std::string(11, '7'));
  EXPECT_EQ(ClickAndReadErrorBox(form->NewOKBtn), "Image Width" + rule + "\"77777777777\".");
  EXPECT_EQ(ColourDifference(*form->BaseImg->Bitmap(), *base), "");
  Click(form->NewCancelBtn);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A dialog's folder longer than the settings file takes back (another program's value, or a
// damaged file) is not taken: the close then writes every setting, the later folders included,
// and reports nothing.
TEST_F(MainFormTest, AFolderTooLongForTheSettingsFileLeavesTheCloseWhole) {
  DestroyForm();
  const std::string text = "[User]\r\nOpenDialogBase_InitialDir=C:\\" + std::string(100000, 'a') +
                           "\r\nOpenDialogOverlay_InitialDir=C:\\pictures\\overlays\r\n[Notes]\r\nKept=yes\r\n";
  WriteSettingsFile(text);

  CreateForm();
  EXPECT_TRUE(form->OpenDialogBase->InitialDir().empty()) << form->OpenDialogBase->InitialDir().size();
  EXPECT_EQ(form->OpenDialogOverlay->InitialDir(), "C:\\pictures\\overlays");
  form->OpenDialogMask->SetInitialDir("C:\\pictures\\masks");
  DestroyForm();
  EXPECT_TRUE(errors.empty()) << errors.front();
  auto stored = [&](const char* section, const char* key) {
    char value[256] = {};
    GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, SettingsFile().c_str());
    return std::string(value);
  };
  EXPECT_EQ(stored("User", "OpenDialogBase_InitialDir"), "");
  EXPECT_EQ(stored("User", "OpenDialogOverlay_InitialDir"), "C:\\pictures\\overlays");
  EXPECT_EQ(stored("User", "OpenDialogMask_InitialDir"), "C:\\pictures\\masks");
  EXPECT_EQ(stored("Notes", "Kept"), "yes");
  CreateForm();
}

TEST_F(MainFormTest, TheSettingsFileKeepsTheDialogFoldersAndThePlacement) {
  const std::string besideProgram = vcl::ExtractFilePath(vcl::ParamStr(0)) + "Mergeon.ini";
  vcl::DeleteFile(besideProgram);
  form->OpenDialogBase->SetInitialDir("C:\\pictures\\bases");
  form->OpenDialogOverlay->SetInitialDir("C:\\pictures\\overlays");
  form->OpenDialogMask->SetInitialDir("C:\\pictures\\masks");
  form->SetBounds(120, 90, 900, 620);
  vcl::Application->ProcessMessages();
  DestroyForm();
  ASSERT_TRUE(vcl::FileExists(SettingsFile()));
  // Not beside the program, whose folder may not be writable.
  EXPECT_FALSE(vcl::FileExists(besideProgram));

  CreateForm();
  EXPECT_EQ(form->OpenDialogBase->InitialDir(), "C:\\pictures\\bases");
  EXPECT_EQ(form->OpenDialogOverlay->InitialDir(), "C:\\pictures\\overlays");
  EXPECT_EQ(form->OpenDialogMask->InitialDir(), "C:\\pictures\\masks");
  EXPECT_EQ(form->Left(), 120);
  EXPECT_EQ(form->Top(), 90);
  EXPECT_EQ(form->Width(), 900);
  EXPECT_EQ(form->Height(), 620);
}
