/*
 * Implements a skinned colour-picking dialog and the palette grid control it uses. TsColourCells
 * draws a grid of cells whose colours come from "RRGGBB" lines in a string list, and reports a
 * clicked cell through OnChange. TsColorDialogForm lays out its controls in 96 dpi pixels, then
 * scales them. It keeps one selected colour in step across the palettes, a hue/saturation field, a
 * value gradient, and the HSV, RGB, decimal and hex fields. Every input path ends in
 * SetSelectedColour, whose updating_ guard stops the field writes it makes from re-entering
 * through FieldEdited. ExecuteColourDialogForm copies a TsColorDialog's palettes, options and
 * colour into the form, shows it modally, and copies the results back while the dialog still
 * lives.
 */
#include "skin/controls/colour_dialog_form.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "skin/controls/skinned_dialogs.h"
#include "skin/engine/bitmap_ops.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/forms/skin_provider.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

namespace {

// Form width limits at 96 dpi: the narrow width shows only the palette column (which ends near x
// 224), the maximum adds the field, gradient and numeric fields.
constexpr int32_t kMaxFormWidth = 541;
constexpr int32_t kNarrowFormWidth = 235;
// Radius of the circle drawn on the hue/saturation field at the selected colour.
constexpr int32_t kMarkerRadius = 5;

// Forty-eight "RRGGBB" lines, eight per row, loaded into MainPal in this order and read by
// PaletteColour.
const char* const kMainPalette[] = {
    "8080FF", "80FFFF", "80FF80", "80FF00", "FFFF80", "FF8000", "C080FF", "FF80FF",  //
    "0000FF", "00FFFF", "00FF80", "40FF00", "FFFF00", "C08000", "C08080", "FF00FF",  //
    "404080", "4080FF", "00FF00", "808000", "804000", "FF8080", "400080", "8000FF",  //
    "000080", "0080FF", "008000", "408000", "FF0000", "A00000", "800080", "FF0080",  //
    "000040", "004080", "004000", "004040", "800000", "400000", "400040", "800040",  //
    "000000", "008080", "408080", "808080", "808040", "C0C0C0", "400040", "FFFFFF"};

// The layout is given in pixels at 96 dpi, as form data written there (vcl::AtScreenDpi).
using vcl::AtScreenDpi;

// A palette line ("RRGGBB", first word) as a colour.
vcl::TColor PaletteColour(const std::string& line) {
  std::string word = vcl::Trim(line);
  if (const size_t blank = word.find(' '); blank != std::string::npos) word.resize(blank);
  // Only the first word is parsed, and the result is cut to 24 bits.
  const uint32_t rgb = static_cast<uint32_t>(HexToInt64(word)) & 0xFFFFFF;
  // Swaps the outer bytes so red, written first in the text, lands in TColor's low byte: "FF8000"
  // gives 0xFF8000, then 0x0080FF.
  return vcl::TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

// The inverse of PaletteColour: the low byte is printed first, so 0x0080FF becomes "FF8000".
std::string HexOfColour(vcl::TColor colour) {
  const uint32_t c = static_cast<uint32_t>(vcl::ColorToRGB(colour));
  return vcl::Format("%.2X%.2X%.2X", int32_t(c & 0xFF), int32_t((c >> 8) & 0xFF), int32_t((c >> 16) & 0xFF));
}

// Rounds before clamping to 0..255, so the cast never wraps: -0.4 gives 0 and 255.6 gives 255.
uint8_t ToChannel(double value) { return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0)); }

}  // namespace

// ---- TsColourCells ---------------------------------------------------------------------------

TsColourCells::TsColourCells(vcl::TComponent* owner)
    : vcl::TGraphicControl(owner), colors_(std::make_unique<vcl::TStringList>()) {
  // A shortened list may leave the selection past the last line's cell; it is dropped directly, so
  // no OnChange fires for it.
  colors_->OnChange = [this](vcl::TObject*) {
    if (itemIndex_ >= CellCount()) itemIndex_ = -1;
    Invalidate();
  };
}

TsColourCells::~TsColourCells() = default;

void TsColourCells::SetColCount(int32_t value) {
  // Held to at least 1 so CellRect's divisions never divide by zero.
  colCount_ = std::max(value, 1);
  Invalidate();
}

void TsColourCells::SetRowCount(int32_t value) {
  rowCount_ = std::max(value, 1);
  Invalidate();
}

void TsColourCells::SetItemIndex(int32_t value) {
  // The index is checked against the cells, not the lines: there may be more lines than cells.
  if (value < -1 || value >= CellCount()) value = -1;
  if (value == itemIndex_) return;
  itemIndex_ = value;
  Invalidate();
  // OnChange fires only when the index really changes, including a change to -1.
  vcl::FireEvent(OnChange, this);
}

std::string TsColourCells::CellText(int32_t index) const {
  // Cells with no line behind them read as white.
  return index >= 0 && index < colors_->Count() ? vcl::Trim(colors_->Strings(index)) : "FFFFFF";
}

vcl::TColor TsColourCells::SelectedColor() const {
  return itemIndex_ < 0 ? vcl::clWhite : PaletteColour(CellText(itemIndex_));
}

