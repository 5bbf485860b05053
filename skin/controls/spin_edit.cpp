/*
 * Makes a skinned edit with a windowed up/down pair inside its right edge and an integer spin edit
 * built on it. TsBaseSpinEdit owns a TsSpinButton, which owns two TsTimerSpeedButton children; the
 * edit is a multi-line edit whose formatting rectangle stops short of the pair. A button's OnClick
 * fires the pair's OnUpClick or OnDownClick, which the edit routes to UpClick or DownClick, and
 * TsSpinEdit turns those into steps of its value. Holding a button repeats its click on a timer.
 * Skin commands sent to the edit are passed on to both buttons, and the pair asks the edit for its
 * background and stale flag.
 */
#include "skin/controls/spin_edit.h"

#include <algorithm>
#include <limits>
#include <string>

#include "skin/engine/bitmap_ops.h"
#include "skin/engine/paint/item_painters.h"
#include "skin/engine/skin_manager.h"
#include "skin/engine/window_messages.h"
#include "vcl/classes/typeinfo.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/stdctrls/spin.h"

namespace skin {

namespace {

// Starting width of the pair, set with a height of 25 in the TsSpinButton constructor.
constexpr int32_t kPairWidth = 18;
// Milliseconds from a press to the first repeated click; later ticks use kRepeatInterval.
constexpr uint32_t kFirstRepeatDelay = 400;
constexpr uint32_t kRepeatInterval = 100;

// Skin commands are forwarded only when their LParam names the same skin manager as the edit's
// link.
bool IsOwnManager(const vcl::TMessage& message, TsCommonData* link) {
  return message.LParam == LPARAM(link->GetSkinManager());
}

}  // namespace

// ---- TsTimerSpeedButton ----------------------------------------------------------------------

TsTimerSpeedButton::TsTimerSpeedButton(TsSpinButton* owner, bool up) : TsSpeedButton(owner), pair_(owner), up_(up) {
  SkinData()->SetSkinSection("SPEEDBUTTON_SMALL");
  SetNumGlyphs(1);
  SetFlat(false);
  SetTransparent(true);
}

TsTimerSpeedButton::~TsTimerSpeedButton() = default;

// An unchanged value returns early, so it causes no repaint.
void TsTimerSpeedButton::SetFocusMarked(bool value) {
  if (focusMarked_ == value) return;
  focusMarked_ = value;
  Invalidate();
}

// Unskinned, the arrow takes the font colour, or gray text when disabled. Skinned, a hot or
// pressed button (state 1 or 2) takes its own section's first font colour, and a normal one takes
// the skinned edit's colour.
vcl::TColor TsTimerSpeedButton::ArrowColour() {
  TsCommonData* link = SkinData();
  if (!link->IsSkinned()) return Enabled() ? Font()->Color() : vcl::clGrayText;
  TsSkinManager* manager = link->GetSkinManager();
  if (CurrentState() != 0) return vcl::TColor(manager->Sections[size_t(link->SectionIndex)].FontColor[0]);
  // The normal arrow takes the edit's text colour, so it reads like the edit's text.
  TsEdit* edit = pair_->Edit();
  if (edit && edit->SkinData()->IsSkinned())
    return vcl::TColor(manager->Sections[size_t(edit->SkinData()->SectionIndex)].FontColor[0]);
  return vcl::TColor(manager->Sections[size_t(link->SectionIndex)].FontColor[0]);
}

// Draws a filled triangle in a 9x5 box centred on the button. With Width 18 and Height 12, x0 is 4
// and y0 is 3, so the up arrow is (5,7), (11,7), (8,4).
void TsTimerSpeedButton::PaintArrow(vcl::TCanvas* canvas, vcl::TColor colour) {
  const int x0 = (Width() - 9) / 2;
  const int y0 = (Height() - 5) / 2;
  canvas->Pen()->SetColor(colour);
  canvas->Brush()->SetStyle(vcl::bsSolid);
  canvas->Brush()->SetColor(colour);
  if (up_)
    canvas->Polygon({vcl::TPoint{x0 + 1, y0 + 4}, vcl::TPoint{x0 + 7, y0 + 4}, vcl::TPoint{x0 + 4, y0 + 1}});
  else
    canvas->Polygon({vcl::TPoint{x0 + 1, y0 + 1}, vcl::TPoint{x0 + 7, y0 + 1}, vcl::TPoint{x0 + 4, y0 + 4}});
}

// A non-empty Glyph replaces the arrow and uses the base painting.
void TsTimerSpeedButton::PaintGlyph(vcl::TCanvas* canvas) {
  if (Glyph() && !Glyph()->Empty()) {
    TsSpeedButton::PaintGlyph(canvas);
    return;
  }
  // Without a canvas the glyph goes into the skinned image being composed.
  PaintArrow(canvas ? canvas : SkinData()->CacheBitmap->Canvas(), ArrowColour());
}

void TsTimerSpeedButton::Paint() {
  TsSpeedButton::Paint();
  // The plain button draws only its own glyph bitmap; the arrow goes on top of it.
  if (!SkinData()->IsSkinned() && (!Glyph() || Glyph()->Empty())) PaintArrow(Canvas(), ArrowColour());
  if (focusMarked_) {
    // While pressed, the focus rectangle moves one pixel right and down. With Width 18, it spans x
    // 4..16 instead of 3..15.
    const int shift = state_ == vcl::bsDown ? 1 : 0;
    RECT r{3 + shift, 3 + shift, Width() - 3 + shift, Height() - 3 + shift};
    DrawFocusRect(Canvas()->Handle(), &r);
  }
}

void TsTimerSpeedButton::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // The base class runs OnMouseDown, which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsSpeedButton::MouseDown(button, shift, x, y);
  if (!*alive) return;
  // The press first moves the focus mark and focus, then starts any repeat.
  if (button == vcl::mbLeft) pair_->ButtonPressed(this);
  if (button == vcl::mbLeft && autoRepeat_ && Enabled()) {
    // The timer is made on the first repeating press and kept for later ones.
    if (!repeatTimer_) {
      repeatTimer_ = std::make_unique<vcl::TTimer>(nullptr);
      repeatTimer_->OnTimer = [this](vcl::TObject*) { TimerTick(); };
    }
    // Disabling and enabling again restarts the countdown, so each press waits the full first
    // delay.
    repeatTimer_->SetEnabled(false);
    repeatTimer_->SetInterval(kFirstRepeatDelay);
    repeatTimer_->SetEnabled(true);
  }
}

