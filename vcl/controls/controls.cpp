// TControl: properties, text, visibility, message dispatch and the mouse.
#include "vcl/controls/controls.h"

#include <algorithm>
#include <cstring>

#include "vcl/controls/actions.h"
#include "vcl/controls/application.h"
#include "vcl/controls/drag_session.h"
#include "vcl/controls/font_scaling.h"
#include "vcl/controls/forms.h"
#include "vcl/controls/menus.h"
#include "vcl/controls/screen.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {

}  // namespace

// ---- Shift states and hints ------------------------------------------------------------------

TShiftState KeysToShiftState(WORD keys) {
  // Mouse messages carry Shift, Ctrl and the three buttons in their key flags but not Alt, so Alt
  // is read from the keyboard state as the calling thread last saw it (a negative GetKeyState
  // means the key is down).
  TShiftState shift;
  if (keys & MK_SHIFT) shift.Include(ssShift);
  if (keys & MK_CONTROL) shift.Include(ssCtrl);
  if (keys & MK_LBUTTON) shift.Include(ssLeft);
  if (keys & MK_RBUTTON) shift.Include(ssRight);
  if (keys & MK_MBUTTON) shift.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) shift.Include(ssAlt);
  return shift;
}

// Takes the lParam of a key message: bit 29 there is the context code, set while Alt is held, so
// Alt comes from the message itself while Shift and Ctrl come from GetKeyState; no mouse buttons
// are reported.
TShiftState KeyDataToShiftState(LPARAM keyData) {
  constexpr LPARAM AltMask = 0x20000000;
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) shift.Include(ssCtrl);
  if (keyData & AltMask) shift.Include(ssAlt);
  return shift;
}

// Expects a 256-byte array indexed by virtual-key code, as GetKeyboardState fills it; a set high
// bit (0x80) means the key or button is down. All six states come from the same snapshot.
TShiftState KeyboardStateToShiftState(const BYTE* keyboardState) {
  TShiftState shift;
  if (keyboardState[VK_SHIFT] & 0x80) shift.Include(ssShift);
  if (keyboardState[VK_CONTROL] & 0x80) shift.Include(ssCtrl);
  if (keyboardState[VK_MENU] & 0x80) shift.Include(ssAlt);
  if (keyboardState[VK_LBUTTON] & 0x80) shift.Include(ssLeft);
  if (keyboardState[VK_RBUTTON] & 0x80) shift.Include(ssRight);
  if (keyboardState[VK_MBUTTON] & 0x80) shift.Include(ssMiddle);
  return shift;
}

TShiftState KeyboardStateToShiftState() {
  // Zeroed first, so if GetKeyboardState fails no key or button reads as down and the result is
  // empty.
  BYTE state[256] = {};
  GetKeyboardState(state);
  return KeyboardStateToShiftState(state);
}

// The part before the first bar: "Save|Saves the file" gives "Save", a hint without a bar is
// returned whole, and "a|b|c" gives "a".
std::string GetShortHint(const std::string& hint) {
  size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(0, bar);
}

