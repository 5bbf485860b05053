// Scroll bars, group boxes, labels and static texts, and the published properties of every
// standard control.
#include "vcl/stdctrls/stdctrls.h"

#include <algorithm>

#include "vcl/classes/typeinfo.h"

namespace vcl {

// Selects the font into the screen's device context, measures the text, then puts the old object
// back before releasing the context. This lets a control size text before it has a window. The
// SIZE is returned as a TSize.
TSize ScreenTextExtent(TFont* font, const std::string& text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font->Handle());
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size;
}

// ---- TScrollBar ------------------------------------------------------------------------------

TScrollBar::TScrollBar(TComponent* owner) : TWinControl(owner) {
  // The set is assigned outright, so it replaces whatever styles the base constructor gave.
  SetControlStyle(TControlStyle{csFramed, csDoubleClicks, csOpaque});
  // The default bar is horizontal: 121 wide and as tall as the system's horizontal scroll bar.
  SetBounds(0, 0, 121, GetSystemMetrics(SM_CYHSCROLL));
  SetTabStop(true);
}

// The orientation style comes from kind_ and is read only when the window is made, so a change of
// Kind must re-create the window.
void TScrollBar::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, "SCROLLBAR");
  params.Style |= kind_ == sbHorizontal ? SBS_HORZ : SBS_VERT;
}

// A new window knows nothing of the range, page or position kept in the fields, so they are pushed
// into it at once.
void TScrollBar::CreateWnd() {
  TWinControl::CreateWnd();
  UpdateWindow();
}

// Without a handle the values stay in the fields until CreateWnd calls this again. SIF_ALL sets
// the range, page and position together, and TRUE redraws the bar.
void TScrollBar::UpdateWindow() {
  if (!HandleAllocated()) return;
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  info.nMin = min_;
  info.nMax = max_;
  info.nPage = static_cast<UINT>(pageSize_);
  info.nPos = position_;
  SetScrollInfo(Handle(), SB_CTL, &info, TRUE);
}

void TScrollBar::SetKind(TScrollBarKind value) {
  if (kind_ == value) return;
  kind_ = value;
  // The bar turns: width and height swap (outside form data, which sets both).
  if (!ComponentState().Contains(csLoading)) SetBounds(Left(), Top(), Height(), Width());
  // The SBS_HORZ/SBS_VERT style is read only in CreateParams, so the window is made again.
  RecreateWnd();
}

// For example, Min 0 and Max 100 allow a page of up to 101, and a page of 102 throws. With Min at
// INT_MIN and Max at INT_MAX, max - min + 1 would overflow int, hence the int64_t.
void TScrollBar::CheckParams(int min, int max, int pageSize) {
  // The span is counted in 64 bits: from the lowest Min to the highest Max it is 2^32.
  if (max < min || pageSize < 0 || pageSize > int64_t(max) - min + 1)
    throw EInvalidOperation("Scroll bar property out of range");
}

void TScrollBar::SetParams(int position, int min, int max) {
  // Form data gives Max before Min: a range is checked, and the position kept in it, once the
  // whole of it is read.
  if (ComponentState().Contains(csLoading)) {
    // The values are stored unchecked; Loaded checks and clamps them once every property has been
    // read.
    position_ = position;
    min_ = min;
    max_ = max;
    return;
  }
  // The check runs before any field is written, so a throw leaves the bar as it was.
  CheckParams(min, max, pageSize_);
  // The position is kept inside the range. Position 150 with a range of 0..100 becomes 100.
  // CheckParams has already ensured min <= max, which std::clamp needs.
  position = std::clamp(position, min, max);
  // The comparison uses the clamped value. Only a moved position counts, so changing just the
  // range fires no OnChange.
  bool changed = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  // The window is brought up to date before OnChange, so handlers see the bar as it is.
  UpdateWindow();
  if (changed) Change();
}

