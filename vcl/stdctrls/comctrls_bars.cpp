// Track bar, up-down and progress bar over msctls_trackbar32, msctls_updown32 and
// msctls_progress32.
#include <algorithm>

#include "vcl/stdctrls/comctrls.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

// Registers the common-control window classes for the bar, up-down, progress, tab, list-view and
// tree-view controls. The lambda behind the function-local static runs on the first call only, so
// every CreateParams below can call this without repeating the work. Its result is stored but
// never read.
void InitCommonControlClasses() {
  static const bool done = [] {
    INITCOMMONCONTROLSEX init{};
    init.dwSize = sizeof(init);
    init.dwICC = ICC_BAR_CLASSES | ICC_UPDOWN_CLASS | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES | ICC_LISTVIEW_CLASSES |
                 ICC_TREEVIEW_CLASSES | ICC_WIN95_CLASSES;
    return InitCommonControlsEx(&init) != FALSE;
  }();
  (void)done;
}

// ---- TTrackBar -------------------------------------------------------------------------------

TTrackBar::TTrackBar(TComponent* owner) : TWinControl(owner) {
  // Default size is 150 by 45 pixels, and the bar takes part in tab order from the start.
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
  // The window tracks the thumb with its own mouse capture.
  SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks, csCaptureMouse});
}

// Every style bit comes from a cached field, so the setters for orientation, tick marks, tick
// style and slider visibility can only take effect by recreating the window. tsManual adds no tick
// flag, so its ticks are the ones placed through SetTick.
void TTrackBar::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, TRACKBAR_CLASSA);
  params.Style |= TBS_FIXEDLENGTH | TBS_ENABLESELRANGE;
  // TBS_ENABLESELRANGE is always set, so that UpdateSelection's TBM_SETSEL has a range to draw.
  params.Style |= orientation_ == trHorizontal ? TBS_HORZ : TBS_VERT;
  switch (tickStyle_) {
    case tsNone: params.Style |= TBS_NOTICKS; break;
    case tsAuto: params.Style |= TBS_AUTOTICKS; break;
    case tsManual: break;
  }
  switch (tickMarks_) {
    case tmBoth: params.Style |= TBS_BOTH; break;
    case tmTopLeft: params.Style |= TBS_TOP; break;
    case tmBottomRight: params.Style |= TBS_BOTTOM; break;
  }
  if (!sliderVisible_) params.Style |= TBS_NOTHUMB;
  // Dropping the class redraw styles means a resize does not repaint the whole window. Thumb moves
  // are repainted through RepaintMovedThumb instead.
  params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

// Pushes the cached fields into a freshly made window. The range goes in before the selection and
// the position, because the bar clamps its position to its range. Both range ends are sent with
// redraw FALSE, and the TBM_SETPOS with TRUE paints the result once.
void TTrackBar::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  SendMessageA(wnd, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(thumbLength_), 0);
  SendMessageA(wnd, TBM_SETLINESIZE, 0, lineSize_);
  SendMessageA(wnd, TBM_SETPAGESIZE, 0, pageSize_);
  SendMessageA(wnd, TBM_SETRANGEMIN, FALSE, min_);
  SendMessageA(wnd, TBM_SETRANGEMAX, FALSE, max_);
  UpdateSelection();
  SendMessageA(wnd, TBM_SETPOS, TRUE, position_);
  SendMessageA(wnd, TBM_SETTICFREQ, static_cast<WPARAM>(frequency_), 1);
}

// Reading Position() before the window goes keeps a thumb the user moved. When RecreateWnd runs
// (for example from SetOrientation), CreateWnd then restores that place rather than the last value
// set by code.
void TTrackBar::DestroyWnd() {
  position_ = Position();
  TWinControl::DestroyWnd();
}

// When the window exists it is the source of truth and refreshes the cache. Without a window the
// cached value stands.
int TTrackBar::Position() {
  if (HandleAllocated()) position_ = static_cast<int>(SendMessageA(WindowHandle(), TBM_GETPOS, 0, 0));
  return position_;
}

// Clamps to the current range: with Min 0 and Max 10, SetPosition(15) stores 10. The window's old
// position is read before TBM_SETPOS, so the full repaint happens only when the thumb really
// moves.
void TTrackBar::SetPosition(int value) {
  position_ = std::clamp(value, min_, max_);
  if (!HandleAllocated()) return;
  const bool moved = SendMessageA(Handle(), TBM_GETPOS, 0, 0) != position_;
  // Asked to redraw, the bar also places its thumb anew (its rectangle follows at once).
  SendMessageA(Handle(), TBM_SETPOS, TRUE, position_);
  if (moved) RepaintMovedThumb();
}

