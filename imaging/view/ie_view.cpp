#include "imaging/view/ie_view.h"

#include <algorithm>
#include <exception>

#include "imaging/view/scroll_bars.h"

namespace imaging {

TIEView::TIEView(vcl::TComponent* owner) : vcl::TCustomControl(owner) {
  SetControlStyle(ControlStyle() + vcl::TControlStyle{vcl::csAcceptsControls, vcl::csOpaque, vcl::csReplicatable});
}

TIEView::~TIEView() { NotifyViewDestroying(); }

void TIEView::NotifyViewDestroying() {
  // Handlers may remove themselves (or others) while being told, so take them one at a time.
  while (!handlers_.empty()) {
    TIEBitmapChangeHandler handler = std::move(handlers_.front().second);
    handlers_.erase(handlers_.begin());
    if (handler) handler(true);
  }
}

void TIEView::SetBorderStyle(vcl::TBorderStyle value) {
  if (value == borderStyle_) return;
  borderStyle_ = value;
  RecreateWnd();
}

void TIEView::WMNCPaint(vcl::TMessage& message) {
  // 1 asks for the whole frame already.
  HRGN asked = message.WParam > 1 ? reinterpret_cast<HRGN>(message.WParam) : nullptr;
  HRGN widened = asked && HandleAllocated() ? WholeScrollBarsRegion(Handle(), asked) : nullptr;
  if (!widened) {
    vcl::TCustomControl::WMNCPaint(message);
    return;
  }
  message.WParam = reinterpret_cast<WPARAM>(widened);
  vcl::TCustomControl::WMNCPaint(message);
  message.WParam = reinterpret_cast<WPARAM>(asked);
  DeleteObject(widened);
}

void TIEView::SetDpiX(int32_t value) {
  if (value != 0) dpiX_ = value;
}

void TIEView::SetDpiY(int32_t value) {
  if (value != 0) dpiY_ = value;
}

void TIEView::SetDPI(int32_t x, int32_t y) {
  SetDpiX(x);
  SetDpiY(y);
}

int32_t TIEView::AddBitmapChangeHandler(TIEBitmapChangeHandler handler) {
  int32_t handle = nextHandle_++;
  handlers_.emplace_back(handle, std::move(handler));
  return handle;
}

void TIEView::RemoveBitmapChangeHandler(int32_t handle) {
  auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handle; });
  if (it != handlers_.end()) handlers_.erase(it);
}

// A copy: a handler may register or remove handlers while it runs, and one that runs another
// component's handlers (a navigator's update) may free the view with the components it owns.
// A handler removed meanwhile is not called, and the round ends when the view went. A handler
// that fails does not keep the others from hearing: each holds the old bitmap until told, and
// the caller may free it once the round ends; the first failure is raised then.
void TIEView::NotifyBitmapChange() {
  const std::shared_ptr<const bool> alive = AliveFlag();
  const auto handlers = handlers_;
  std::exception_ptr failure;
  for (const auto& [handle, handler] : handlers) {
    if (!*alive) break;
    const bool registered =
        std::any_of(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handle; });
    if (!handler || !registered) continue;
    try {
      handler(false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

void TIEView::CreateParams(vcl::TCreateParams& params) {
  vcl::TCustomControl::CreateParams(params);
  if (borderStyle_ == vcl::bsSingle) {
    if (vcl::NewStyleControls && Ctl3D())
      params.ExStyle |= WS_EX_CLIENTEDGE;
    else
      params.Style |= WS_BORDER;
  }
  // No full repaint on resizing: the view draws everything through its back buffer.
  params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
}

}  // namespace imaging
