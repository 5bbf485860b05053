/*
 * Numeric combo edits keep a long double value_ inside the MinValue..MaxValue rules and show it as
 * a plain number with at most DecimalPlaces digits after the separator. When not focused, the
 * skinned text is drawn through DisplayFormat instead. Typed text is normalised before StrToFloat,
 * by dropping thousand separators and turning stray '.' or ',' into the locale's decimal
 * separator, and each key is checked against the text it would produce. Setters store their field,
 * rewrite the edit text through SetEditTextQuietly (which keeps Change from firing) and invalidate
 * the skin data. WndProc catches enter, exit, paste and mouse entry, and the drop-down opens a
 * calculator popup.
 */
#include "skin/controls/num_edit.h"

#include <algorithm>
#include <cmath>

#include "skin/controls/calc_form.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_utils.h"
#include "skin/engine/paint/section_text.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/sysutils.h"

namespace skin {

namespace {

// Characters after the decimal separator, up to an exponent that follows it.
size_t DecimalsIn(const std::string& text, char separator) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) return 0;
  size_t end = text.find_first_of("eE", at);
  if (end == std::string::npos) end = text.size();
  // For example, "12,345e3" with separator ',' gives at 2 and end 6, so 3 decimals; text without
  // the separator gives 0.
  return end - at - 1;
}

// The decimals a double can show: more would only format digits it does not hold, and a
// format of that many places costs memory and time in proportion to the number stored.
constexpr uint32_t kMostShownDecimals = 18;

}  // namespace

std::string TsCustomNumEdit::NormaliseNumberText(const std::string& text) {
  const char decimal = vcl::FormatSettings.DecimalSeparator;
  const char thousand = vcl::FormatSettings.ThousandSeparator;
  std::string s = vcl::Trim(text);
  // Thousand separators are removed only when they differ from the decimal separator, otherwise
  // the decimal point would be lost too.
  if (thousand != decimal) std::erase(s, thousand);
  for (char& c : s) {
    // A '.' or ',' that is neither locale separator becomes the decimal one. With decimal ',' and
    // thousand '.', "1.234,5" becomes "1234,5", while with decimal ',' and thousand ' ', "3.5"
    // becomes "3,5".
    if (c == '.' && decimal != '.' && thousand != '.') c = decimal;
    if (c == ',' && decimal != ',' && thousand != ',') c = decimal;
  }
  // Empty text and a lone minus become zero texts, so StrToFloat reads them instead of throwing.
  if (s.empty()) return "0";
  if (s == "-") return "-0";
  return s;
}

TsCustomNumEdit::TsCustomNumEdit(vcl::TComponent* owner) : TsCustomComboEdit(owner) {
  displayFormat_ = GetDefaultDisplayFormat();
  // A MaxLength of 0 puts no limit on the length of the text.
  SetMaxLength(0);
  SetEditAlignment(vcl::taLeftJustify);
  SetDefaultGlyphIndex(dgCalculator);
  vcl::TControl::SetText("");
  // The text was just emptied, and this replaces it with value_ formatted as a number.
  ReformatEditText();
  SetPopupWidth(213);
}

TsCustomNumEdit::~TsCustomNumEdit() = default;

long double TsCustomNumEdit::CheckValue(long double value) const {
  // Equal bounds (for example both 0) mean no limit at all.
  if (minValue_ == maxValue_) return value;
  if (minValue_ < maxValue_) return std::clamp(value, minValue_, maxValue_);
  // With min above max, a zero max keeps only the lower bound: min 10, max 0 turns 5 into 10.
  if (maxValue_ == 0) return std::max(value, minValue_);
  // A zero min with a negative max keeps only the upper bound: min 0, max -5 turns 3 into -5. Any
  // other reversed pair leaves the value unchanged.
  if (minValue_ == 0) return std::min(value, maxValue_);
  return value;
}

std::string TsCustomNumEdit::GetText() {
  std::string text = TsCustomComboEdit::GetText();
  // '?', CR and LF are dropped from the raw text before it is parsed or stored.
  std::erase_if(text, [](char c) { return c == '?' || c == '\r' || c == '\n'; });
  return text;
}

void TsCustomNumEdit::ParseText() {
  // The range rule sees the signed value, so a pasted "-5" cannot leave the range.
  value_ = CheckValue(vcl::StrToFloat(NormaliseNumberText(Text())));
}

long double TsCustomNumEdit::Value() {
  // At run time each read parses the text again, so value_ follows what was typed; at design time
  // the stored value_ is returned.
  if (!ComponentState().Contains(vcl::csDesigning)) {
    try {
      ParseText();
    } catch (const vcl::EConvertError&) {
      // Text that does not parse reads as minValue_ and also overwrites value_.
      value_ = minValue_;
    }
  }
  return value_;
}