void TTrackBar::RepaintMovedThumb() {
  // The platform's bar repaints only the thumb's old and new places, which miss edges of the
  // old thumb (a step by code or key left them on the screen): the whole bar is painted anew.
  InvalidateRect(Handle(), nullptr, FALSE);
}

// Resolves a crossed pair by moving the end that did not change. With Min 0 and Max 10,
// SetRange(20, 10) changes min, so max becomes 20 and the range is 20..20. SetRange(0, -5) keeps
// min at 0, so min becomes -5 and the range is -5..-5.
void TTrackBar::SetRange(int min, int max) {
  // Form data may set Min after Max and Max before Min: the other end follows.
  if (min > max) {
    if (min != min_) max = min;
    else min = max;
  }
  min_ = min;
  max_ = max;
  // The cached position is clamped too, so a read without a window never lies outside the range.
  position_ = std::clamp(position_, min_, max_);
  if (HandleAllocated()) {
    SendMessageA(Handle(), TBM_SETRANGEMIN, FALSE, min_);
    // Only the second message redraws, so the bar repaints once per range change.
    SendMessageA(Handle(), TBM_SETRANGEMAX, TRUE, max_);
  }
}

void TTrackBar::SetFrequency(int value) {
  frequency_ = value;
  // The lParam of 1 is passed alongside the frequency, in the same way CreateWnd sends it.
  if (HandleAllocated()) SendMessageA(Handle(), TBM_SETTICFREQ, static_cast<WPARAM>(value), 1);
}

void TTrackBar::SetLineSize(int value) {
  lineSize_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), TBM_SETLINESIZE, 0, value);
}

void TTrackBar::SetPageSize(int value) {
  pageSize_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), TBM_SETPAGESIZE, 0, value);
}

// A real change swaps width and height and rebuilds the window with TBS_HORZ or TBS_VERT. The swap
// is skipped while loading.
void TTrackBar::SetOrientation(TTrackBarOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  // The bar turns: width and height swap (form data sets both itself).
  if (!ComponentState().Contains(csLoading)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TTrackBar::SetTickMarks(TTickMark value) {
  if (tickMarks_ == value) return;
  tickMarks_ = value;
  RecreateWnd();
}

void TTrackBar::SetTickStyle(TTickStyle value) {
  if (tickStyle_ == value) return;
  tickStyle_ = value;
  RecreateWnd();
}

void TTrackBar::SetThumbLength(int value) {
  thumbLength_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), TBM_SETTHUMBLENGTH, static_cast<WPARAM>(value), 0);
}

void TTrackBar::SetSliderVisible(bool value) {
  if (sliderVisible_ == value) return;
  sliderVisible_ = value;
  RecreateWnd();
}

// A selection with both ends at 0 counts as none and clears the highlight. Otherwise the start
// goes in the low word and the end in the high word of the lParam.
void TTrackBar::UpdateSelection() {
  if (!HandleAllocated()) return;
  if (selStart_ == 0 && selEnd_ == 0)
    SendMessageA(Handle(), TBM_CLEARSEL, TRUE, 0);
  else
    SendMessageA(Handle(), TBM_SETSEL, TRUE, MAKELPARAM(selStart_, selEnd_));
}

void TTrackBar::SetSelStart(int value) {
  selStart_ = value;
  UpdateSelection();
}

void TTrackBar::SetSelEnd(int value) {
  selEnd_ = value;
  UpdateSelection();
}

// Ticks exist only in the window, so a tick set before the handle exists is not kept.
void TTrackBar::SetTick(int value) {
  if (HandleAllocated()) SendMessageA(Handle(), TBM_SETTIC, 0, value);
}

// Changes made while form data is loading raise no OnChange.
void TTrackBar::Changed() {
  if (ComponentState().Contains(csLoading)) return;
  FireEvent(OnChange, this);
}

void TTrackBar::Dispatch(TMessage& message) {
  // Position() replaces the cache with the window's value, so comparing it with the cached value
  // from before tells whether the thumb moved. The return then stops the reflected scroll message
  // from reaching the inherited handler.
  if (message.Msg == CN_HSCROLL || message.Msg == CN_VSCROLL) {
    // Every move of the thumb (keys, mouse) ends here; the closing TB_ENDTRACK of a move, or a
    // key at the end of the range, changes nothing and fires nothing.
    int before = position_;
    if (Position() != before) {
      RepaintMovedThumb();
      Changed();
    }
    message.Result = 0;
    return;
  }
  TWinControl::Dispatch(message);
}