// The part after the first bar: "Save|Saves the file" gives "Saves the file", "a|b|c" gives "b|c",
// and a hint without a bar is returned whole, so the short and long forms are then the same text.
std::string GetLongHint(const std::string& hint) {
  size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// ---- Cursor names ----------------------------------------------------------------------------

namespace {
// One entry of the table that maps cursor values to their names in both directions.
struct CursorName {
  TCursor cursor;
  const char* name;
};
// Searched linearly in both directions; the first matching entry wins, so each value and each name
// should appear only once.
constexpr CursorName CursorNames[] = {
    {crDefault, "crDefault"},     {crNone, "crNone"},         {crArrow, "crArrow"},
    {crCross, "crCross"},         {crIBeam, "crIBeam"},       {crSizeNESW, "crSizeNESW"},
    {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"}, {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},     {crVSplit, "crVSplit"},
    {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},   {crNo, "crNo"},
    {crAppStart, "crAppStart"},   {crHelp, "crHelp"},         {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},
};
}  // namespace

// On a value the table does not hold, ident is left as it was and false comes back.
bool CursorToIdent(int32_t cursor, std::string& ident) {
  for (const CursorName& c : CursorNames)
    if (c.cursor == cursor) {
      ident = c.name;
      return true;
    }
  return false;
}

// Names are compared through SameText; on no match cursor keeps its value and false comes back.
bool IdentToCursor(const std::string& ident, int32_t& cursor) {
  for (const CursorName& c : CursorNames)
    if (SameText(ident, c.name)) {
      cursor = c.cursor;
      return true;
    }
  return false;
}

// ---- TSizeConstraints ------------------------------------------------------------------------

void TSizeConstraints::Assign(TPersistent* source) {
  // The four fields are copied directly rather than through the setters: no negativity check and
  // no pulling of min against max, and the control and OnChange hear of it once instead of four
  // times.
  if (auto* other = dynamic_cast<TSizeConstraints*>(source)) {
    minHeight_ = other->minHeight_;
    maxHeight_ = other->maxHeight_;
    minWidth_ = other->minWidth_;
    maxWidth_ = other->maxWidth_;
    Change();
    return;
  }
  // Any other source goes to the inherited Assign.
  inherited::Assign(source);
}

namespace {
// Zero passes: the setters below treat a maximum of 0 as no maximum.
void CheckConstraint(int value) {
  if (value < 0) throw EInvalidArgument("Size constraints cannot be negative");
}
}  // namespace

// A positive maximum below the current minimum pulls the minimum down to it (min 50, max set to 30
// gives min 30); a maximum of 0 removes the limit and leaves the minimum alone.
void TSizeConstraints::SetMaxHeight(int value) {
  CheckConstraint(value);
  if (value == maxHeight_) return;
  maxHeight_ = value;
  if (value > 0 && value < minHeight_) minHeight_ = value;
  Change();
}

void TSizeConstraints::SetMaxWidth(int value) {
  CheckConstraint(value);
  if (value == maxWidth_) return;
  maxWidth_ = value;
  if (value > 0 && value < minWidth_) minWidth_ = value;
  Change();
}

// A minimum above a positive maximum pushes the maximum up with it (max 100, min set to 150 gives
// max 150); with no maximum (0) nothing else moves.
void TSizeConstraints::SetMinHeight(int value) {
  CheckConstraint(value);
  if (value == minHeight_) return;
  minHeight_ = value;
  if (maxHeight_ > 0 && value > maxHeight_) maxHeight_ = value;
  Change();
}

void TSizeConstraints::SetMinWidth(int value) {
  CheckConstraint(value);
  if (value == minWidth_) return;
  minWidth_ = value;
  if (maxWidth_ > 0 && value > maxWidth_) maxWidth_ = value;
  Change();
}

// Nothing happens for a ratio of one, a zero divider, or limits that are all unset, and then no
// change notice is sent. MulDiv rounds, so 75 at 120/96 gives 94, and an unset 0 stays 0.
void TSizeConstraints::ChangeScale(int multiplier, int divider) {
  if (multiplier == divider || divider == 0) return;
  if (!minHeight_ && !maxHeight_ && !minWidth_ && !maxWidth_) return;
  minHeight_ = MulDiv(minHeight_, multiplier, divider);
  maxHeight_ = MulDiv(maxHeight_, multiplier, divider);
  minWidth_ = MulDiv(minWidth_, multiplier, divider);
  maxWidth_ = MulDiv(maxWidth_, multiplier, divider);
  Change();
}

// The control is told before OnChange fires, so a handler of OnChange already sees the control
// resized to the new limits.
void TSizeConstraints::Change() {
  if (control_) {
    // The control takes the limits through its size handlers, which may free it, and these
    // limits with it.
    const std::shared_ptr<const bool> controlAlive = control_->AliveFlag();
    control_->ConstraintsChanged();
    if (!*controlAlive) return;
  }
  // Limits that belong to no control only fire OnChange.
  FireEvent(OnChange, this);
}

// ---- TControl: life ---------------------------------------------------------------------------

TControl::TControl(TComponent* owner)
    : TComponent(owner), WindowProc(this), font_(std::make_unique<TFont>()),
      constraints_(std::make_unique<TSizeConstraints>(this)) {
  // Every change to the font reaches FontChanged, which counts it as the control's own font and
  // clears ParentFont.
  font_->OnChange = [this](TObject* sender) { FontChanged(sender); };
}

// The life flag falls first, so code further up the stack holding this control's AliveFlag sees it
// gone before the steps below run.
TControl::~TControl() {
  life_.Fall();
  if (Application) Application->ControlDestroyed(this);
  DragControlDestroyed(this);
  LeaveHostDockSite();
  // Capture is released only when this control holds it; see ReleasesCaptureOnDestruction.
  if (ReleasesCaptureOnDestruction(this)) SetCaptureControl(nullptr);
  // A parent that is itself being destroyed only drops the control from its list; otherwise
  // SetParent(nullptr) takes the full path through RemoveControl.
  if (parent_) {
    if (parent_->ComponentState().Contains(csDestroying))
      parent_->Remove(this);
    else
      SetParent(nullptr);
  }
}

void TControl::Loaded() {
  inherited::Loaded();
  // Limits read from form data apply to the size read before them, and so does sizing to the
  // content, which waits for the whole control to be read.
  TSizeConstraints* c = constraints_.get();
  // Without AutoSize and with every limit at 0, the size read from form data is kept as it is.
  if (autoSize_ || c->MinWidth() || c->MinHeight() || c->MaxWidth() || c->MaxHeight()) AdjustSize();
  // The anchor rules are worked out from the bounds as finally read, since SetAnchors held them
  // back while loading.
  UpdateAnchorRules();
  // The action gives nothing here: the form data holds what the control had after its action
  // gave it its caption, hint and state, and what the program changed since.
}

void TControl::ReadState(TReader* reader) {
  // The flag is set only for the span of the read.
  controlState_.Include(csReadingState);
  inherited::ReadState(reader);
  controlState_.Exclude(csReadingState);
  // What the children take from the parent was held back while they were read.
  if (parent_) {
    // Each handler acts only while its Parent flag is set, so a colour, font, hint setting or bidi
    // mode the form data gave the control stays.
    Perform(CM_PARENTCOLORCHANGED, 0, 0);
    Perform(CM_PARENTFONTCHANGED, 0, 0);
    Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
  }
}

// The old name is compared with the text before the inherited SetName changes it: a button named
// Button1 with caption Button1 renamed OK gets the caption OK, while one captioned Save keeps
// Save. Nothing follows while the control or its owning control is loading.
void TControl::SetName(const std::string& newName) {
  // A control that still shows its name as caption follows a rename.
  bool changeText = controlStyle_.Contains(csSetCaption) && !ComponentState().Contains(csLoading) &&
                    Name() == GetText() &&
                    !(Owner() && dynamic_cast<TControl*>(Owner()) &&
                      Owner()->ComponentState().Contains(csLoading));
  inherited::SetName(newName);
  if (changeText) SetText(newName);
}

void TControl::Notification(TComponent* component, TOperation operation) {
  inherited::Notification(component, operation);
  // Both references are dropped when their component goes, so neither is left pointing at a freed
  // object.
  if (operation == opRemove && component == popupMenu_) popupMenu_ = nullptr;
  // The null check keeps a removal of some other component from matching an empty Action and
  // calling SetAction needlessly.
  if (operation == opRemove && component && component == Action()) SetAction(nullptr);
}

// ---- TControl: parent -------------------------------------------------------------------------

void TControl::SetParent(TWinControl* parent) {
  // Setting the same parent again changes nothing and does not insert the control twice.
  if (parent_ == parent) return;
  // Checked before anything moves: a control cannot hold itself, directly or further down.
  for (TControl* p = parent; p; p = p->Parent())
    if (p == this) throw EInvalidOperation("A control cannot have itself as its parent");
  // Taken out of its dock site other than by docking, a control is docked nowhere.
  if (hostDockSite_ && parent != hostDockSite_ && !controlState_.Contains(csDocking)) LeaveHostDockSite();
  // The old parent lets go before the new one takes the control, so it is never in two lists at
  // once.
  if (parent_) parent_->RemoveControl(this);
  if (parent) {
    // The new parent lays its children out, and their size handlers may free this control.
    const std::shared_ptr<const bool> alive = AliveFlag();
    parent->InsertControl(this);
    // Skipped when the new parent's layout freed the control.
    if (*alive) UpdateAnchorRules();
  }
}

// The parent stands as the parent component when the control is written to and read from form
// data.
TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetParentComponent(TComponent* value) {
  // A value that is not a windowed control, null among them, is ignored: the control keeps its
  // parent.
  if (auto* parent = dynamic_cast<TWinControl*>(value)) SetParent(parent);
}

// ---- TControl: bounds -------------------------------------------------------------------------

void TControl::SetBounds(int left, int top, int width, int height) {
  // The size handlers, the parent's layout among them, may free the control (CheckNewSize
  // answers false then).
  if (!CheckNewSize(width, height)) return;
  // The values after this adjustment are the ones compared and stored.
  FitInCoordinates(left, top, width, height);
  // Unchanged bounds end here: no repaint, no messages, no Resize.
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  const std::shared_ptr<const bool> alive = AliveFlag();
  // The old area is invalidated before the bounds change and the new one after, so both repaint.
  InvalidateControl(visible_, false);
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  UpdateAnchorRules();
  Invalidate();
  // Sent through Perform, so a graphic control handles its move as a windowed one would.
  Perform(WM_WINDOWPOSCHANGED, 0, 0);
  if (!*alive) return;
  // Both RequestAlign and Resize are skipped once the control is gone, and Resize also while
  // loading.
  RequestAlign();
  if (*alive && !ComponentState().Contains(csLoading)) Resize();
}

// The origin is 0,0 and the client area is the control's whole size.
TRect TControl::ClientRect() { return Rect(0, 0, width_, height_); }

// The difference between the outer and the client size is kept: width 100 with client width 96,
// set to 200, gives width 204.
void TControl::SetClientWidth(int value) { SetWidth(width_ - ClientWidth() + value); }
void TControl::SetClientHeight(int value) { SetHeight(height_ - ClientHeight() + value); }

// Built up the parent chain: the parent's client origin on screen plus this control's position in
// it. A control without a parent throws.
TPoint TControl::ClientOrigin() {
  if (!parent_) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  TPoint origin = parent_->ClientOrigin();
  return Point(origin.x + left_, origin.y + top_);
}

TPoint TControl::ClientToScreen(const TPoint& point) {
  TPoint origin = ClientOrigin();
  return Point(point.x + origin.x, point.y + origin.y);
}

TPoint TControl::ScreenToClient(const TPoint& point) {
  TPoint origin = ClientOrigin();
  return Point(point.x - origin.x, point.y - origin.y);
}

// Only OnResize fires here.
void TControl::Resize() {
  // A control being destroyed may still be laid out by its parent (see CheckNewSize).
  if (ComponentState().Contains(csDestroying)) return;
  FireEvent(OnResize, this);
}

// Nothing happens without a parent.
void TControl::RequestAlign() {
  if (parent_) parent_->AlignControl(this);
}

// ---- TControl: visibility and state ---------------------------------------------------------

void TControl::SetVisible(bool value) {
  if (visible_ == value) return;
  // Called while visible_ still holds the old value.
  VisibleChanging();
  visible_ = value;
  // Showing runs OnShow (and hiding OnHide), which may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  Perform(CM_VISIBLECHANGED, value ? 1 : 0, 0);
  if (*alive) RequestAlign();
}

void TControl::Show() {
  if (parent_) parent_->ShowControl(this);
  // At design time the Visible property is left as stored unless the class has csNoDesignVisible;
  // the designer shows the control either way (see InvalidateControl).
  if (!ComponentState().Contains(csDesigning) || controlStyle_.Contains(csNoDesignVisible))
    SetVisible(true);
}

void TControl::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  // The message is sent only on a real change.
  Perform(CM_ENABLEDCHANGED, 0, 0);
}

void TControl::CMVisibleChanged(TMessage&) {
  // Passes true as visible, so hiding repaints the old area too; the background is left unerased
  // only when the control becomes visible and is opaque.
  InvalidateControl(true, visible_ && controlStyle_.Contains(csOpaque));
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

// ---- TControl: appearance ---------------------------------------------------------------------

void TControl::SetColor(TColor value) {
  if (color_ == value) return;
  color_ = value;
  // An explicit colour detaches the control from its parent's.
  parentColor_ = false;
  Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentColor(bool value) {
  if (parentColor_ == value) return;
  parentColor_ = value;
  // While reading, the parent's colour is applied later, once, by ReadState.
  if (parent_ && !ComponentState().Contains(csReading)) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

// The value's attributes are copied into the control's own font; the control does not take the
// passed font.
void TControl::SetFont(TFont* value) { font_->Assign(value); }

void TControl::ReplaceFont(std::unique_ptr<TFont> font) {
  // The copy is made before the handler moves over, so copying the attributes does not reach
  // FontChanged and ParentFont keeps its value.
  font->Assign(font_.get());
  font->OnChange = std::move(font_->OnChange);
  // The old font is freed here; the new one is owned by the control.
  font_ = std::move(font);
}

void TControl::FontChanged(TObject*) {
  // CMParentFontChanged sets the flag back after assigning the parent's font.
  parentFont_ = false;
  Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetParentFont(bool value) {
  if (parentFont_ == value) return;
  parentFont_ = value;
  // As with ParentColor, while reading the font follows in ReadState.
  if (parent_ && !ComponentState().Contains(csReading)) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::CMFontChanged(TMessage&) { Invalidate(); }
void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMParentColorChanged(TMessage& message) {
  if (!parentColor_) return;
  // wParam 1 carries the colour itself (a parent that is not a control has no Color).
  TColor color = message.WParam ? static_cast<TColor>(message.LParam) : parent_ ? parent_->Color() : color_;
  SetColor(color);
  // Restored because SetColor cleared it.
  parentColor_ = true;
}

void TControl::CMParentFontChanged(TMessage& message) {
  if (!parentFont_) return;
  // An lParam font belongs to the sender and is copied from; with no source the font and the flag
  // are left unchanged.
  TFont* source = message.WParam ? reinterpret_cast<TFont*>(message.LParam) : parent_ ? parent_->Font() : nullptr;
  if (source) {
    font_->Assign(source);
    // Restored because the Assign above reached FontChanged.
    parentFont_ = true;
  }
}

void TControl::SetShowHint(bool value) {
  if (showHint_ == value) return;
  showHint_ = value;
  // An explicit setting detaches the control from its parent's.
  parentShowHint_ = false;
  Perform(CM_SHOWHINTCHANGED, 0, 0);
}

void TControl::SetParentShowHint(bool value) {
  if (parentShowHint_ == value) return;
  parentShowHint_ = value;
  if (parent_ && !ComponentState().Contains(csReading)) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!parentShowHint_) return;
  // Without a parent the control keeps its own value.
  SetShowHint(parent_ ? parent_->ShowHint() : showHint_);
  // Restored because SetShowHint cleared it.
  parentShowHint_ = true;
}

void TControl::SetCursor(TCursor value) {
  if (cursor_ == value) return;
  cursor_ = value;
  // The message is sent only on a real change.
  Perform(CM_CURSORCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* value) {
  popupMenu_ = value;
  // Asked so that Notification clears popupMenu_ when the menu is freed.
  if (value) value->FreeNotification(this);
}

// ---- TControl: text ---------------------------------------------------------------------------

int TControl::GetTextLen() { return static_cast<int>(Perform(WM_GETTEXTLENGTH, 0, 0)); }

// The length is asked for first and one more byte is made room for the terminator; the count the
// handler reports is clamped to 0 through that length, so the string never outgrows the length
// asked. "Hello" gives length 5, a buffer of 6 and a result of "Hello" with no trailing nul.
std::string TControl::GetTextBuf() {
  int len = GetTextLen();
  if (len <= 0) return {};
  std::string buffer(static_cast<size_t>(len) + 1, '\0');
  LRESULT got = Perform(WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  buffer.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, len)));
  return buffer;
}

std::string TControl::GetText() { return GetTextBuf(); }

void TControl::SetText(const std::string& value) {
  // Equal text sends nothing, so OnChange does not run for it.
  if (GetText() != value) DoSetText(value);
}

void TControl::SetWideText(const std::u16string& value) {
  // Both forms are kept: the wide text and the ANSI conversion set as the control's text.
  wideText_ = value;
  wideTextAnsi_ = Utf16ToAnsi(value);
  // Sent even when the ANSI form is unchanged: words of two scripts both read as "?".
  if (DoSetText(wideTextAnsi_)) WideTextChanged();
}

// The wide copy counts only while the control's ANSI text is still the one it was converted to;
// after SetText gives other text, WideText converts that text instead. Empty wide text is never
// held.
bool TControl::HoldsWideText() { return !wideText_.empty() && GetText() == wideTextAnsi_; }

std::u16string TControl::WideText() { return HoldsWideText() ? wideText_ : AnsiToUtf16(GetText()); }

// Answers whether the control survived both notices.
bool TControl::DoSetText(const std::string& value) {
  // The window's notice of the new text runs the control's OnChange, which may free it.
  const std::shared_ptr<const bool> alive = AliveFlag();
  Perform(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
  // When the handler of WM_SETTEXT freed the control, CM_TEXTCHANGED is never sent.
  if (!*alive) return false;
  Perform(CM_TEXTCHANGED, 0, 0);
  return *alive;
}

// ---- TControl: layout properties ------------------------------------------------------------

void TControl::SetAlign(TAlign value) {
  if (align_ == value) return;
  align_ = value;
  // The anchors become those the alignment implies, replacing any set by hand; the published
  // Anchors entry stores them only when they differ from these.
  anchors_ = AnchorAlign(value);
  RequestAlign();
}

void TControl::SetAnchors(TAnchors value) {
  if (anchors_ == value) return;
  anchors_ = value;
  // While loading, Loaded works out the rules once everything is read.
  if (!ComponentState().Contains(csLoading)) UpdateAnchorRules();
}

void TControl::SetAutoSize(bool value) {
  if (autoSize_ == value) return;
  autoSize_ = value;
  // Turning AutoSize off leaves the size as it is.
  if (value) AdjustSize();
}

// ---- TControl: painting ---------------------------------------------------------------------

void TControl::InvalidateControl(bool isVisible, bool isOpaque) {
  // A control shows when visible, or at design time unless the class has csNoDesignVisible;
  // without a parent window there is nothing to invalidate.
  bool showing = isVisible || (ComponentState().Contains(csDesigning) && !controlStyle_.Contains(csNoDesignVisible));
  if (!showing || !parent_ || !parent_->HandleAllocated()) return;
  // In the parent's client coordinates.
  TRect rect = BoundsRect();
  // Nothing of the parent shows through when an opaque sibling below covers the whole rect.
  auto backgroundClipped = [&]() {
    // Siblings earlier in the parent's list lie below this one: the last is topmost, as SetZOrder
    // uses it.
    const std::vector<TControl*>& list = parent_->controls_;
    auto it = std::find(list.begin(), list.end(), this);
    while (it != list.begin()) {
      --it;
      TControl* c = *it;
      if (c->Visible() && c->controlStyle_.Contains(csOpaque)) {
        TRect bounds = c->BoundsRect(), r;
        IntersectRect(&r, &rect, &bounds);
        // Only a sibling that covers the whole rect counts; partial overlaps still let the parent
        // show through.
        if (EqualRect(&r, &rect)) return true;
      }
    }
    return false;
  };
  // The background is erased only when neither this control, the parent nor a covering sibling
  // below is opaque.
  bool erase = !(isOpaque || parent_->controlStyle_.Contains(csOpaque) || backgroundClipped());
  InvalidateRect(parent_->Handle(), &rect, erase);
}

void TControl::Invalidate() { InvalidateControl(visible_, controlStyle_.Contains(csOpaque)); }

// A graphic control has no window of its own, so the parent's window is brought up to date.
void TControl::Update() {
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  bool showing = visible_ || (ComponentState().Contains(csDesigning) && !controlStyle_.Contains(csNoDesignVisible));
  if (!showing || !parent_ || !parent_->HandleAllocated()) return;
  // An opaque control is drawn at once into the parent's DC, clipped to its bounds (which are in
  // the parent's client coordinates), without invalidating anything.
  if (controlStyle_.Contains(csOpaque)) {
    HWND wnd = parent_->Handle();
    HDC dc = GetDC(wnd);
    IntersectClipRect(dc, left_, top_, left_ + width_, top_ + height_);
    parent_->PaintControls(dc, this);
    ReleaseDC(wnd, dc);
  } else {
    // Painted now through the window itself: Update may mean something else in a control
    // that overrides it.
    Invalidate();
    UpdateWindow(parent_->Handle());
  }
}

// The control draws in its own coordinates: the parent's DC with the origin moved to the control's
// top left and clipping to its size. windowHandle comes back from the parent.
HDC TControl::GetDeviceContext(HWND& windowHandle) {
  if (!parent_) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  HDC dc = parent_->GetDeviceContext(windowHandle);
  SetViewportOrgEx(dc, left_, top_, nullptr);
  IntersectClipRect(dc, 0, 0, width_, height_);
  return dc;
}

void TControl::SetZOrder(bool topMost) {
  if (!parent_) return;
  // Topmost means the last place in the parent's list and bottom the first.
  SetZOrderPosition(topMost ? static_cast<int>(parent_->controls_.size()) - 1 : 0);
}

// Out-of-range positions are clamped: with three controls, 10 becomes 2 and -1 becomes 0. A
// control not in its parent's list is left alone.
void TControl::SetZOrderPosition(int position) {
  if (!parent_) return;
  std::vector<TControl*>& list = parent_->controls_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  int current = static_cast<int>(it - list.begin());
  position = std::clamp(position, 0, static_cast<int>(list.size()) - 1);
  if (position == current) return;
  list.erase(it);
  list.insert(list.begin() + position, this);
  // Passed as opaque: the new order changes which control covers which, not the background.
  InvalidateControl(visible_, true);
}

// ---- TControl: messages -----------------------------------------------------------------------

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
  TMessage message(msg, wParam, lParam);
  WindowProc(message);
  return message.Result;
}

void TControl::WndProc(TMessage& message) {
  if (message.Msg >= WM_MOUSEFIRST && message.Msg <= WM_MOUSELAST) {
    // Each double click lies two above its press (the left, right and middle button messages
    // alike), so one offset turns any of them into a press when the class takes no double clicks.
    if (!controlStyle_.Contains(csDoubleClicks)) {
      switch (message.Msg) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
          message.Msg -= WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
          break;
      }
    }
    switch (message.Msg) {
      case WM_MOUSEMOVE:
        // The hint timing sees every move before the control's own handler does.
        if (Application) Application->HintMouseMessage(this, message);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        // A press on a control dragged automatically starts the drag and nothing else.
        if (dragMode_ == dmAutomatic && !ComponentState().Contains(csDesigning)) {
          BeginAutoDrag();
          // Returning skips Dispatch: no OnMouseDown, no csLButtonDown and no later Click.
          return;
        }
        // WMCancelMode reads this flag to end a press in progress.
        controlState_.Include(csLButtonDown);
        break;
      case WM_LBUTTONUP:
        controlState_.Exclude(csLButtonDown);
        break;
    }
  }
  // A double click converted above arrives here as a press.
  Dispatch(message);
}

void TControl::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_LBUTTONDOWN: CallMessageHandler<TWMMouse>(message, this, &TControl::WMLButtonDown); break;
    case WM_LBUTTONDBLCLK: CallMessageHandler<TWMMouse>(message, this, &TControl::WMLButtonDblClk); break;
    case WM_LBUTTONUP: CallMessageHandler<TWMMouse>(message, this, &TControl::WMLButtonUp); break;
    case WM_RBUTTONDOWN: CallMessageHandler<TWMMouse>(message, this, &TControl::WMRButtonDown); break;
    case WM_RBUTTONDBLCLK: CallMessageHandler<TWMMouse>(message, this, &TControl::WMRButtonDblClk); break;
    case WM_RBUTTONUP: CallMessageHandler<TWMMouse>(message, this, &TControl::WMRButtonUp); break;
    case WM_MBUTTONDOWN: CallMessageHandler<TWMMouse>(message, this, &TControl::WMMButtonDown); break;
    case WM_MBUTTONDBLCLK: CallMessageHandler<TWMMouse>(message, this, &TControl::WMMButtonDblClk); break;
    case WM_MBUTTONUP: CallMessageHandler<TWMMouse>(message, this, &TControl::WMMButtonUp); break;
    case WM_MOUSEMOVE: CallMessageHandler<TWMMouse>(message, this, &TControl::WMMouseMove); break;
    case WM_MOUSEWHEEL: CallMessageHandler<TWMMouseWheel>(message, this, &TControl::WMMouseWheel); break;
    case WM_CANCELMODE: CallMessageHandler<TWMCancelMode>(message, this, &TControl::WMCancelMode); break;
    case WM_WINDOWPOSCHANGED: CallMessageHandler<TWMWindowPosMsg>(message, this, &TControl::WMWindowPosChanged); break;
    case WM_CONTEXTMENU: CallMessageHandler<TWMContextMenu>(message, this, &TControl::WMContextMenu); break;
    case CM_VISIBLECHANGED: CMVisibleChanged(message); break;
    case CM_ENABLEDCHANGED: CMEnabledChanged(message); break;
    case CM_FONTCHANGED: CMFontChanged(message); break;
    case CM_COLORCHANGED: CMColorChanged(message); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(message); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(message); break;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(message); break;
    case CM_HITTEST: CallMessageHandler<TCMHitTest>(message, this, &TControl::CMHitTest); break;
    case CM_MOUSEENTER: CMMouseEnter(message); break;
    case CM_MOUSELEAVE: CMMouseLeave(message); break;
    case CM_MOUSEWHEEL: CallMessageHandler<TCMMouseWheel>(message, this, &TControl::CMMouseWheel); break;
    case CM_TEXTCHANGED: CMTextChanged(message); break;
    case CM_HINTSHOW: CMHintShow(message); break;
    case CM_BIDIMODECHANGED: CMBiDiModeChanged(message); break;
    case CM_PARENTBIDIMODECHANGED: CMParentBiDiModeChanged(message); break;
    case CM_DRAG: CallMessageHandler<TCMDrag>(message, this, &TControl::CMDrag); break;
    case CM_FLOAT: CallMessageHandler<TCMFloat>(message, this, &TControl::CMFloat); break;
    // Messages without a case here go to DefaultHandler.
    default: DefaultHandler(message); break;
  }
}

// A graphic control has no window, so its text lives in text_ and these three messages read and
// write it; any other message is left as it came, Result unchanged.
void TControl::DefaultHandler(TMessage& message) {
  switch (message.Msg) {
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(message.LParam);
      size_t room = static_cast<size_t>(message.WParam);
      if (!buffer || room == 0) {
        message.Result = 0;
        break;
      }
      // The room counts the terminator: text "Hello" with room 4 gives "Hel" and a result of 3,
      // and room 1 copies nothing.
      size_t n = std::min(text_.size(), room - 1);
      std::memcpy(buffer, text_.data(), n);
      buffer[n] = '\0';
      message.Result = static_cast<LRESULT>(n);
      break;
    }
    case WM_GETTEXTLENGTH:
      message.Result = static_cast<LRESULT>(text_.size());
      break;
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<const char*>(message.LParam);
      // A null pointer empties the text.
      text_ = text ? text : "";
      message.Result = 1;
      break;
    }
    default:
      break;
  }
}

