// The file dialogs' list draws a name that holds right-to-left letters (Hebrew, Arabic) through a
// path of the platform that lays it out in glyphs of the list's own font alone: where that font
// lacks the script (the dialogs' font here has no Hebrew), such a name showed as empty boxes,
// though the name field beside it, which falls back to a font of the script, showed it.
#pragma once

#include "vcl/runtime/win.h"

namespace vcl {

// Watches the file lists of the dialog (each list's parent hears its custom-draw notifications):
// an entry whose name holds a right-to-left letter the list's font lacks is drawn in the same
// size and style in the first installed face that has every letter of the name; every other entry
// is drawn as before. Called when the dialog is up and at each change of folder: the dialog shows
// a folder in a list made for it, which is looked for once the change is through. Each watch ends
// with its window.
void DrawFileListNamesInTheirScripts(HWND dialog);

}  // namespace vcl
