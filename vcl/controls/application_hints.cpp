// Hints: the hint window, and the application's timing of when a control's hint shows and
// goes (HintPause, HintShortPause, HintHidePause).
#include <algorithm>
#include <cctype>

#include "vcl/controls/application.h"
#include "vcl/controls/screen.h"
#include "vcl/classes/typeinfo.h"

namespace vcl {

namespace {

// The control whose hint shows for the one under the mouse: the first, going up, with
// ShowHint.
TControl* GetHintControl(TControl* control) {
  while (control && !control->ShowHint()) control = control->Parent();
  if (control && control->ComponentState().Contains(csDesigning)) control = nullptr;
  return control;
}

// The work area of the monitor nearest to the point: a hint shows on the monitor the user looks
// at, never across two or on a part of the desktop that no monitor shows.
TRect MonitorWorkAreaAt(const POINT& point) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoA(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) return info.rcWork;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

}  // namespace

// ---- THintWindow ------------------------------------------------------------------------------

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  SetColor(clInfoBk);
  Canvas()->Font()->Assign(Screen ? Screen->HintFont() : Font());
  Canvas()->Brush()->SetStyle(bsClear);
}

void THintWindow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = WS_POPUP | WS_BORDER;
  params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
  params.WindowClass.style |= CS_SAVEBITS;
  params.WndParent = nullptr;
}

// The hint's lines wrap at the width and a word longer than a line is broken (DT_EDITCONTROL),
// so no text is wider than the room it is given.
constexpr UINT kHintTextFlags = DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL;
// Border (1 pixel) and margin (2 pixels) on each side of the text: the window is the text's
// size plus this in both directions.
constexpr int kHintTextFrame = 6;

void THintWindow::Paint() {
  TRect r = ClientRect();
  InflateRect(&r, -2, -2);
  Canvas()->Font()->SetColor(clInfoText);
  const std::string& text = shownText_.empty() ? Caption() : shownText_;
  DrawTextA(Canvas()->Handle(), text.c_str(), -1, &r, kHintTextFlags);
}

TRect THintWindow::MeasureHintText(const std::string& text, int width) {
  TRect r = Rect(0, 0, std::max(width, 1), 0);
  DrawTextA(Canvas()->Handle(), text.c_str(), -1, &r, DT_CALCRECT | kHintTextFlags);
  return r;
}

TRect THintWindow::CalcHintRect(int maxWidth, const std::string& hint) {
  TRect r = MeasureHintText(hint, maxWidth - kHintTextFrame);
  r.right += kHintTextFrame;
  r.bottom += 2;
  return r;
}

std::string THintWindow::CutToFit(const std::string& hint, int width, int height) {
  static const std::string ellipsis = "...";
  auto fits = [&](size_t length) {
    TRect r = MeasureHintText(hint.substr(0, length) + ellipsis, width);
    return r.bottom - r.top <= height && r.right - r.left <= width;
  };
  // The wrapped height only grows with the text's length: the longest start that fits is found
  // by halving, a few dozen measurements for any text.
  size_t low = 0, high = hint.size();
  while (low < high) {
    size_t mid = low + (high - low + 1) / 2;
    if (fits(mid))
      low = mid;
    else
      high = mid - 1;
  }
  std::string shown = hint.substr(0, low);
  while (!shown.empty() && std::isspace(static_cast<unsigned char>(shown.back()))) shown.pop_back();
  return shown + ellipsis;
}

void THintWindow::ActivateHint(TRect rect, const std::string& hint) {
  POINT cursor{};
  GetCursorPos(&cursor);
  ActivateHintInside(rect, hint, MonitorWorkAreaAt(cursor), cursor);
}

