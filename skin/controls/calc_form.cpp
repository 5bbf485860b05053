/*
 * A small borderless calculator form whose skinned speed buttons, keyboard keys and popup menu all
 * feed CalcKey, which edits the display string or runs Operator on the pending operator and the
 * stored operand. status_ moves between csFirst (a value was just produced, and the next digit
 * starts a new entry), csValid (a number is being typed) and csError (only C goes on). Opened from
 * a numeric edit through CreateCalculatorPopup, it takes the edit's value when shown, hands the
 * result back through HandOver on "=" or Enter, and closes when it loses activation.
 */
#include "skin/controls/calc_form.h"

#include <algorithm>
#include <cmath>

#include "skin/controls/num_edit.h"
#include "skin/controls/panel.h"
#include "skin/controls/speed_button.h"
#include "skin/engine/paint/corner_rects.h"
#include "skin/engine/skin_manager.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/controls/application.h"
#include "vcl/controls/screen.h"
#include "vcl/graphics/clipboard.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

namespace {

constexpr int32_t kButtonWidth = 31;
constexpr int32_t kButtonHeight = 20;
// Left edges of the six key columns, 33 pixels apart, which with kButtonWidth 31 leaves a 2-pixel
// gap.
constexpr int32_t kColumns[] = {5, 38, 71, 104, 137, 170};
constexpr int32_t kDragBarHeight = 24;

// The system's own texts for the title buttons ("Minimize" 900, "Close" 905), read once.
const std::string& SystemText(UINT id) {
  static std::string minimise, close;
  static bool loaded = false;
  // loaded turns true before the load, so a failed load is not retried and the texts stay empty;
  // any id other than 900 gets the close text.
  if (!loaded) {
    loaded = true;
    if (HMODULE user32 = LoadLibraryA("User32")) {
      char text[128] = {};
      if (LoadStringA(user32, 900, text, sizeof(text)) > 0) minimise = text;
      if (LoadStringA(user32, 905, text, sizeof(text)) > 0) close = text;
      FreeLibrary(user32);
    }
  }
  return id == 900 ? minimise : close;
}

}  // namespace

TsCalcForm::TsCalcForm(vcl::TComponent* owner) : vcl::TForm(owner) {
  SetTag(-98);  // the skin's window hooks leave this form alone
  SetBorderStyle(vcl::bsNone);
  SetKeyPreview(true);
  SetColor(vcl::clBtnFace);
  SetShowHint(true);
  BuildLayout();
  // Laid out in pixels at 96 dpi, as form data written there, and scaled to the screen's dpi as
  // such data is: the keys' captions are in the screen's font, larger at a raised dpi. The
  // controls' own fonts are given at 96 dpi too; the form's is the screen's already.
  const int ppi = vcl::Screen ? vcl::Screen->PixelsPerInch() : 96;
  // At 144 dpi each control is scaled by 144/96, and the client area set below becomes 321 by 258
  // pixels.
  if (ppi != 96)
    for (int i = 0; i < ControlCount(); ++i) Controls(i)->ScaleBy(ppi, 96);
  SetClientWidth(MulDiv(214, ppi, 96));
  SetClientHeight(MulDiv(172, ppi, 96));
  display_ = "0";
  UpdateDisplay();
  // The form closes whenever it loses activation, for example when the user clicks elsewhere.
  OnDeactivate = [this](vcl::TObject*) { Close(); };
}

TsCalcForm::~TsCalcForm() = default;

void TsCalcForm::CreateParams(vcl::TCreateParams& params) {
  vcl::TForm::CreateParams(params);
  // Adds the system drop shadow to the window class, as the form has no border.
  params.WindowClass.style |= CS_DROPSHADOW;
}

vcl::TSpeedButton* TsCalcForm::AddButton(vcl::TWinControl* parent, const std::string& caption, int left, int top,
                                         int width, char key) {
  auto* button = vcl::New<TsSpeedButton>(this);
  button->SkinData()->SetSkinSection("SPEEDBUTTON_SMALL");
  button->SetParent(parent);
  button->SetBounds(left, top, width, kButtonHeight);
  button->SetCaption(caption);
  button->SetCursor(vcl::crHandPoint);
  // A zero key adds no handler; the title and memory buttons get their own OnClick.
  if (key != 0) button->OnClick = [this, key](vcl::TObject*) { CalcKey(key); };
  return button;
}

vcl::TPanel* TsCalcForm::NewPanel(const char* section) {
  auto* panel = vcl::New<TsPanel>(this);
  panel->SkinData()->SetSkinSection(section);
  return panel;
}