// A graphic control takes every point within it unless a class answers otherwise.
void TControl::CMHitTest(TCMHitTest& message) { message.Result = HTCLIENT; }

bool TControl::IsHitTestVisible(const TPoint& clientPoint) {
  // The point is packed into lParam; a nonzero answer means the point belongs to the control.
  return Perform(CM_HITTEST, 0, PointToLParam(clientPoint.x, clientPoint.y)) != 0;
}

// Copies: the handler may free the control, and with it the event.
void TControl::CMMouseEnter(TMessage& message) {
  // The parents learn which of their children the mouse entered; a parent's handler of that
  // news may free this control, which then tells nothing more.
  const TAliveFlag alive = AliveFlag();
  // Passed up with the child in lParam; in this handler a nonzero lParam only passes the news on,
  // so only the control the mouse entered fires OnMouseEnter.
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
  if (!*alive || message.LParam != 0) return;
  FireEvent(OnMouseEnter, this);
}

void TControl::CMMouseLeave(TMessage& message) {
  const TAliveFlag alive = AliveFlag();
  // As for entering: the news goes up the chain and only this control fires OnMouseLeave.
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
  if (!*alive || message.LParam != 0) return;
  FireEvent(OnMouseLeave, this);
}

// ---- TControl: mouse --------------------------------------------------------------------------

