#include "imaging/dialogs/colour_field.h"

#include "vcl/controls/screen.h"
#include "vcl/graphics/canvas.h"

namespace imaging {

TColourField::TColourField(vcl::TComponent* owner) : vcl::TPanel(owner) { SetTabStop(true); }

void TColourField::Dispatch(vcl::TMessage& message) {
  switch (message.Msg) {
    case vcl::CM_WANTSPECIALKEY:
      // Enter opens the chooser here rather than closing the dialog through its default button.
      if (message.WParam == VK_RETURN) {
        message.Result = 1;
        return;
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      vcl::TPanel::Dispatch(message);
      Invalidate();
      return;
  }
  vcl::TPanel::Dispatch(message);
}

void TColourField::Paint() {
  vcl::TPanel::Paint();
  if (!Focused()) return;
  // A black ring inside a white one shows on any colour the field holds; each as wide as the
  // screen's dpi makes a pixel at 96, inside the bevel.
  const int line = vcl::AtScreenDpi(1);
  RECT ring{0, 0, ClientWidth(), ClientHeight()};
  InflateRect(&ring, -2 * line, -2 * line);
  const HDC dc = Canvas()->Handle();
  for (int step = 0; step < 2 * line && ring.right - ring.left > 2 && ring.bottom - ring.top > 2; ++step) {
    FrameRect(dc, &ring, static_cast<HBRUSH>(GetStockObject(step < line ? WHITE_BRUSH : BLACK_BRUSH)));
    InflateRect(&ring, -1, -1);
  }
}

void TColourField::KeyDown(WORD& key, vcl::TShiftState shift) {
  vcl::TPanel::KeyDown(key, shift);
  if ((key == VK_SPACE || key == VK_RETURN) && shift.Empty()) {
    key = 0;
    Click();
  }
}

}  // namespace imaging