void TsCustomNumEdit::SetValue(long double value) {
  value_ = CheckValue(value);
  ReformatEditText();
  SkinData()->Invalidate();
}

void TsCustomNumEdit::SetMinValue(long double value) {
  if (minValue_ == value) return;
  minValue_ = value;
  // Passing the current value back through SetValue clamps it to the new range and rewrites the
  // text.
  SetValue(value_);
}

void TsCustomNumEdit::SetMaxValue(long double value) {
  if (maxValue_ == value) return;
  maxValue_ = value;
  SetValue(value_);
}

void TsCustomNumEdit::SetText(const std::string& value) {
  // Ignored while properties are read from a stream. Otherwise, text that still is not a number
  // after normalising makes StrToFloat throw and leaves value_ unchanged.
  if (ComponentState().Contains(vcl::csReading)) return;
  value_ = CheckValue(vcl::StrToFloat(NormaliseNumberText(value)));
  ReformatEditText();
  SkinData()->Invalidate();
}

void TsCustomNumEdit::SetDecimalPlaces(uint32_t value) {
  if (decimalPlaces_ == value) return;
  decimalPlaces_ = value;
  ReformatEditText();
  SkinData()->Invalidate();
}

void TsCustomNumEdit::SetDisplayFormat(const std::string& value) {
  if (displayFormat_ == value) return;
  displayFormat_ = value;
  ReformatEditText();
  SkinData()->Invalidate();
}

void TsCustomNumEdit::SetAlignment(vcl::TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  SkinData()->Invalidate();
}

void TsCustomNumEdit::SetEditTextQuietly(const std::string& text) {
  reformatting_ = true;
  try {
    // The flag is reset on both paths, so an exception from SetText cannot leave Change muted for
    // good.
    vcl::TControl::SetText(text);
  } catch (...) {
    reformatting_ = false;
    throw;
  }
  reformatting_ = false;
}

void TsCustomNumEdit::ReformatEditText() {
  // With an EditMask the text is left exactly as the mask made it.
  if (!EditMask().empty()) return;
  std::string format = "0";
  const uint32_t shown = std::min(decimalPlaces_, kMostShownDecimals);
  // DecimalPlaces 2 gives "0.##", which shows 1.5 as "1.5" and 2 as "2"; 30 places are capped at
  // 18 '#'.
  if (shown > 0) format += "." + std::string(shown, '#');
  SetEditTextQuietly(vcl::FormatFloat(format, value_));
}

std::string TsCustomNumEdit::GetDisplayText() {
  // While focused, the raw text is shown so the user edits exactly what was typed.
  if (focused_) return TsCustomComboEdit::GetText();
  long double value = 0;
  try {
    value = vcl::StrToFloat(NormaliseNumberText(Text()));
  } catch (const vcl::EConvertError&) {
    // Unparsable text is displayed as minValue_, though value_ itself stays unchanged here.
    value = minValue_;
  }
  return displayFormat_.empty() ? vcl::FloatToStr(value) : vcl::FormatFloat(displayFormat_, value);
}

void TsCustomNumEdit::Reset() {
  ReformatEditText();
  // Called on Escape: the typed text is replaced by the formatted value_ and selected.
  SelectAll();
}

// An empty text normalises to "0", so Clear sets the value to 0 clamped to the range.
void TsCustomNumEdit::Clear() { SetText(""); }

bool TsCustomNumEdit::IsValidChar(char key) {
  std::string text = TsCustomComboEdit::GetText();
  int start = 0, length = 0;
  // Without a window there is no selection, so the key is treated as inserted at the start.
  if (HandleAllocated()) {
    start = SelStart();
    length = SelLength();
  }
  start = std::clamp(start, 0, int(text.size()));
  // The clamps keep the replacement inside the string when the selection reported is past its end.
  length = std::clamp(length, 0, int(text.size()) - start);
  // The key replaces the selection exactly as typing would; with decimal '.' and DecimalPlaces 1,
  // typing '4' at the end of "12.3" gives "12.34", whose 2 decimals are refused.
  text.replace(size_t(start), size_t(length), 1, key);
  text = NormaliseNumberText(text);
  if (DecimalsIn(text, vcl::FormatSettings.DecimalSeparator) > std::min(decimalPlaces_, kMostShownDecimals))
    return false;
  long double value = 0;
  // StrIsFloat both checks the whole text and yields the value used for the sign test below.
  if (!StrIsFloat(text, value)) return false;
  // A lone "-" reads as -0: the sign itself is what is refused.
  if (minValue_ >= 0 && maxValue_ > 0 && std::signbit(value)) return false;
  return true;
}