vcl::TRect TsColourCells::CellRect(int32_t index) const {
  // Each slot is an equal share of the area inside a 1-pixel border. For example, width 223 over 8
  // columns gives w = 221 / 8 = 27, so cell 9 starts at left 28 and its inner rect runs from x 30
  // to 53.
  const int32_t w = (Width() - 2) / colCount_, h = (Height() - 2) / rowCount_;
  const int32_t left = 1 + (index % colCount_) * w, top = 1 + (index / colCount_) * h;
  // The returned rect is inset 2 pixels on each side, which leaves room for the selection frame
  // Paint draws around it.
  return vcl::TRect{left + 2, top + 2, left + w - 2, top + h - 2};
}

int32_t TsColourCells::CellAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < CellCount(); ++i) {
    const vcl::TRect r = CellRect(i);
    // The hit test widens the inner rect back by 2, so the gaps between cells still hit. The scan
    // is linear and takes the first match.
    if (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y < r.bottom + 2) return i;
  }
  return -1;
}

void TsColourCells::Paint() {
  vcl::TCanvas* canvas = Canvas();
  for (int32_t i = 0; i < CellCount(); ++i) {
    vcl::TRect r = CellRect(i);
    canvas->Brush()->SetStyle(vcl::bsSolid);
    canvas->Brush()->SetColor(PaletteColour(CellText(i)));
    canvas->FillRect(r);
    canvas->Brush()->SetColor(i == itemIndex_ ? vcl::clHighlight : vcl::clGray);
    canvas->FrameRect(r);
    // The selected cell gets a second frame in the 2-pixel margin around it.
    if (i == itemIndex_) canvas->FrameRect(vcl::TRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2});
  }
}

void TsColourCells::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseDown, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  vcl::TGraphicControl::MouseDown(button, shift, x, y);
  // If the handler freed the control, no member may be touched after this point.
  if (!*alive) return;
  if (button == vcl::mbLeft) {
    const int32_t cell = CellAt(x, y);
    if (cell >= 0) {
      itemIndex_ = -1;  // a click on the selected cell selects it again
      SetItemIndex(cell);
    }
  }
}

// ---- TsColorDialogForm: layout ---------------------------------------------------------------

TsColorDialogForm::TsColorDialogForm(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetCaption("Color");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(vcl::TBorderIcons{vcl::biSystemMenu, vcl::biMinimize});
  SetPosition(vcl::poScreenCenter);
  // The width is bounded between the narrow and full layouts, and the user can't resize the form
  // between them.
  Constraints()->SetMinWidth(AtScreenDpi(kNarrowFormWidth));
  Constraints()->SetMaxWidth(AtScreenDpi(kMaxFormWidth));
  Provider = vcl::New<TsSkinProvider>(this);
  Provider->SkinData()->SetSkinSection("DIALOG");
  // The controls are built at 96 dpi first, because ScaleLayoutToScreen rescales their bounds as
  // they are.
  BuildLayout();
  ScaleLayoutToScreen();
  // The client size is given at 96 dpi and converted separately, after the scaling.
  SetClientWidth(AtScreenDpi(532));
  SetClientHeight(AtScreenDpi(385));
  nextCustom_ = 0;
  // Runs after scaling, because the bitmap takes the panel's scaled size.
  BuildHueSaturationImage();
}

TsColorDialogForm::~TsColorDialogForm() = default;

// An integer field: zero decimal places and the "0" format. Its caption lives on the bound label
// the edit owns.
TsCurrencyEdit* TsColorDialogForm::AddField(int left, int top, int width, const std::string& caption) {
  auto* edit = new TsCurrencyEdit(this);
  edit->SetParent(this);
  edit->SetBounds(left, top, width, 19);
  edit->SetAlignment(vcl::taLeftJustify);
  edit->SetDecimalPlaces(0);
  edit->SetDisplayFormat("0");
  edit->BoundLabel()->SetActive(true);
  edit->BoundLabel()->SetCaption(caption);
  return edit;
}

TsLabel* TsColorDialogForm::AddLabel(int left, int top, const std::string& caption) {
  auto* l = vcl::New<TsLabel>(this);
  l->SetParent(this);
  l->SetBounds(left, top, 120, 13);
  l->SetCaption(caption);
  return l;
}

TsBitBtn* TsColorDialogForm::AddButton(int left, int top, int width, const std::string& caption) {
  auto* b = vcl::New<TsBitBtn>(this);
  b->SetParent(this);
  b->SetBounds(left, top, width, 25);
  b->SetCaption(caption);
  return b;
}

// The controls' places and sizes, not their fonts: the form's font is the screen's already,
// and the controls take it. An edit's caption label (the edit owns it) is left to its edit,
// which places it beside itself.
void TsColorDialogForm::ScaleLayoutToScreen() {
  // With no Screen the form counts as 96 dpi and keeps its bounds.
  const int ppi = vcl::Screen ? vcl::Screen->PixelsPerInch() : 96;
  if (ppi == 96) return;
  std::vector<vcl::TControl*> laidOut;
  for (int i = 0; i < ControlCount(); ++i)
    if (!dynamic_cast<vcl::TCustomEdit*>(Controls(i)->Owner())) laidOut.push_back(Controls(i));
  for (vcl::TControl* control : laidOut) {
    const vcl::TRect r = control->BoundsRect();
    // Edges are scaled, not sizes, so neighbouring controls stay flush. At 144 ppi the field's
    // 234..494 becomes 351..741, giving a width of 390.
    const int left = MulDiv(r.left, ppi, 96), top = MulDiv(r.top, ppi, 96);
    control->SetBounds(left, top, MulDiv(r.right, ppi, 96) - left, MulDiv(r.bottom, ppi, 96) - top);
  }
}