// ---- TUpDown ---------------------------------------------------------------------------------

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner) {
  // One scroll-bar arrow wide and two arrows tall: the up and down buttons stacked.
  SetBounds(0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL) * 2);
  SetControlStyle(ControlStyle() - TControlStyle{csDoubleClicks, csCaptureMouse});
}

void TUpDown::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, UPDOWN_CLASSA);
  if (orientation_ == udHorizontal) params.Style |= UDS_HORZ;
  params.Style |= alignButton_ == udLeft ? UDS_ALIGNLEFT : UDS_ALIGNRIGHT;
  if (arrowKeys_) params.Style |= UDS_ARROWKEYS;
  if (!thousands_) params.Style |= UDS_NOTHOUSANDS;
  if (wrap_) params.Style |= UDS_WRAP;
  // UDS_SETBUDDYINT is set only with an associate, so the control writes its number into the
  // buddy's text only when there is a buddy.
  if (associate_) params.Style |= UDS_SETBUDDYINT;
}

void TUpDown::CreateWnd() {
  TWinControl::CreateWnd();
  HWND wnd = Handle();
  // The buddy first: setting the position then writes it into the buddy's text.
  if (associate_) SendMessageA(wnd, UDM_SETBUDDY, reinterpret_cast<WPARAM>(associate_->Handle()), 0);
  SendMessageA(wnd, UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageA(wnd, UDM_SETPOS32, 0, position_);
  // A single acceleration entry starting at 0 seconds makes every step equal Increment, with no
  // speed-up while a button is held.
  UDACCEL accel{0, static_cast<UINT>(increment_)};
  SendMessageA(wnd, UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
}

// The window's own position is read whatever its error flag says: the platform raises the flag
// when it reads no number from a buddy, with no buddy at all among those cases, and still answers
// the position its arrows and keys have moved to.
int TUpDown::Position() {
  if (HandleAllocated()) position_ = static_cast<int>(SendMessageA(WindowHandle(), UDM_GETPOS32, 0, 0));
  return position_;
}

void TUpDown::SetPosition(int value) {
  // The up-down accepts Min above Max. Ordering the bounds keeps std::clamp's low bound no higher
  // than its high bound, which std::clamp requires. With Min 100 and Max 0, SetPosition(150)
  // stores 100.
  position_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (HandleAllocated()) SendMessageA(Handle(), UDM_SETPOS32, 0, position_);
}

// A new range holds the position inside it at once, as the position's own setter does: a
// position left outside would read back clamped, form data reading the range first.
void TUpDown::SetMin(int value) {
  min_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  // Writing the clamped current position back keeps the window and the cache inside the new range.
  SetPosition(Position());
}

void TUpDown::SetMax(int value) {
  max_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), UDM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SetPosition(Position());
}

void TUpDown::SetIncrement(int value) {
  increment_ = value;
  if (HandleAllocated()) {
    UDACCEL accel{0, static_cast<UINT>(value)};
    SendMessageA(Handle(), UDM_SETACCEL, 1, reinterpret_cast<LPARAM>(&accel));
  }
}

void TUpDown::SetOrientation(TUDOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  if (!ComponentState().Contains(csLoading)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TUpDown::SetAlignButton(TUDAlignButton value) {
  if (alignButton_ == value) return;
  alignButton_ = value;
  RecreateWnd();
}

// The free notification makes Notification clear associate_ when the buddy is destroyed. The
// rebuild applies both UDS_SETBUDDYINT and the new buddy.
void TUpDown::SetAssociate(TWinControl* value) {
  if (associate_) associate_->RemoveFreeNotification(this);
  associate_ = value;
  if (value) value->FreeNotification(this);
  RecreateWnd();
}

void TUpDown::SetArrowKeys(bool value) {
  if (arrowKeys_ == value) return;
  arrowKeys_ = value;
  RecreateWnd();
}

void TUpDown::SetThousands(bool value) {
  if (thousands_ == value) return;
  thousands_ = value;
  RecreateWnd();
}

void TUpDown::SetWrap(bool value) {
  if (wrap_ == value) return;
  wrap_ = value;
  RecreateWnd();
}

void TUpDown::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == associate_) {
    associate_ = nullptr;
    // No buddy reset is sent while the up-down itself is being destroyed.
    if (HandleAllocated() && !ComponentState().Contains(csDestroying)) SendMessageA(WindowHandle(), UDM_SETBUDDY, 0, 0);
  }
}

bool TUpDown::CanChange() {
  bool allow = true;
  // allow starts true. The handler receives it and may set it false to veto the step.
  FireEvent(OnChanging, this, allow);
  return allow;
}

void TUpDown::Click(TUDBtnType button) {
  FireEvent(OnClick, this, button);
}

void TUpDown::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case CN_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(message.LParam);
      // UDN_DELTAPOS arrives before the position changes, and a nonzero result cancels the step.
      // Other notify codes are swallowed with no result set.
      if (header->code == static_cast<UINT>(UDN_DELTAPOS)) message.Result = CanChange() ? 0 : 1;
      return;
    }
    case CN_HSCROLL:
    case CN_VSCROLL:
      // Only SB_THUMBPOSITION is compared. The click direction comes from the sign of the change:
      // 5 to 6 gives btNext, while a wrap from Max back to Min reads as a drop and gives btPrev.
      if (LOWORD(message.WParam) == SB_THUMBPOSITION) {
        int old = position_;
        int now = Position();
        if (now != old) Click(now > old ? btNext : btPrev);
      }
      return;
    default:
      TWinControl::Dispatch(message);
  }
}