void TsTimerSpeedButton::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) {
  // Stopped before the base handler runs, so no tick can click after release.
  if (repeatTimer_) repeatTimer_->SetEnabled(false);
  TsSpeedButton::MouseUp(button, shift, x, y);
}

void TsTimerSpeedButton::TimerTick() {
  // After the first tick, the interval drops to the short repeat rate.
  repeatTimer_->SetInterval(kRepeatInterval);
  // Repeats only while this button still holds the mouse; a lost capture ends it.
  if (state_ != vcl::bsDown || vcl::GetCaptureControl() != this) {
    repeatTimer_->SetEnabled(false);
    return;
  }
  // An exception from Click stops the timer before it propagates, so a failing handler is not
  // called again every interval.
  try {
    Click();
  } catch (...) {
    repeatTimer_->SetEnabled(false);
    throw;
  }
}

// ---- TsSpinButton ----------------------------------------------------------------------------

TsSpinButton::TsSpinButton(vcl::TComponent* owner) : vcl::TWinControl(owner) {
  // Other controls can't be dropped into the pair.
  SetControlStyle(ControlStyle() - vcl::TControlStyle{vcl::csAcceptsControls, vcl::csSetCaption});
  up_ = new TsTimerSpeedButton(this, true);
  up_->SetParent(this);
  up_->OnClick = [this](vcl::TObject*) {
    vcl::FireEvent(OnUpClick, this);
  };
  down_ = new TsTimerSpeedButton(this, false);
  down_->SetParent(this);
  down_->OnClick = [this](vcl::TObject*) {
    vcl::FireEvent(OnDownClick, this);
  };
  // The up button holds the focus mark at first.
  focused_ = up_;
  // Calls the base SetBounds directly and then arranges the buttons itself.
  vcl::TWinControl::SetBounds(0, 0, kPairWidth, 25);
  ArrangeButtons();
}

TsSpinButton::~TsSpinButton() = default;

// Null when the owner is not a TsEdit; each caller checks for that.
TsEdit* TsSpinButton::Edit() const { return dynamic_cast<TsEdit*>(Owner()); }

