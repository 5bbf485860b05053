/*
 * Turns an edit mask into per-position rules and keeps a masked edit's text in that shape.
 * TEditMask parses the mask's up to three semicolon fields (the characters, whether literals are
 * saved, the blank character) into positions, then formats raw text into the edit's shape,
 * unformats it back, and tells which positions are editable or required. TCustomMaskEdit rebuilds
 * its TEditMask in SetEditMask and routes typing, Backspace, Delete, Escape, pasting and
 * WM_SETTEXT through it, overwriting one position at a time rather than inserting. On exit it
 * checks that required positions are filled and keeps the focus when they are not.
 */
#include "vcl/stdctrls/mask.h"

#include <cctype>

#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {
constexpr const char* kInvalidInput = "Invalid input value.  Use escape key to abandon changes";

// Bytes of 0x80 and above count as letters, so characters beyond ASCII pass both mkLetter and
// mkAlphaNum.
bool IsLetter(unsigned char c) { return std::isalpha(c) || c >= 0x80; }
bool IsAlphaNum(unsigned char c) { return IsLetter(c) || std::isdigit(c); }
}  // namespace

// ---- TEditMask -------------------------------------------------------------------------------

TEditMask::TEditMask(const std::string& mask) {
  // The fields are split at the semicolons that are not marked literal.
  std::vector<std::string> fields(1);
  // A backslash keeps itself and the next character together in the current field, so an escaped
  // semicolon stays in the characters field; only the first two unescaped semicolons split, and
  // any later one becomes part of the third field.
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '\\' && i + 1 < mask.size()) {
      fields.back() += mask.substr(i, 2);
      ++i;
    } else if (mask[i] == ';' && fields.size() < 3) {
      fields.emplace_back();
    } else {
      fields.back() += mask[i];
    }
  }
  // Example: "000;0;_" gives three digit positions, literals not saved (the field starts with '0')
  // and '_' as the blank; an empty field leaves the member as it was.
  if (fields.size() > 1 && !fields[1].empty()) saveLiterals_ = fields[1][0] != '0';
  if (fields.size() > 2 && !fields[2].empty()) blank_ = fields[2][0];

  const std::string& chars = fields[0];
  TCase charCase = ccAsTyped;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char c = chars[i];
    // Each position takes the case in force when it is added, so ">LL<ll" gives two upper-case
    // letters, then two lower-case ones.
    auto add = [&](TKind kind, bool required) { positions_.push_back(TPosition{kind, required, charCase, '\0'}); };
    switch (c) {
      case '!': break;  // where blanks go when the text is short: nothing to store here
      case '>':
        // "><" turns case conversion off; a lone '>' switches to upper case until another case
        // mark.
        if (i + 1 < chars.size() && chars[i + 1] == '<') {
          charCase = ccAsTyped;
          ++i;
        } else {
          charCase = ccUpper;
        }
        break;
      case '<': charCase = ccLower; break;
      case '\\':
        // The escaped character becomes a literal; a lone backslash at the end adds nothing.
        if (i + 1 < chars.size()) positions_.push_back(TPosition{mkLiteral, false, ccAsTyped, chars[++i]});
        break;
      case 'L': add(mkLetter, true); break;
      case 'l': add(mkLetter, false); break;
      case 'A': add(mkAlphaNum, true); break;
      case 'a': add(mkAlphaNum, false); break;
      case 'C': add(mkAnyChar, true); break;
      case 'c': add(mkAnyChar, false); break;
      case '0': add(mkDigit, true); break;
      case '9': add(mkDigit, false); break;
      // '#' positions are never required, so Complete never checks them.
      case '#': add(mkDigitOrSign, false); break;
      // '_' in the mask stands for a literal space.
      case '_': positions_.push_back(TPosition{mkLiteral, false, ccAsTyped, ' '}); break;
      default: positions_.push_back(TPosition{mkLiteral, false, ccAsTyped, c}); break;
    }
  }
}

bool TEditMask::IsLiteral(int position) const {
  return position >= 0 && position < Length() && positions_[static_cast<std::size_t>(position)].kind == mkLiteral;
}

