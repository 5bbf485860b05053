#include "app/immediate_repaint.h"

#include "bitmap/controls/paint_box32.h"
#include "vcl/controls/messages.h"
#include "vcl/runtime/scope_exit.h"
#include "vcl/runtime/win.h"

namespace app {

void RepaintNow(vcl::TWinControl* control) {
  control->Repaint();
  // A hidden control is painted when it is shown, as the platform would: until then no one
  // looks at its buffer.
  if (!control->Visible()) return;
  auto* paintBox = dynamic_cast<bitmap::TCustomPaintBox32*>(control);
  if (!paintBox || paintBox->BufferValid()) return;
  HDC scratch = CreateCompatibleDC(nullptr);
  vcl::TScopeExit release([&] { DeleteDC(scratch); });
  paintBox->Perform(WM_PAINT, reinterpret_cast<WPARAM>(scratch), 0);
}

namespace {
// Whether any of the window's client area shows on the screen: its device context clips away
// what its siblings above it cover.
bool ShowsAnything(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return true;
  RECT box{};
  const int kind = GetClipBox(dc, &box);
  ReleaseDC(window, dc);
  return kind != NULLREGION;
}
}  // namespace

vcl::TWindowProcLink PaintOnlyWhenShown(vcl::TWinControl* control) {
  return control->WindowProc.Install(
      [control](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        // A paint into a device context given with the message is always done.
        if (message.Msg != WM_PAINT || message.WParam != 0 || !control->HandleAllocated() ||
            ShowsAnything(control->Handle())) {
          next(message);
          return;
        }
        ValidateRect(control->Handle(), nullptr);
        message.Result = 0;
      },
      vcl::wlWindow);
}

vcl::TWindowProcLink InvalidateOnlyWhenShown(vcl::TWinControl* control) {
  return control->WindowProc.Install(
      [control](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        // The request to repaint the control itself (not one passed up from a child) comes
        // after its buffer was marked out of date.
        if (message.Msg != vcl::CM_INVALIDATE || message.WParam != 0 || !control->HandleAllocated() ||
            ShowsAnything(control->Handle())) {
          next(message);
          return;
        }
        message.Result = 0;
      },
      vcl::wlWindowProc);
}

}  // namespace app