// The tab order follows the order in which the controls are made.
void TsColorDialogForm::BuildLayout() {
  BuildPalettes();
  BuildColourCodeFields();
  BuildHueSaturationField();
  BuildValueGradient();
  BuildNumericFields();
  BuildButtons();
}

void TsColorDialogForm::BuildPalettes() {
  sLabel1 = AddLabel(8, 8, "Main palette :");
  MainPal = new TsColourCells(this);
  MainPal->SetParent(this);
  MainPal->SetBounds(1, 21, 223, 167);
  for (const char* colour : kMainPalette) MainPal->Colors()->Add(colour);
  sLabel2 = AddLabel(8, 192, "Additional colors :");
  AddPal = new TsColourCells(this);
  AddPal->SetParent(this);
  AddPal->SetBounds(1, 205, 223, 59);
  AddPal->SetRowCount(2);
  // Sixteen white slots start the custom palette; PaletteClicked treats white there as empty.
  for (int i = 0; i < 16; ++i) AddPal->Colors()->Add("FFFFFF");
  // A new selection in either palette becomes the selected colour.
  MainPal->OnChange = [this](vcl::TObject*) { PaletteClicked(MainPal); };
  AddPal->OnChange = [this](vcl::TObject*) { PaletteClicked(AddPal); };
  // A double click presses OK, whose modal result closes the form.
  MainPal->OnDblClick = [this](vcl::TObject*) { sBitBtn1->Click(); };
  AddPal->OnDblClick = [this](vcl::TObject*) { sBitBtn1->Click(); };
  sBitBtn4 = AddButton(8, 268, 209, "Define colors");
  // Disabled until ExecuteColourDialogForm enables it for a narrow form.
  sBitBtn4->SetEnabled(false);
  sBitBtn4->OnClick = [this](vcl::TObject*) { DefineColours(); };
}

// The screen colour picker and the hexadecimal and decimal codes.
void TsColorDialogForm::BuildColourCodeFields() {
  sSpeedButton1 = vcl::New<TsSpeedButton>(this);
  sSpeedButton1->SetParent(this);
  sSpeedButton1->SetBounds(20, 308, 37, 33);
  sSpeedButton1->SetFlat(true);
  sSpeedButton1->SetCaption("Pick");
  sSpeedButton1->OnClick = [this](vcl::TObject*) { PickFromScreen(); };

  sEditHex = new TsMaskEdit(this);
  sEditHex->SetParent(this);
  sEditHex->SetBounds(142, 302, 70, 21);
  sEditHex->SetCharCase(vcl::ecUpperCase);
  sEditHex->SetMaxLength(6);
  // Six characters, kept literally in the text, with a blank as the empty-place mark.
  sEditHex->SetEditMask("AAAAAA;1; ");
  sEditHex->BoundLabel()->SetActive(true);
  sEditHex->BoundLabel()->SetCaption("Hex - ");
  sEditHex->OnKeyPress = [](vcl::TObject*, char& key) {
    // Lets through only Enter, Escape and hex digits; any other key is zeroed and dropped.
    if (key != '\r' && key != '\x1b' && !std::isxdigit(static_cast<unsigned char>(key))) key = 0;
  };
  sEditHex->OnChange = [this](vcl::TObject*) { FieldEdited(srcHex); };
  sEditDecimal = AddField(142, 323, 70, "Decimal - ");
  // The highest 24-bit colour code.
  sEditDecimal->SetMaxValue(0xFFFFFF);
  sEditDecimal->OnChange = [this](vcl::TObject*) { FieldEdited(srcDecimal); };
}

void TsColorDialogForm::BuildHueSaturationField() {
  ColorPanel = new vcl::TPaintBox(this);
  ColorPanel->SetParent(this);
  ColorPanel->SetBounds(234, 8, 260, 260);
  ColorPanel->OnPaint = [this](vcl::TObject*) { PaintField(); };
  ColorPanel->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState, int x, int y) {
    if (button != vcl::mbLeft) return;
    fieldDrag_ = true;
    // The cursor is confined to the panel on screen until the mouse button is released.
    POINT corner{0, 0};
    corner = POINT{ColorPanel->ClientOrigin().x, ColorPanel->ClientOrigin().y};
    RECT clip{corner.x, corner.y, corner.x + ColorPanel->Width(), corner.y + ColorPanel->Height()};
    ClipCursor(&clip);
    // x maps to hue across the width and y to saturation, from 1 at the top to 0 at the bottom.
    // With width and height 260, the point (130, 65) gives 180 degrees and 0.75.
    ApplyHueSaturation(int32_t(std::nearbyint(x * 360.0 / ColorPanel->Width())), 1.0 - double(y) / ColorPanel->Height());
  };
  ColorPanel->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) {
    if (!fieldDrag_) return;
    // While dragging, the point is held inside the panel so hue stays within 0..360 and saturation
    // within 0..1.
    x = std::clamp(x, 0, ColorPanel->Width());
    y = std::clamp(y, 0, ColorPanel->Height());
    ApplyHueSaturation(int32_t(std::nearbyint(x * 360.0 / ColorPanel->Width())), 1.0 - double(y) / ColorPanel->Height());
  };
  ColorPanel->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
    // Releases the cursor clip and redraws the field, which draws its marker again now that the
    // drag is over.
    ClipCursor(nullptr);
    fieldDrag_ = false;
    ColorPanel->Invalidate();
  };
}