bool TEditMask::Required(int position) const {
  return position >= 0 && position < Length() && positions_[static_cast<std::size_t>(position)].required;
}

// On success c is also converted to the position's case: a position from 'L' after '>' given 'a'
// returns true with c now 'A'. Literal and out-of-range positions refuse every character.
bool TEditMask::Accepts(int position, char& c) const {
  if (position < 0 || position >= Length()) return false;
  const TPosition& p = positions_[static_cast<std::size_t>(position)];
  auto u = static_cast<unsigned char>(c);
  bool ok = false;
  switch (p.kind) {
    case mkLiteral: return false;
    case mkLetter: ok = IsLetter(u); break;
    case mkAlphaNum: ok = IsAlphaNum(u); break;
    // Only control characters below 32 are refused; bytes from 0x80 up pass as unsigned values.
    case mkAnyChar: ok = u >= 32; break;
    case mkDigit: ok = std::isdigit(u) != 0; break;
    case mkDigitOrSign: ok = std::isdigit(u) || c == '+' || c == '-'; break;
  }
  if (!ok) return false;
  if (p.charCase == ccUpper) c = static_cast<char>(std::toupper(u));
  if (p.charCase == ccLower) c = static_cast<char>(std::tolower(u));
  return true;
}

std::string TEditMask::Format(const std::string& text) const {
  // A text that already has the mask's shape keeps every character in its place.
  bool shaped = static_cast<int>(text.size()) == Length();
  for (int i = 0; shaped && i < Length(); ++i)
    if (IsLiteral(i) && text[static_cast<std::size_t>(i)] != positions_[static_cast<std::size_t>(i)].literal) shaped = false;

  std::string result;
  if (shaped) {
    for (int i = 0; i < Length(); ++i) {
      char c = text[static_cast<std::size_t>(i)];
      // Example with mask "00-00" and blank '_': text "12-3x" keeps its shape and becomes "12-3_",
      // as 'x' is refused.
      if (!IsLiteral(i) && (c == ' ' || c == blank_ || !Accepts(i, c))) c = blank_;
      result += c;
    }
    return result;
  }

  // Otherwise the text is raw input poured into editable positions in order, j being the read
  // index. A literal in the text is consumed only when literals are saved and it matches: "1234"
  // gives "12-34", and with saved literals "12-3" gives "12-3_".
  std::size_t j = 0;
  for (int i = 0; i < Length(); ++i) {
    const TPosition& p = positions_[static_cast<std::size_t>(i)];
    if (p.kind == mkLiteral) {
      result += p.literal;
      if (saveLiterals_ && j < text.size() && text[j] == p.literal) ++j;
      continue;
    }
    // Positions beyond the text take the blank; characters left over after the last position are
    // dropped.
    char c = j < text.size() ? text[j++] : blank_;
    if (c == ' ' || c == blank_ || !Accepts(i, c)) c = blank_;
    result += c;
  }
  return result;
}

// Without saved literals, literals and blanks are dropped ("12-3_" gives "123"); with them,
// literals stay and each blank becomes a space ("12-3 ").
std::string TEditMask::Unformat(const std::string& editText) const {
  std::string result;
  for (int i = 0; i < Length(); ++i) {
    const TPosition& p = positions_[static_cast<std::size_t>(i)];
    char c = i < static_cast<int>(editText.size()) ? editText[static_cast<std::size_t>(i)] : blank_;
    if (p.kind == mkLiteral) {
      if (saveLiterals_) result += p.literal;
    } else if (c == blank_) {
      if (saveLiterals_) result += ' ';
    } else {
      result += c;
    }
  }
  return result;
}

// Returns Length() when no editable position lies at or after position; PreviousEditable returns
// -1 when none lies at or before it.
int TEditMask::NextEditable(int position) const {
  while (position < Length() && IsLiteral(position)) ++position;
  return std::min(position, Length());
}

int TEditMask::PreviousEditable(int position) const {
  while (position >= 0 && IsLiteral(position)) --position;
  return position;
}

