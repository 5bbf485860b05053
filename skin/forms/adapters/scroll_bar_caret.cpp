#include "skin/forms/adapters/scroll_bar_caret.h"

#include <algorithm>

#include "vcl/runtime/win.h"
#include "vcl/stdctrls/stdctrls.h"

namespace skin {

namespace {

// Destroys the thread's caret when the window owns it (a caret is one per thread: another
// window's is left alone).
void DropCaretOf(HWND wnd) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (wnd && GetGUIThreadInfo(GetCurrentThreadId(), &info) && info.hwndCaret == wnd) DestroyCaret();
}

}  // namespace

void TacScrollBarCarets::Watch(vcl::TScrollBar* bar) {
  if (!bar) return;
  std::erase_if(watched_, [](const Watched& w) { return !*w.alive || !w.link.Installed(); });
  if (std::any_of(watched_.begin(), watched_.end(), [bar](const Watched& w) { return w.bar == bar; })) return;
  vcl::TWindowProcLink link = bar->WindowProc.Install(
      [bar](vcl::TMessage& message, const vcl::TWindowProcNext& next) {
        next(message);
        if (message.Msg == WM_SETFOCUS && bar->HandleAllocated()) DropCaretOf(bar->WindowHandle());
      },
      vcl::wlWindow);
  watched_.push_back({bar, bar->AliveFlag(), std::move(link)});
  if (bar->HandleAllocated()) DropCaretOf(bar->WindowHandle());
}

}  // namespace skin