void THintWindow::ActivateHintInside(TRect rect, const std::string& hint, const TRect& workArea,
                                     const TPoint& cursor) {
  SetCaption(hint);
  shownText_ = hint;
  rect.bottom += 4;
  const int workWidth = workArea.right - workArea.left, workHeight = workArea.bottom - workArea.top;
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w > workWidth || h > workHeight) {
    // Laid out anew in the room there is: narrower lines wrap into more of them, and what
    // still does not fit is cut.
    w = std::min(w, workWidth);
    const int textWidth = w - kHintTextFrame, textRoom = workHeight - kHintTextFrame;
    TRect text = MeasureHintText(hint, textWidth);
    if (text.bottom - text.top > textRoom) {
      shownText_ = CutToFit(hint, textWidth, textRoom);
      text = MeasureHintText(shownText_, textWidth);
    }
    h = std::min(text.bottom - text.top + kHintTextFrame, workHeight);
  }
  rect.right = rect.left + w;
  rect.bottom = rect.top + h;
  // A hint below the cursor with no room there goes above it rather than over it.
  if (rect.bottom > workArea.bottom && rect.top >= cursor.y) OffsetRect(&rect, 0, cursor.y - rect.bottom);
  if (rect.right > workArea.right) OffsetRect(&rect, workArea.right - rect.right, 0);
  if (rect.left < workArea.left) OffsetRect(&rect, workArea.left - rect.left, 0);
  if (rect.bottom > workArea.bottom) OffsetRect(&rect, 0, workArea.bottom - rect.bottom);
  if (rect.top < workArea.top) OffsetRect(&rect, 0, workArea.top - rect.top);
  SetBoundsRect(rect);
  SetWindowPos(Handle(), HWND_TOPMOST, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
}

bool THintWindow::IsHintMsg(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
    case WM_ACTIVATEAPP:
      return HandleAllocated() && IsWindowVisible(WindowHandle());
    default:
      return false;
  }
}

void THintWindow::NCPaint(HDC dc) {
  RECT r{0, 0, Width(), Height()};
  DrawEdge(dc, &r, BDR_RAISEDOUTER, BF_RECT);
}

void THintWindow::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_NCHITTEST:
      // The mouse passes through the hint to what is under it.
      message.Result = HTTRANSPARENT;
      break;
    case WM_NCPAINT: {
      HDC dc = GetWindowDC(WindowHandle());
      NCPaint(dc);
      ReleaseDC(WindowHandle(), dc);
      break;
    }
    default:
      TCustomControl::Dispatch(message);
      break;
  }
}

// ---- The application's hints -----------------------------------------------------------------

std::string TApplication::ControlHint(TControl* control) {
  for (; control; control = control->Parent())
    if (!control->Hint().empty()) return control->Hint();
  return {};
}

void TApplication::SetShowHint(bool value) {
  if (showHint_ == value) return;
  showHint_ = value;
  if (!value) {
    CancelHint();
    if (hintWindow_) {
      THintWindow* window = hintWindow_;
      hintWindow_ = nullptr;
      delete window;
    }
  }
}

void TApplication::SetHintColor(TColor value) {
  hintColor_ = value;
  if (hintWindow_) {
    hintWindow_->SetColor(value);
    hintWindow_->Invalidate();
  }
}

void TApplication::SetHint(const std::string& value) {
  if (hint_ == value) return;
  hint_ = value;
  FireEvent(OnHint, this);
}

// Each start and stop is a request to the window server, and the pointer entering a control
// that shows hints stops and starts the timer: a running timer is set anew in place, and one
// that is not running is not stopped.
void TApplication::StartHintTimer(int pause, bool showing) {
  hintTimerShows_ = showing;
  SetTimer(Handle(), HintTimerId, static_cast<UINT>(std::max(pause, 1)), nullptr);
  hintTimerRunning_ = true;
  ++hintTimerRequests_;
}

void TApplication::StopHintTimer() {
  if (!handle_ || !hintTimerRunning_) return;
  KillTimer(handle_, HintTimerId);
  hintTimerRunning_ = false;
  ++hintTimerRequests_;
}

void TApplication::HintTimerExpired() {
  StopHintTimer();
  if (hintTimerShows_) {
    POINT p{};
    GetCursorPos(&p);
    ActivateHint(p);
  } else {
    hintActive_ = false;
    CancelHint();
  }
}