void TsCustomNumEdit::KeyPress(char& key) {
  // A '.' or ',' key becomes the locale's decimal separator unless it is the thousand separator.
  if ((key == ',' || key == '.') && key != vcl::FormatSettings.ThousandSeparator)
    key = vcl::FormatSettings.DecimalSeparator;
  // OnKeyPress may free the edit: the key ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsCustomComboEdit::KeyPress(key);
  if (!*alive) return;
  if (key == '\x1b') {
    // Escape restores the formatted value and is swallowed.
    Reset();
    key = 0;
    return;
  }
  // Control characters such as backspace pass unchecked.
  if (key == 0 || static_cast<unsigned char>(key) < 0x20) return;
  if (!IsValidChar(key)) {
    // A refused key is swallowed, with a beep only when BeepOnError is set.
    if (beepOnError_) MessageBeep(0);
    key = 0;
  }
}

void TsCustomNumEdit::Change() {
  // Rewrites by ReformatEditText do not raise OnChange; only user edits do.
  if (!reformatting_) TsCustomComboEdit::Change();
}

void TsCustomNumEdit::PaintText() {
  TsCommonData* link = SkinData();
  vcl::TCanvas* canvas = link->CacheBitmap->Canvas();
  canvas->Font()->Assign(Font());
  const int32_t a = BorderWidth();
  // The text stops short of the button's space on the right.
  const vcl::TRect rect{a, a, Width() - a - ButtonSpace(), Height() - a};
  // In the hot state the text is always left-justified, whatever Alignment says.
  const vcl::TAlignment alignment = link->InHotState() ? vcl::taLeftJustify : alignment_;
  const uint32_t flags = uint32_t(AlignToDrawTextFlags(this, alignment)) | DT_NOPREFIX;
  if (PasswordChar() != '\0') {
    // The mask has one PasswordChar per character of the raw text, not of the display text.
    const std::string hidden(TsCustomComboEdit::GetText().size(), PasswordChar());
    WriteSkinDataText(canvas, hidden, true, link->InHotState(), link, flags | DT_SINGLELINE | DT_WORDBREAK, rect);
  } else {
    WriteSkinDataText(canvas, GetDisplayText(), true, link->InHotState(), link, flags, rect);
  }
}

void TsCustomNumEdit::PopupDropDown(bool disableEdit) {
  // The calculator popup is made on the first drop-down and reused afterwards.
  if (Popup()) return;
  SetPopup(CreateCalculatorPopup(this));
  TsCustomComboEdit::PopupDropDown(disableEdit);
}

void TsCustomNumEdit::HandleEnter(vcl::TMessage& message) {
  // focused_ is set before reformatting, so painting switches to the raw text.
  focused_ = true;
  if (!(Focused() && AutoSelect())) SkinData()->Invalidate();
  ReformatEditText();
  TsCustomComboEdit::WndProc(message);
}

void TsCustomNumEdit::HandleExit(vcl::TMessage& message) {
  try {
    // Any parse failure, from CheckOnExit or ParseText, selects the text, takes focus back and
    // rethrows. focused_ stays true and the base handler never sees the exit.
    if (checkOnExit_ && !ComponentState().Contains(vcl::csDesigning))
      vcl::StrToFloat(NormaliseNumberText(TsCustomComboEdit::GetText()));
    ParseText();
  } catch (...) {
    SelectAll();
    if (CanFocus()) SetFocus();
    throw;
  }
  focused_ = false;
  ReformatEditText();
  // Collapses the selection to the start once the text has been reformatted.
  if (HandleAllocated()) SendMessageA(Handle(), EM_SETSEL, 0, 0);
  TsCustomComboEdit::WndProc(message);
}

void TsCustomNumEdit::HandlePaste(vcl::TMessage& message) {
  // The text before the paste is kept so a non-numeric paste can be undone.
  const std::string kept = TsCustomComboEdit::GetText();
  try {
    TsCustomComboEdit::WndProc(message);
    ParseText();
  } catch (const vcl::Exception&) {
    // The old text is restored quietly, so the failed paste raises no OnChange.
    SetEditTextQuietly(kept);
    SelectAll();
    if (CanFocus()) SetFocus();
    if (beepOnError_) MessageBeep(0);
  }
}