void TsCalcForm::BuildLayout() {
  mainPanel_ = NewPanel("PANEL");
  mainPanel_->SetParent(this);
  mainPanel_->SetAlign(vcl::alClient);
  mainPanel_->SetBorderWidth(2);
  mainPanel_->SetCaption("");

  dragBar_ = NewPanel("DRAGBAR");
  dragBar_->SetParent(mainPanel_);
  dragBar_->SetAlign(vcl::alTop);
  dragBar_->SetHeight(kDragBarHeight);
  dragBar_->SetCaption("Calculator");
  auto* minimise = AddButton(dragBar_, "_", 150, 2, 22, 0);
  minimise->SetHint(SystemText(900));
  minimise->OnClick = [](vcl::TObject*) { vcl::Application->Minimize(); };
  auto* close = AddButton(dragBar_, "X", 174, 2, 22, 0);
  close->SetHint(SystemText(905));
  close->OnClick = [this](vcl::TObject*) { Close(); };

  calculatorPanel_ = NewPanel("PANEL");
  calculatorPanel_->SetParent(mainPanel_);
  calculatorPanel_->SetAlign(vcl::alBottom);
  calculatorPanel_->SetBounds(0, 0, 208, 142);
  calculatorPanel_->SetBorderWidth(4);
  calculatorPanel_->SetCaption("");

  displayPanel_ = NewPanel("EDIT");
  displayPanel_->SetParent(calculatorPanel_);
  displayPanel_->SetAlign(vcl::alTop);
  displayPanel_->SetHeight(21);
  displayPanel_->SetAlignment(vcl::taRightJustify);
  displayPanel_->SetBevelOuter(vcl::bvLowered);
  displayPanel_->Font()->SetName("System");
  displayPanel_->Font()->SetHeight(-15);
  displayPanel_->Font()->SetStyle(vcl::TFontStyles{vcl::fsBold});
  displayPanel_->Font()->SetColor(vcl::TColor(5723991));

  memoryPanel_ = NewPanel("PANEL");
  memoryPanel_->SetParent(calculatorPanel_);
  memoryPanel_->SetBounds(5, 29, 81, 19);
  memoryPanel_->SetBevelOuter(vcl::bvLowered);
  memoryPanel_->SetCaption("");

  AddButton(calculatorPanel_, "<-", 89, 29, 55, '\b');
  AddButton(calculatorPanel_, "C", 146, 29, 55, 'C');
  struct Key {
    const char* caption;
    char key;
  };
  const Key rows[4][6] = {
      {{"MC", 0}, {"7", '7'}, {"8", '8'}, {"9", '9'}, {"/", '/'}, {"sqrt", 'Q'}},
      {{"MR", 0}, {"4", '4'}, {"5", '5'}, {"6", '6'}, {"*", '*'}, {"%", '%'}},
      {{"MS", 0}, {"1", '1'}, {"2", '2'}, {"3", '3'}, {"-", '-'}, {"1/%", 'R'}},
      {{"MP", 0}, {"0", '0'}, {"\xB1", '_'}, {".", '.'}, {"+", '+'}, {"=", '='}},
  };
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 6; ++column) {
      const Key& k = rows[row][column];
      // Rows start 51 pixels down and step 22, which with kButtonHeight 20 leaves a 2-pixel gap;
      // the last row's top is 51 + 66 = 117.
      auto* button = AddButton(calculatorPanel_, k.caption, kColumns[column], 51 + 22 * row, kButtonWidth, k.key);
      if (k.key >= '0' && k.key <= '9') button->SetTag(k.key - '0');
    }
  // Only the button is hidden; an 'r' or 'R' typed on the keyboard still reaches CalcKey.
  ButtonOf("1/%")->SetVisible(false);
  ButtonOf("MC")->OnClick = [this](vcl::TObject*) { MemoryClear(); };
  ButtonOf("MR")->OnClick = [this](vcl::TObject*) { MemoryRecall(); };
  ButtonOf("MS")->OnClick = [this](vcl::TObject*) { MemoryStore(); };
  ButtonOf("MP")->OnClick = [this](vcl::TObject*) { MemoryPlus(); };

  popupMenu_ = new vcl::TPopupMenu(this);
  auto addItem = [this](const char* caption, vcl::TShortCut shortCut, bool visible, vcl::TNotifyEvent onClick) {
    auto* item = new vcl::TMenuItem(this);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    item->SetVisible(visible);
    item->OnClick = std::move(onClick);
    popupMenu_->Items()->Add(item);
    return item;
  };
  addItem("&Copy", vcl::scCtrl | VK_INSERT, true, [this](vcl::TObject*) { CopyToClipboard(); });
  vcl::TMenuItem* paste = addItem("&Paste", vcl::scShift | VK_INSERT, true, [this](vcl::TObject*) {
    PasteFromClipboard();
  });
  addItem("OK", VK_RETURN, false, [this](vcl::TObject*) {
    // Parses the display and writes it back in the general number format, unless an error is
    // shown.
    if (status_ != csError) SetDisplayValue(DisplayValue());
  });
  addItem("Cancel", VK_ESCAPE, false, [](vcl::TObject*) {});
  // Paste is offered only while the clipboard holds text.
  popupMenu_->OnPopup = [paste](vcl::TObject*) { paste->SetEnabled(IsClipboardFormatAvailable(CF_TEXT) != FALSE); };
  mainPanel_->SetPopupMenu(popupMenu_);
  displayPanel_->SetPopupMenu(popupMenu_);
}