void TScrollBar::SetPageSize(int value) {
  // During loading the page cannot be checked against a range that may be half read. Loaded checks
  // it instead.
  if (!ComponentState().Contains(csLoading)) CheckParams(min_, max_, value);
  pageSize_ = value;
  // The window is updated even when the value is the same.
  UpdateWindow();
}

void TScrollBar::Loaded() {
  TWinControl::Loaded();
  // This is the first check of the stored Min, Max and PageSize together. Inconsistent form data
  // throws here.
  CheckParams(min_, max_, pageSize_);
  // The position is clamped silently. No OnChange fires for loaded values.
  position_ = std::clamp(position_, min_, max_);
  UpdateWindow();
}

void TScrollBar::Change() {
  // Changed() runs before the OnChange handler.
  Changed();
  FireEvent(OnChange, this);
}

void TScrollBar::Scroll(TScrollCode scrollCode, int& scrollPos) {
  // scrollPos is passed by reference, so an OnScroll handler can change where the scroll ends.
  // DoScroll applies whatever value it leaves.
  FireEvent(OnScroll, this, scrollCode, scrollPos);
}

void TScrollBar::DoScroll(TWMScroll& message) {
  // The step starts from the current position. A code that is not listed, such as SB_ENDSCROLL,
  // keeps the position and reports scEndScroll.
  int scrollPos = position_;
  TScrollCode code = scEndScroll;
  switch (message.ScrollCode()) {
    case SB_LINEUP: code = scLineUp; scrollPos -= smallChange_; break;
    case SB_LINEDOWN: code = scLineDown; scrollPos += smallChange_; break;
    case SB_PAGEUP: code = scPageUp; scrollPos -= largeChange_; break;
    case SB_PAGEDOWN: code = scPageDown; scrollPos += largeChange_; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      code = message.ScrollCode() == SB_THUMBTRACK ? scTrack : scPosition;
      // The message carries 16 bits; the bar knows the whole position.
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_TRACKPOS;
      // If GetScrollInfo fails, the 16-bit position carried in the message is used instead.
      scrollPos = GetScrollInfo(Handle(), SB_CTL, &info) ? info.nTrackPos : message.Pos();
      break;
    }
    case SB_TOP: code = scTop; scrollPos = min_; break;
    case SB_BOTTOM: code = scBottom; scrollPos = max_; break;
    default: break;
  }
  // The highest position is the one that leaves a whole page showing. With Min 0, Max 100 and a
  // page of 10, last is 91, so a line-down from 95 ends at 91. A page of 0 gives last = Max. The
  // outer max keeps last at or above Min: with Min 0, Max 5 and a page of 6, last is 0.
  int last = std::max(min_, max_ - std::max(pageSize_ - 1, 0));
  scrollPos = std::clamp(scrollPos, min_, last);
  // OnScroll may free the bar: the scroll ends with it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  Scroll(code, scrollPos);
  // SetPosition goes through SetParams. It clamps to Min..Max, updates the window and fires
  // OnChange only if the position really changed.
  if (*alive) SetPosition(scrollPos);
}

void TScrollBar::Dispatch(TMessage& message) {
  // Reflected scroll notifications are fully handled here and never reach the base class.
  if (message.Msg == CN_HSCROLL || message.Msg == CN_VSCROLL) {
    auto rec = MessageAs<TWMScroll>(message);
    DoScroll(rec);
    // Zero tells the sender the scroll message was processed.
    message.Result = 0;
    return;
  }
  if (message.Msg != WM_KILLFOCUS) return TWinControl::Dispatch(message);
  // While the bar has the keys the platform blinks a caret over its thumb; what the platform
  // repaints as the keys go left a line of it along the thumb's edge on the screen. The whole
  // bar is painted anew.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The base handler can run code that frees the bar. The alive flag and the handle are both
  // checked before the window is touched.
  TWinControl::Dispatch(message);
  // TRUE erases the background too, so the leftover caret line is removed.
  if (*alive && HandleAllocated()) InvalidateRect(Handle(), nullptr, TRUE);
}