// Only required positions are checked; a blank, a space, or a position past the text's end fails.
bool TEditMask::Complete(const std::string& editText) const {
  for (int i = 0; i < Length(); ++i) {
    if (!Required(i)) continue;
    char c = i < static_cast<int>(editText.size()) ? editText[static_cast<std::size_t>(i)] : blank_;
    if (c == blank_ || c == ' ') return false;
  }
  return true;
}

// ---- TCustomMaskEdit -------------------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {
  // The caption is not the component's name here: a mask has no room for it.
  SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
}

// The text is read through the old mask before it is replaced, then formatted through the new one,
// so its characters land in the new positions.
void TCustomMaskEdit::SetEditMask(const std::string& value) {
  std::string stored = MaskedText();
  editMask_ = value;
  mask_ = TEditMask(value);
  // A program's mask gives the edit the mask's length; form data holds the length it was given
  // after the mask (read before or after it), so reading leaves it alone.
  if (!ComponentState().Contains(csReading)) SetMaxLength(mask_.Length());
  SetEditText(IsMasked() ? mask_.Format(stored) : stored);
}

std::string TCustomMaskEdit::GetText() { return IsMasked() ? mask_.Unformat(EditText()) : EditText(); }

std::string TCustomMaskEdit::EditText() {
  if (!HandleAllocated()) return TCustomEdit::GetText();
  int length = GetWindowTextLengthA(WindowHandle());
  // One extra byte leaves room for the terminating zero the window writes; the string is then cut
  // to the reported length.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GetWindowTextA(WindowHandle(), text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

void TCustomMaskEdit::SetEditText(const std::string& value) { SetText(IsMasked() ? mask_.Format(value) : value); }

std::string TCustomMaskEdit::MaskedText() { return IsMasked() ? mask_.Unformat(EditText()) : EditText(); }

void TCustomMaskEdit::SetMaskedText(const std::string& value) { SetEditText(value); }

void TCustomMaskEdit::Reset() {
  // Goes back to the text captured when the edit was entered.
  SetEditText(textOnEnter_);
  SetModified(false);
}

void TCustomMaskEdit::ValidateEdit() {
  if (IsMasked() && !mask_.Complete(EditText())) throw EDBEditError(kInvalidInput);
}

void TCustomMaskEdit::CreateWnd() {
  TCustomEdit::CreateWnd();
  // The window takes the edit's own MaxLength from the inherited step: a length set after the
  // mask stands.
  if (IsMasked()) SetText(mask_.Format(EditText()));
}

void TCustomMaskEdit::SetCaret(int position) {
  SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(position), position);
}