void TsColorDialogForm::BuildValueGradient() {
  GradPanel = new vcl::TPaintBox(this);
  GradPanel->SetParent(this);
  GradPanel->SetBounds(502, 8, 20, 260);
  GradPanel->OnPaint = [this](vcl::TObject*) { PaintGradient(); };
  GradMarker = new vcl::TPaintBox(this);
  GradMarker->SetParent(this);
  GradMarker->SetBounds(522, 3, 10, 270);
  GradMarker->OnPaint = [this](vcl::TObject*) { PaintGradientMarker(); };
  auto gradientDown = [this](vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState, int, int y) {
    if (button != vcl::mbLeft) return;
    gradientDrag_ = true;
    const vcl::TPoint origin = GradPanel->ClientOrigin();
    // Confines the cursor to an 8-pixel column just right of the gradient, over the marker column,
    // so a drag moves only up and down.
    RECT clip{origin.x + GradPanel->Width(), origin.y, origin.x + GradPanel->Width() + 8,
              origin.y + GradPanel->Height()};
    ClipCursor(&clip);
    SelectGradientRow(y);
  };
  auto gradientMove = [this](vcl::TObject*, vcl::TShiftState, int, int y) {
    // Rows are held inside the gradient even when the pointer leaves it.
    if (gradientDrag_) SelectGradientRow(std::clamp(y, 0, GradPanel->Height() - 1));
  };
  auto gradientUp = [this](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
    ClipCursor(nullptr);
    gradientDrag_ = false;
    GradMarker->Invalidate();
  };
  GradPanel->OnMouseDown = gradientDown;
  GradPanel->OnMouseMove = gradientMove;
  GradPanel->OnMouseUp = gradientUp;
  // The marker column beside the gradient drives it too, rows counted from the gradient's top
  // (taken when used: the layout is scaled after it is built).
  GradMarker->OnMouseDown = [=, this](vcl::TObject* s, vcl::TMouseButton b, vcl::TShiftState st, int x, int y) {
    // Turns marker coordinates into gradient rows. With tops 8 and 3, marker y 5 is row 0.
    gradientDown(s, b, st, x, y - (GradPanel->Top() - GradMarker->Top()));
  };
  GradMarker->OnMouseMove = [=, this](vcl::TObject* s, vcl::TShiftState st, int x, int y) {
    gradientMove(s, st, x, y - (GradPanel->Top() - GradMarker->Top()));
  };
  GradMarker->OnMouseUp = gradientUp;
}

// The selected colour's swatch with its H, S, B and red, green, blue fields.
void TsColorDialogForm::BuildNumericFields() {
  SelectedPanel = new vcl::TShape(this);
  SelectedPanel->SetParent(this);
  SelectedPanel->SetBounds(234, 276, 131, 69);

  sHEdit = AddField(394, 276, 33, "H :");
  sSEdit = AddField(394, 300, 33, "S :");
  sVEdit = AddField(394, 324, 33, "B :");
  // Hue is in degrees; saturation and brightness are percentages.
  sHEdit->SetMaxValue(360);
  sSEdit->SetMaxValue(100);
  sVEdit->SetMaxValue(100);
  AddLabel(430, 278, "o");
  AddLabel(430, 302, "%");
  // Red, green and blue are bytes: a larger number is held to 255, not cut to its low bits.
  sREdit = AddField(494, 276, 33, "Red :");
  sGEdit = AddField(494, 300, 33, "Green :");
  sBEdit = AddField(494, 324, 33, "Blue :");
  for (TsCurrencyEdit* e : {sREdit, sGEdit, sBEdit}) {
    e->SetMaxValue(255);
    e->OnChange = [this](vcl::TObject*) { FieldEdited(srcRgb); };
  }
  // Any of H, S or B rebuilds the colour from all three.
  for (TsCurrencyEdit* e : {sHEdit, sSEdit, sVEdit}) e->OnChange = [this](vcl::TObject*) { FieldEdited(srcHsv); };
}

void TsColorDialogForm::BuildButtons() {
  sBitBtn1 = AddButton(7, 352, 69, "OK");
  // Enter presses OK; both buttons close the modal form with their result.
  sBitBtn1->SetDefault(true);
  sBitBtn1->SetModalResult(vcl::mrOk);
  sBitBtn2 = AddButton(77, 352, 69, "Cancel");
  sBitBtn2->SetCancel(true);
  sBitBtn2->SetModalResult(vcl::mrCancel);
  sBitBtn5 = AddButton(147, 352, 69, "Help");
  // The program has no help file: the button (shown only with cdShowHelp) asks for nothing.
  sBitBtn3 = AddButton(236, 352, 291, "Add to custom colors set");
  // Stores the current hex code in the custom palette.
  sBitBtn3->OnClick = [this](vcl::TObject*) { AddCustomColour(); };
}