// Moves the focus mark. The new button shows it only while the pair's own window has focus.
void TsSpinButton::SetFocusedButton(TsTimerSpeedButton* button) {
  if (!button || button == focused_) return;
  const bool focused = HandleAllocated() && GetFocus() == Handle();
  focused_->SetFocusMarked(false);
  focused_ = button;
  focused_->SetFocusMarked(focused);
}

void TsSpinButton::SetBounds(int left, int top, int width, int height) {
  // A size handler may free the button, or its form, inside the resize.
  const vcl::TAliveFlag alive = AliveFlag();
  vcl::TWinControl::SetBounds(left, top, width, height);
  if (*alive) ArrangeButtons();
}

void TsSpinButton::Loaded() {
  vcl::TWinControl::Loaded();
  if (TsEdit* edit = Edit(); edit && edit->SkinData()->HasOwnManager()) {
    up_->SkinData()->SetSkinManager(edit->SkinData()->SkinManager());
    down_->SkinData()->SetSkinManager(edit->SkinData()->SkinManager());
  }
  ArrangeButtons();
}

// Skipped while loading, since Loaded arranges afterwards, and at zero height. The width is at
// least 15. The up button gets the rounded-down half and the down button the rest: for a height of
// 25, that is 12 and 13.
void TsSpinButton::ArrangeButtons() {
  if (ComponentState().Contains(vcl::csLoading) || Height() == 0) return;
  const int width = std::max(Width(), 15);
  const int half = Height() / 2;
  up_->SetBounds(0, 0, width, half);
  down_->SetBounds(0, half, width, Height() - half);
}

// Focus goes to the focus control (the edit) when it can take focus, or to the pair itself when no
// focus control is set.
void TsSpinButton::ButtonPressed(TsTimerSpeedButton* button) {
  SetFocusedButton(button);
  vcl::TWinControl* target = focusControl_;
  if (target && target->TabStop() && target->CanFocus() && !target->Focused())
    target->SetFocus();
  else if (!target && TabStop() && CanFocus() && !Focused())
    SetFocus();
}

// With no owning edit, both commands fall through to the base window procedure.
void TsSpinButton::WndProc(vcl::TMessage& message) {
  if (message.Msg == SM_ALPHACMD) {
    TsEdit* edit = Edit();
    switch (HIWORD(message.WParam)) {
      case cmdGetStale:
        // The pair reports the edit's pending update as its own stale state.
        message.Result = edit ? edit->SkinData()->UpdatePending : 0;
        return;
      case cmdGetBackground:
        if (edit) {
          auto* request = reinterpret_cast<TsBackgroundRequest*>(message.LParam);
          TsCommonData* link = edit->SkinData();
          // The colour is filled in even when a bitmap is returned.
          request->Color = int32_t(edit->Perform(SM_ALPHACMD, MAKEWPARAM(0, cmdGetBgColor), 0));
          if (link->IsSkinned() && link->CacheBitmap && !link->CacheBitmap->Empty()) {
            // The pair lies inside the edit's border, so its origin is 2 pixels further in.
            request->Kind = bkBitmap;
            request->Bitmap = link->CacheBitmap.get();
            request->OffsetX = Left() + 2;
            request->OffsetY = Top() + 2;
          } else {
            request->Kind = bkColor;
          }
          message.Result = 1;
          return;
        }
        break;
      default:
        break;
    }
  }
  switch (message.Msg) {
    case WM_GETDLGCODE:
      // Lets arrow keys reach the pair instead of moving dialog focus.
      message.Result = DLGC_WANTARROWS;
      return;
    case WM_SETFOCUS:
      focused_->SetFocusMarked(true);
      break;
    case WM_KILLFOCUS:
      focused_->SetFocusMarked(false);
      break;
    default:
      break;
  }
  vcl::TWinControl::WndProc(message);
}

// ---- TsBaseSpinEdit --------------------------------------------------------------------------

TsBaseSpinEdit::TsBaseSpinEdit(vcl::TComponent* owner) : TsEdit(owner) {
  SetControlStyle(ControlStyle() - vcl::TControlStyle{vcl::csSetCaption});
  button_ = new TsSpinButton(this);
  // Made here again on reading: form data never writes it.
  button_->SetSubComponent(true);
  // Kept hidden while it is wired, then shown once its handlers are set.
  button_->SetVisible(false);
  button_->SetParent(this);
  button_->SetFocusControl(this);
  button_->OnUpClick = [this](vcl::TObject* sender) { UpClick(sender); };
  button_->OnDownClick = [this](vcl::TObject* sender) { DownClick(sender); };
  button_->SetVisible(true);
}

