// The file dialogs' list draws a name that holds right-to-left letters (Hebrew, Arabic) through a
// path of the platform that lays it out in glyphs of the list's own font alone: where that font
// lacks the script (the dialogs' font here has no Hebrew), such a name showed as empty boxes,
// though the name field beside it, which falls back to a font of the script, showed it.
#pragma once

#include "vcl/runtime/win.h"

namespace vcl {

// Watches the list's parent for the list's custom-draw notifications: an entry whose name holds
// a right-to-left letter the list's font lacks is drawn in the same size and style in the first
// installed face that has every letter of the name; every other entry is drawn as before. The
// watch ends with the parent window.
void DrawFileListNamesInTheirScripts(HWND list);

}  // namespace vcl
