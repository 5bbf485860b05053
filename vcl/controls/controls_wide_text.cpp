// TWinControl: wide text in the window. The library's windows are of ANSI classes, so a caller
// that asks a window for its text in UTF-16 (GetWindowTextW, WM_GETTEXT sent wide: assistive
// software, automation, other programs) would get the text through the ANSI code page, with
// "?" for every character outside it. A window that holds wide text takes a wide procedure in
// front of the library's, which answers the wide requests from the control's wide text; the
// platform turns the same answer into the code page for ANSI callers, as they got before.
#include <algorithm>

#include "vcl/controls/controls.h"
#include "vcl/controls/window_map.h"

namespace vcl {

namespace {

// The procedure each window had before the wide one (as the platform hands it out to a wide
// caller, so that calling it converts the message back to ANSI). Never destroyed: windows may
// still receive messages while the process ends.
TWindowMap& ProceduresBeforeWideText() {
  static auto* map = new TWindowMap;
  return *map;
}

// Answers WM_GETTEXT or WM_GETTEXTLENGTH from `text`, as the default procedure answers from
// the text it keeps: the length in characters, or as much as the buffer holds, terminated.
LRESULT AnswerWideText(const std::u16string& text, UINT msg, WPARAM capacity, LPARAM buffer) {
  if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
  if (capacity == 0 || buffer == 0) return 0;
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  auto* out = reinterpret_cast<char16_t*>(buffer);
  std::copy_n(text.data(), count, out);
  out[count] = u'\0';
  return static_cast<LRESULT>(count);
}

}  // namespace

void TWinControl::WideTextChanged() {
  if (!handle_) return;
  AnswerWideTextRequests();
  const std::u16string text = WideText();
  // The default procedure keeps the window's text, wide, for the frame and for the native
  // controls that paint it; the library's ANSI window procedure is passed by.
  DefWindowProcW(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(reinterpret_cast<LPCWSTR>(text.c_str())));
  if (defWndProc_ && defWndProc_ != DefWindowProcA) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::AnswerWideTextRequests() {
  // Once per window: the procedure stays until the window goes, and passes everything on
  // while the control's text is ANSI.
  if (ProceduresBeforeWideText().Find(handle_)) return;
  const LONG_PTR previous =
      SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinControl::WideTextWindowProc));
  if (previous) ProceduresBeforeWideText().Set(handle_, reinterpret_cast<void*>(previous));
}

LRESULT CALLBACK TWinControl::WideTextWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(ProceduresBeforeWideText().Find(wnd));
  if (!previous) return DefWindowProcW(wnd, msg, wParam, lParam);
  try {
    if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH) {
      auto* control = static_cast<TWinControl*>(FindControl(wnd));
      if (control && control->HoldsWideText()) return AnswerWideText(control->WideText(), msg, wParam, lParam);
    }
  } catch (...) {
    // Nothing may unwind into the platform; the request goes on to the library's procedure.
  }
  // The default procedure answers by the window's character set, which is wide now; the
  // children's notifications still go to the library's ANSI handlers.
  if (msg == WM_NOTIFYFORMAT && lParam == NF_QUERY) return NFR_ANSI;
  if (msg == WM_NCDESTROY) ProceduresBeforeWideText().Remove(wnd);
  return CallWindowProcW(previous, wnd, msg, wParam, lParam);
}

}  // namespace vcl