void TsColorDialogForm::LoadTexts() {
  // Replaces the built-in English captions with the skin's texts. The controls must already exist,
  // so it runs after construction.
  sBitBtn1->SetCaption(SkinText(stOK));
  sBitBtn2->SetCaption(SkinText(stCancel));
  sBitBtn3->SetCaption(SkinText(58960));
  sBitBtn4->SetCaption(SkinText(58959));
  sBitBtn5->SetCaption(SkinText(stHelp));
  sLabel1->SetCaption(SkinText(58958));
  sLabel2->SetCaption(SkinText(58957));
  SetCaption(SkinText(58956));
  sREdit->BoundLabel()->SetCaption(SkinText(58955));
  sGEdit->BoundLabel()->SetCaption(SkinText(58954));
  sBEdit->BoundLabel()->SetCaption(SkinText(58953));
  sEditDecimal->BoundLabel()->SetCaption(SkinText(58952));
  sEditHex->BoundLabel()->SetCaption(SkinText(58951));
}

// ---- Images ----------------------------------------------------------------------------------

void TsColorDialogForm::BuildHueSaturationImage() {
  const int32_t w = ColorPanel->Width(), h = ColorPanel->Height();
  // A 24-bit bitmap sized to the panel as it is now, which is after scaling.
  fieldImage_ = CreateBmp24(w, h);
  HDC dc = fieldImage_->Canvas()->Handle();
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Hue follows x and saturation falls from 1 at the top to 0 at the bottom, while value falls
      // from 1 to 2/3. With height 260, row 130 has saturation 0.5 and value about 0.833. The
      // arguments are in the order value, saturation, hue.
      const vcl::TColor c = HsvToRgb(1.0 - double(y) / (3.0 * h), 1.0 - double(y) / h, double(x) * 360.0 / w);
      SetPixelV(dc, x, y, COLORREF(c));
    }
}

void TsColorDialogForm::PaintField() {
  vcl::TCanvas* canvas = ColorPanel->Canvas();
  // Copies the prebuilt image instead of computing pixels on each paint.
  BitBlt(canvas->Handle(), 0, 0, ColorPanel->Width(), ColorPanel->Height(), fieldImage_->Canvas()->Handle(), 0, 0,
         SRCCOPY);
  // No circle while dragging; the mouse-up handler repaints with it.
  if (fieldDrag_) return;
  canvas->Pen()->SetColor(vcl::clBlack);
  canvas->Brush()->SetStyle(vcl::bsClear);
  canvas->Ellipse(marker_.x - kMarkerRadius, marker_.y - kMarkerRadius, marker_.x + kMarkerRadius,
                  marker_.y + kMarkerRadius);
}

// Index 0 is red (the low byte), then green, then blue.
void TsColorDialogForm::BaseColourChannels(double (&channels)[3]) const {
  const uint32_t c = static_cast<uint32_t>(vcl::ColorToRGB(base_));
  channels[0] = c & 0xFF;
  channels[1] = (c >> 8) & 0xFF;
  channels[2] = (c >> 16) & 0xFF;
}

// From white over the base colour to black: the upper half steps toward the base colour, the
// lower half from there toward black.
vcl::TColor TsColorDialogForm::GradientColourAt(int32_t row) const {
  const int32_t h = GradPanel->Height();
  // Rows outside the panel are white.
  if (row < 0 || row >= h) return vcl::clWhite;
  // half is the divisor of each step; upperRows is how many rows step toward the base colour.
  const int32_t half = std::max(h / 2, 1);
  const int32_t upperRows = (h - 1) / 2;
  double base[3];
  BaseColourChannels(base);
  double channel[3] = {255, 255, 255}, lastUpper[3] = {255, 255, 255};
  // The colour is rebuilt from row 0 on every call, so the cost grows with the row.
  for (int32_t r = 0; r <= row; ++r)
    for (int i = 0; i < 3; ++i) {
      if (r < upperRows) {
        // For example, with height 260 the half is 130, so a zero base channel drops about 1.96
        // per row and reaches about 2 after 129 rows.
        channel[i] -= (255 - base[i]) / half;
        lastUpper[i] = channel[i];
      } else {
        // Each lower row takes off the same share of the last upper value, heading toward 0.
        channel[i] -= lastUpper[i] / half;
      }
    }
  uint8_t bytes[3];
  for (int i = 0; i < 3; ++i) {
    bytes[i] = ToChannel(channel[i]);
    if (row < upperRows) {
      // Upper rows snap to within 2 of the ends, so the pure base colour and white are reached
      // exactly.
      if (bytes[i] <= 2) bytes[i] = 0;
      if (bytes[i] >= 253) bytes[i] = 255;
    }
  }
  return vcl::TColor(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16));
}

// Returns the first row whose three channels each lie within 2 of the colour's, or row 0 (the
// white top) if none does.
int32_t TsColorDialogForm::GradientRowOf(vcl::TColor colour) const {
  const uint32_t c = static_cast<uint32_t>(vcl::ColorToRGB(colour));
  for (int32_t row = 0; row < GradPanel->Height(); ++row) {
    const uint32_t g = static_cast<uint32_t>(GradientColourAt(row));
    bool close = true;
    for (int shift = 0; shift < 24; shift += 8)
      close = close && std::abs(int((c >> shift) & 0xFF) - int((g >> shift) & 0xFF)) <= 2;
    if (close) return row;
  }
  return 0;
}

