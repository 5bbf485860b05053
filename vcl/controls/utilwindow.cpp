// Utility windows: a hidden window per object whose messages go to a method of that object.
#include "vcl/controls/utilwindow.h"

#include <cstring>
#include <memory>

#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"

namespace vcl {

namespace {

constexpr const char* UtilWindowClassName = "TPUtilWindow";

LRESULT CALLBACK UtilWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* slot = reinterpret_cast<std::shared_ptr<TUtilWindowMethod>*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
  // The slot is empty while CreateWindowExA still runs (before AllocateHWnd stores it) and after
  // DeallocateHWnd has cleared it; those messages get the default handling.
  if (!slot || !*slot) return DefWindowProcA(wnd, msg, wParam, lParam);
  // A second owner of the method: DeallocateHWnd inside the method leaves it alive until
  // the call returns.
  std::shared_ptr<TUtilWindowMethod> method = *slot;
  TMessage message(msg, wParam, lParam);
  try {
    (*method)(message);
  } catch (...) {
    try {
      // The inner try keeps an exception from the handler itself, or any exception when there is
      // no Application, from leaving into the platform; the message then returns whatever Result
      // held.
      if (Application) Application->HandleException(Application);
    } catch (...) {
    }
  }
  return message.Result;
}

}  // namespace

HWND AllocateHWnd(TUtilWindowMethod method) {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  // The class is registered once per module; later calls find it already there.
  if (!GetClassInfoA(instance, UtilWindowClassName, &wc)) {
    wc = WNDCLASSA{};
    wc.lpfnWndProc = UtilWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = UtilWindowClassName;
    if (!RegisterClassA(&wc)) RaiseLastOSError();
  }
  HWND wnd = CreateWindowExA(WS_EX_TOOLWINDOW, UtilWindowClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                             instance, nullptr);
  if (!wnd) RaiseLastOSError();
  // The slot is heap-owned by the window and freed only in DeallocateHWnd.
  auto* slot = new std::shared_ptr<TUtilWindowMethod>(std::make_shared<TUtilWindowMethod>(std::move(method)));
  SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(slot));
  return wnd;
}

bool IsUtilWindow(HWND wnd) {
  if (!wnd || reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(wnd, GWLP_HINSTANCE)) != GetModuleHandleA(nullptr))
    return false;
  char name[32] = {};
  // A 32-byte buffer holds "TPUtilWindow" whole, so a longer class name cannot match by
  // truncation.
  return GetClassNameA(wnd, name, sizeof(name)) > 0 && std::strcmp(name, UtilWindowClassName) == 0;
}

void DeallocateHWnd(HWND wnd) {
  if (!wnd) return;
  // Clearing the slot before DestroyWindow sends the destroy messages to DefWindowProcA, so the
  // slot can be deleted afterwards.
  auto* slot = reinterpret_cast<std::shared_ptr<TUtilWindowMethod>*>(SetWindowLongPtrA(wnd, GWLP_USERDATA, 0));
  DestroyWindow(wnd);
  delete slot;
}

}  // namespace vcl