void TsCustomNumEdit::WndProc(vcl::TMessage& message) {
  switch (message.Msg) {
    case vcl::CM_ENTER:
      HandleEnter(message);
      return;
    case vcl::CM_EXIT:
      HandleExit(message);
      return;
    case WM_PASTE:
      HandlePaste(message);
      return;
    case vcl::CM_MOUSEENTER:
      if (!ComponentState().Contains(vcl::csDesigning) && SkinData()->IsSkinned()) {
        TsCommonData* link = SkinData();
        // The state is read before MouseOver is set, since setting it can change CurrentState.
        const bool wasPlain = CurrentState() == 0;
        link->MouseOver = true;
        if (HandleAllocated()) {
          if (TsSkinManager* manager = link->GetSkinManager()) manager->SetHotWindow(Handle());
          link->UpdateGlowEffect(false, Handle());
          // The cache is marked stale so that the WM_NCPAINT below draws the hot frame.
          link->CacheStale = true;
          Perform(WM_NCPAINT, 0, 0);
          // The text is drawn from the cached picture only in the plain state and by the
          // platform otherwise (its own text and alignment): the client shows the new one too.
          if (wasPlain && CurrentState() != 0) InvalidateRect(Handle(), nullptr, TRUE);
        }
        // The skin's hover is drawn here in place of the combo edit's; the parents still learn of
        // the entry and the edit's own OnMouseEnter fires, as unskinned.
        vcl::TControl::CMMouseEnter(message);
        return;
      }
      break;
    default:
      break;
  }
  TsCustomComboEdit::WndProc(message);
}

// ---- TsCurrencyEdit --------------------------------------------------------------------------

TsCurrencyEdit::TsCurrencyEdit(vcl::TComponent* owner) : TsCustomNumEdit(owner) {
  // The currency edit has its own control code and starts 80 pixels wide.
  SkinData()->ControlCode = ccCurrencyEdit;
  SetWidth(80);
  // The button stays, without glyph and 2 pixels wide, so that the text keeps its place.
  vcl::TControlState state = ControlState();
  // csCreating is added only while the button width changes, and the saved state is then restored
  // unchanged.
  SetControlState(state + vcl::TControlState{vcl::csCreating});
  Button()->SetWidth(0);
  SetControlState(state);
  // The glyph mode refreshes the button after its width changes.
  GlyphMode()->UpdateButton();
}

TsCurrencyEdit::~TsCurrencyEdit() = default;

void TsCurrencyEdit::CreateParams(vcl::TCreateParams& params) {
  TsCustomNumEdit::CreateParams(params);
  // The multi-line style is cleared, so the window always has a single line.
  params.Style &= ~DWORD(ES_MULTILINE);
}

// ---- Published properties --------------------------------------------------------------------

namespace {
// These wrappers let long double values and unsigned decimal counts be streamed as double and
// int32_t.
double NumValue(TsCustomNumEdit* e) { return double(e->Value()); }
void SetNumValue(TsCustomNumEdit* e, double v) { e->SetValue(v); }
double NumMin(TsCustomNumEdit* e) { return double(e->MinValue()); }
void SetNumMin(TsCustomNumEdit* e, double v) { e->SetMinValue(v); }
double NumMax(TsCustomNumEdit* e) { return double(e->MaxValue()); }
void SetNumMax(TsCustomNumEdit* e, double v) { e->SetMaxValue(v); }
int32_t NumDecimals(TsCustomNumEdit* e) { return int32_t(e->DecimalPlaces()); }
// A negative DecimalPlaces from the stream becomes 0.
void SetNumDecimals(TsCustomNumEdit* e, int32_t v) { e->SetDecimalPlaces(uint32_t(std::max(v, 0))); }
std::string NumText(TsCustomNumEdit* e) { return e->Text(); }
void SetNumText(TsCustomNumEdit* e, const std::string& v) { e->SetText(v); }
}  // namespace

// The edit starts with its value's text, "0": an empty text is a value of its own. The text
// is stored as every control's Caption (and as the edit's Text where that is published).
VCL_PUBLISHED(TsCustomNumEdit, p) {
  using C = TsCustomNumEdit;
  p.String("Caption", &C::Caption, &C::SetCaption).DefaultText("0");
  p.String("Text", &vcl::TCustomEdit::Text, &vcl::TCustomEdit::SetText).DefaultText("0");
}

VCL_PUBLISHED(TsCurrencyEdit, p) {
  using C = TsCustomNumEdit;
  // The currency edit publishes right alignment, a beep on error, 2 decimals and a grouped display
  // format as defaults. Its Text is not stored, because Value carries the number.
  p.Enum("Alignment", &C::Alignment, &C::SetAlignment, {"taLeftJustify", "taRightJustify", "taCenter"},
         vcl::taRightJustify)
      .Bool("BeepOnError", &C::BeepOnError, &C::SetBeepOnError, true)
      .Bool("CheckOnExit", &C::CheckOnExit, &C::SetCheckOnExit, false)
      .Integer("DecimalPlaces", NumDecimals, SetNumDecimals, 2)
      // An empty format differs from the start: it is stored too.
      .String("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat)
      .DefaultText("### ### ##0.00;-### ### ##0.00;0")
      .Stored(&C::IsDisplayFormatStored)
      .Float("MaxValue", NumMax, SetNumMax)
      .Float("MinValue", NumMin, SetNumMin)
      .Float("Value", NumValue, SetNumValue)
      .String("Text", NumText, SetNumText)
      .Stored(false);
}

}  // namespace skin
