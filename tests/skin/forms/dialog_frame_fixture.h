// A dialog frame adapter on a window a test made, set up as the dialogs hook sets one up: made,
// its frame read from the window's styles, and told its skin. Showing the window is the test's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skin/engine/skin_manager.h"
#include "skin/engine/skin_types.h"
#include "skin/forms/adapters/dialog_wnd.h"
#include "vcl/runtime/win.h"

namespace dialog_frame_fixture {

// The new adapter belongs to the caller.
inline skin::TacDialogWnd* NewDialogFrameAdapter(HWND wnd, skin::TsSkinManager* manager) {
  auto* adapter = skin::MakeAdapter<skin::TacDialogWnd>(false, wnd, std::string("DIALOG"), manager, nullptr);
  adapter->InitFromStyles();
  SendMessageA(wnd, skin::SM_ALPHACMD, MAKEWPARAM(0, skin::cmdSkinSet), LPARAM(manager));
  return adapter;
}

// A test's adapters let go of their windows (those still there), then its windows go.
inline void DetachAndDestroy(std::vector<std::unique_ptr<skin::TacDialogWnd>>& adapters, std::vector<HWND>& windows) {
  for (auto& adapter : adapters)
    if (adapter) adapter->Detach(IsWindow(adapter->Wnd) != FALSE, false);
  adapters.clear();
  for (HWND wnd : windows)
    if (IsWindow(wnd)) DestroyWindow(wnd);
}

}  // namespace dialog_frame_fixture