TsBaseSpinEdit::~TsBaseSpinEdit() = default;

void TsBaseSpinEdit::CreateParams(vcl::TCreateParams& params) {
  TsEdit::CreateParams(params);
  // A multi-line edit takes a formatting rectangle, which leaves room for the pair.
  params.Style = (params.Style & ~DWORD(WS_BORDER)) | WS_CLIPCHILDREN | ES_MULTILINE;
}

// The formatting rectangle needs a window handle, so it is set after the window exists.
void TsBaseSpinEdit::CreateWnd() {
  TsEdit::CreateWnd();
  SetEditRect();
}

void TsBaseSpinEdit::Loaded() {
  TsEdit::Loaded();
  SetEditRect();
}

// Puts the pair 4 pixels in from the edit's right edge. Its height is Height - 4, but never less
// than 0.
void TsBaseSpinEdit::PlaceButton() {
  if (!HandleAllocated()) return;
  button_->SetBounds(Width() - button_->Width() - 4, 0, button_->Width(), std::max(Height() - 4, 0));
}

void TsBaseSpinEdit::SetEditRect() {
  if (!HandleAllocated()) return;
  PlaceButton();
  // For Width 100 and a pair 18 wide, the pair's Left is 78 and the text rectangle ends at 79.
  // EM_SETRECTNP sets the rectangle without redrawing.
  RECT rect{0, 0, Width() - button_->Width() - 3, ClientHeight() + 1};
  SendMessageA(Handle(), EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&rect));
}

int32_t TsBaseSpinEdit::InnerBorder() { return FrameWidth(); }

// Accepts signs, digits, the decimal separator, and control characters other than Enter. With the
// editor disabled, only control characters other than backspace pass.
bool TsBaseSpinEdit::IsValidChar(char key) {
  const unsigned char c = static_cast<unsigned char>(key);
  bool valid = key == '+' || key == '-' || (key >= '0' && key <= '9') || key == vcl::FormatSettings.DecimalSeparator ||
               (c < 0x20 && key != '\r');
  if (!editorEnabled_ && (c >= 0x20 || key == '\b')) valid = false;
  return valid;
}

void TsBaseSpinEdit::KeyDown(WORD& key, vcl::TShiftState shift) {
  // The click's handler, or the key's own, may free the edit: the key ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  if (key == VK_UP)
    UpClick(this);
  else if (key == VK_DOWN)
    DownClick(this);
  if (!*alive) return;
  TsEdit::KeyDown(key, shift);
  // Reapplied only when the key was not cleared by a handler.
  if (*alive && key != 0) SetEditRect();
}

void TsBaseSpinEdit::KeyPress(char& key) {
  // A rejected key is cleared with a beep and never reaches the base handler.
  if (!IsValidChar(key)) {
    key = 0;
    MessageBeep(0);
  }
  if (key != 0) TsEdit::KeyPress(key);
}