void TsColorDialogForm::PaintGradient() {
  vcl::TCanvas* canvas = GradPanel->Canvas();
  // One horizontal line for each row.
  for (int32_t row = 0; row < GradPanel->Height(); ++row) {
    canvas->Pen()->SetColor(GradientColourAt(row));
    canvas->MoveTo(0, row);
    canvas->LineTo(GradPanel->Width(), row);
  }
}

void TsColorDialogForm::PaintGradientMarker() {
  vcl::TCanvas* canvas = GradMarker->Canvas();
  // Uses the skin's font colour when a skin manager is active, otherwise black.
  const bool skinned = DefaultManager && DefaultManager->Active();
  const vcl::TColor ink = skinned ? DefaultManager->GetGlobalFontColor() : vcl::clBlack;
  // The row is given in gradient coordinates; the gap between the two tops moves it into the
  // marker box.
  const int32_t y = GradPanel->Top() - GradMarker->Top() + gradientRow_;
  // A left-pointing arrow whose tip touches the gradient.
  for (int32_t d = 0; d <= 4; ++d)
    for (int32_t x = 1 + d; x <= 5; ++x) {
      canvas->SetPixels(x, y - d, ink);
      canvas->SetPixels(x, y + d, ink);
    }
}

// ---- The selected colour ---------------------------------------------------------------------

vcl::TColor TsColorDialogForm::SelectedColour() const { return SelectedPanel->Brush()->Color(); }

// The swatch's brush colour is the one store of the selected colour; everything else is brought in
// line with it here.
void TsColorDialogForm::SetSelectedColour(vcl::TColor colour) {
  // Writes to fields below fire FieldEdited; this guard and FieldEdited's make those writes end
  // here.
  if (updating_) return;
  updating_ = true;
  // Clears updating_ on every way out, exceptions included.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{updating_};
  SelectedPanel->Brush()->SetColor(colour);
  // A colour taken from the gradient keeps the hue, saturation and base already set, so the
  // gradient doesn't shift under the pointer.
  if (!fromGradient_) {
    TsHsv hsv;
    RgbToHsv(colour, hsv);
    hue_ = hsv.Hue;
    saturation_ = hsv.Saturation;
    value_ = hsv.Value;
    // The base is the hue and saturation at full value; the gradient is built around it.
    base_ = HsvToRgb(1, saturation_, hue_);
  }
  const int32_t g = GradPanel->Height();
  // The field the edit came from is not rewritten while the user types in it.
  if (source_ != srcHsv) {
    sHEdit->SetValue(std::nearbyint(hue_));
    if (fromGradient_ && gradientRow_ < g / 2) {
      // Upper half: saturation grows with the row. With height 260, saturation 1 and row 64, this
      // gives 100 * 2 * 65 / 260 = 50.
      sSEdit->SetValue(saturation_ * 100 * 2 * (gradientRow_ + 1) / g);
    } else if (fromGradient_) {
      // Lower half: brightness falls toward the bottom. With height 260 and row 195, this gives (1
      // - 65 / 130) * 100 = 50.
      sVEdit->SetValue((1 - std::abs(double(g / 2 - gradientRow_)) / (g / 2)) * 100);
    } else {
      sSEdit->SetValue(saturation_ * 100);
      sVEdit->SetValue(value_ * 100);
    }
  }
  const uint32_t c = static_cast<uint32_t>(vcl::ColorToRGB(colour));
  if (source_ != srcRgb) {
    sREdit->SetValue(c & 0xFF);
    sGEdit->SetValue((c >> 8) & 0xFF);
    sBEdit->SetValue((c >> 16) & 0xFF);
  }
  if (source_ != srcDecimal) sEditDecimal->SetValue(c);
  if (source_ != srcHex) sEditHex->SetText(HexOfColour(colour));
  // The circle sits at hue across and inverse saturation down. Hue 180 with saturation 0.75 on a
  // 260-pixel panel gives (130, 65).
  if (!fromGradient_)
    marker_ = vcl::TPoint{int32_t(ColorPanel->Width() * hue_ / 360),
                          int32_t(std::nearbyint((1 - saturation_) * ColorPanel->Height()))};
  if (!fromGradient_) gradientRow_ = GradientRowOf(colour);
  GradPanel->Invalidate();
  GradMarker->Invalidate();
  ColorPanel->Invalidate();
  CheckPaletteSelections(colour);
}

void TsColorDialogForm::CheckPaletteSelections(vcl::TColor colour) {
  // Each palette keeps its selection only while its cell still holds the selected colour. Clearing
  // it fires OnChange, which PaletteClicked ignores at index -1.
  if (MainPal->ItemIndex() >= 0 && MainPal->SelectedColor() != colour) MainPal->SetItemIndex(-1);
  if (AddPal->ItemIndex() >= 0 && AddPal->SelectedColor() != colour) {
    // A custom cell given up is the one the next added colour goes to.
    nextCustom_ = AddPal->ItemIndex();
    AddPal->SetItemIndex(-1);
  }
}

