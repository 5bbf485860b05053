/*
 * Holds the engine's notice texts and the one path that shows them. ShowSkinNotice forwards the
 * text to the OnSkinNotice handler when one is set, and otherwise falls back to a message box. The
 * version check feeds it from the command line.
 */
#include "skin/engine/skin_notices.h"

#include <algorithm>

#include "vcl/controls/application.h"
#include "vcl/runtime/sysutils.h"
#include "vcl/runtime/win.h"

namespace skin {

const char* const NewerSkinNotice =
    "This version of the skin have not complete support by used skin toolkit package release.\r\n"
    "Components must be updated up to latest version for using this skin.";

const char* const EngineVersionNotice = "Skin engine v6.55";

std::string OldSkinNotice(const std::string& skinName) {
  return "You are using an old version of the \"" + skinName +
         "\" skin. Please, update a skins to latest or link with the skin toolkit support for upgrading of "
         "existing skin.\r\n\r\nThis notification occurs in design-time only for your information and will not "
         "occur in real-time.";
}

vcl::TEventSlot<void(const std::string& text)> OnSkinNotice;

void ShowSkinNotice(const std::string& text) {
  if (OnSkinNotice) {
    // The text may be a manager's own note, and the handler may free the manager: it is
    // handed a copy that lives through the call.
    const std::string copy = text;
    vcl::FireEvent(OnSkinNotice, copy);
    return;
  }
  // Without a handler, the text goes to the application's own box under its title when an
  // Application object exists, and otherwise to a bare system box with no owner window and an
  // empty caption.
  if (vcl::Application)
    vcl::Application->MessageBox(text, vcl::Application->Title(), MB_OK);
  else
    MessageBoxA(nullptr, text.c_str(), "", MB_OK);
}

bool ShowVersionOnRequest(const std::vector<std::string>& parameters) {
  const bool asked = std::any_of(parameters.begin(), parameters.end(),
                                 [](const std::string& p) { return vcl::LowerCase(p) == "/acver"; });
  if (asked) ShowSkinNotice(EngineVersionNotice);
  return asked;
}

void CheckVersionRequestOnce() {
  // The flag is set before the check, so any later call returns at once, including one made while
  // the version box is still open.
  static bool checked = false;
  if (checked) return;
  checked = true;
  std::vector<std::string> parameters;
  // Index 0 is the program's own path, so the real parameters start at 1.
  for (int i = 1; i <= vcl::ParamCount(); ++i) parameters.push_back(vcl::ParamStr(i));
  ShowVersionOnRequest(parameters);
}

}  // namespace skin