// The edit's image is composed, the pair's images are added when disabled, and then the cache is
// finished, in that order.
void TsBaseSpinEdit::PrepareCache() {
  ComposeCache();
  if (!Enabled() && button_) {
    // The pair is hidden while the edit is disabled; its image goes into the cache instead.
    const int32_t b = InnerBorder();
    vcl::TCanvas* canvas = SkinData()->CacheBitmap->Canvas();
    for (TsTimerSpeedButton* button : {button_->UpButton(), button_->DownButton()}) {
      button->ComposeImage();
      // Target position is border plus the pair's offset in the edit plus the button's offset in
      // the pair.
      BitBlt(canvas->Handle(), b + button_->Left() + button->Left(), b + button_->Top() + button->Top(),
             button->Width(), button->Height(), button->SkinData()->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
  }
  FinishCache();
}

// Both buttons get the same message. After a skin is set they are enabled again; for other
// commands they are only invalidated.
void TsBaseSpinEdit::ForwardSkinCommand(vcl::TMessage& message) {
  for (TsTimerSpeedButton* button : {button_->UpButton(), button_->DownButton()}) {
    button->Perform(message.Msg, message.WParam, message.LParam);
    if (HIWORD(message.WParam) == cmdSkinSet)
      button->SetEnabled(true);
    else
      button->Invalidate();
  }
}

void TsBaseSpinEdit::WndProc(vcl::TMessage& message) {
  TsCommonData* link = SkinData();
  if (message.Msg == SM_ALPHACMD) {
    switch (HIWORD(message.WParam)) {
      case cmdGetBgColor:
        if (link->IsSkinned()) {
          // The normal-state background colour. A disabled edit blends it half and half with the
          // parent's colour.
          int32_t colour = link->BgColorForState(0);
          if (!Enabled()) colour = BlendColors(colour, GetControlBgColor(Parent()), 0.5);
          message.Result = colour;
          return;
        }
        break;
      case cmdGetBackground:
        // The edit answers every background request itself, from state 0.
        link->ProvideBgInfo(*reinterpret_cast<TsBackgroundRequest*>(message.LParam), 0, nullptr);
        message.Result = 1;
        return;
      default:
        break;
    }
  }
  switch (message.Msg) {
    case WM_PASTE:
    case WM_CUT:
      // Paste and cut are dropped when typing is disabled or the edit is read-only.
      if (!editorEnabled_ || ReadOnly()) return;
      break;
    case WM_PAINT:
      // Marks both buttons' caches stale, so they recompose over the newly painted edit.
      if (link->IsSkinned() && Enabled() && !link->IsUpdating()) {
        button_->UpButton()->SkinData()->CacheStale = true;
        button_->DownButton()->SkinData()->CacheStale = true;
      }
      break;
    default:
      break;
  }
  // OnResize (or another handler the message runs) may free the edit and its buttons.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsEdit::WndProc(message);
  if (!*alive) return;
  switch (message.Msg) {
    // A new size or font needs the pair placed again and a new text rectangle.
    case WM_SIZE:
    case vcl::CM_FONTCHANGED:
      SetEditRect();
      break;
    case WM_SETFOCUS:
      // Selects all text on focus when AutoSelect is set.
      if (AutoSelect() && HandleAllocated()) SendMessageA(Handle(), EM_SETSEL, 0, -1);
      break;
    case vcl::CM_ENABLEDCHANGED:
      if (link->IsSkinned()) {
        // A disabled skinned edit shows its buttons inside its cached, disabled image.
        button_->SetVisible(Enabled());
      } else {
        button_->SetVisible(true);
      }
      // The pair and both buttons follow the edit's enabled state, whether or not they are
      // visible.
      button_->SetEnabled(Enabled());
      button_->UpButton()->SetEnabled(Enabled());
      button_->DownButton()->SetEnabled(Enabled());
      break;
    case vcl::CM_MOUSEENTER:
    case vcl::CM_MOUSELEAVE:
      for (TsTimerSpeedButton* button : {button_->UpButton(), button_->DownButton()}) {
        // Entering or leaving the edit clears each button's hover flag and repaints it.
        button->SkinData()->MouseOver = false;
        button->Invalidate();
      }
      break;
    default:
      // Skin commands arrive here because SM_ALPHACMD has no case label of its own.
      if (message.Msg == SM_ALPHACMD) {
        const uint16_t command = HIWORD(message.WParam);
        if ((command == cmdSkinSet || command == cmdSkinRemoved || command == cmdSkinRefresh) &&
            IsOwnManager(message, link)) {
          ForwardSkinCommand(message);
          SetEditRect();
        } else if (command == cmdRepaint) {
          button_->Repaint();
        }
      }
      break;
  }
}

// ---- TsSpinEdit ------------------------------------------------------------------------------

TsSpinEdit::TsSpinEdit(vcl::TComponent* owner) : TsBaseSpinEdit(owner) {}

TsSpinEdit::~TsSpinEdit() = default;

void TsSpinEdit::CreateWnd() {
  TsBaseSpinEdit::CreateWnd();
  vcl::LimitToWholeNumberText(this);
}

// Equal bounds mean no range, so the default 0 and 0 lets any value through. With 1..10, 15
// becomes 10 and -3 becomes 1.
int32_t TsSpinEdit::CheckValue(int32_t value) const {
  if (minValue_ == maxValue_) return value;
  if (value < minValue_) return minValue_;
  if (value > maxValue_) return maxValue_;
  return value;
}

// Empty or non-integer text gives no value, and Value then reports minValue_.
std::optional<int32_t> TsSpinEdit::TextValue() {
  const std::string text = Text();
  int32_t value = 0;
  if (text.empty() || !vcl::TryStrToInt(text, value)) return std::nullopt;
  return value;
}

int32_t TsSpinEdit::Value() { return TextValue().value_or(minValue_); }

void TsSpinEdit::SetValue(int32_t value) {
  if (ComponentState().Contains(vcl::csLoading)) {
    // Dropping it would lose the value that form data stores for the edit.
    loadedValue_ = value;
    return;
  }
  SetText(vcl::IntToStr(CheckValue(value)));
}

// A value held during loading goes through SetValue, so it is checked against the range. It is
// then dropped, so a later Loaded does not apply it again.
void TsSpinEdit::Loaded() {
  TsBaseSpinEdit::Loaded();
  if (loadedValue_) SetValue(*loadedValue_);
  loadedValue_.reset();
}

// Accepts only digits and control characters other than Enter, so no sign can be typed.
bool TsSpinEdit::IsValidChar(char key) {
  const unsigned char c = static_cast<unsigned char>(key);
  bool valid = (key >= '0' && key <= '9') || (c < 0x20 && key != '\r');
  if (!EditorEnabled() && (c >= 0x20 || key == '\b')) valid = false;
  return valid;
}

// Read-only beeps. An assigned OnUpClick replaces the built-in step.
void TsSpinEdit::UpClick(vcl::TObject* sender) {
  if (ReadOnly()) {
    MessageBeep(0);
  } else if (OnUpClick) {
    vcl::FireEvent(OnUpClick, this);
  } else {
    StepValue(increment_);
  }
}

void TsSpinEdit::DownClick(vcl::TObject* sender) {
  if (ReadOnly()) {
    MessageBeep(0);
  } else if (OnDownClick) {
    vcl::FireEvent(OnDownClick, this);
  } else {
    // Negated in 64 bits, so an increment equal to the int32 minimum does not overflow.
    StepValue(-int64_t(increment_));
  }
}

void TsSpinEdit::StepValue(int64_t by) {
  // The sum is taken wide and stopped at the type's ends: a step never wraps round to the
  // other sign, with or without a range.
  const int64_t sum = int64_t(Value()) + by;
  // Example: a value of 2147483000 plus 1000 gives 2147484000, which is clamped to 2147483647.
  // SetValue then applies any range.
  SetValue(int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
}

void TsSpinEdit::WndProc(vcl::TMessage& message) {
  // OnExit or OnResize may free the edit.
  const std::shared_ptr<const bool> alive = AliveFlag();
  TsBaseSpinEdit::WndProc(message);
  if (!*alive) return;
  switch (message.Msg) {
    case vcl::CM_EXIT:
      // Leaving puts what was typed back within the range.
      if (CheckValue(Value()) != Value()) SetValue(Value());
      break;
    case vcl::CM_MOUSEWHEEL:
      if (!ReadOnly()) {
        // One step for each full WHEEL_DELTA (120): a delta of 240 gives 2 steps. A smaller delta
        // gives 0 and no step, but the message is still marked handled.
        const int notches = static_cast<vcl::TCMMouseWheel&>(message).WheelDelta() / WHEEL_DELTA;
        if (notches != 0) StepValue(int64_t(notches) * increment_);
        message.Result = 1;
      }
      break;
    default:
      break;
  }
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TsTimerSpeedButton, p) { (void)p; }

VCL_PUBLISHED(TsSpinButton, p) {
  using C = TsSpinButton;
  p.Object("UpGlyph", &C::UpGlyph, &C::SetUpGlyph)
      .Object("DownGlyph", &C::DownGlyph, &C::SetDownGlyph)
      .Event("OnUpClick", &C::OnUpClick)
      .Event("OnDownClick", &C::OnDownClick);
}

VCL_PUBLISHED(TsBaseSpinEdit, p) {
  using C = TsBaseSpinEdit;
  p.Bool("EditorEnabled", &C::EditorEnabled, &C::SetEditorEnabled, true)
      .Event("OnUpClick", &C::OnUpClick)
      .Event("OnDownClick", &C::OnDownClick);
}

VCL_PUBLISHED(TsSpinEdit, p) {
  using C = TsSpinEdit;
  // Value is not written to form data, since Stored(false) applies to it.
  p.Integer("Increment", &C::Increment, &C::SetIncrement, 1)
      .Integer("MaxValue", &C::MaxValue, &C::SetMaxValue, 0)
      .Integer("MinValue", &C::MinValue, &C::SetMinValue, 0)
      .Integer("Value", &C::Value, &C::SetValue)
      .Stored(false);
}

}  // namespace skin