// ---- TProgressBar ----------------------------------------------------------------------------

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 150, GetSystemMetrics(SM_CYVSCROLL)); }

// Orientation and smoothness are style bits, so their setters rebuild the window.
void TProgressBar::CreateParams(TCreateParams& params) {
  InitCommonControlClasses();
  TWinControl::CreateParams(params);
  CreateSubClass(params, PROGRESS_CLASSA);
  if (orientation_ == pbVertical) params.Style |= PBS_VERTICAL;
  if (smooth_) params.Style |= PBS_SMOOTH;
}

// Range first, then step, then position, since the bar clamps its position to its range.
void TProgressBar::CreateWnd() {
  TWinControl::CreateWnd();
  SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(step_), 0);
  SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// Saves the window's position so that a rebuild from SetOrientation or SetSmooth shows the same
// progress.
void TProgressBar::DestroyWnd() {
  position_ = Position();
  TWinControl::DestroyWnd();
}

int TProgressBar::Position() {
  if (HandleAllocated()) position_ = static_cast<int>(SendMessageA(WindowHandle(), PBM_GETPOS, 0, 0));
  return position_;
}

void TProgressBar::SetPosition(int value) {
  // A Max below Min collapses the range to Min: with Min 10 and Max 5, SetPosition(7) stores 10.
  position_ = std::clamp(value, min_, std::max(min_, max_));
  if (HandleAllocated()) SendMessageA(Handle(), PBM_SETPOS, static_cast<WPARAM>(position_), 0);
}

// A new range holds the position inside it at once, as the position's own setter does: form data
// reads the range first.
void TProgressBar::SetMin(int value) {
  min_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  // Re-clamping through SetPosition keeps the window and the cache inside the new range.
  SetPosition(Position());
}

void TProgressBar::SetMax(int value) {
  max_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), PBM_SETRANGE32, static_cast<WPARAM>(min_), max_);
  SetPosition(Position());
}

void TProgressBar::SetStep(int value) {
  step_ = value;
  if (HandleAllocated()) SendMessageA(Handle(), PBM_SETSTEP, static_cast<WPARAM>(value), 0);
}

void TProgressBar::SetOrientation(TProgressBarOrientation value) {
  if (orientation_ == value) return;
  orientation_ = value;
  if (!ComponentState().Contains(csLoading)) SetBounds(Left(), Top(), Height(), Width());
  RecreateWnd();
}

void TProgressBar::SetSmooth(bool value) {
  if (smooth_ == value) return;
  smooth_ = value;
  RecreateWnd();
}

// The bar wraps round past its maximum, as the platform's does.
void TProgressBar::StepIt() {
  // With a window, the platform bar steps and wraps. Without one, the cache does the same sum:
  // with Min 0, Max 100, Step 10 and Position 95, the total 105 passes 100, so the result is 0 + 5
  // = 5.
  if (HandleAllocated())
    SendMessageA(Handle(), PBM_STEPIT, 0, 0);
  else
    position_ = position_ + step_ > max_ ? min_ + (position_ + step_ - max_) : position_ + step_;
}