// ---- TCustomGroupBox -------------------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
  // csAcceptsControls lets other controls be placed inside the box. csParentBackground takes the
  // parent's background.
  SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                csReplicatable, csParentBackground});
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::SetBevelWidth(int value) {
  // Widths below 1 are ignored without error. An unchanged width causes no repaint.
  if (value < 1 || bevelWidth_ == value) return;
  bevelWidth_ = value;
  Invalidate();
}

// Child controls are kept below the caption and inside the frame. Example: with a font 16 high, a
// client rect of 0,0,185,105 becomes top 16, then 1,17,184,104 after the inset, and 2,18,183,103
// with Ctl3D. The caption is measured on the screen so this works before a window exists.
void TCustomGroupBox::AdjustClientRect(TRect& rect) {
  TCustomControl::AdjustClientRect(rect);
  rect.top += ScreenTextExtent(Font(), "0").cy;
  InflateRect(&rect, -1, -1);
  if (Ctl3D()) InflateRect(&rect, -1, -1);
}

void TCustomGroupBox::Paint() {
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  int textHeight = canvas->TextHeight("0");
  // The frame starts at half the caption height, so the caption is drawn across its top edge.
  TRect frame{0, textHeight / 2 - 1, Width(), Height()};
  // For a 3D look, a highlight frame is drawn one pixel down and right. The frame is then moved
  // back up and left, where the shadow frame is drawn over it.
  if (Ctl3D()) {
    ++frame.left;
    ++frame.top;
    canvas->Brush()->SetColor(clBtnHighlight);
    canvas->FrameRect(frame);
    OffsetRect(&frame, -1, -1);
    canvas->Brush()->SetColor(clBtnShadow);
  } else {
    canvas->Brush()->SetColor(clWindowFrame);
  }
  canvas->FrameRect(frame);
  // Wide, so that a caption in any script shows as written.
  const std::u16string text = WideText();
  // With no caption, the frame stays unbroken.
  if (text.empty()) return;
  HDC dc = canvas->Handle();
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  RECT textRect{8, 0, 0, textHeight};
  // DT_CALCRECT only measures. It widens textRect from its left edge at x = 8 to fit the caption,
  // and nothing is drawn.
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &textRect, DT_CALCRECT | DT_SINGLELINE);
  // Opaque drawing in the box's Color covers the frame line behind the caption.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(Color())));
  // A disabled box shows its caption in the system's gray-text color.
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Enabled() ? Font()->Color() : clGrayText)));
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &textRect, DT_SINGLELINE);
  // The canvas keeps its device context, so the font it had is put back.
  SelectObject(dc, oldFont);
}

void TCustomGroupBox::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_TEXTCHANGED:
      // The caption changed, so the frame and caption are repainted. The message then still goes
      // to the base class.
      Invalidate();
      break;
    case CM_FONTCHANGED:
      // The base class handles the font first, then the children are placed again, because
      // AdjustClientRect depends on the font's height.
      TCustomControl::Dispatch(message);
      Realign();
      return;
    case CM_DIALOGCHAR:
      // The box's access key passes the focus on through SelectNext, starting from the box. A
      // Result of 1 marks the key as used.
      if (IsAccel(LOWORD(message.WParam), WideText()) && CanFocus()) {
        SelectNext(this, true, true);
        message.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TCustomControl::Dispatch(message);
}

// ---- TCustomLabel ----------------------------------------------------------------------------

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  // Unlike the scroll bar and group box, the label adds to the inherited styles instead of
  // replacing them. csOpaque makes a new label non-transparent.
  SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
  SetBounds(0, 0, 65, 17);
  // Turning AutoSize on runs AdjustBounds, which sizes the label to its caption.
  SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment value) {
  // Alignment and layout change only where the text is drawn, so a repaint is enough.
  if (alignment_ == value) return;
  alignment_ = value;
  Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value) {
  if (layout_ == value) return;
  layout_ = value;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool value) {
  if (wordWrap_ == value) return;
  wordWrap_ = value;
  // Wrapping changes the measured size, so the bounds are adjusted before the repaint.
  // ShowAccelChar works the same way.
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value) {
  if (showAccelChar_ == value) return;
  showAccelChar_ = value;
  AdjustBounds();
  Invalidate();
}