// A linear search over the form's components: the first speed button whose caption matches wins,
// nullptr when none does.
vcl::TSpeedButton* TsCalcForm::ButtonOf(const std::string& caption) const {
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* button = dynamic_cast<vcl::TSpeedButton*>(Components(i)); button && button->Caption() == caption)
      return button;
  return nullptr;
}

// ---- Display ---------------------------------------------------------------------------------

int32_t TsCalcForm::MaxDigits() const { return std::max<int32_t>(2, precision_); }

void TsCalcForm::UpdateDisplay() {
  // The trailing space keeps the right-justified number off the panel's right edge.
  if (displayPanel_) displayPanel_->SetCaption(display_ + " ");
}

void TsCalcForm::SetDisplay(const std::string& value) {
  if (value == display_) return;
  display_ = value;
  UpdateDisplay();
}

long double TsCalcForm::DisplayValue() const {
  // Both an error and a display that does not parse read as 0.
  if (status_ == csError) return 0;
  try {
    return vcl::StrToFloat(vcl::Trim(display_));
  } catch (const vcl::EConvertError&) {
    return 0;
  }
}

void TsCalcForm::SetDisplayValue(long double value) {
  // A result beyond the number type's range is no number to show or to go on with: it is an
  // error, whichever key or button produced it.
  if (!std::isfinite(value)) {
    Error();
    return;
  }
  SetDisplay(vcl::FloatToStrF(value, vcl::ffGeneral, MaxDigits(), 0));
}

void TsCalcForm::StartEntry() {
  // Acts only after a value was produced: the display becomes "0" and entry begins, so a backspace
  // or separator typed after a result starts from 0.
  if (status_ != csFirst) return;
  status_ = csValid;
  SetDisplay("0");
}

void TsCalcForm::ClearAll() {
  status_ = csFirst;
  SetDisplayValue(0);
  // With '=' pending, the next operator takes the display value alone, as Operator's switch has no
  // case for it.
  pendingOperator_ = '=';
}

void TsCalcForm::Error() {
  status_ = csError;
  SetDisplay("Error");
  if (beepOnError_) MessageBeep(0);
}

void TsCalcForm::Refuse() {
  if (beepOnError_) MessageBeep(0);
}

// ---- Keys ------------------------------------------------------------------------------------

void TsCalcForm::HandOver() {
  if (!edit_) return;
  // "Error" (a division by zero just before "=") is no value for the edit: the calculator stays
  // open showing it, and only 'C' goes on.
  long double value = 0;
  if (status_ == csError || !vcl::TryStrToFloat(vcl::Trim(display_), value)) {
    if (status_ != csError) Error();
    return;
  }
  // The edit's handlers may free the edit, and this calculator with it (the edit owns it).
  const std::shared_ptr<const bool> alive = AliveFlag();
  edit_->SetValue(value);
  // SetValue may have run handlers that freed the edit and this form with it; the flag is then
  // false and nothing more may be touched.
  if (!*alive) return;
  if (edit_->CanFocus()) edit_->SetFocus();
  if (edit_->AutoSelect()) edit_->SelectAll();
  // Focus and selection move to the edit before its OnChange fires; the form closes only when
  // FireEventWatching returns true.
  if (!vcl::FireEventWatching(edit_->OnChange, {alive}, edit_)) return;
  Close();
}

