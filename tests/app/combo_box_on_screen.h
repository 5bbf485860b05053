// Where a user's hand goes on a combo box shown on the display: the box's parts as the platform
// gives them (its list among them), the middle of its arrow, and an item of its open list.
#pragma once

#include "skin/controls/combo_box.h"
#include "vcl/runtime/win.h"

namespace app_test {

// The box's parts as the platform gives them; hwndList is nil when it cannot tell.
inline COMBOBOXINFO PartsOf(skin::TsComboBox* combo) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  GetComboBoxInfo(combo->Handle(), &info);
  return info;
}

// Where a user clicks to drop the box's list: the middle of its arrow.
inline POINT ArrowOf(skin::TsComboBox* combo) {
  RECT box{};
  GetWindowRect(combo->Handle(), &box);
  return {box.right - (box.bottom - box.top) / 2, (box.top + box.bottom) / 2};
}

// Where a user clicks to choose an item of the open list: its middle, on the screen.
inline POINT ItemOf(HWND list, int index) {
  RECT item{};
  SendMessageA(list, LB_GETITEMRECT, WPARAM(index), LPARAM(&item));
  POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  ClientToScreen(list, &at);
  return at;
}

}  // namespace app_test