void TCustomLabel::SetTransparent(bool value) {
  // Transparency is not a field of its own. It is the absence of csOpaque in the control style.
  if (Transparent() == value) return;
  if (value)
    SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
  else
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
  Invalidate();
}

void TCustomLabel::SetFocusControl(TWinControl* value) {
  // The old target stops notifying the label, and the new one will tell it when it is freed.
  // Notification then clears the pointer.
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = value;
  if (value) value->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  // This keeps focusControl_ from pointing at a freed control.
  if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TCustomLabel::SetAutoSize(bool value) {
  // The change is captured before the base call, which updates AutoSize.
  bool changed = value != AutoSize();
  TGraphicControl::SetAutoSize(value);
  if (changed) AdjustBounds();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  // AdjustBounds does nothing while loading, so it runs once here, with every property read.
  AdjustBounds();
}

void TCustomLabel::DoDrawText(TRect& rect, UINT flags) {
  // Wide, so that a caption in any script shows as written.
  std::u16string text = WideText();
  // An empty caption still has the height of a line.
  if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == u"&"))) text += u" ";
  if (!showAccelChar_) flags |= DT_NOPREFIX;
  // Measuring uses the screen's device context and the label's own font, not the canvas, so it
  // works outside painting. DrawTextW writes the size into rect.
  if (flags & DT_CALCRECT) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &rect, flags);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return;
  }
  TCanvas* canvas = Canvas();
  canvas->Font()->Assign(Font());
  HDC dc = canvas->Handle();
  HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
  // Transparent background mode draws only the glyphs. Paint has already filled the background
  // when the label is opaque.
  int oldMode = SetBkMode(dc, TRANSPARENT);
  if (!Enabled()) {
    // Disabled text is embossed: a light copy below right, the shadow on top.
    RECT offset = rect;
    OffsetRect(&offset, 1, 1);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnHighlight)));
    DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &offset, flags);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(clBtnShadow)));
  } else {
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
  }
  // When disabled, this draws the shadow copy over the highlight one. Otherwise it draws the only
  // copy, in the font's color.
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &rect, flags);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void TCustomLabel::Paint() {
  TCanvas* canvas = Canvas();
  TRect rect = ClientRect();
  if (!Transparent()) {
    canvas->Brush()->SetColor(Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->FillRect(rect);
  }
  // The measuring call below uses these same flags, so the measured height matches what is drawn.
  UINT flags = DT_EXPANDTABS | (wordWrap_ ? DT_WORDBREAK : 0);
  flags |= alignment_ == taRightJustify ? DT_RIGHT : alignment_ == taCenter ? DT_CENTER : DT_LEFT;
  // Example: with a client height of 40 and text 16 high, tlBottom moves the rect down 24 and
  // tlCenter moves it down 12. The whole rect moves, bottom included.
  if (layout_ != tlTop) {
    TRect calc = rect;
    DoDrawText(calc, flags | DT_CALCRECT);
    int textHeight = calc.bottom - calc.top;
    if (layout_ == tlBottom)
      OffsetRect(&rect, 0, (rect.bottom - rect.top) - textHeight);
    else
      OffsetRect(&rect, 0, ((rect.bottom - rect.top) - textHeight) / 2);
  }
  DoDrawText(rect, flags);
}

void TCustomLabel::AdjustBounds() {
  if (ComponentState().Contains(csLoading) || !AutoSize()) return;
  TRect rect = ClientRect();
  // No alignment flag is passed; measuring only needs the size.
  DoDrawText(rect, DT_EXPANDTABS | DT_CALCRECT | (wordWrap_ ? DT_WORDBREAK : 0));
  int left = Left();
  int newWidth = rect.right - rect.left;
  if (!wordWrap_) {
    // When not wrapping, the edge that alignment holds stays put. With a width of 100 shrinking to
    // 60, a right-justified label moves its left edge 40 right, and a centered one moves it 20.
    if (alignment_ == taRightJustify) left += Width() - newWidth;
    if (alignment_ == taCenter) left += (Width() - newWidth) / 2;
  } else {
    // A wrapping label keeps its width and takes only the new height.
    newWidth = Width();
  }
  SetBounds(left, Top(), newWidth, rect.bottom - rect.top);
}

void TCustomLabel::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CM_TEXTCHANGED:
      // The repaint comes first. AdjustBounds then resizes the label to the new caption.
      Invalidate();
      AdjustBounds();
      break;
    case CM_FONTCHANGED:
      // The base class handles the font change first, so the measurement uses the new font.
      TGraphicControl::Dispatch(message);
      AdjustBounds();
      return;
    case CM_DIALOGCHAR:
      // The key moves the focus only if there is a focus control, the label is enabled,
      // accelerators are shown, the key matches and the target can take the focus.
      if (focusControl_ && Enabled() && showAccelChar_ && IsAccel(LOWORD(message.WParam), WideText()) &&
          focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        message.Result = 1;
        return;
      }
      break;
    default:
      break;
  }
  TGraphicControl::Dispatch(message);
}