void TsCalcForm::Operator(char key) {
  // Only a number typed since the last operator is combined; otherwise a second operator just
  // replaces the pending one, so '+' then '*' multiplies.
  if (status_ == csValid) {
    status_ = csFirst;
    long double x = DisplayValue();
    // Percent depends on the pending operation: 200 + 10 % makes x = 200 * 10 / 100 = 20 and shows
    // 220; 50 * 10 % makes x = 0.1 and shows 5.
    if (key == '%') {
      if (pendingOperator_ == '*' || pendingOperator_ == '/')
        x = x / 100;
      else if (pendingOperator_ == '+' || pendingOperator_ == '-')
        x = operand_ * x / 100;
    }
    switch (pendingOperator_) {
      case '*': SetDisplayValue(operand_ * x); break;
      case '+': SetDisplayValue(operand_ + x); break;
      case '-': SetDisplayValue(operand_ - x); break;
      case '/':
        // After the error, operand_ below becomes 0, as DisplayValue reads an error as 0.
        if (x == 0)
          Error();
        else
          SetDisplayValue(operand_ / x);
        break;
      default: break;
    }
  }
  pendingOperator_ = key;
  operand_ = DisplayValue();
  if (key == '=' && edit_) HandOver();
}

void TsCalcForm::CalcKey(char key) {
  // Upper-cased first, so 'c', 'q' and 'r' act as 'C', 'Q' and 'R'.
  key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  if (status_ == csError && key != 'C') return;
  switch (key) {
    case 3:
      CopyToClipboard();
      return;
    case '\b':
      StartEntry();
      // Deleting the only digit, or the only digit after a minus sign, leaves "0" rather than an
      // empty display or a lone "-".
      if (display_.size() == 1 || (display_.size() == 2 && display_[0] == '-'))
        SetDisplay("0");
      else
        SetDisplay(display_.substr(0, display_.size() - 1));
      return;
    case ',':
    case '.':
      StartEntry();
      // The locale's decimal separator is appended at most once, and both ',' and '.' type it.
      if (display_.find(vcl::FormatSettings.DecimalSeparator) == std::string::npos)
        SetDisplay(display_ + vcl::FormatSettings.DecimalSeparator);
      return;
    case 22:
      PasteFromClipboard();
      return;
    case '\x1b':
      // Escape first clears a display other than "0"; on "0" it gives focus back to the edit and
      // closes the form.
      if (display_ != "0") {
        ClearAll();
      } else {
        if (edit_ && edit_->CanFocus()) edit_->SetFocus();
        Close();
      }
      return;
    case 'C':
      ClearAll();
      return;
    case 'Q':
    case 'R': {
      status_ = csFirst;
      const long double x = DisplayValue();
      // A square root of a negative number and a reciprocal of zero are errors; otherwise status_
      // stays csFirst, so the next digit starts a new entry.
      if (key == 'Q' ? x < 0 : x == 0)
        Error();
      else
        SetDisplayValue(key == 'Q' ? std::sqrt(x) : 1 / x);
      return;
    }
    case '_':
      SetDisplayValue(-DisplayValue());
      return;
    case '\r':
      // Enter right after a result hands the value over; while a number is being typed, it
      // finishes the pending operation through Operator and leaves '\r' pending.
      if (status_ == csFirst) {
        HandOver();
        return;
      }
      Operator(key);
      return;
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '=':
      Operator(key);
      return;
    default:
      break;
  }
  if (key >= '0' && key <= '9') {
    StartEntry();
    // A display of "0" counts as empty, so the first digit replaces it.
    std::string display = display_ == "0" ? "" : display_;
    // A display in exponent notation takes no more digits.
    if (display.find('E') != std::string::npos) return;
    // A leading minus does not count: with precision 16, a display holds at most "-" plus 16
    // digits, and a further digit is refused.
    const size_t limit = size_t(MaxDigits()) + (!display.empty() && display[0] == '-' ? 1 : 0);
    if (display.size() < limit)
      SetDisplay(display + key);
    else
      Refuse();
  }
}

void TsCalcForm::KeyPress(char& key) {
  vcl::TForm::KeyPress(key);
  if (key != 0) CalcKey(key);
  // With KeyPreview set, zeroing the key keeps the focused control from also receiving it.
  key = 0;
}

// ---- Memory and clipboard --------------------------------------------------------------------

void TsCalcForm::UpdateMemoryPanel() { memoryPanel_->SetCaption(memory_ != 0 ? "M" : ""); }

void TsCalcForm::MemoryClear() {
  memory_ = 0;
  UpdateMemoryPanel();
}

void TsCalcForm::MemoryStore() {
  if (status_ == csError) return;
  // Storing ends the entry, so the next digit starts a new number.
  status_ = csFirst;
  memory_ = DisplayValue();
  UpdateMemoryPanel();
}

void TsCalcForm::MemoryPlus() {
  if (status_ == csError) return;
  status_ = csFirst;
  memory_ += DisplayValue();
  UpdateMemoryPanel();
}

