// The slot palettes' buttons as a user of the keys meets them: the look they had as flat buttons
// that took no focus, the focus shown only while they have it, and Space and Enter pressing them
// with the keys left where the user is working.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "skin/controls/speed_button.h"
#include "skin/engine/graphics/disabled_look.h"
#include "skin/engine/skin_types.h"
#include "skin/engine/window_messages.h"
#include "tests/app/main_form_fixture.h"
#include "vcl/controls/application.h"

using namespace app_test;

namespace {

// The button's look as its skin composes it for the screen, without the screen: the pixels of
// its cache, with the parent's background in the corners its border leaves out as the button's
// drawing puts it there.
std::string ComposedLook(app::TPaletteButton* button) {
  button->Perform(skin::SM_ALPHACMD, MAKEWPARAM(0, skin::cmdPaintToCache), 0);
  skin::PaintTransparentCorners(button->SkinData(), button->CurrentState());
  vcl::TBitmap* cache = button->SkinData()->CacheBitmap.get();
  std::string pixels;
  for (int y = 0; cache && y < cache->Height(); ++y)
    pixels.append(static_cast<const char*>(cache->ScanLine(y)), size_t(cache->Width()) * 3);
  return pixels;
}

std::string ComposedLook(skin::TsSpeedButton* button) {
  button->SkinData()->CacheStale = true;
  button->UpdateView();
  vcl::TBitmap* cache = button->SkinData()->CacheBitmap.get();
  std::string pixels;
  for (int y = 0; cache && y < cache->Height(); ++y)
    pixels.append(static_cast<const char*>(cache->ScanLine(y)), size_t(cache->Width()) * 3);
  return pixels;
}

}  // namespace

// Each button beside the flat speed button it took the place of, with the same glyph or caption
// at the same place in the same palette: alike while it has no focus, framed while it has it.
TEST_F(MainFormTest, PaletteButtonsLookAsTheFlatButtonsUnlessFocused) {
  OpenPalettes();
  vcl::Application->ProcessMessages();
  for (app::TPaletteButton* button :
       {form->BaseCloseBtn, form->BaseRotBtn, form->BaseFHBtn, form->BaseFVBtn, form->BaseGryBtn, form->BaseInvBtn,
        form->OverlayCloseBtn, form->OverlayRotBtn, form->OverlayInvBtn, form->MaskCloseBtn, form->MaskFVBtn,
        form->MaskGryBtn}) {
    SCOPED_TRACE(button->Name());
    auto* flat = vcl::New<skin::TsSpeedButton>(form);
    flat->SetFlat(true);
    flat->SetCaption(button->Caption());
    flat->Glyph()->Assign(button->Glyph());
    flat->SkinData()->SetSkinSection("SPEEDBUTTON");
    flat->SetBounds(button->Left(), button->Top(), button->Width(), button->Height());
    flat->SetParent(button->Parent());
    vcl::Application->ProcessMessages();
    const std::string unfocused = ComposedLook(button);
    ASSERT_FALSE(unfocused.empty());
    EXPECT_TRUE(unfocused == ComposedLook(flat)) << "the button looks unlike the flat button without the focus";
    button->SetFocus();
    vcl::Application->ProcessMessages();
    ASSERT_TRUE(button->Focused());
    EXPECT_FALSE(ComposedLook(button) == unfocused) << "the focus does not show";
    form->ImageView1->SetFocus();
    vcl::Application->ProcessMessages();
    EXPECT_TRUE(ComposedLook(button) == unfocused) << "the focus shows after it left";
    delete flat;
  }
}

// Space and Enter press a palette's button: an edit turns the slot's picture and leaves the keys
// on the button for the next edit; the close hides the palette and hands the keys to the button
// that opens it again.
TEST_F(MainFormTest, PaletteButtonsTakeSpaceAndEnterAndKeepTheKeysInSight) {
  const TPicture32 picture = MakePicture(40, 30, [](int x, int y) { return 0xFF000000u | uint32_t(x) << 17 | uint32_t(y) << 3; });
  LoadWithoutDialog(&app::TForm1::LoadBase, PictureFile("base.bmp", *picture));
  LoadWithoutDialog(&app::TForm1::LoadOverlay, PictureFile("overlay.bmp", *picture));
  LoadWithoutDialog(&app::TForm1::LoadMask, PictureFile("mask.bmp", *picture));
  struct Slot {
    const char* name;
    vcl::TWinControl* palette;
    app::TPaletteButton* rotate;
    app::TPaletteButton* close;
    vcl::TWinControl* edit;
    bitmap::TImage32* image;
  };
  const Slot slots[] = {
      {"base", form->BaseEditPanel, form->BaseRotBtn, form->BaseCloseBtn, form->BaseEditBtn, form->BaseImg},
      {"overlay", form->OverlayEditPanel, form->OverlayRotBtn, form->OverlayCloseBtn, form->OverlayEditBtn, form->OverlayImg},
      {"mask", form->MaskEditPanel, form->MaskRotBtn, form->MaskCloseBtn, form->MaskEditBtn, form->MaskImg},
  };
  for (const Slot& slot : slots) {
    for (const WPARAM key : {WPARAM(VK_SPACE), WPARAM(VK_RETURN)}) {
      SCOPED_TRACE(std::string(slot.name) + (key == VK_SPACE ? ", Space" : ", Enter"));
      Click(slot.edit);
      ASSERT_TRUE(slot.palette->Visible());
      slot.rotate->SetFocus();
      vcl::Application->ProcessMessages();
      const int32_t width = slot.image->Bitmap()->Width(), height = slot.image->Bitmap()->Height();
      Key(slot.rotate->Handle(), key);
      EXPECT_EQ(slot.image->Bitmap()->Width(), height);
      EXPECT_EQ(slot.image->Bitmap()->Height(), width);
      EXPECT_EQ(GetFocus(), slot.rotate->Handle()) << "the edit did not leave the keys on its button";
      slot.close->SetFocus();
      vcl::Application->ProcessMessages();
      Key(slot.close->Handle(), key);
      EXPECT_FALSE(slot.palette->Visible());
      EXPECT_TRUE(slot.edit->Enabled());
      EXPECT_EQ(GetFocus(), slot.edit->Handle()) << "the keys did not go to the button that opens the palette";
    }
  }
  EXPECT_TRUE(errors.empty());
}