void TApplication::CancelHint() {
  if (hintControl_) StopHintTimer();
  ForgetHint();
}

void TApplication::ForgetHint() {
  if (hintControl_) {
    hintActive_ = false;
    hintControl_ = nullptr;
  }
  if (hintWindow_ && hintWindow_->HandleAllocated()) hintWindow_->ReleaseHandle();
}

void TApplication::HintMouseMessage(TControl* control, TMessage& message) {
  if (!showHint_) {
    CancelHint();
    return;
  }
  TWMMouse mouse = MessageAs<TWMMouse>(message);
  TPoint screen = control->ClientToScreen(mouse.Pos());
  TControl* newHintControl = GetHintControl(FindDragTarget(screen, true));
  if (!newHintControl || !newHintControl->ShowHint()) {
    CancelHint();
    return;
  }
  if (newHintControl == hintControl_ && PtInRect(&hintCursorRect_, screen)) return;
  bool wasActive = hintActive_;
  int pause = wasActive ? hintShortPause_ : hintPause_;
  newHintControl->Perform(CM_HINTSHOWPAUSE, wasActive ? 1 : 0, reinterpret_cast<LPARAM>(&pause));
  if (wasActive && pause == 0) {
    hintActive_ = true;
    hintControl_ = newHintControl;
    ActivateHint(screen);
  } else {
    // The timer is set anew for the new control.
    ForgetHint();
    hintActive_ = wasActive;
    hintControl_ = newHintControl;
    StartHintTimer(pause, true);
  }
}

void TApplication::ActivateHint(const TPoint& cursorPos) {
  StopHintTimer();
  if (!showHint_ || !hintControl_) return;
  // The mouse must still be over the control (or a part of it that shows its hint).
  if (GetHintControl(FindDragTarget(cursorPos, true)) != hintControl_) return;
  THintInfo info;
  info.HintControl = hintControl_;
  info.HintPos = cursorPos;
  // Below the cursor's hot spot, as far as the cursor reaches.
  info.HintPos.y += GetSystemMetrics(SM_CYCURSOR) * 2 / 3;
  // No wider than the work area of the monitor the hint shows on.
  TRect work = MonitorWorkAreaAt(cursorPos);
  info.HintMaxWidth = work.right - work.left;
  info.HintColor = hintColor_;
  info.CursorRect = hintControl_->ClientRect();
  info.CursorPos = hintControl_->ScreenToClient(cursorPos);
  info.HintStr = GetShortHint(ControlHint(hintControl_));
  info.HideTimeout = hintHidePause_;
  bool canShow = hintControl_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0;
  if (canShow) FireEvent(OnShowHint, info.HintStr, canShow, info);
  hintActive_ = canShow && hintControl_;
  if (hintActive_ && !info.HintStr.empty()) {
    if (!hintWindow_) {
      hintWindow_ = new THintWindow(this);
    }
    TRect rect = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr);
    OffsetRect(&rect, info.HintPos.x, info.HintPos.y);
    TPoint topLeft = hintControl_->ClientToScreen(Point(info.CursorRect.left, info.CursorRect.top));
    TPoint bottomRight = hintControl_->ClientToScreen(Point(info.CursorRect.right, info.CursorRect.bottom));
    hintCursorRect_ = Rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    hintWindow_->SetColor(info.HintColor);
    hintWindow_->ActivateHint(rect, info.HintStr);
    if (info.ReshowTimeout > 0)
      StartHintTimer(info.ReshowTimeout, true);
    else
      StartHintTimer(info.HideTimeout, false);
    return;
  }
  if (info.ReshowTimeout > 0)
    StartHintTimer(info.ReshowTimeout, true);
  else
    CancelHint();
}

bool TApplication::IsHintMsg(MSG& msg) {
  if (hintWindow_ && hintWindow_->IsHintMsg(msg)) CancelHint();
  return false;
}

}  // namespace vcl