bool TControl::MouseCapture() { return GetCaptureControl() == this; }

void TControl::SetMouseCapture(bool value) {
  // No change sends nothing; false releases capture for whoever holds it.
  if (MouseCapture() == value) return;
  SetCaptureControl(value ? this : nullptr);
}

// Every form up the chain is told, a form placed inside another form included.
void TControl::SendCancelMode(TControl* sender) {
  for (TControl* control = this; control; control = control->parent_)
    if (auto* form = dynamic_cast<TCustomForm*>(control)) form->SendCancelMode(sender);
}

void TControl::DoMouseDown(TWMMouse& message, TMouseButton button, TShiftState shift) {
  if (controlStyle_.Contains(csNoStdEvents)) return;
  // The extra shift state, ssDouble for double clicks, is added to what the key flags give;
  // positions are in client coordinates.
  MouseDown(button, KeysToShiftState(static_cast<WORD>(message.Keys())) + shift, message.XPos(), message.YPos());
}

void TControl::DoMouseUp(TWMMouse& message, TMouseButton button) {
  if (controlStyle_.Contains(csNoStdEvents)) return;
  MouseUp(button, KeysToShiftState(static_cast<WORD>(message.Keys())), message.XPos(), message.YPos());
}

// The platform's handling of a press may run handlers that free this control (a list view's
// change as the click selects an item): the press ends as soon as it is gone.
void TControl::WMLButtonDown(TWMMouse& message) {
  // The forms up the chain are told before the platform handles the press.
  SendCancelMode(this);
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (!*alive) return;
  // With the capture, moves and the release outside the control still come here.
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  // Marks the press for WMLButtonUp to turn into Click.
  if (controlStyle_.Contains(csClickEvents)) controlState_.Include(csClicked);
  DoMouseDown(message, mbLeft, {});
}