// ---- TStaticText -----------------------------------------------------------------------------

TStaticText::TStaticText(TComponent* owner) : TWinControl(owner) {
  // The style set replaces the inherited one, as the scroll bar's does.
  SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csReplicatable, csDoubleClicks});
  SetBounds(0, 0, 65, 17);
}

void TStaticText::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  // The control is built on the platform's STATIC window class.
  CreateSubClass(params, "STATIC");
  // SS_NOTIFY makes the window report clicks and double clicks. They come back as CN_COMMAND and
  // are handled in Dispatch.
  params.Style |= SS_NOTIFY;
  params.Style |= alignment_ == taRightJustify ? SS_RIGHT : alignment_ == taCenter ? SS_CENTER : SS_LEFT;
  // Without accelerators shown, "&" is drawn literally.
  if (!showAccelChar_) params.Style |= SS_NOPREFIX;
  if (borderStyle_ == sbsSingle) params.Style |= WS_BORDER;
  if (borderStyle_ == sbsSunken) params.Style |= SS_SUNKEN;
}

void TStaticText::SetAlignment(TAlignment value) {
  if (alignment_ == value) return;
  alignment_ = value;
  // The alignment, border and prefix styles are read only in CreateParams, so each of these
  // setters re-creates the window.
  RecreateWnd();
}

void TStaticText::SetBorderStyle(TStaticBorderStyle value) {
  if (borderStyle_ == value) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TStaticText::SetShowAccelChar(bool value) {
  if (showAccelChar_ == value) return;
  showAccelChar_ = value;
  RecreateWnd();
}

void TStaticText::SetFocusControl(TWinControl* value) {
  // This mirrors the label: the old target is released and the new one will report when it is
  // freed.
  if (focusControl_) focusControl_->RemoveFreeNotification(this);
  focusControl_ = value;
  if (value) value->FreeNotification(this);
}

void TStaticText::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == focusControl_) focusControl_ = nullptr;
}

void TStaticText::Dispatch(TMessage& message) {
  // The same conditions as the label's decide whether the access key moves the focus to the
  // target.
  if (message.Msg == CM_DIALOGCHAR && focusControl_ && Enabled() && showAccelChar_ &&
      IsAccel(LOWORD(message.WParam), WideText()) && focusControl_->CanFocus()) {
    focusControl_->SetFocus();
    message.Result = 1;
    return;
  }
  // Every CN_COMMAND ends here and is not passed to the base class. Only click and double-click
  // codes fire events.
  if (message.Msg == CN_COMMAND) {
    if (HIWORD(message.WParam) == STN_CLICKED) Click();
    if (HIWORD(message.WParam) == STN_DBLCLK) DblClick();
    return;
  }
  TWinControl::Dispatch(message);
}

