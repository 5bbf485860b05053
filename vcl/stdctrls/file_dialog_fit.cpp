#include "vcl/stdctrls/file_dialog_fit.h"

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

constexpr int kFileListView = 0x461;  // lst2: the shell's view of the folder

struct TFileDialogChild {
  HWND wnd;
  RECT place;  // in the dialog's client coordinates
};

std::vector<TFileDialogChild> FileDialogChildren(HWND dialogWnd) {
  std::vector<TFileDialogChild> children;
  for (HWND child = GetWindow(dialogWnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, dialogWnd, reinterpret_cast<POINT*>(&place), 2);
    // The hook's own dialog inside the platform's has no size of its own here.
    if (place.right <= place.left || place.bottom <= place.top) continue;
    children.push_back({child, place});
  }
  return children;
}

}  // namespace

void FitFileDialogControls(HWND dialogWnd) {
  const HWND list = GetDlgItem(dialogWnd, kFileListView);
  if (!list) return;
  RECT client{};
  GetClientRect(dialogWnd, &client);
  // The template's own margin below its last row.
  RECT margin{0, 0, 0, 4};
  MapDialogRect(dialogWnd, &margin);
  const std::vector<TFileDialogChild> children = FileDialogChildren(dialogWnd);
  int lowest = client.top;
  RECT listPlace{};
  for (const TFileDialogChild& child : children) {
    if (child.wnd == list) listPlace = child.place;
    // The dialog is not shown yet: a control's own style says whether it will be.
    if (GetWindowLongA(child.wnd, GWL_STYLE) & WS_VISIBLE) lowest = std::max<int>(lowest, child.place.bottom);
  }
  const int lacking = lowest + margin.bottom - client.bottom;
  if (lacking <= 0 || listPlace.bottom <= listPlace.top) return;
  // The list keeps at least half its height: a dialog short of more stays as the platform made it
  // at the bottom, and its size grip still lets the user make it taller.
  const int shift = std::min<int>(lacking, (listPlace.bottom - listPlace.top) / 2);
  for (const TFileDialogChild& child : children) {
    const RECT& at = child.place;
    if (at.top >= listPlace.bottom)  // a row below the list: up
      SetWindowPos(child.wnd, nullptr, at.left, at.top - shift, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    else if (at.bottom >= listPlace.bottom)  // the list and what reaches as low beside it: shorter
      SetWindowPos(child.wnd, nullptr, 0, 0, at.right - at.left, at.bottom - at.top - shift,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

}  // namespace vcl