void TControl::WMLButtonDblClk(TWMMouse& message) {
  SendCancelMode(this);
  // The double click's handler may free this control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (!*alive) return;
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(true);
  // No csClicked is set on a double click, so the release that follows does not click again.
  if (controlStyle_.Contains(csClickEvents)) DblClick();
  if (!*alive) return;
  DoMouseDown(message, mbLeft, {ssDouble});
}

void TControl::WMLButtonUp(TWMMouse& message) {
  // The platform's handling (a button's click notification) and Click run handlers that may
  // free this control: the release ends as soon as it is gone.
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (!*alive) return;
  if (controlStyle_.Contains(csCaptureMouse)) SetMouseCapture(false);
  // Click needs a press that began here and a release inside the client area: a press at (5,5)
  // dragged out to (-3,10) clicks nothing, though OnMouseUp still fires.
  if (controlState_.Contains(csClicked)) {
    controlState_.Exclude(csClicked);
    TRect client = ClientRect();
    TPoint pos = message.Pos();
    if (PtInRect(&client, pos)) Click();
    if (!*alive) return;
  }
  DoMouseUp(message, mbLeft);
}

void TControl::WMRButtonDown(TWMMouse& message) {
  SendCancelMode(this);
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  // The right button has no click and takes no capture here; only the standard events fire.
  if (*alive) DoMouseDown(message, mbRight, {});
}