void TsColorDialogForm::FieldEdited(TSource source) {
  // Ignores changes that SetSelectedColour made itself.
  if (updating_) return;
  vcl::TColor colour = vcl::clBlack;
  switch (source) {
    case srcHsv:
      colour = HsvToRgb(sVEdit->Value() / 100, sSEdit->Value() / 100, double(sHEdit->AsInteger()));
      break;
    case srcRgb:
      // The values are capped at 255 by their fields, and red goes to the low byte.
      colour = vcl::TColor(sREdit->AsInteger() + sGEdit->AsInteger() * 256 + sBEdit->AsInteger() * 65536);
      break;
    case srcDecimal:
      // Cut to 24 bits.
      colour = vcl::TColor(sEditDecimal->AsInteger() & 0xFFFFFF);
      break;
    case srcHex:
      colour = PaletteColour(sEditHex->EditText());
      break;
    default:
      return;
  }
  // Marks the source field so SetSelectedColour leaves its text alone, then clears the mark.
  source_ = source;
  SetSelectedColour(colour);
  // An edited colour is no longer a main-palette pick.
  MainPal->SetItemIndex(-1);
  ColorPanel->Invalidate();
  source_ = srcNone;
}

void TsColorDialogForm::ApplyHueSaturation(int32_t hue, double saturation) {
  // Clamped even though the mouse handlers clamp already, because the mouse-down path passes
  // unclamped coordinates.
  hue_ = std::clamp(hue, 0, 360);
  saturation_ = std::clamp(saturation, 0.0, 1.0);
  base_ = HsvToRgb(1, saturation_, hue_);
  const int32_t g = GradPanel->Height();
  // Set directly so the three writes below don't reach FieldEdited.
  updating_ = true;
  sHEdit->SetValue(hue_);
  sSEdit->SetValue(saturation_ * 100);
  // Brightness reads 100 in the gradient's upper half, and lower down it is the share left toward
  // black.
  sVEdit->SetValue(gradientRow_ < g / 2 ? 100 : (1 - std::abs(double(g / 2 - gradientRow_)) / (g / 2)) * 100);
  updating_ = false;
  // Computed here because SetSelectedColour skips the marker for a colour taken from the gradient.
  marker_ = vcl::TPoint{int32_t(ColorPanel->Width() * hue_ / 360),
                        int32_t(std::nearbyint((1 - saturation_) * ColorPanel->Height()))};
  // The colour is the gradient's at its marked row, so the value stays where the user put it.
  fromGradient_ = true;
  source_ = srcHsv;
  SetSelectedColour(GradientColourAt(gradientRow_));
  source_ = srcNone;
  fromGradient_ = false;
  ColorPanel->Invalidate();
}

void TsColorDialogForm::SelectGradientRow(int32_t row) {
  // Clamped to a real row; fromGradient_ keeps hue, saturation and the base unchanged while the
  // colour follows the row.
  gradientRow_ = std::clamp(row, 0, GradPanel->Height() - 1);
  fromGradient_ = true;
  SetSelectedColour(GradientColourAt(gradientRow_));
  fromGradient_ = false;
  GradMarker->Invalidate();
}

// ---- Palettes and buttons --------------------------------------------------------------------

void TsColorDialogForm::PaletteClicked(TsColourCells* palette) {
  const int32_t index = palette->ItemIndex();
  if (index < 0) return;
  // An empty custom slot holds no colour to take.
  if (palette == AddPal && palette->CellText(index) == "FFFFFF") return;
  // The cell's "RRGGBB" text, read as a colour.
  SetSelectedColour(palette->SelectedColor());
}

void TsColorDialogForm::AddCustomColour() {
  // The hex field always shows the selected colour, as SetSelectedColour keeps it in step.
  const std::string hex = vcl::Trim(sEditHex->EditText());
  // A selected custom cell is overwritten. Otherwise the next slot is used, and the counter stops
  // at the last cell, so later additions keep replacing it.
  int32_t slot = AddPal->ItemIndex();
  if (slot < 0) {
    slot = nextCustom_;
    if (nextCustom_ < AddPal->CellCount() - 1) ++nextCustom_;
  }
  while (AddPal->Colors()->Count() <= slot) AddPal->Colors()->Add("FFFFFF");
  AddPal->Colors()->SetStrings(slot, hex);
  AddPal->Invalidate();
}

void TsColorDialogForm::DefineColours() {
  // Widens the form to the full layout once; the button is then disabled.
  SetWidth(AtScreenDpi(kMaxFormWidth));
  sBitBtn4->SetEnabled(false);
}

void TsColorDialogForm::DoShow() {
  if (dialog_) {
    // Loads the dialog's colour into every view before the dialog's own show handling runs.
    SetSelectedColour(dialog_->Color());
    const std::shared_ptr<const bool> dialogAlive = dialog_->AliveFlag();
    dialog_->DoShow();
    if (!*dialogAlive) {
      // Its OnShow freed the dialog: the picker has nothing to answer, and goes.
      dialog_ = nullptr;
      // Posts the close instead of closing inside DoShow, so the form finishes showing first.
      PostMessageA(Handle(), WM_CLOSE, 0, 0);
    }
  }
  vcl::TForm::DoShow();
}

// ---- Screen colour picker --------------------------------------------------------------------

