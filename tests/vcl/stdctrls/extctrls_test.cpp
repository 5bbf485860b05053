// Panels, shapes, images, radio groups, splitters, speed buttons and bitmap buttons on a real
// form, driven with the mouse messages their parent window receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/vcl/stdctrls/stdctrls_test_util.h"
#include "vcl/graphics/bitmap.h"
#include "vcl/stdctrls/buttons.h"
#include "vcl/stdctrls/extctrls.h"
#include "vcl/classes/typeinfo.h"

using namespace vcl;

namespace {

// A mouse press and release at a point of a window's client area.
void ClickAt(HWND wnd, int x, int y) {
  // The move comes before the press so that the form sees the pointer over the point first, as it
  // does with a real click; the release carries no button flag.
  SendMessageA(wnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// The form painted into a bitmap, for reading pixels back.
std::unique_ptr<TBitmap> Snapshot(TWinControl* control) {
  // A 24-bit bitmap lets the pixels read back as plain RGB colours, which compare directly with
  // clRed, clLime and clWhite.
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(control->ClientWidth(), control->ClientHeight());
  // PaintTo draws the control with its children at the bitmap's origin, so bitmap pixels match
  // client coordinates one to one.
  control->PaintTo(bitmap->Canvas()->Handle(), 0, 0);
  return bitmap;
}

}  // namespace

// An empty fixture; NewForm and Place come from StdCtrlsTest.
class ExtCtrls : public StdCtrlsTest {};

TEST_F(ExtCtrls, SpeedButtonGroupKeepsOneDown) {
  TForm* form = NewForm();
  std::vector<TSpeedButton*> buttons;
  std::vector<int> clicks(3, 0);
  for (int i = 0; i < 3; ++i) {
    // The buttons cover x 10 to 35, 40 to 65 and 70 to 95, so clicks at x 20 and 80 hit the first
    // and third, and the gap at 36 to 39 keeps them apart.
    buttons.push_back(Place<TSpeedButton>(form, 10 + 30 * i, 10, 25, 25));
    buttons[i]->SetGroupIndex(1);
    // i is captured by value so that each handler counts its own button.
    buttons[i]->OnClick = [&clicks, i](TObject*) { ++clicks[static_cast<std::size_t>(i)]; };
  }
  auto* loner = Place<TSpeedButton>(form, 200, 10, 25, 25);
  form->Show();
  HWND wnd = form->Handle();

  ClickAt(wnd, 20, 20);
  EXPECT_TRUE(buttons[0]->Down());
  ClickAt(wnd, 80, 20);
  EXPECT_FALSE(buttons[0]->Down());
  EXPECT_TRUE(buttons[2]->Down());
  EXPECT_EQ(buttons[2]->State(), bsExclusive);
  // Without AllowAllUp the pressed button stays down.
  ClickAt(wnd, 80, 20);
  EXPECT_TRUE(buttons[2]->Down());
  EXPECT_EQ(clicks, (std::vector<int>{1, 0, 2}));

  buttons[2]->SetAllowAllUp(true);
  // AllowAllUp was set only on the third button, so reading it on the first shows that one setter
  // updates the whole group.
  EXPECT_TRUE(buttons[0]->AllowAllUp());  // the group shares the setting
  ClickAt(wnd, 80, 20);
  EXPECT_FALSE(buttons[2]->Down());

  // A button without a group only clicks.
  ClickAt(wnd, 210, 20);
  EXPECT_FALSE(loner->Down());
  EXPECT_EQ(loner->State(), bsUp);
  // The third button is already up here, so setting the second one down conflicts with no other
  // member.
  buttons[1]->SetDown(true);
  EXPECT_TRUE(buttons[1]->Down());
  form->Hide();
}

TEST_F(ExtCtrls, SpeedButtonReleasedOutsideDoesNotClick) {
  TForm* form = NewForm();
  auto* button = Place<TSpeedButton>(form, 10, 10, 25, 25);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  HWND wnd = form->Handle();
  // There is no move first: the press alone puts the button down.
  SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  EXPECT_EQ(button->State(), bsDown);
  // The pointer leaves the button with the left button held, and it pops up without a release.
  SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(100, 100));
  EXPECT_EQ(button->State(), bsUp);
  SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
  EXPECT_EQ(clicks, 0);
  form->Hide();
}

TEST_F(ExtCtrls, GlyphLayoutFollowsMarginAndSpacing) {
  TButtonGlyph glyph;
  TBitmap picture;
  // A width that is a whole multiple of the height is read as several square images side by side,
  // here 32 / 16 = 2.
  picture.SetSize(32, 16);  // two images of 16 x 16
  glyph.SetGlyph(&picture);
  EXPECT_EQ(glyph.NumGlyphs(), 2);
  TBitmap surface;
  // The surface exists only to supply a canvas for measuring text; its size plays no part.
  surface.SetSize(10, 10);
  TCanvas* canvas = surface.Canvas();
  TSize text = canvas->TextExtent("Go");
  struct Case {
    TButtonLayout layout;
    int margin, spacing;
    int glyphX, glyphY;
  } cases[] = {
      {blGlyphLeft, 4, 2, 4, (40 - 16 + 1) / 2},
      {blGlyphRight, 4, 2, 100 - 4 - 16, (40 - 16 + 1) / 2},
      {blGlyphTop, 3, 2, (100 - 16 + 1) / 2, 3},
      {blGlyphLeft, -1, 4, (100 - (16 + 4 + text.cx) + 1) / 2, (40 - 16 + 1) / 2},
  };
  for (const Case& c : cases) {
    TPoint glyphPos;
    TRect textBounds;
    glyph.CalcLayout(canvas, TRect{0, 0, 100, 40}, TPoint{0, 0}, "Go", c.layout, c.margin, c.spacing, glyphPos,
                     textBounds);
    EXPECT_EQ(glyphPos.x, c.glyphX) << c.layout;
    EXPECT_EQ(glyphPos.y, c.glyphY) << c.layout;
    // For left layouts the text starts right after the glyph's 16 pixels plus the spacing.
    if (c.layout == blGlyphLeft) { EXPECT_EQ(textBounds.left, glyphPos.x + 16 + c.spacing); }
  }
}

TEST_F(ExtCtrls, BitBtnKindsAreOwnerDrawnStandardButtons) {
  TForm* form = NewForm();
  auto* ok = Place<TBitBtn>(form, 10, 10, 75, 25);
  // Setting a kind sets the caption, the modal result and the Default or Cancel flag together.
  ok->SetKind(bkOK);
  auto* cancel = Place<TBitBtn>(form, 100, 10, 75, 25);
  cancel->SetKind(bkCancel);
  EXPECT_EQ(ok->Caption(), "OK");
  EXPECT_EQ(ok->ModalResult(), mrOk);
  EXPECT_TRUE(ok->Default());
  EXPECT_EQ(cancel->Caption(), "Cancel");
  EXPECT_TRUE(cancel->Cancel());
  // The low four style bits hold the button type; owner-drawn means the control paints its own
  // face and glyph.
  EXPECT_EQ(GetWindowLongA(ok->Handle(), GWL_STYLE) & 0x0F, BS_OWNERDRAW);
  form->Show();
  int clicks = 0;
  ok->OnClick = [&](TObject*) { ++clicks; };
  SendMessageA(ok->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);
  // Clicking the button passes its modal result on to the form.
  EXPECT_EQ(form->ModalResult(), mrOk);
  // Focus moves keep the owner-drawn style.
  cancel->SetFocus();
  EXPECT_EQ(GetWindowLongA(ok->Handle(), GWL_STYLE) & 0x0F, BS_OWNERDRAW);
  // The modal result is cleared before the form is hidden.
  form->SetModalResult(mrNone);
  form->Hide();
}

TEST_F(ExtCtrls, PanelClientAreaLiesInsideItsBevels) {
  TForm* form = NewForm();
  form->Show();
  auto* panel = Place<TPanel>(form, 0, 0, 200, 100);
  auto* child = Place<TPanel>(panel, 0, 0, 10, 10);
  child->SetAlign(alClient);
  // A default panel has a raised outer bevel 1 pixel wide, so a client-aligned child starts at 1
  // and is 200 - 2 = 198 wide.
  EXPECT_EQ(child->Left(), 1);
  EXPECT_EQ(child->Width(), 198);
  panel->SetBevelInner(bvLowered);
  panel->SetBevelWidth(2);
  // Outer and inner bevels now take 2 pixels each: 2 + 2 = 4 per side, and the height is 100 - 8 =
  // 92.
  EXPECT_EQ(child->Left(), 4);
  EXPECT_EQ(child->Height(), 92);
  panel->SetBorderStyle(bsSingle);
  // A single border is a client edge drawn outside the client area, so the client width falls
  // below the window width.
  EXPECT_TRUE(GetWindowLongA(panel->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_LT(panel->ClientWidth(), panel->Width());
  form->Hide();
}

// The border of BorderWidth counts once: inside the client area, between the bevels, so that a
// layout made for the panel's size (a child at 170 in a 208-wide panel with a border of 4)
// keeps every child inside the border.
TEST_F(ExtCtrls, PanelBorderWidthLiesInsideItsClientArea) {
  TForm* form = NewForm();
  form->SetColor(clWhite);
  form->Show();
  auto* panel = Place<TPanel>(form, 20, 20, 100, 60);
  panel->SetColor(clLime);
  panel->SetBorderWidth(4);
  auto* filling = Place<TPanel>(panel, 0, 0, 10, 10);
  filling->SetAlign(alClient);
  auto* placed = Place<TPanel>(panel, 7, 9, 10, 10);
  // The border width takes nothing from the window: the client area is as large as the panel.
  EXPECT_EQ(panel->ClientWidth(), panel->Width());
  EXPECT_EQ(panel->ClientHeight(), panel->Height());
  // The 1-pixel bevel plus the 4-pixel border gives an offset of 5 per side: 100 - 10 = 90 wide
  // and 60 - 10 = 50 high.
  EXPECT_EQ(filling->Left(), 5);
  EXPECT_EQ(filling->Top(), 5);
  EXPECT_EQ(filling->Width(), 90);
  EXPECT_EQ(filling->Height(), 50);
  POINT corner{0, 0};
  // Mapping the child's origin into panel coordinates shows that the client origin is not shifted
  // by the border, so the child stays where it was placed.
  MapWindowPoints(placed->Handle(), panel->Handle(), &corner, 1);
  EXPECT_EQ(corner.x, 7);
  EXPECT_EQ(corner.y, 9);
  // Printed with its frame into a picture where it stands at its place, the panel paints
  // nothing round itself.
  filling->SetVisible(false);
  placed->SetVisible(false);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(form->ClientWidth(), form->ClientHeight());
  bitmap->Canvas()->Brush()->SetColor(clWhite);
  bitmap->Canvas()->FillRect(TRect{0, 0, bitmap->Width(), bitmap->Height()});
  HDC dc = bitmap->Canvas()->Handle();
  // The viewport origin moves the panel's print to its real place on the form, then is reset so
  // that pixel reads use form coordinates.
  SetViewportOrgEx(dc, panel->Left(), panel->Top(), nullptr);
  SendMessageA(panel->Handle(), WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  // The panel starts at x 20 and y 20, so (18, 40) and (60, 17) lie just outside it; (22, 40) is
  // in the border band, between the bevel at x 20 and the client inset at x 25, which the panel
  // fills with its own colour.
  EXPECT_EQ(bitmap->Canvas()->Pixels(18, 40), clWhite);
  EXPECT_EQ(bitmap->Canvas()->Pixels(60, 17), clWhite);
  EXPECT_EQ(bitmap->Canvas()->Pixels(22, 40), clLime);
  form->Hide();
}

TEST_F(ExtCtrls, ShapeAndPanelPaintTheirColours) {
  TForm* form = NewForm();
  form->SetColor(clWhite);
  auto* shape = Place<TShape>(form, 10, 10, 40, 40);
  shape->Brush()->SetColor(clRed);
  auto* panel = Place<TPanel>(form, 100, 10, 60, 40);
  panel->SetColor(clLime);
  panel->SetBevelOuter(bvNone);
  form->Show();
  auto bitmap = Snapshot(form);
  // The shape covers 10 to 50, the panel 100 to 160, and x 70 falls between them on the white
  // form.
  EXPECT_EQ(bitmap->Canvas()->Pixels(30, 30), clRed);
  EXPECT_EQ(bitmap->Canvas()->Pixels(130, 30), clLime);
  EXPECT_EQ(bitmap->Canvas()->Pixels(70, 30), clWhite);
  form->Hide();
}

TEST_F(ExtCtrls, ImagePlacesItsPicture) {
  TForm* form = NewForm();
  auto* image = Place<TImage>(form, 0, 0, 100, 50);
  TBitmap picture;
  picture.SetSize(40, 20);
  image->Picture()->SetGraphic(&picture);
  struct Case {
    bool stretch, proportional, center;
    TRect expected;
  } cases[] = {
      {false, false, false, TRect{0, 0, 40, 20}},
      {false, false, true, TRect{30, 15, 70, 35}},
      {true, false, false, TRect{0, 0, 100, 50}},
      {true, true, false, TRect{0, 0, 100, 50}},
      {true, true, true, TRect{0, 0, 100, 50}},
  };
  for (const Case& c : cases) {
    image->SetStretch(c.stretch);
    image->SetProportional(c.proportional);
    image->SetCenter(c.center);
    TRect r = image->DestRect();
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  image->SetBounds(0, 0, 100, 100);
  image->SetStretch(true);
  image->SetProportional(true);
  // In a 100 x 100 image, proportional stretching scales the 2:1 picture by 2.5, to 100 x 50.
  TRect proportional = image->DestRect();
  EXPECT_EQ(proportional.right - proportional.left, 100);
  EXPECT_EQ(proportional.bottom - proportional.top, 50);

  image->SetAutoSize(true);
  picture.SetSize(64, 48);
  // With AutoSize on, setting the graphic again resizes the image to the picture's 64 x 48.
  image->Picture()->SetGraphic(&picture);
  EXPECT_EQ(image->Width(), 64);
  EXPECT_EQ(image->Height(), 48);
}

TEST_F(ExtCtrls, RadioGroupItemsBecomeExclusiveButtons) {
  TForm* form = NewForm();
  auto* group = Place<TRadioGroup>(form, 10, 10, 166, 65);
  group->Items()->Add("Stretch To Fit");
  group->Items()->Add("Tile Image");
  // The item index is set before any handler is assigned, so the check below finds no click.
  group->SetItemIndex(0);
  int clicks = 0;
  group->OnClick = [&](TObject*) { ++clicks; };
  form->Show();
  // Each item becomes one child button of the group.
  ASSERT_EQ(group->ControlCount(), 2);
  EXPECT_EQ(group->Buttons(1)->ClassName(), "TGroupButton");
  EXPECT_EQ(group->Buttons(1)->Caption(), "Tile Image");
  EXPECT_TRUE(group->Buttons(0)->Checked());
  EXPECT_EQ(clicks, 0);

  SendMessageA(group->Buttons(1)->Handle(), BM_CLICK, 0, 0);
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_FALSE(group->Buttons(0)->Checked());
  EXPECT_EQ(clicks, 1);

  // Deleting the second item removes its button; the checked first item stays selected.
  group->Items()->Delete(1);
  EXPECT_EQ(group->ControlCount(), 1);
  EXPECT_EQ(group->ItemIndex(), 0);
  // An index past the buttons throws instead of returning null.
  EXPECT_THROW(group->Buttons(3), EListError);
  // Its buttons are its own, not form data.
  int streamed = 0;
  // No children are reported when the form is the root, so the generated buttons are never written
  // out with the form.
  group->GetChildren([&](TComponent*) { ++streamed; }, form);
  EXPECT_EQ(streamed, 0);
  form->Hide();
}

TEST_F(ExtCtrls, SplitterResizesItsNeighbour) {
  TForm* form = NewForm(400, 300);
  auto* left = Place<TPanel>(form, 0, 0, 100, 100);
  left->SetAlign(alLeft);
  auto* splitter = Place<TSplitter>(form, 100, 0, 3, 100);
  splitter->SetAlign(alLeft);
  // rsUpdate resizes the neighbour during the drag instead of only at the release.
  splitter->SetResizeStyle(rsUpdate);
  int moves = 0;
  splitter->OnMoved = [&](TObject*) { ++moves; };
  form->Show();
  // The splitter must sit at x 100 to 103 for the press at 101 to land on it.
  ASSERT_EQ(splitter->Left(), 100);
  HWND wnd = form->Handle();
  SendMessageA(wnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(101, 50));
  SendMessageA(wnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(151, 50));
  SendMessageA(wnd, WM_LBUTTONUP, 0, MAKELPARAM(151, 50));
  // A drag of 50 pixels, from 101 to 151, widens the left panel from 100 to 150 and moves the
  // splitter with it.
  EXPECT_EQ(left->Width(), 150);
  EXPECT_GE(moves, 1);
  EXPECT_EQ(splitter->Left(), 150);
  form->Hide();
}

TEST_F(ExtCtrls, PublishedPropertiesOfTheExtraControls) {
  TForm* form = NewForm();
  auto* panel = Place<TPanel>(form, 0, 0, 50, 50);
  // Properties are set by name, from their published type information; enumerations take their
  // identifier names and booleans take "True".
  SetPropValue(panel, "BevelOuter", "bvNone");
  SetPropValue(panel, "BorderStyle", "bsSingle");
  auto* bevel = Place<TBevel>(form, 0, 0, 50, 2);
  SetPropValue(bevel, "Shape", "bsTopLine");
  auto* button = Place<TSpeedButton>(form, 0, 0, 20, 20);
  SetPropValue(button, "Flat", "True");
  SetPropValue(button, "Layout", "blGlyphTop");
  auto* bitBtn = Place<TBitBtn>(form, 0, 0, 20, 20);
  SetPropValue(bitBtn, "Kind", "bkYes");
  EXPECT_EQ(panel->BevelOuter(), bvNone);
  EXPECT_EQ(panel->BorderStyle(), bsSingle);
  EXPECT_EQ(bevel->Shape(), bsTopLine);
  EXPECT_TRUE(button->Flat());
  EXPECT_EQ(button->Layout(), blGlyphTop);
  // The kind's caption carries an accelerator marker.
  EXPECT_EQ(bitBtn->Caption(), "&Yes");
  EXPECT_EQ(bitBtn->ModalResult(), mrYes);
}