void TControl::WMRButtonDblClk(TWMMouse& message) {
  SendCancelMode(this);
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (*alive) DoMouseDown(message, mbRight, {ssDouble});
}

void TControl::WMRButtonUp(TWMMouse& message) {
  // The platform's handling asks for the context menu, whose handler may free this control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (!*alive) return;
  // Reached only when the context menu's handler left the control alive.
  DoMouseUp(message, mbRight);
}

void TControl::WMMButtonDown(TWMMouse& message) {
  SendCancelMode(this);
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  // Like the right button: no capture and no click.
  if (*alive) DoMouseDown(message, mbMiddle, {});
}

void TControl::WMMButtonDblClk(TWMMouse& message) {
  SendCancelMode(this);
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (*alive) DoMouseDown(message, mbMiddle, {ssDouble});
}

void TControl::WMMButtonUp(TWMMouse& message) {
  const std::shared_ptr<const bool> alive = AliveFlag();
  DefaultHandler(message);
  if (*alive) DoMouseUp(message, mbMiddle);
}

void TControl::WMMouseMove(TWMMouse& message) {
  DefaultHandler(message);
  // csNoStdEvents silences the move event, not the platform's handling.
  if (!controlStyle_.Contains(csNoStdEvents))
    MouseMove(KeysToShiftState(static_cast<WORD>(message.Keys())), message.XPos(), message.YPos());
}

void TControl::WMCancelMode(TWMCancelMode& message) {
  DefaultHandler(message);
  // Capture is dropped before the synthetic release, so its own capture release in WMLButtonUp
  // changes nothing.
  if (MouseCapture()) {
    SetMouseCapture(false);
    // A press in progress ends as a release outside the control, which clicks nothing.
    if (controlState_.Contains(csLButtonDown)) Perform(WM_LBUTTONUP, 0, static_cast<LPARAM>(0xFFFFFFFF));
  } else {
    // Without capture a press in progress is only forgotten.
    controlState_.Exclude(csLButtonDown);
  }
}

void TControl::WMWindowPosChanged(TWMWindowPosMsg& message) { DefaultHandler(message); }

// Copies: the handler may free the control, and with it the event.
void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  FireEvent(OnMouseDown, this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
  FireEvent(OnMouseMove, this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  FireEvent(OnMouseUp, this, button, shift, x, y);
}

void TControl::Click() {
  // A handler of the control's own goes before its action; without one the action executes.
  if (actionLink_ && !OnClick && !ComponentState().Contains(csDesigning))
    actionLink_->Execute(this);
  else
    FireEvent(OnClick, this);
}

void TControl::DblClick() {
  // Fired on the double press itself, before OnMouseDown with ssDouble.
  FireEvent(OnDblClick, this);
}

// ---- TControl: wheel --------------------------------------------------------------------------

void TControl::WMMouseWheel(TWMMouseWheel& message) {
  // The library's wheel message carries the shift state in place of the key flags.
  TShiftState shift = KeysToShiftState(static_cast<WORD>(message.Keys()));
  // The shift bits go in the low word and the wheel delta stays in the high word, where
  // CMMouseWheel reads them.
  message.WParam = MAKEWPARAM(shift.Bits(), HIWORD(message.WParam));
  MouseWheelHandler(message);
  // The platform's handling runs only when nothing took the wheel.
  if (message.Result == 0) DefaultHandler(message);
}

void TControl::MouseWheelHandler(TMessage& message) {
  // A control inside a form hands the wheel to the form's handler; a control with no form above,
  // or the form itself, offers it to itself through CM_MOUSEWHEEL.
  TCustomForm* form = GetParentForm(this);
  if (form && form != static_cast<TControl*>(this))
    static_cast<TControl*>(form)->MouseWheelHandler(message);
  else
    message.Result = Perform(CM_MOUSEWHEEL, message.WParam, message.LParam);
}

void TControl::CMMouseWheel(TCMMouseWheel& message) {
  // A wheel this control does not take goes on to its parent, and so up the chain until one takes
  // it.
  message.Result = 0;
  TShiftState shift = TShiftState::FromBits(static_cast<uint16_t>(message.Keys()));
  if (DoMouseWheel(shift, message.WheelDelta(), Point(message.XPos(), message.YPos())))
    message.Result = 1;
  else if (parent_)
    message.Result = parent_->Perform(CM_MOUSEWHEEL, message.WParam, message.LParam);
}

bool TControl::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  // The handlers may free the control: the wheel is taken then.
  const std::shared_ptr<const bool> alive = AliveFlag();
  bool handled = false;
  // OnMouseWheel comes first; only when it leaves the wheel untaken do the notch events fire.
  if (!FireEventWatching(OnMouseWheel, {alive}, this, shift, wheelDelta, mousePos, handled)) return true;
  if (handled) return true;
  // Notches are counted whole; a part of one waits for the rest of it.
  wheelAccumulator_ += wheelDelta;
  // With a delta of -300, two notches down fire and -60 waits. A later +60 brings the sum back to
  // 0 and fires nothing, so opposite turns cancel out. Only the last notch decides what is
  // returned.
  while (std::abs(wheelAccumulator_) >= WHEEL_DELTA) {
    bool down = wheelAccumulator_ < 0;
    wheelAccumulator_ = std::abs(wheelAccumulator_) - WHEEL_DELTA;
    if (down) {
      wheelAccumulator_ = -wheelAccumulator_;
      handled = DoMouseWheelDown(shift, mousePos);
    } else {
      handled = DoMouseWheelUp(shift, mousePos);
    }
    if (!*alive) return true;
  }
  return handled;
}