// ---- Published properties --------------------------------------------------------------------

namespace {
// The names are listed in the order of the enum's values, so a name's index is its value.
const TEnumNames kAlignmentNames{"taLeftJustify", "taRightJustify", "taCenter"};
const TEnumNames kBorderStyleNames{"bsNone", "bsSingle"};
const TEnumNames kCharCaseNames{"ecNormal", "ecUpperCase", "ecLowerCase"};

// These adapter functions take the control and are passed to Enum where the other properties pass
// member pointers.
TBorderStyle EditBorderStyle(TCustomEdit* edit) { return edit->BorderStyle(); }
void SetEditBorderStyle(TCustomEdit* edit, TBorderStyle value) { edit->SetBorderStyle(value); }
TBorderStyle ListBorderStyle(TCustomListBox* list) { return list->BorderStyle(); }
void SetListBorderStyle(TCustomListBox* list, TBorderStyle value) { list->SetBorderStyle(value); }
}  // namespace

// Each entry gives the property's name, getter and setter, and a final value that matches the
// field's initial value.
VCL_PUBLISHED(TButtonControl, p) { p.Bool("WordWrap", &TButtonControl::WordWrap, &TButtonControl::SetWordWrap, false); }

VCL_PUBLISHED(TButton, p) {
  p.Bool("Cancel", &TButton::Cancel, &TButton::SetCancel, false)
      .Bool("Default", &TButton::Default, &TButton::SetDefault, false)
      .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult, mrNone)
      .Bool("TabStop", &TButton::TabStop, &TButton::SetTabStop, true);
}