void TsCalcForm::MemoryRecall() {
  if (status_ == csError) return;
  status_ = csFirst;
  // StartEntry after csFirst makes the recalled value count as typed: status_ is csValid, so a
  // following operator combines it.
  StartEntry();
  SetDisplayValue(memory_);
}

void TsCalcForm::CopyToClipboard() { vcl::Clipboard()->SetAsText(display_); }

void TsCalcForm::PasteFromClipboard() {
  if (!IsClipboardFormatAvailable(CF_TEXT)) return;
  std::string text = vcl::Clipboard()->AsText();
  // A text such as "$12.50": the currency string is no part of the number.
  const std::string& currency = vcl::FormatSettings.CurrencyString;
  // Every occurrence is removed, and each search resumes where the last cut was made: with "$" as
  // the currency string, "$12.50" becomes "12.50".
  if (!currency.empty())
    for (size_t at = text.find(currency); at != std::string::npos; at = text.find(currency, at))
      text.erase(at, currency.size());
  try {
    SetDisplayValue(vcl::StrToFloat(vcl::Trim(text)));
  } catch (const vcl::EConvertError&) {
    // Text that is not a number shows "0", and status_ is left as it was.
    SetDisplay("0");
  }
}

// ---- Form events -----------------------------------------------------------------------------

void TsCalcForm::DoShow() {
  // Replaces the text set in CreateCalculatorPopup with the edit's numeric value each time the
  // form is shown.
  if (edit_) SetDisplayValue(edit_->Value());
  SetColor(DefaultManager && DefaultManager->Active() ? DefaultManager->GetGlobalColor() : vcl::clBtnFace);
  vcl::TForm::DoShow();
}

// The form's corners follow the main panel's border mask: its transparent corner runs are cut
// out of the window region. Set again only when the size or the mask changes.
void TsCalcForm::UpdateRegion() {
  auto* panel = dynamic_cast<TsPanel*>(mainPanel_);
  TsSkinManager* manager = edit_ ? edit_->SkinData()->GetSkinManager() : DefaultManager;
  if (!panel || !manager || !manager->Active() || !HandleAllocated()) return;
  const int32_t mask = panel->SkinData()->BorderMaskIndex;
  if (!manager->IsMaskIndexValid(mask)) return;
  // A cache key for the region: mask index in left, width in right, height in bottom; the region
  // is rebuilt only when one of these changes.
  const vcl::TRect shaped{mask, 0, Width(), Height()};
  if (shaped.left == regionShape_.left && shaped.right == regionShape_.right && shaped.bottom == regionShape_.bottom)
    return;
  regionShape_ = shaped;
  const TsMaskData& data = manager->Masks[size_t(mask)];
  TAOR runs;
  // The second call places its runs Height() - data.WB pixels down.
  CollectCornerRects(runs, Width(), data, false, 0);
  CollectCornerRects(runs, Width(), data, true, Height() - data.WB);
  HRGN region = CreateRectRgn(0, 0, Width(), Height());
  for (const vcl::TRect& r : runs) {
    HRGN cut = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    // Each run is subtracted from the full rectangle, and its own region is deleted once combined.
    CombineRgn(region, region, cut, RGN_DIFF);
    DeleteObject(cut);
  }
  // The window owns the region from here on.
  SetWindowRgn(Handle(), region, FALSE);
}

void TsCalcForm::WndProc(vcl::TMessage& message) {
  // While a skin is active, the erase is reported as done, so the system does not fill the client
  // area that the skinned panels paint.
  if (message.Msg == WM_ERASEBKGND && DefaultManager && DefaultManager->Active()) {
    message.Result = 1;
    return;
  }
  // Each non-client paint checks whether the size or the mask changed and cuts the region again if
  // so.
  if (message.Msg == WM_NCPAINT) UpdateRegion();
  vcl::TForm::WndProc(message);
}

vcl::TCustomForm* CreateCalculatorPopup(TsCustomNumEdit* edit) {
  // Its buttons start no hover fades while they are made.
  const bool noFading = NoFading;
  NoFading = true;
  auto* form = new TsCalcForm(edit);
  NoFading = noFading;
  form->SetPosition(vcl::poDefault);
  form->DragBar()->SetVisible(false);
  form->SetHeight(form->Height() - form->DragBar()->Height());
  form->SetPrecision(16);
  form->SetEdit(edit);
  form->SetDisplay(edit->Text());
  // The form frees itself on any close, whether by deactivation, Escape or HandOver.
  form->OnClose = [](vcl::TObject*, vcl::TCloseAction& action) { action = vcl::caFree; };
  return form;
}

VCL_PUBLISHED(TsCalcForm, p) { (void)p; }

}  // namespace skin