void TsColorDialogForm::PickFromScreen() {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  // Captures the whole monitor nearest the form as a still image.
  GetMonitorInfoA(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT area = monitor.rcMonitor;
  auto shot = CreateBmp24(area.right - area.left, area.bottom - area.top);
  HDC screen = GetDC(nullptr);
  BitBlt(shot->Canvas()->Handle(), 0, 0, shot->Width(), shot->Height(), screen, area.left, area.top, SRCCOPY);
  ReleaseDC(nullptr, screen);

  // A borderless form covers the monitor and shows the still image. The lambdas below capture
  // locals by reference, which holds because ShowModal returns before this scope ends.
  std::unique_ptr<vcl::TForm> picker(new vcl::TForm(vcl::Application));
  picker->SetTag(-98);
  picker->SetBorderStyle(vcl::bsNone);
  picker->SetBounds(area.left, area.top, shot->Width(), shot->Height());
  picker->SetDoubleBuffered(true);
  picker->SetCursor(vcl::crCross);
  picker->SetKeyPreview(true);
  auto* image = new vcl::TPaintBox(picker.get());
  image->SetParent(picker.get());
  image->SetAlign(vcl::alClient);
  image->SetCursor(vcl::crCross);
  image->OnPaint = [&](vcl::TObject*) {
    BitBlt(image->Canvas()->Handle(), 0, 0, shot->Width(), shot->Height(), shot->Canvas()->Handle(), 0, 0, SRCCOPY);
  };
  auto* sample = new vcl::TPanel(picker.get());
  sample->SetParent(picker.get());
  const vcl::TPoint at = SelectedPanel->ClientOrigin();
  // The sample panel sits where the swatch is on screen, moved into the picker's coordinates, and
  // shows the colour under the pointer.
  sample->SetBounds(at.x - area.left, at.y - area.top, SelectedPanel->Width(), SelectedPanel->Height());
  sample->SetColor(SelectedColour());
  auto pixelAt = [&](int x, int y) {
    // Reads from the still image, not the live screen, cut to 24 bits.
    return vcl::TColor(GetPixel(shot->Canvas()->Handle(), x, y) & 0xFFFFFF);
  };
  image->OnMouseMove = [&](vcl::TObject*, vcl::TShiftState, int x, int y) { sample->SetColor(pixelAt(x, y)); };
  image->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y) {
    // A click takes the pixel and ends the picker; Escape ends it with the colour unchanged.
    SetSelectedColour(pixelAt(x, y));
    picker->SetModalResult(vcl::mrOk);
  };
  picker->OnKeyPress = [&](vcl::TObject*, char& key) {
    if (key == '\x1b') picker->SetModalResult(vcl::mrCancel);
  };
  picker->ShowModal();
}

// ---- TsColorDialog's picker ------------------------------------------------------------------

bool ExecuteColourDialogForm(TsColorDialog* dialog) {
  // The form is freed when this function returns.
  std::unique_ptr<TsColorDialogForm> form(new TsColorDialogForm(vcl::Application));
  form->LoadTexts();
  form->SetDialog(dialog);
  if (dialog->CustomColors()->Count() > 0) {
    // The platform keeps "ColorA=..." lines; the palette reads "RRGGBB".
    vcl::TStringList palette;
    PlatformCustomColoursToPalette(dialog->CustomColors(), &palette);
    while (palette.Count() < form->AddPal->CellCount()) palette.Add("FFFFFF");
    form->AddPal->Colors()->Assign(&palette);
  }
  if (dialog->MainColors()->Count() > 0) form->MainPal->Colors()->Assign(dialog->MainColors());
  // Starts as cancelled, so closing the window any way other than OK counts as a cancel.
  form->SetModalResult(vcl::mrCancel);
  const vcl::TColorDialogOptions options = dialog->Options();
  // Narrow unless cdFullOpen is set. The define button is offered only on a narrow form, and not
  // with cdPreventFullOpen.
  const bool narrow = !options.Contains(vcl::cdFullOpen);
  form->sBitBtn4->SetEnabled(narrow && !options.Contains(vcl::cdPreventFullOpen));
  form->SetWidth(AtScreenDpi(narrow ? kNarrowFormWidth : kMaxFormWidth));
  form->sBitBtn5->SetVisible(options.Contains(vcl::cdShowHelp));
  form->SetHelpContext(dialog->HelpContext());
  form->Provider->PrepareForm();
  // Sets only the swatch; DoShow brings every other view in line when the form appears.
  form->SelectedPanel->Brush()->SetColor(dialog->Color());
  // OnShow and OnClose may free the dialog: what follows them touches it only while it lives.
  const std::shared_ptr<const bool> dialogAlive = dialog->AliveFlag();
  form->ShowModal();
  if (!*dialogAlive) return false;
  // Custom colours are written back whether the dialog was accepted or cancelled.
  PaletteToPlatformCustomColours(form->AddPal->Colors(), dialog->CustomColors());
  dialog->DoClose();
  if (!*dialogAlive) return false;
  const bool accepted = form->ModalResult() == vcl::mrOk;
  // Only OK passes the colour back to the dialog.
  if (accepted) dialog->SetColor(form->SelectedColour());
  return accepted;
}

VCL_PUBLISHED(TsColourCells, p) { (void)p; }
VCL_PUBLISHED(TsColorDialogForm, p) { (void)p; }

}  // namespace skin