// Copies: the handler may free the control, and with it the event.
bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
  // Starts untaken, so without a handler the wheel goes on to the parent.
  bool handled = false;
  FireEvent(OnMouseWheelDown, this, shift, mousePos, handled);
  return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
  bool handled = false;
  FireEvent(OnMouseWheelUp, this, shift, mousePos, handled);
  return handled;
}

// ---- TControl: context menu -------------------------------------------------------------------

TMenuHooks MenuHooks;

// A copy: the handler may free the control, and with it the event.
void TControl::DoContextPopup(TPoint mousePos, bool& handled) {
  FireEvent(OnContextPopup, this, mousePos, handled);
}

void TControl::WMContextMenu(TWMContextMenu& message) {
  // A nonzero Result means a child already took the context click.
  if (message.Result != 0) return;
  TPoint pt = Point(message.XPos(), message.YPos());
  // (-1, -1) is a request from the keyboard: no position.
  bool fromKeyboard = pt.x == -1 && pt.y == -1;
  TPoint local = pt;
  if (!fromKeyboard) {
    // A mouse position arrives in screen coordinates; one outside the client area goes to the
    // platform's handling.
    local = ScreenToClient(pt);
    TRect client = ClientRect();
    if (!PtInRect(&client, local)) {
      DefaultHandler(message);
      return;
    }
  }
  // OnContextPopup may free the control: the context click is taken then.
  const std::shared_ptr<const bool> alive = AliveFlag();
  bool handled = false;
  DoContextPopup(local, handled);
  // Taken by the handler, or by the control's freeing, ends here.
  message.Result = handled || !*alive ? 1 : 0;
  if (message.Result != 0) return;
  TPopupMenu* menu = GetPopupMenu();
  // Popup menus show only through the hook; without it, or without a menu, the platform's handling
  // runs.
  if (menu && MenuHooks.PopupMenu) {
    SendCancelMode(nullptr);
    // A keyboard request places the menu at the control's top left on screen.
    if (fromKeyboard) pt = ClientToScreen(Point(0, 0));
    // The hook answers whether it showed the menu.
    if (MenuHooks.PopupMenu(menu, this, pt)) message.Result = 1;
  }
  if (message.Result == 0) DefaultHandler(message);
}

// ---- TControl: scaling -------------------------------------------------------------------------

void TControl::ScaleBy(int multiplier, int divider) { ChangeScale(multiplier, divider); }

void TControl::ChangeScale(int multiplier, int divider) {
  // A ratio of one or a zero divider changes nothing.
  if (multiplier == divider || divider == 0) return;
  // The size handlers (of the limits' change too) may free the control.
  const std::shared_ptr<const bool> alive = AliveFlag();
  // Before the bounds: a form read at a larger text size and kept to its smaller minimum could be
  // shrunk until its controls were cut, and a maximum left small would hold the scaled bounds.
  constraints_->ChangeScale(multiplier, divider);
  if (!*alive) return;
  TRect r = BoundsRect();
  int l = MulDiv(r.left, multiplier, divider);
  int t = MulDiv(r.top, multiplier, divider);
  // The edges are scaled, not the size, so neighbours stay adjoining: left 10 and width 30 at 3/2
  // give left 15 and right 60 from 40, width 45, and a neighbour at 40 moves to 60. csFixedWidth
  // and csFixedHeight keep the size.
  int w = controlStyle_.Contains(csFixedWidth) ? width_ : MulDiv(r.right, multiplier, divider) - l;
  int h = controlStyle_.Contains(csFixedHeight) ? height_ : MulDiv(r.bottom, multiplier, divider) - t;
  SetBounds(l, t, w, h);
  if (!*alive) return;
  // A font taken from the parent is left to follow the parent.
  if (!parentFont_) ScaleFontHeight(*font_, multiplier, divider, ComponentState().Contains(csLoading));
}

// ---- The mouse ---------------------------------------------------------------------------------

namespace {
// The single mouse object that Mouse points to.
TMouse theMouse;
}
TMouse* Mouse = &theMouse;

TPoint TMouse::CursorPos() const {
  // Reads (0,0) when GetCursorPos fails.
  POINT p{0, 0};
  GetCursorPos(&p);
  return p;
}

void TMouse::SetCursorPos(const TPoint& pos) { ::SetCursorPos(pos.x, pos.y); }
HWND TMouse::Capture() const { return GetCapture(); }

void TMouse::SetCapture(HWND wnd) {
  // A null window releases the capture.
  if (wnd)
    ::SetCapture(wnd);
  else
    ReleaseCapture();
}

bool TMouse::WheelPresent() const { return GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0; }

int TMouse::WheelScrollLines() const {
  // Stays 3 if the query writes nothing.
  UINT lines = 3;
  SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  return static_cast<int>(lines);
}

// ---- Capture -----------------------------------------------------------------------------------

namespace {
// A graphic control that captured the mouse through its parent's window.
TControl* captureControl = nullptr;
// Per thread, counts each time the platform is asked which window holds the capture.
thread_local uint64_t captureQuestions = 0;
}

HWND CaptureWindow() {
  ++captureQuestions;
  return GetCapture();
}

uint64_t CaptureQuestionsAsked() { return captureQuestions; }

// The control for the window that holds the capture, or the graphic control that captured through
// it.
TControl* GetCaptureControl() { return CaptureControlOf(CaptureWindow()); }

// Freeing a control asks the platform only when the recorded graphic control is this one.
bool ReleasesCaptureOnDestruction(TControl* control) {
  // A control being freed has no window left (a windowed one destroyed it first), so it can hold
  // the capture only as the graphic control that captured through its parent: only then is the
  // window server asked. Asking for every control freed cost a form of a hundred controls a
  // round trip or two each as it closed.
  return captureControl == control && GetCaptureControl() == control;
}

TControl* CaptureControlOf(HWND capture) {
  TControl* result = FindControl(capture);
  // The recorded graphic control stands in only while its parent is the capturing window's
  // control; a stale record is ignored.
  if (result && captureControl && captureControl->Parent() == result) result = captureControl;
  return result;
}