void TProgressBar::StepBy(int delta) {
  // Without a window the delta goes through SetPosition, which clamps rather than wraps: from 95,
  // StepBy(10) gives 100.
  if (HandleAllocated())
    SendMessageA(Handle(), PBM_DELTAPOS, static_cast<WPARAM>(delta), 0);
  else
    SetPosition(position_ + delta);
}

// ---- Published properties --------------------------------------------------------------------

VCL_PUBLISHED(TTrackBar, p) {
  // Each entry names a property, its getter and setter, and a trailing value passed with it.
  // Integer setters run their usual clamping when form data sets them.
  p.Integer("Frequency", &TTrackBar::Frequency, &TTrackBar::SetFrequency, 1)
      .Integer("LineSize", &TTrackBar::LineSize, &TTrackBar::SetLineSize, 1)
      .Integer("Max", &TTrackBar::Max, &TTrackBar::SetMax, 10)
      .Integer("Min", &TTrackBar::Min, &TTrackBar::SetMin, 0)
      .Enum("Orientation", &TTrackBar::Orientation, &TTrackBar::SetOrientation, {"trHorizontal", "trVertical"},
            trHorizontal)
      .Integer("PageSize", &TTrackBar::PageSize, &TTrackBar::SetPageSize, 2)
      .Integer("Position", &TTrackBar::Position, &TTrackBar::SetPosition, 0)
      .Integer("SelEnd", &TTrackBar::SelEnd, &TTrackBar::SetSelEnd, 0)
      .Integer("SelStart", &TTrackBar::SelStart, &TTrackBar::SetSelStart, 0)
      .Bool("SliderVisible", &TTrackBar::SliderVisible, &TTrackBar::SetSliderVisible, true)
      .Bool("TabStop", &TTrackBar::TabStop, &TTrackBar::SetTabStop, true)
      .Integer("ThumbLength", &TTrackBar::ThumbLength, &TTrackBar::SetThumbLength, 20)
      .Enum("TickMarks", &TTrackBar::TickMarks, &TTrackBar::SetTickMarks, {"tmBottomRight", "tmTopLeft", "tmBoth"},
            tmBottomRight)
      .Enum("TickStyle", &TTrackBar::TickStyle, &TTrackBar::SetTickStyle, {"tsNone", "tsAuto", "tsManual"}, tsAuto)
      .Event("OnChange", &TTrackBar::OnChange);
}

// Associate is registered as a component reference, so the buddy it names is another component
// that SetAssociate watches through a free notification.
VCL_PUBLISHED(TUpDown, p) {
  p.Enum("AlignButton", &TUpDown::AlignButton, &TUpDown::SetAlignButton, {"udLeft", "udRight"}, udRight)
      .Bool("ArrowKeys", &TUpDown::ArrowKeys, &TUpDown::SetArrowKeys, true)
      .Component("Associate", &TUpDown::Associate, &TUpDown::SetAssociate)
      .Integer("Increment", &TUpDown::Increment, &TUpDown::SetIncrement, 1)
      .Integer("Max", &TUpDown::Max, &TUpDown::SetMax, 100)
      .Integer("Min", &TUpDown::Min, &TUpDown::SetMin, 0)
      .Enum("Orientation", &TUpDown::Orientation, &TUpDown::SetOrientation, {"udHorizontal", "udVertical"},
            udVertical)
      .Integer("Position", &TUpDown::Position, &TUpDown::SetPosition, 0)
      .Bool("Thousands", &TUpDown::Thousands, &TUpDown::SetThousands, true)
      .Bool("Wrap", &TUpDown::Wrap, &TUpDown::SetWrap, false)
      .Event("OnChanging", &TUpDown::OnChanging)
      .Event("OnClick", &TUpDown::OnClick);
}

// Step's registered value of 10 is the same step that StepIt adds when no window exists.
VCL_PUBLISHED(TProgressBar, p) {
  p.Integer("Max", &TProgressBar::Max, &TProgressBar::SetMax, 100)
      .Integer("Min", &TProgressBar::Min, &TProgressBar::SetMin, 0)
      .Enum("Orientation", &TProgressBar::Orientation, &TProgressBar::SetOrientation, {"pbHorizontal", "pbVertical"},
            pbHorizontal)
      .Integer("Position", &TProgressBar::Position, &TProgressBar::SetPosition, 0)
      .Bool("Smooth", &TProgressBar::Smooth, &TProgressBar::SetSmooth, false)
      .Integer("Step", &TProgressBar::Step, &TProgressBar::SetStep, 10);
}

}  // namespace vcl
