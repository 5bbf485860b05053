// The platform's open and save dialogs lay their controls out from a template scaled with the
// text size, and clip the window to the screen: at a large text size on a small screen the rows
// below the file list (the type list, "Cancel") lay past the dialog's client, out of sight and
// out of the pointer's reach. The dialog handles its own resizing by moving the controls below
// the list, so the fit does the same once, when the dialog is ready: the list and what stands
// beside it give up the height the rows below lack.
#ifndef MERGEON_VCL_STDCTRLS_FILE_DIALOG_FIT_H
#define MERGEON_VCL_STDCTRLS_FILE_DIALOG_FIT_H

#include "vcl/runtime/win.h"

namespace vcl {

// Moves the controls of the platform's file dialog `dialogWnd` that lie past its client area
// inside it, by shortening its file list. Nothing changes in a dialog whose controls fit.
void FitFileDialogControls(HWND dialogWnd);

}  // namespace vcl

#endif  // MERGEON_VCL_STDCTRLS_FILE_DIALOG_FIT_H