// Blanks editable positions in the selection, then overwrites the first editable position at or
// after its start and moves the caret to the next editable one; the text keeps the mask's length.
// A refused character, or none left to fill, beeps and returns before SetText, so the blanked
// selection is not kept either.
void TCustomMaskEdit::TypeChar(char c) {
  std::string text = EditText();
  int start = SelStart();
  int length = SelLength();
  for (int i = start; i < start + length && i < mask_.Length(); ++i)
    if (!mask_.IsLiteral(i)) text[static_cast<std::size_t>(i)] = mask_.BlankChar();
  int position = mask_.NextEditable(start);
  // The edit's CharCase applies first; Accepts then applies the mask position's case, which wins
  // when both are set.
  if (CharCase() == ecUpperCase) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (CharCase() == ecLowerCase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (position >= mask_.Length() || !mask_.Accepts(position, c)) {
    MessageBeep(0);
    return;
  }
  text[static_cast<std::size_t>(position)] = c;
  SetText(text);
  SetModified(true);
  SetCaret(mask_.NextEditable(position + 1));
}

void TCustomMaskEdit::ClearSelection(bool backwards) {
  std::string text = EditText();
  int start = SelStart();
  int length = SelLength();
  int caret = start;
  // With a selection its editable positions are blanked and the caret goes to its start. Without
  // one, Backspace blanks the previous editable position and moves the caret there, Delete blanks
  // the next one and leaves the caret; at either end nothing changes.
  if (length > 0) {
    for (int i = start; i < start + length && i < mask_.Length(); ++i)
      if (!mask_.IsLiteral(i)) text[static_cast<std::size_t>(i)] = mask_.BlankChar();
  } else if (backwards) {
    int position = mask_.PreviousEditable(start - 1);
    if (position < 0) return;
    text[static_cast<std::size_t>(position)] = mask_.BlankChar();
    caret = position;
  } else {
    int position = mask_.NextEditable(start);
    if (position >= mask_.Length()) return;
    text[static_cast<std::size_t>(position)] = mask_.BlankChar();
  }
  SetText(text);
  SetModified(true);
  SetCaret(caret);
}

void TCustomMaskEdit::KeyDown(WORD& key, TShiftState shift) {
  if (IsMasked() && !ReadOnly()) {
    // Zeroing the key stops the inherited handler from acting on Delete or Escape; Escape is taken
    // only while the text is modified.
    if (key == VK_DELETE) {
      ClearSelection(false);
      key = 0;
    } else if (key == VK_ESCAPE && Modified()) {
      Reset();
      key = 0;
    }
  }
  TCustomEdit::KeyDown(key, shift);
}

void TCustomMaskEdit::KeyPress(char& key) {
  // OnKeyPress may free the edit: the key then ends there.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomEdit::KeyPress(key);
  if (!*alive) return;
  if (!IsMasked() || key == 0 || ReadOnly()) return;
  if (key == '\b') {
    ClearSelection(true);
    key = 0;
  } else if (static_cast<unsigned char>(key) >= 32) {
    TypeChar(key);
    key = 0;
  }
}

void TCustomMaskEdit::CMEnter(TMessage& message) {
  // Captured before the inherited handler runs OnEnter, so Reset returns to the text as it was on
  // entering.
  textOnEnter_ = EditText();
  // OnEnter may free the edit.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TCustomEdit::CMEnter(message);
  if (!*alive) return;
  // With AutoSelect the inherited handling selects the text; otherwise the caret goes to the first
  // editable position.
  if (IsMasked() && !AutoSelect()) SetCaret(mask_.NextEditable(0));
}

void TCustomMaskEdit::CMExit(TMessage& message) {
  try {
    // Validation runs before the inherited exit, so an incomplete text keeps the focus, the
    // exception propagates and the inherited exit does not run.
    ValidateEdit();
  } catch (...) {
    // The user stays in the edit to complete it.
    SetFocus();
    throw;
  }
  TCustomEdit::CMExit(message);
}

void TCustomMaskEdit::Dispatch(TMessage& message) {
  if (IsMasked() && message.Msg == WM_SETTEXT && message.LParam) {
    // Any text set from outside takes the mask's shape.
    std::string formatted = mask_.Format(reinterpret_cast<const char*>(message.LParam));
    // formatted lives until the end of this block, so the pointer stays valid while the inherited
    // Dispatch handles the message.
    message.LParam = reinterpret_cast<LPARAM>(formatted.c_str());
    TCustomEdit::Dispatch(message);
    return;
  }
  if (IsMasked() && message.Msg == WM_PASTE && !ReadOnly()) {
    std::string pasted;
    if (OpenClipboard(WindowHandle())) {
      if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* text = static_cast<const char*>(GlobalLock(data))) {
          pasted = text;
          GlobalUnlock(data);
        }
      }
      CloseClipboard();
    }
    // Each clipboard character is typed at the next editable position, refused ones beeping and
    // being skipped; the message is consumed, so the edit's own paste never runs, even when the
    // clipboard could not be read.
    for (char c : pasted) TypeChar(c);
    message.Result = 0;
    return;
  }
  TCustomEdit::Dispatch(message);
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TCustomMaskEdit, p) {
  p.String("EditMask", &TCustomMaskEdit::EditMask, &TCustomMaskEdit::SetEditMask);
}

VCL_PUBLISHED(TMaskEdit, p) {
  p.Enum("ImeMode", &TMaskEdit::ImeMode, &TMaskEdit::SetImeMode, ImeModeNames(), imDontCare)
      .String("ImeName", &TMaskEdit::ImeName, &TMaskEdit::SetImeName);
}

}  // namespace vcl