void SetCaptureControl(TControl* control) {
  // Any capture is released and the record cleared first, so there is always at most one.
  ReleaseCapture();
  captureControl = nullptr;
  if (!control) return;
  auto* win = dynamic_cast<TWinControl*>(control);
  if (!win) {
    // A graphic control without a parent gets no capture, and the release above still holds.
    if (!control->Parent()) return;
    captureControl = control;
    win = control->Parent();
  }
  // A windowed control captures through its own window, a graphic one through its parent's.
  SetCapture(win->Handle());
}

// ---- Finding controls -------------------------------------------------------------------------

TCustomForm* GetParentForm(TControl* control) {
  // Returns the root of the parent chain when it is a form: a form inside another form yields the
  // outer one, and a root that is not a form yields null.
  if (!control) return nullptr;
  while (control->Parent()) control = control->Parent();
  return dynamic_cast<TCustomForm*>(control);
}

TCustomForm* ValidParentForm(TControl* control) {
  TCustomForm* form = GetParentForm(control);
  // A null control gives an empty name in the message.
  if (!form) throw EInvalidOperation("Control '" + (control ? control->Name() : std::string()) + "' has no parent form");
  return form;
}

TWinControl* FindVCLWindow(const TPoint& pos) {
  // The window under the point, then its parents, until one belongs to a windowed control of the
  // library; none gives null.
  HWND wnd = WindowFromPoint(pos);
  while (wnd) {
    if (auto* control = dynamic_cast<TWinControl*>(FindControl(wnd))) return control;
    wnd = GetParent(wnd);
  }
  return nullptr;
}

TControl* FindDragTarget(const TPoint& pos, bool allowDisabled) {
  TWinControl* window = FindVCLWindow(pos);
  if (!window) return nullptr;
  // The child at the point, disabled ones too when asked; without one, the window itself.
  TControl* control = window->ControlAtPos(window->ScreenToClient(pos), allowDisabled);
  return control ? control : window;
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TControl, p) {
  // A Stored predicate keeps a value out of the form data while it is taken from the parent, and
  // Idents lets a colour or cursor be written and read by name.
  p.Integer("Left", &TControl::Left, &TControl::SetLeft)
      .Integer("Top", &TControl::Top, &TControl::SetTop)
      .Integer("Width", &TControl::Width, &TControl::SetWidth)
      .Integer("Height", &TControl::Height, &TControl::SetHeight)
      .Enum("Align", &TControl::Align, &TControl::SetAlign,
            {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"}, alNone)
      // Form data sets Align before Anchors, and Align sets the anchors: they are stored when
      // they differ from those, whatever a class's constructor aligned it to.
      .Set("Anchors", &TControl::Anchors, &TControl::SetAnchors, {"akLeft", "akTop", "akRight", "akBottom"})
      .Stored([](TControl* c) { return !(c->Anchors() == AnchorAlign(c->Align())); })
      .Bool("AutoSize", &TControl::AutoSize, &TControl::SetAutoSize, false)
      .Object("Constraints", &TControl::Constraints, &TControl::SetConstraints)
      .String("Caption", &TControl::Caption, &TControl::SetCaption)
      .Integer("Color", &TControl::Color, &TControl::SetColor)
      .Idents(ColorToIdent, IdentToColor)
      .Stored([](TControl* c) { return !c->ParentColor(); })
      .Bool("ParentColor", &TControl::ParentColor, &TControl::SetParentColor, true)
      .Object("Font", &TControl::Font, &TControl::SetFont)
      .Stored([](TControl* c) { return !c->ParentFont(); })
      .Bool("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true)
      .Integer("Cursor", &TControl::Cursor, &TControl::SetCursor, crDefault)
      .Idents(CursorToIdent, IdentToCursor)
      .Bool("Enabled", &TControl::Enabled, &TControl::SetEnabled, true)
      .String("Hint", &TControl::Hint, &TControl::SetHint)
      .Bool("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
      .Stored([](TControl* c) { return !c->ParentShowHint(); })
      .Bool("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint, true)
      .Bool("Visible", &TControl::Visible, &TControl::SetVisible, true)
      .Component("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu)
      .Integer("HelpContext", &TControl::HelpContext, &TControl::SetHelpContext, 0)
      .Component("Action", &TControl::Action, &TControl::SetAction)
      .Enum("BiDiMode", &TControl::BiDiMode, &TControl::SetBiDiMode,
            {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"}, bdLeftToRight)
      .Stored([](TControl* c) { return !c->ParentBiDiMode(); })
      .Bool("ParentBiDiMode", &TControl::ParentBiDiMode, &TControl::SetParentBiDiMode, true)
      .Integer("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor, crDrag)
      .Idents(CursorToIdent, IdentToCursor)
      .Enum("DragKind", &TControl::DragKind, &TControl::SetDragKind, {"dkDrag", "dkDock"}, dkDrag)
      .Enum("DragMode", &TControl::DragMode, &TControl::SetDragMode, {"dmManual", "dmAutomatic"}, dmManual)
      .Event("OnClick", &TControl::OnClick)
      .Event("OnDblClick", &TControl::OnDblClick)
      .Event("OnResize", &TControl::OnResize)
      .Event("OnMouseDown", &TControl::OnMouseDown)
      .Event("OnMouseMove", &TControl::OnMouseMove)
      .Event("OnMouseUp", &TControl::OnMouseUp)
      .Event("OnMouseEnter", &TControl::OnMouseEnter)
      .Event("OnMouseLeave", &TControl::OnMouseLeave)
      .Event("OnMouseWheel", &TControl::OnMouseWheel)
      .Event("OnMouseWheelDown", &TControl::OnMouseWheelDown)
      .Event("OnMouseWheelUp", &TControl::OnMouseWheelUp)
      .Event("OnCanResize", &TControl::OnCanResize)
      .Event("OnConstrainedResize", &TControl::OnConstrainedResize)
      .Event("OnContextPopup", &TControl::OnContextPopup)
      .Event("OnStartDrag", &TControl::OnStartDrag)
      .Event("OnDragOver", &TControl::OnDragOver)
      .Event("OnDragDrop", &TControl::OnDragDrop)
      .Event("OnEndDrag", &TControl::OnEndDrag)
      .Event("OnStartDock", &TControl::OnStartDock)
      .Event("OnEndDock", &TControl::OnEndDock);
}

VCL_PUBLISHED(TSizeConstraints, p) {
  // Each limit defaults to 0, which means no limit.
  p.Integer("MaxHeight", &TSizeConstraints::MaxHeight, &TSizeConstraints::SetMaxHeight, 0)
      .Integer("MaxWidth", &TSizeConstraints::MaxWidth, &TSizeConstraints::SetMaxWidth, 0)
      .Integer("MinHeight", &TSizeConstraints::MinHeight, &TSizeConstraints::SetMinHeight, 0)
      .Integer("MinWidth", &TSizeConstraints::MinWidth, &TSizeConstraints::SetMinWidth, 0);
}

}  // namespace vcl