// Checked is read from State, so it is not stored and State alone carries the check mark.
VCL_PUBLISHED(TCustomCheckBox, p) {
  p.Enum("Alignment", &TCustomCheckBox::Alignment, &TCustomCheckBox::SetAlignment, kAlignmentNames, taRightJustify)
      .Bool("AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed, false)
      .Bool("Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked, false)
      .Stored(false)
      .Enum("State", &TCustomCheckBox::State, &TCustomCheckBox::SetState, {"cbUnchecked", "cbChecked", "cbGrayed"},
            cbUnchecked)
      .Bool("TabStop", &TCustomCheckBox::TabStop, &TCustomCheckBox::SetTabStop, true);
}

// Nothing is published beyond what the base classes register.
VCL_PUBLISHED(TCheckBox, p) { (void)p; }

VCL_PUBLISHED(TRadioButton, p) {
  p.Enum("Alignment", &TRadioButton::Alignment, &TRadioButton::SetAlignment, kAlignmentNames, taRightJustify)
      .Bool("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked, false);
}

// Color is converted with ColorToIdent and IdentToColor, and the list box and combo box publish it
// the same way.
VCL_PUBLISHED(TCustomEdit, p) {
  p.Bool("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect, true)
      .Bool("AutoSize", &TCustomEdit::AutoSize, &TCustomEdit::SetAutoSize, true)
      .Enum("BorderStyle", EditBorderStyle, SetEditBorderStyle, kBorderStyleNames, bsSingle)
      .Enum("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase, kCharCaseNames, ecNormal)
      .Integer("Color", &TCustomEdit::Color, &TCustomEdit::SetColor, clWindow)
      .Idents(ColorToIdent, IdentToColor)
      .Bool("ParentColor", &TCustomEdit::ParentColor, &TCustomEdit::SetParentColor, false)
      .Bool("HideSelection", &TCustomEdit::HideSelection, &TCustomEdit::SetHideSelection, true)
      .Integer("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength, 0)
      .Bool("OEMConvert", &TCustomEdit::OEMConvert, &TCustomEdit::SetOEMConvert, false)
      .Char("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar, '\0')
      .Bool("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly, false)
      .Bool("TabStop", &TCustomEdit::TabStop, &TCustomEdit::SetTabStop, true)
      .String("Text", &TCustomEdit::Text, &TCustomEdit::SetText)
      .Event("OnChange", &TCustomEdit::OnChange);
}

// The edits publish the input method the control asks for when it gets the focus.
VCL_PUBLISHED(TEdit, p) {
  // The ImeMode names come from ImeModeNames(), which TMemo shares.
  p.Enum("ImeMode", &TEdit::ImeMode, &TEdit::SetImeMode, ImeModeNames(), imDontCare)
      .String("ImeName", &TEdit::ImeName, &TEdit::SetImeName);
}

VCL_PUBLISHED(TMemo, p) {
  // Lines is the only stored copy of the memo's content. Text and Caption, below, are published
  // but not stored.
  p.Enum("Alignment", &TMemo::Alignment, &TMemo::SetAlignment, kAlignmentNames, taLeftJustify)
      .Enum("ImeMode", &TMemo::ImeMode, &TMemo::SetImeMode, ImeModeNames(), imDontCare)
      .String("ImeName", &TMemo::ImeName, &TMemo::SetImeName)
      .Bool("AutoSize", &TMemo::AutoSize, &TMemo::SetAutoSize, false)
      .Object("Lines", &TMemo::Lines, &TMemo::SetLines)
      .Enum("ScrollBars", &TMemo::ScrollBars, &TMemo::SetScrollBars, {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"},
            ssNone)
      .Bool("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns, true)
      .Bool("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs, false)
      .Bool("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap, true)
      .String("Text", &TMemo::Text, &TMemo::SetText)
      .Stored(false)
      // The lines store the memo's text: stored as the caption too, the text was read twice and
      // lost its closing line break, which the lines do not keep, on every read.
      .String("Caption", &TMemo::Caption, &TMemo::SetCaption)
      .Stored(false);
}

VCL_PUBLISHED(TCustomComboBox, p) {
  // The Style names follow the order of TComboBoxStyle.
  p.Bool("AutoDropDown", &TCustomComboBox::AutoDropDown, &TCustomComboBox::SetAutoDropDown, false)
      .Enum("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle,
            {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}, csDropDown)
      .Enum("CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase, kCharCaseNames, ecNormal)
      .Integer("Color", &TCustomComboBox::Color, &TCustomComboBox::SetColor, clWindow)
      .Idents(ColorToIdent, IdentToColor)
      .Bool("ParentColor", &TCustomComboBox::ParentColor, &TCustomComboBox::SetParentColor, false)
      .Integer("DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount, 8)
      .Integer("ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight, 16)
      .Integer("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength, 0)
      .Bool("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted, false)
      .Bool("TabStop", &TCustomComboBox::TabStop, &TCustomComboBox::SetTabStop, true)
      .String("Text", &TCustomComboBox::Text, &TCustomComboBox::SetText)
      .Object("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems)
      .Integer("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex, -1)
      .Event("OnChange", &TCustomComboBox::OnChange)
      .Event("OnCloseUp", &TCustomComboBox::OnCloseUp)
      .Event("OnDrawItem", &TCustomComboBox::OnDrawItem)
      .Event("OnDropDown", &TCustomComboBox::OnDropDown)
      .Event("OnMeasureItem", &TCustomComboBox::OnMeasureItem)
      .Event("OnSelect", &TCustomComboBox::OnSelect);
}

VCL_PUBLISHED(TComboBox, p) { (void)p; }

VCL_PUBLISHED(TCustomListBox, p) {
  // BorderStyle goes through the adapter functions, as TCustomEdit's does.
  p.Enum("BorderStyle", ListBorderStyle, SetListBorderStyle, kBorderStyleNames, bsSingle)
      .Integer("Color", &TCustomListBox::Color, &TCustomListBox::SetColor, clWindow)
      .Idents(ColorToIdent, IdentToColor)
      .Bool("ParentColor", &TCustomListBox::ParentColor, &TCustomListBox::SetParentColor, false)
      .Integer("Columns", &TCustomListBox::Columns, &TCustomListBox::SetColumns, 0)
      .Bool("ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect, true)
      .Bool("IntegralHeight", &TCustomListBox::IntegralHeight, &TCustomListBox::SetIntegralHeight, false)
      .Integer("ItemHeight", &TCustomListBox::ItemHeight, &TCustomListBox::SetItemHeight, 16)
      .Object("Items", &TCustomListBox::Items, &TCustomListBox::SetItems)
      .Bool("MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect, false)
      .Bool("Sorted", &TCustomListBox::Sorted, &TCustomListBox::SetSorted, false)
      .Enum("Style", &TCustomListBox::Style, &TCustomListBox::SetStyle,
            {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"}, lbStandard)
      .Bool("TabStop", &TCustomListBox::TabStop, &TCustomListBox::SetTabStop, true)
      .Event("OnDrawItem", &TCustomListBox::OnDrawItem)
      .Event("OnMeasureItem", &TCustomListBox::OnMeasureItem);
}

VCL_PUBLISHED(TListBox, p) { (void)p; }

VCL_PUBLISHED(TScrollBar, p) {
  // Max is registered before Min. This is the order SetParams waits for while loading before it
  // checks the range.
  p.Enum("Kind", &TScrollBar::Kind, &TScrollBar::SetKind, {"sbHorizontal", "sbVertical"}, sbHorizontal)
      .Integer("LargeChange", &TScrollBar::LargeChange, &TScrollBar::SetLargeChange, 1)
      .Integer("Max", &TScrollBar::Max, &TScrollBar::SetMax, 100)
      .Integer("Min", &TScrollBar::Min, &TScrollBar::SetMin, 0)
      .Integer("PageSize", &TScrollBar::PageSize, &TScrollBar::SetPageSize, 0)
      .Integer("Position", &TScrollBar::Position, &TScrollBar::SetPosition, 0)
      .Integer("SmallChange", &TScrollBar::SmallChange, &TScrollBar::SetSmallChange, 1)
      .Bool("TabStop", &TScrollBar::TabStop, &TScrollBar::SetTabStop, true)
      .Event("OnChange", &TScrollBar::OnChange)
      .Event("OnScroll", &TScrollBar::OnScroll);
}

VCL_PUBLISHED(TCustomGroupBox, p) {
  // The default 1 is also the smallest width SetBevelWidth accepts.
  p.Integer("BevelWidth", &TCustomGroupBox::BevelWidth, &TCustomGroupBox::SetBevelWidth, 1);
}

VCL_PUBLISHED(TGroupBox, p) { (void)p; }

VCL_PUBLISHED(TCustomLabel, p) {
  // The AutoSize default of true matches what the constructor sets.
  p.Enum("Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment, kAlignmentNames, taLeftJustify)
      .Bool("AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize, true)
      .Component("FocusControl", &TCustomLabel::FocusControl, &TCustomLabel::SetFocusControl)
      .Enum("Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout, {"tlTop", "tlCenter", "tlBottom"}, tlTop)
      .Bool("ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar, true)
      .Bool("Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent, false)
      .Bool("WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap, false);
}

VCL_PUBLISHED(TLabel, p) { (void)p; }

VCL_PUBLISHED(TStaticText, p) {
  // The BorderStyle names follow the order of TStaticBorderStyle.
  p.Enum("Alignment", &TStaticText::Alignment, &TStaticText::SetAlignment, kAlignmentNames, taLeftJustify)
      .Enum("BorderStyle", &TStaticText::BorderStyle, &TStaticText::SetBorderStyle, {"sbsNone", "sbsSingle", "sbsSunken"},
            sbsNone)
      .Component("FocusControl", &TStaticText::FocusControl, &TStaticText::SetFocusControl)
      .Bool("ShowAccelChar", &TStaticText::ShowAccelChar, &TStaticText::SetShowAccelChar, true);
}

}  // namespace vcl
